// The built program on a saved account list, on a virtual X display: every account runs in its
// own profile folder (a linked service in its parent's), and a close request of the window
// manager ends the program cleanly with status 0.
#include "ProgramTestSupport.h"
#include "TestSupport.h"
#include "uAtomicFile.h"
#include "uPaths.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <string>
#include <unistd.h>

using namespace testsupport;
using programtest::OnDisplay;
using programtest::StaticSite;
using programtest::VirtualDisplay;
using programtest::WaitFor;
using programtest::XClient;

namespace {

// Whether `color` is mostly the pure colour `target` (one channel high, the others low).
bool Near(QColor color, QColor target)
{
    return std::abs(color.red() - target.red()) < 60 && std::abs(color.green() - target.green()) < 60 &&
           std::abs(color.blue() - target.blue()) < 60;
}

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
    const ChildProcess::Options options = OnDisplay(display, home);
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

TEST(ContainerProgram, CustomServicesTakeTheirOwnSitesIconsOnTheirButtons)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty());
    // Two sites whose pages declare favicons of different colours.
    TempDir sites;
    const QColor colors[] = {QColor(220, 20, 20), QColor(20, 40, 230)};
    std::vector<std::unique_ptr<StaticSite>> servers;
    for (int i = 0; i < 2; ++i) {
        const std::string folder = sites.path() + "site" + std::to_string(i) + "/";
        ASSERT_TRUE(ForceDirectories(folder));
        WriteFileAtomically(folder + "index.html",
                            "<html><head><link rel=\"icon\" href=\"/icon.png\"></head><body>site</body></html>");
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(colors[i]);
        ASSERT_TRUE(icon.save(QString::fromStdString(folder + "icon.png"), "PNG"));
        servers.push_back(std::make_unique<StaticSite>(folder));
        ASSERT_TRUE(servers.back()->Listening());
    }
    TempDir home;
    const std::string config = home.path() + "Lumivane/";
    ASSERT_TRUE(ForceDirectories(config));
    WriteFileAtomically(config + "preferences.ini",
                        "[services]\nversion=1\ncount=2\nid0=custom-a\nid1=custom-b\n"
                        "[service-custom-a]\nprovider=custom\nparent=\n"
                        "[service-custom-b]\nprovider=custom\nparent=\n"
                        "[custom-a]\nstartup_url=" + servers[0]->Address() + "\n"
                        "[custom-b]\nstartup_url=" + servers[1]->Address() + "\n"
                        "[sidebar]\norder=custom-a,custom-b\n");
    const ChildProcess::Options options = OnDisplay(display, home);
    ChildProcess program({LUMIVANE_PATH}, options);

    // Each account's composed icon carries its own site's favicon in the middle.
    const std::string icons[] = {config + "custom-icons/custom-a.png", config + "custom-icons/custom-b.png"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(icons[i]);
        EXPECT_TRUE(WaitFor([&] { return FileExists(icons[i]); }, 60000));
        const QImage composed(QString::fromStdString(icons[i]));
        ASSERT_EQ(composed.size(), QSize(128, 128));
        EXPECT_TRUE(Near(composed.pixelColor(64, 64), colors[i])) << composed.pixelColor(64, 64).name().toStdString();
    }

    // And the sidebar shows them: the first button of the left bar is the first site's, the
    // second the second's (buttons are 58 pixels square, 62 apart, 4 from the bar's edges).
    XClient x(display.Name());
    ASSERT_TRUE(x.Connected());
    QColor seen[2];
    const bool shown = WaitFor(
        [&] {
            const std::vector<xcb_window_t> windows = x.ShownWindows("Lumivane");
            if (windows.size() != 1)
                return false;
            int width = 0;
            int height = 0;
            const std::vector<uint32_t> pixels = x.Grab(windows[0], width, height);
            if (width < 80 || height < 140)
                return false;
            for (int i = 0; i < 2; ++i)
                seen[i] = QColor::fromRgb(pixels[static_cast<size_t>((i * 62 + 33) * width + 33)]);
            return Near(seen[0], colors[0]) && Near(seen[1], colors[1]);
        },
        30000);
    EXPECT_TRUE(shown) << seen[0].name().toStdString() << " " << seen[1].name().toStdString();
}

}  // namespace
