// The built program on a saved account list, on a virtual X display: every account runs in its
// own profile folder (a linked service in its parent's), and a close request of the window
// manager ends the program cleanly with status 0.
#include "ProgramTestSupport.h"
#include "TestSupport.h"
#include "uAtomicFile.h"
#include "uPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

using namespace testsupport;
using programtest::VirtualDisplay;
using programtest::WaitFor;
using programtest::XClient;

namespace {

TEST(ContainerProgram, ShowsSavedAccountsInTheirProfilesAndClosesWithStatusZero)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty());
    TempDir home;
    const std::string config = home.path() + "Lumivane/";
    ASSERT_TRUE(ForceDirectories(config));
    WriteFileAtomically(config + "preferences.ini",
                        "[services]\nversion=1\ncount=4\nid0=slack-a\nid1=gmail-b\nid2=google-calendar-c\nid3=custom-d\n"
                        "[service-slack-a]\nprovider=slack\nparent=\n"
                        "[service-gmail-b]\nprovider=gmail\nparent=\n"
                        "[service-google-calendar-c]\nprovider=google-calendar\nparent=gmail-b\n"
                        "[service-custom-d]\nprovider=custom\nparent=\n"
                        "[sidebar]\norder=custom-d,google-calendar-c,slack-a,gmail-b\n");
    ChildProcess::Options options;
    // A virtual display has no GPU: the engine renders in software.
    options.env = {"XDG_CONFIG_HOME=" + home.path(), "DISPLAY=" + display.Name(), "QT_QPA_PLATFORM=xcb",
                   "WAYLAND_DISPLAY=", "XDG_SESSION_TYPE=x11", "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu",
                   "LIBGL_ALWAYS_SOFTWARE=1"};
    options.outputFile = home.path() + "output.txt";
    ChildProcess program({LUMIVANE_PATH}, options);

    const std::string chromium = config + "chromium/Profile-";
    EXPECT_TRUE(WaitFor(
        [&] {
            return DirectoryExists(chromium + "slack-a") && DirectoryExists(chromium + "gmail-b") &&
                   DirectoryExists(chromium + "custom-d");
        },
        60000));
    EXPECT_FALSE(DirectoryExists(chromium + "google-calendar-c"));  // it runs in its parent's profile

    // One close request, as a person clicks the window manager's close button once.
    XClient x(display.Name());
    ASSERT_TRUE(x.Connected());
    std::vector<xcb_window_t> windows;
    EXPECT_TRUE(WaitFor([&] { return !(windows = x.ShownWindows("Lumivane")).empty(); }, 30000));
    x.RequestClose(windows);
    const int status = program.wait(60000);
    std::string output;
    ReadWholeFile(options.outputFile, output);
    EXPECT_EQ(status, 0) << output;
    std::string prefs;
    ReadWholeFile(config + "preferences.ini", prefs);
    EXPECT_NE(prefs.find("[window]\nsaved=1\n"), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("order=custom-d,google-calendar-c,slack-a,gmail-b"), std::string::npos);
}

}  // namespace
