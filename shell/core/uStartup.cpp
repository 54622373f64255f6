#include "uStartup.h"

#include "uAdBlock.h"
#include "uDiagnostics.h"
#include "uLumivaneError.h"
#include "uPaths.h"

#include <unistd.h>

#include <chrono>
#include <exception>

namespace {

std::string CurrentExceptionMessage()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error.";
    }
}

} // namespace

void TContextReadyEvent::Set()
{
    {
        std::lock_guard<std::mutex> guard(FLock);
        FSet = true;
    }
    FChanged.notify_all();
}

bool TContextReadyEvent::WaitFor(int TimeoutMs)
{
    std::unique_lock<std::mutex> guard(FLock);
    return FChanged.wait_for(guard, std::chrono::milliseconds(TimeoutMs < 0 ? 0 : TimeoutMs), [this] { return FSet; });
}

TEngineSettings CreateGlobalCEFApp(bool RunningAsRoot)
{
    TEngineSettings s;
    s.NoSandbox = RunningAsRoot;
    s.PersistSessionCookies = true;
    s.AutoplayWithoutGesture = true;
    const std::string folder = EnsureConfigFolder();
    s.LogFile = folder + "cef-debug.log";
    s.LogSeverity = TEngineLogSeverity::Info;
    s.RootCache = folder + "chromium";
    if (!ForceDirectories(s.RootCache))
        throw ELumivaneError("Unable to create the browser cache folder " + s.RootCache);
    s.Cache = s.RootCache + "/Default";
    s.BackgroundColor = 0xFFFFFFFF;
    return s;
}

TEngineSettings CreateGlobalCEFApp()
{
    return CreateGlobalCEFApp(::geteuid() == 0);
}

bool StartMainProcess(IStartupEngine& Engine, int TimeoutMs)
{
    if (!Engine.Start())
        return false;
    if (!Engine.WaitForContext(TimeoutMs)) {
        Engine.DebugLog(TEngineLogSeverity::Error, EngineInitFailureLine);
        return false;
    }
    return true;
}

void InitializeAdBlockRules(const std::string& Directory)
{
    StartAdBlockLoading([Directory] {
        try {
            InitializeAdBlock(Directory);
        } catch (...) {
            WriteDiagnostic("Lumivane: filter lists unavailable: " + CurrentExceptionMessage());
        }
    });
}

int RunMainSequence(IStartupEngine& Engine, IStartupHost& Host, const TStartupOptions& Options)
{
    int status = 1;
    bool engineConfigured = false;
    bool applicationCreated = false;
    try {
        const TEngineSettings settings = CreateGlobalCEFApp();
        engineConfigured = true;
        Engine.Configure(settings);
        Host.CreateApplication();
        applicationCreated = true;
        if (StartMainProcess(Engine, Options.ContextTimeoutMs)) {
            Host.ConfigureFonts();
            Host.LoadApplicationIcon();
            InitializeAdBlockRules(Options.FilterDirectory.empty() ? AssetsPath("filters/") : Options.FilterDirectory);
            Host.CreateMainWindow();
            status = Host.RunMessageLoop();
        }
    } catch (...) {
        const std::string message = CurrentExceptionMessage();
        WriteDiagnostic("Lumivane: " + message);
        status = 1;
        if (applicationCreated) {
            try {
                Host.ShowStartupError(message);
            } catch (...) {
            }
        }
    }
    // In every case: the window (and its views) first, then the engine, then the rules.
    try {
        Host.DestroyMainWindow();
    } catch (...) {
        WriteDiagnostic("Lumivane: " + CurrentExceptionMessage());
    }
    if (engineConfigured) {
        try {
            Engine.Shutdown();
        } catch (...) {
            WriteDiagnostic("Lumivane: " + CurrentExceptionMessage());
        }
    }
    FreeAdBlock();
    return status;
}
