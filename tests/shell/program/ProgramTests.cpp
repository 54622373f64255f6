// The built `lumivane` program run as a whole under QT_QPA_PLATFORM=offscreen, with its
// configuration folder in a temporary XDG_CONFIG_HOME.
//
// Closing the window: the program treats SIGTERM as its user closing the main window. The
// message loop ends only through that close (QApplication quits when its last visible window
// closes), so exit status 0 after SIGTERM shows that the window was up and the shut-down ran.
#include "ProgramTestSupport.h"
#include "TestSupport.h"
#include "uAtomicFile.h"
#include "uPaths.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

using namespace testsupport;
using programtest::VirtualDisplay;
using programtest::WaitFor;

namespace {

const char* const LatoFiles[] = {"Lato-Regular.ttf", "Lato-Bold.ttf", "Lato-Semibold.ttf",
                                 "Lato-Italic.ttf", "Lato-BoldItalic.ttf", "Lato-SemiboldItalic.ttf"};

struct RunResult {
    int status = -1;
    std::string output;  // standard output and error
};

std::string ReadText(const std::string& path)
{
    std::string s;
    ReadWholeFile(path, s);
    return s;
}

// Runs `program` with its configuration under `config`. With `closeWindow` the test waits for the
// engine folder, then sends SIGTERM (the window close); without it the program must end alone.
RunResult RunLumivane(const std::string& program, const std::string& config, bool closeWindow)
{
    TempDir out;
    ChildProcess::Options options;
    options.env = {"XDG_CONFIG_HOME=" + config, "QT_QPA_PLATFORM=offscreen"};
    options.outputFile = out.file("output.txt");
    ChildProcess child({program}, options);
    RunResult result;
    if (closeWindow) {
        EXPECT_TRUE(WaitFor([&] { return DirectoryExists(config + "Lumivane/chromium"); }, 30000));
        // Let the window come up before it is closed (a signal arriving earlier waits for the loop).
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::kill(child.pid(), SIGTERM);
    }
    result.status = child.wait(60000);
    result.output = ReadText(options.outputFile);
    return result;
}

// The program's own diagnostic lines ("Lumivane: ..."), without the engine's chatter.
std::vector<std::string> DiagnosticLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Lumivane: ", 0) == 0)
            lines.push_back(line);
    return lines;
}

// A copy of the program in `root`/bin with `root`/assets beside it, for start-ups with other assets.
std::string CopyProgram(const std::string& root)
{
    namespace fs = std::filesystem;
    fs::create_directories(root + "bin");
    fs::create_directories(root + "assets");
    fs::copy_file(LUMIVANE_PATH, root + "bin/lumivane");
    return root + "bin/lumivane";
}

} // namespace

TEST(Program, StartsShowsItsWindowAndExitsZeroWhenClosed)
{
    TempDir config;
    const RunResult r = RunLumivane(LUMIVANE_PATH, config.path(), true);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(DirectoryExists(config.path() + "Lumivane/chromium"));
    EXPECT_TRUE(DirectoryExists(config.path() + "Lumivane/chromium/Default"));
    EXPECT_NE(ReadText(config.path() + "Lumivane/cef-debug.log").find("INFO Browser engine started"), std::string::npos);
    // The build's assets hold every font and the filter lists: nothing to report.
    EXPECT_EQ(DiagnosticLines(r.output), std::vector<std::string>{}) << r.output;
    // No account was added and no setting changed: the close writes only the window's bounds.
    const std::string prefs = ReadText(config.path() + "Lumivane/preferences.ini");
    EXPECT_EQ(prefs.rfind("[window]\nsaved=1\n", 0), 0u) << prefs;
    EXPECT_EQ(prefs.find("[services]"), std::string::npos) << prefs;
}

TEST(Program, InvalidSavedAccountListEndsTheStartUp)
{
    TempDir config;
    ASSERT_TRUE(ForceDirectories(config.path() + "Lumivane"));
    WriteFileAtomically(config.path() + "Lumivane/preferences.ini", "[services]\nversion=1\ncount=1001\n");
    // No signal is sent: a window with a running loop would never end by itself.
    const RunResult r = RunLumivane(LUMIVANE_PATH, config.path(), false);
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_NE(r.status, -1) << "the program did not end: " << r.output;
    EXPECT_EQ(DiagnosticLines(r.output), std::vector<std::string>{"Lumivane: Invalid saved service count"}) << r.output;
}

TEST(Program, StartUpFailureIsShownWhereAPersonCanSeeIt)
{
    VirtualDisplay display;
    if (display.Name().empty())
        GTEST_SKIP() << "Xvfb is not available";
    TempDir config;
    TempDir out;
    ASSERT_TRUE(ForceDirectories(config.path() + "Lumivane"));
    WriteFileAtomically(config.path() + "Lumivane/preferences.ini", "[services]\nversion=1\ncount=1001\n");
    ChildProcess::Options options;
    options.env = {"XDG_CONFIG_HOME=" + config.path(), "DISPLAY=" + display.Name(), "QT_QPA_PLATFORM=xcb"};
    options.outputFile = out.file("output.txt");
    ChildProcess child({LUMIVANE_PATH}, options);
    // The message is on standard error at once, and the program waits for the message box.
    EXPECT_TRUE(WaitFor([&] { return ReadText(options.outputFile).find("Lumivane: ") != std::string::npos; }, 30000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(child.running()) << ReadText(options.outputFile);
    // Closing it ends the program with a failure status.
    ::kill(child.pid(), SIGTERM);
    const int status = child.wait(30000);
    EXPECT_EQ(status, 1) << ReadText(options.outputFile);
    EXPECT_EQ(DiagnosticLines(ReadText(options.outputFile)), std::vector<std::string>{"Lumivane: Invalid saved service count"});
}

TEST(Program, MissingAndBrokenAssetsAreReportedAndTheWindowStillOpens)
{
    struct Case {
        const char* name;
        std::vector<std::string> fontsPresent;  // copied from the build's assets
        bool brokenIcon;
    };
    const Case cases[] = {
        {"no assets at all", {}, false},
        {"half of the fonts and an unreadable icon", {"Lato-Regular.ttf", "Lato-Bold.ttf", "Lato-Italic.ttf"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        TempDir config;
        const std::string program = CopyProgram(root.path());
        const std::string fonts = root.path() + "assets/fonts/";
        std::vector<std::string> expected;
        for (const char* file : LatoFiles) {
            const bool present = std::find(c.fontsPresent.begin(), c.fontsPresent.end(), file) != c.fontsPresent.end();
            if (present) {
                ForceDirectories(fonts);
                std::filesystem::copy_file(AssetsPath(std::string("fonts/") + file), fonts + file);
            } else {
                expected.push_back("Lumivane: unable to load bundled font " + fonts + file);
            }
        }
        if (c.brokenIcon) {
            WriteFileAtomically(root.path() + "assets/lumivane-glass.ico", "not an icon");
            expected.push_back("");  // placeholder, checked by prefix below
        }
        const RunResult r = RunLumivane(program, config.path(), true);
        EXPECT_EQ(r.status, 0) << r.output;
        const std::vector<std::string> lines = DiagnosticLines(r.output);
        ASSERT_EQ(lines.size(), expected.size()) << r.output;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (expected[i].empty())
                EXPECT_EQ(lines[i].rfind("Lumivane: unable to load application icon: ", 0), 0u) << lines[i];
            else
                EXPECT_EQ(lines[i], expected[i]);
        }
    }
}

TEST(Program, ASavedWindowSizeNoScreenCanShowIsBoundedAndTheProgramOpensAndCloses)
{
    struct Case {
        const char* name;
        const char* window;
    };
    const Case cases[] = {
        {"largest integer width", "saved=1\nwidth=2147483647\nheight=700\n"},
        {"largest integer height", "saved=1\nwidth=900\nheight=2147483647\n"},
        {"the toolkit's own limit", "saved=1\nwidth=16777215\nheight=16777215\n"},
        {"a million pixels wide", "saved=1\nwidth=1000000\nheight=700\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir config;
        const std::string folder = config.path() + "Lumivane/";
        ASSERT_TRUE(ForceDirectories(folder));
        WriteFileAtomically(folder + "preferences.ini",
                            std::string("[services]\nversion=1\ncount=2\nid0=slack-a\nid1=custom-b\n"
                                        "[service-slack-a]\nprovider=slack\nparent=\n"
                                        "[service-custom-b]\nprovider=custom\nparent=\n"
                                        "[custom-b]\nstartup_url=http://127.0.0.1:9/\n"
                                        "[window]\n") +
                                c.window);
        TempDir out;
        ChildProcess::Options options;
        options.env = {"XDG_CONFIG_HOME=" + config.path(), "QT_QPA_PLATFORM=offscreen"};
        options.outputFile = out.file("output.txt");
        ChildProcess child({LUMIVANE_PATH}, options);
        // Both views have started their browsers (their profiles exist); the engine used to fail at
        // the first frame of a view that large, or at the latest at the close.
        EXPECT_TRUE(WaitFor([&] {
            return DirectoryExists(folder + "chromium/Profile-slack-a") && DirectoryExists(folder + "chromium/Profile-custom-b");
        }, 60000));
        ::kill(child.pid(), SIGTERM);
        const int status = child.wait(60000);
        EXPECT_EQ(status, 0) << ReadText(options.outputFile);
        // The bounded size is what the close saved (Qt's offscreen screen is 800 by 800).
        const std::string prefs = ReadText(folder + "preferences.ini");
        const auto value = [&](const std::string& key) {
            const size_t at = prefs.find("\n" + key + "=", prefs.find("[window]"));
            return at == std::string::npos ? -1L : std::atol(prefs.c_str() + at + key.size() + 2);
        };
        for (const char* key : {"width", "height"}) {
            EXPECT_LE(value(key), 800) << prefs;
            EXPECT_GE(value(key), 300) << prefs;
        }
    }
}

TEST(Program, EngineFilesStayInTheConfigurationFolder)
{
    TempDir config;
    TempDir data;
    const std::string folder = config.path() + "Lumivane/";
    ASSERT_TRUE(ForceDirectories(folder));
    WriteFileAtomically(folder + "preferences.ini",
                        "[services]\nversion=1\ncount=2\nid0=slack-a\nid1=custom-b\n"
                        "[service-slack-a]\nprovider=slack\nparent=\n"
                        "[service-custom-b]\nprovider=custom\nparent=\n"
                        "[custom-b]\nstartup_url=http://127.0.0.1:9/\n");
    TempDir out;
    ChildProcess::Options options;
    options.env = {"XDG_CONFIG_HOME=" + config.path(), "XDG_DATA_HOME=" + data.path(), "QT_QPA_PLATFORM=offscreen"};
    options.outputFile = out.file("output.txt");
    ChildProcess child({LUMIVANE_PATH}, options);
    const std::string chromium = folder + "chromium/";
    EXPECT_TRUE(WaitFor([&] {
        return DirectoryExists(chromium + "Profile-slack-a") && DirectoryExists(chromium + "Profile-custom-b");
    }, 60000));
    ::kill(child.pid(), SIGTERM);
    EXPECT_EQ(child.wait(60000), 0) << ReadText(options.outputFile);
    // Every profile, the engine's default one among them, kept its settings in its own folder.
    for (const char* profile : {"Default", "Profile-slack-a", "Profile-custom-b"})
        EXPECT_TRUE(FileExists(chromium + profile + "/user_prefs.json")) << profile;
    std::vector<std::string> outside;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data.path()))
        outside.push_back(entry.path().string());
    EXPECT_EQ(outside, std::vector<std::string>{});
    // Making a profile this way says nothing on standard error.
    EXPECT_EQ(ReadText(options.outputFile).find("Cannot create directory"), std::string::npos) << ReadText(options.outputFile);
}
