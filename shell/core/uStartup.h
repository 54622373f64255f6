#pragma once
// The program's start-up and shut-down order, over two small interfaces: the browser engine
// (configured before the application object exists, started, waited for) and the program's
// widget side (application object, fonts, icon, main window, message loop). The real
// implementations live in the engine and UI libraries; tests drive the order with fakes.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

enum class TEngineLogSeverity { Verbose, Info, Warning, Error };

// Every setting the program gives the browser engine.
struct TEngineSettings {
    bool NoSandbox = false;              // true only when running as root (the sandbox cannot start then)
    bool PersistSessionCookies = true;
    bool AutoplayWithoutGesture = true;  // media may play without a user gesture
    std::string LogFile;                 // ConfigFolder() + "cef-debug.log"
    TEngineLogSeverity LogSeverity = TEngineLogSeverity::Info;
    std::string RootCache;               // ConfigFolder() + "chromium"
    std::string Cache;                   // RootCache + "/Default": the default context's cache
    std::uint32_t BackgroundColor = 0xFFFFFFFF;  // ARGB, opaque white
};

// The engine settings; creates the configuration folder and the root cache folder. Raises
// ELumivaneError when a folder cannot be created. `RunningAsRoot` decides NoSandbox.
TEngineSettings CreateGlobalCEFApp(bool RunningAsRoot);
// The same for the current process (geteuid() == 0).
TEngineSettings CreateGlobalCEFApp();

inline constexpr int EngineContextTimeoutMs = 10000;
inline constexpr const char* EngineInitFailureLine = "CEF initialization failure!";

// The one-shot "engine context ready" signal of this process. Only a real Set counts (a second
// instance or any other process cannot set it), and a wait that timed out stays failed.
class TContextReadyEvent {
public:
    // May be called from any thread.
    void Set();
    // True when Set was called before or within `TimeoutMs`.
    bool WaitFor(int TimeoutMs);

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FSet = false;
};

class IStartupEngine {
public:
    virtual ~IStartupEngine() = default;
    // Before the application object exists: settings that the engine reads once at start.
    virtual void Configure(const TEngineSettings& Settings) = 0;
    // Starts the engine; false when it cannot start.
    virtual bool Start() = 0;
    // True once the engine's global context is ready, false after `TimeoutMs` without it. The
    // time-out is final: a context that becomes ready later changes nothing.
    virtual bool WaitForContext(int TimeoutMs) = 0;
    // Appends one line to the engine log.
    virtual void DebugLog(TEngineLogSeverity Severity, const std::string& Text) = 0;
    // Shuts the engine down; called exactly once, on every path, after the window is gone.
    virtual void Shutdown() = 0;
};

// Starts the engine and waits for its context. A wait that times out writes
// "CEF initialization failure!" to the engine log with error severity; the result is then false.
bool StartMainProcess(IStartupEngine& Engine, int TimeoutMs = EngineContextTimeoutMs);

class IStartupHost {
public:
    virtual ~IStartupHost() = default;
    // The widget library's application object (after Configure, before Start).
    virtual void CreateApplication() = 0;
    // Private fonts, then the application icon; both report their own failures and go on.
    virtual void ConfigureFonts() = 0;
    virtual void LoadApplicationIcon() = 0;
    // Builds the main window; an exception ends the start-up.
    virtual void CreateMainWindow() = 0;
    // Shows the main window and runs the message loop until it closes; returns the loop's code.
    virtual int RunMessageLoop() = 0;
    // Frees the main window (every browser view with it) before the engine shuts down.
    virtual void DestroyMainWindow() = 0;
    // Shows a failed start-up's message where a person can see it (it is already on standard
    // error); does nothing where nobody could answer a dialog.
    virtual void ShowStartupError(const std::string& Message) = 0;
};

// Starts loading the ad-block rules from `Directory` on a worker, so that the main window is
// built meanwhile; every request check waits for the load (AdBlockRules). A failure writes
// "Lumivane: filter lists unavailable: " + the message to standard error and the program runs
// without rules.
void InitializeAdBlockRules(const std::string& Directory);

// The whole sequence: engine settings, Configure, application object, engine start and wait,
// fonts, icon, ad-block rules, main window, message loop; then, in every case, the window freed,
// the engine shut down and the rules freed. An exception anywhere writes "Lumivane: " + its
// message to standard error and to ShowStartupError. Returns the exit status: the loop's code
// after a normal run, 1 after any failed start-up (never 0).
struct TStartupOptions {
    int ContextTimeoutMs = EngineContextTimeoutMs;
    std::string FilterDirectory;  // empty: the assets' "filters" folder
};
int RunMainSequence(IStartupEngine& Engine, IStartupHost& Host, const TStartupOptions& Options = {});
