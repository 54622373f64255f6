#include "TestSupport.h"
#include "uAdBlock.h"
#include "uAtomicFile.h"
#include "uLumivaneError.h"
#include "uPaths.h"
#include "uStartup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

// An engine whose context becomes ready on its own thread after `readyAfterMs` (never when
// negative), as a browser engine signals from its own thread.
class FakeStartupEngine : public IStartupEngine {
public:
    explicit FakeStartupEngine(std::vector<std::string>& steps) : steps_(steps) {}
    ~FakeStartupEngine() override
    {
        if (signaller_.joinable())
            signaller_.join();
    }

    bool startResult = true;
    int readyAfterMs = 0;
    TEngineSettings configured;
    std::vector<std::pair<TEngineLogSeverity, std::string>> log;

    void Configure(const TEngineSettings& settings) override
    {
        steps_.push_back("configure");
        configured = settings;
    }
    bool Start() override
    {
        steps_.push_back("start");
        if (startResult && readyAfterMs >= 0)
            signaller_ = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(readyAfterMs));
                ready_.Set();
            });
        return startResult;
    }
    bool WaitForContext(int timeoutMs) override
    {
        steps_.push_back("wait");
        return ready_.WaitFor(timeoutMs);
    }
    void DebugLog(TEngineLogSeverity severity, const std::string& text) override { log.emplace_back(severity, text); }
    void Shutdown() override { steps_.push_back("shutdown"); }

    TContextReadyEvent& ready() { return ready_; }

private:
    std::vector<std::string>& steps_;
    TContextReadyEvent ready_;
    std::thread signaller_;
};

class FakeStartupHost : public IStartupHost {
public:
    explicit FakeStartupHost(std::vector<std::string>& steps) : steps_(steps) {}

    bool windowThrows = false;
    int loopResult = 0;
    std::vector<std::string> shownErrors;

    void CreateApplication() override { steps_.push_back("application"); }
    void ConfigureFonts() override { steps_.push_back("fonts"); }
    void LoadApplicationIcon() override { steps_.push_back("icon"); }
    void CreateMainWindow() override
    {
        // The lists may still be read on their worker while the window is built.
        steps_.push_back(AdBlockRulesLoading() || GlobalAdBlockRules ? "window (rules loading)" : "window (no rules)");
        if (windowThrows)
            throw ELumivaneError("Invalid saved service count");
    }
    int RunMessageLoop() override
    {
        steps_.push_back("loop");
        return loopResult;
    }
    void DestroyMainWindow() override { steps_.push_back("destroy window"); }
    void ShowStartupError(const std::string& message) override { shownErrors.push_back(message); }

private:
    std::vector<std::string>& steps_;
};

// A configuration folder and an empty filter folder of their own for each test.
class StartupTest : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv xdg{"XDG_CONFIG_HOME", dir.path().c_str()};
    std::vector<std::string> steps;
    FakeStartupEngine engine{steps};
    FakeStartupHost host{steps};
    TStartupOptions options;

    void SetUp() override
    {
        ForceDirectories(dir.path() + "filters");
        options.FilterDirectory = dir.path() + "filters/";
        options.ContextTimeoutMs = 2000;
    }
};

} // namespace

TEST(Startup, EngineSettingsAndFolders)
{
    TempDir dir;
    ScopedEnv xdg("XDG_CONFIG_HOME", (dir.path() + "deep/er").c_str());
    const std::string config = dir.path() + "deep/er/Lumivane/";
    for (bool root : {false, true}) {
        const TEngineSettings s = CreateGlobalCEFApp(root);
        EXPECT_EQ(s.NoSandbox, root);
        EXPECT_TRUE(s.PersistSessionCookies);
        EXPECT_TRUE(s.AutoplayWithoutGesture);
        EXPECT_EQ(s.LogFile, config + "cef-debug.log");
        EXPECT_EQ(s.LogSeverity, TEngineLogSeverity::Info);
        EXPECT_EQ(s.RootCache, config + "chromium");
        EXPECT_EQ(s.Cache, config + "chromium/Default");
        EXPECT_EQ(s.BackgroundColor, 0xFFFFFFFFu);
        EXPECT_TRUE(DirectoryExists(config + "chromium"));
    }
    EXPECT_EQ(CreateGlobalCEFApp().NoSandbox, ::geteuid() == 0);

    // A file where the configuration folder should be: the start-up cannot go on.
    TempDir blocked;
    WriteFileAtomically(blocked.file("Lumivane"), "x");
    ScopedEnv xdg2("XDG_CONFIG_HOME", blocked.path().c_str());
    EXPECT_THROW(CreateGlobalCEFApp(false), ELumivaneError);
}

TEST_F(StartupTest, NormalRunInOrder)
{
    host.loopResult = 0;
    EXPECT_EQ(RunMainSequence(engine, host, options), 0);
    EXPECT_EQ(steps, (std::vector<std::string>{"configure", "application", "start", "wait", "fonts", "icon",
                                                "window (rules loading)", "loop", "destroy window", "shutdown"}));
    EXPECT_EQ(engine.configured.RootCache, dir.path() + "Lumivane/chromium");
    EXPECT_TRUE(engine.log.empty());
    // The rules are freed after the engine has shut down.
    EXPECT_EQ(GlobalAdBlockRules, nullptr);
}

TEST_F(StartupTest, ContextTimeOutIsFinal)
{
    engine.readyAfterMs = 300;
    options.ContextTimeoutMs = 50;
    EXPECT_EQ(RunMainSequence(engine, host, options), 1);
    EXPECT_EQ(steps, (std::vector<std::string>{"configure", "application", "start", "wait", "destroy window", "shutdown"}));
    ASSERT_EQ(engine.log.size(), 1u);
    EXPECT_EQ(engine.log[0].first, TEngineLogSeverity::Error);
    EXPECT_EQ(engine.log[0].second, "CEF initialization failure!");
    // The context arrives later; the start-up stays failed and no window was made.
    EXPECT_TRUE(engine.ready().WaitFor(2000));
    EXPECT_TRUE(host.shownErrors.empty());
}

TEST_F(StartupTest, EngineThatCannotStartShowsNoWindow)
{
    engine.startResult = false;
    StderrCapture err;
    EXPECT_EQ(RunMainSequence(engine, host, options), 1);
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(steps, (std::vector<std::string>{"configure", "application", "start", "destroy window", "shutdown"}));
    EXPECT_TRUE(engine.log.empty());
}

TEST_F(StartupTest, WindowFailureIsReportedAndShutsDown)
{
    host.windowThrows = true;
    StderrCapture err;
    EXPECT_EQ(RunMainSequence(engine, host, options), 1);
    EXPECT_EQ(err.text(), "Lumivane: Invalid saved service count\n");
    EXPECT_EQ(host.shownErrors, std::vector<std::string>{"Invalid saved service count"});
    EXPECT_EQ(steps, (std::vector<std::string>{"configure", "application", "start", "wait", "fonts", "icon",
                                                "window (rules loading)", "destroy window", "shutdown"}));
    EXPECT_EQ(GlobalAdBlockRules, nullptr);
}

TEST_F(StartupTest, MessageLoopCodeIsTheExitStatus)
{
    host.loopResult = 3;
    EXPECT_EQ(RunMainSequence(engine, host, options), 3);
}

TEST(Startup, ContextReadyEvent)
{
    TContextReadyEvent event;
    EXPECT_FALSE(event.WaitFor(0));
    EXPECT_FALSE(event.WaitFor(20));
    event.Set();
    EXPECT_TRUE(event.WaitFor(0));
    EXPECT_TRUE(event.WaitFor(-5));
}
