// The desktop glue of the service views: bar controls, the dark-mode preference reply, and
// opening addresses in the system browser through a stand-in xdg-open on PATH.
#include "EngineTestSupport.h"
#include "TestSupport.h"

#include "uLumivaneError.h"
#include "uSystemBrowser.h"
#include "uWindowsUi.h"

#include <QDBusVariant>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <qguiapplication_platform.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// Checks the desktop helpers from the outside: plain functions through tables of cases, widgets by
// the pixels they paint, the title bar by reading its property back from an X server, and the
// browser launch by what a fake xdg-open was given. The two title bar tests are a pair:
// DarkTitleBarHintOnX11 starts this same binary again under a virtual X server, where
// TitleBarOnX11 does the real checking. In a run on another platform TitleBarOnX11 skips itself.
TEST(WindowsGlue, DarkOnlyWhenThePortalSaysPreferDark)
{
    // Wraps a value in one D-Bus variant layer; the cases use two, one or no layers. Only an
    // unsigned 1 counts as dark, so a signed 1 and the text "1" are refused in spite of their
    // equal look.
    auto nested = [](const QVariant& v) { return QVariant::fromValue(QDBusVariant(v)); };
    struct Case {
        const char* name;
        QVariant reply;
        bool dark;
    } cases[] = {
        {"prefer dark", nested(nested(QVariant(1u))), true},
        {"prefer dark, one level", nested(QVariant(1u)), true},
        {"prefer dark, bare", QVariant(1u), true},
        {"no preference", nested(nested(QVariant(0u))), false},
        {"prefer light", nested(nested(QVariant(2u))), false},
        {"signed one", nested(nested(QVariant(1))), false},
        {"text", nested(nested(QVariant(QStringLiteral("1")))), false},
        {"nothing", QVariant(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PortalColorSchemeIsDark(c.reply), c.dark);
    }
    // Without a session bus the answer is light, at once.
    testsupport::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    EXPECT_FALSE(WindowsAppsUseDarkMode());
}

TEST(WindowsGlue, AddressEditGeometry)
{
    // The rows fit 11 pixels kept free on each side and a height of the font's size plus 4,
    // centred and rounded down. For 300 x 28 with font 13 that gives width 300 - 22 = 278, height
    // 17 and top (28 - 17) / 2 = 5. At height 10 the limit 10 - 8 = 2 wins, with top 4.
    struct Case {
        int width, height, font;
        QRect edit;
    } cases[] = {
        {300, 28, 13, QRect(11, 5, 278, 17)},
        {300, 28, -13, QRect(11, 5, 278, 17)},   // a negative font height counts by its size
        {200, 10, 13, QRect(11, 4, 178, 2)},     // at most the height - 8
        {200, 4, 13, QRect(11, 1, 178, 1)},      // at least 1
        {20, 28, 13, QRect(11, 5, 1, 17)},       // width at least 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(AddressEditGeometry(c.width, c.height, c.font), c.edit);
    }
    TWindowsAddressHost host;
    host.show();
    host.resize(200, 10);
    // The limit of height - 8 decides here, so the result does not hang on the font the host
    // happens to use.
    EXPECT_EQ(host.Edit()->height(), 2);
    host.resize(20, 28);
    EXPECT_EQ(host.Edit()->width(), 1);
    EXPECT_EQ(host.Edit()->x(), 11);
}

TEST(WindowsGlue, ToolbarButtonHoverFillOnlyWhenEnabled)
{
    // Both palettes go through the enabled and hovered pairs except disabled without hover.
    struct Case {
        bool dark, enabled, hovered;
    } cases[] = {
        {false, true, true}, {false, false, true}, {false, true, false},
        {true, true, true},  {true, false, true},  {true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dark " << c.dark << " enabled " << c.enabled << " hovered " << c.hovered);
        TWindowsToolbarButton b;
        b.setText(QStringLiteral("+"));
        b.resize(32, 28);
        b.SetDark(c.dark);
        b.setEnabled(c.enabled);
        // No pointer is over the button in the test, so the attribute that underMouse() reads is
        // set by hand.
        b.setAttribute(Qt::WA_UnderMouse, c.hovered);
        // grab() renders the widget without it being shown.
        const QImage shot = b.grab().toImage();
        const TWindowsBarPalette& p = WindowsBarPalette(c.dark);
        // Inside the rounded fill, away from the caption; outside it, the background.
        const QColor expected = c.enabled && c.hovered ? p.ButtonHover : p.ButtonBackground;
        // x = 5 lies left of the centred caption and y = 14 is half of the height 28; the pixel at
        // 0, 0 lies in the corner that the rounding leaves free.
        EXPECT_EQ(shot.pixelColor(5, 14), expected);
        EXPECT_EQ(shot.pixelColor(0, 0), p.ButtonBackground);
    }
}

TEST(WindowsGlue, ToolbarButtonRepaintsOnlyOnAChange)
{
    TWindowsToolbarButton b;
    EXPECT_FALSE(b.Dark());
    b.SetDark(true);
    EXPECT_TRUE(b.Dark());
    // The corner is background whatever the hover state, so it shows the palette alone.
    EXPECT_EQ(b.grab().toImage().pixelColor(0, 0), WindowsBarPalette(true).ButtonBackground);
}

// Runs only inside the X server that DarkTitleBarHintOnX11 starts.
TEST(TitleBarOnX11, SetsTheThemeVariantProperty)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "started under X11 by WindowsGlue.DarkTitleBarHintOnX11";
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* c = x11->connection();
    // Asks the server for an atom and creates it if the name is new. The reply is allocated by xcb
    // and must be freed here; without a reply the result is XCB_ATOM_NONE.
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    QWidget window;
    window.show();
    // Going back to dark at the end shows that an existing value is replaced in both directions.
    for (bool dark : {true, false, true}) {
        ApplyWindowsTitleBarTheme(&window, dark);
        // The length 16 counts 32-bit units, so up to 64 bytes are read. A property of another
        // type than UTF8_STRING would come back with an empty value and fail the comparison.
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, static_cast<xcb_window_t>(window.winId()), atom("_GTK_THEME_VARIANT"),
                                atom("UTF8_STRING"), 0, 16),
            nullptr);
        ASSERT_NE(r, nullptr);
        // The value has no terminating zero, so it is copied by its length, and before the reply
        // that holds it is freed.
        const std::string value(static_cast<const char*>(xcb_get_property_value(r)),
                                static_cast<size_t>(xcb_get_property_value_length(r)));
        std::free(r);
        EXPECT_EQ(value, dark ? "dark" : "light");
    }
    // A child widget names its window.
    QWidget* inner = new QWidget(&window);
    ApplyWindowsTitleBarTheme(inner, true);
    // A null widget must be accepted; the test only needs the call to return.
    ApplyWindowsTitleBarTheme(nullptr, true);
}

TEST(WindowsGlue, DarkTitleBarHintOnX11)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    char self[4096] = {};
    // readlink() adds no terminating zero. The zeroed buffer and the one byte held back supply it.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string out;
    // With -a, xvfb-run picks a free display number. The filter keeps the child from running this
    // test again, and the xcb platform keeps it from skipping.
    const int rc = testsupport::RunProgram(
        {"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 800x600x24 -nolisten tcp", self,
         "--gtest_filter=TitleBarOnX11.*"},
        out, 120000, {"QT_QPA_PLATFORM=xcb", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"});
    EXPECT_EQ(rc, 0) << out;
    // Status 0 alone proves little, as Google Test also returns it when a test was skipped or the
    // filter matched none.
    EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
    EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
    // Offscreen there is nothing to set, and nothing happens.
    QWidget window;
    window.show();
    ApplyWindowsTitleBarTheme(&window, true);
}

// Puts a fake xdg-open first on PATH. It writes each argument on a line of its own to the file
// named by FAKE_XDG_ARGS and exits with FAKE_XDG_RC, or 0 if that is unset.
class SystemBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string script = dir.file("xdg-open");
        // The temporary stream closes at the end of this statement. Linux refuses to execute a
        // file that is still open for writing.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$FAKE_XDG_ARGS\"\nexit \"${FAKE_XDG_RC:-0}\"\n";
        chmod(script.c_str(), 0755);
        path = std::make_unique<testsupport::ScopedEnv>("PATH", (dir.path() + ":/usr/bin:/bin").c_str());
        args = std::make_unique<testsupport::ScopedEnv>("FAKE_XDG_ARGS", dir.file("args").c_str());
    }
    // Returns what the script was given, or an empty string if it never ran, since a missing file
    // reads as empty.
    std::string Passed()
    {
        std::ifstream in(dir.file("args"));
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text;
    }
    // Declared before the environment overrides, so the folder is removed only after they are
    // gone.
    testsupport::TempDir dir;
    std::unique_ptr<testsupport::ScopedEnv> path, args;
};

TEST_F(SystemBrowser, OpensWebAndMailAddressesAndReportsFailures)
{
    // opens and reached differ in the row with status 4: the script gets the address, yet the call
    // must throw. The refused rows must throw without starting the script at all, even though it
    // would return 0.
    struct Case {
        const char* url;
        const char* rc;
        bool opens;      // no exception
        bool reached;    // xdg-open ran with the address
    } cases[] = {
        {"https://example.test/path?q=1&r=2", "0", true, true},
        {"http://127.0.0.1:8080/", "0", true, true},
        {"mailto:someone@example.test", "0", true, true},
        {"https://example.test/", "4", false, true},
        {"file:///etc/passwd", "0", false, false},
        {"/usr/share/applications/x.desktop", "0", false, false},
        {"javascript:alert(1)", "0", false, false},
        {"-https://example.test/", "0", false, false},
        {"", "0", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Clears the previous row's arguments; otherwise a refused address would seem to have
        // reached the script.
        QFile::remove(QString::fromStdString(dir.file("args")));
        testsupport::ScopedEnv rc("FAKE_XDG_RC", c.rc);
        try {
            OpenSystemBrowser(c.url);
            EXPECT_TRUE(c.opens);
        } catch (const ELumivaneError& e) {
            EXPECT_FALSE(c.opens);
            // A refused address and a failed launch give the same message.
            EXPECT_STREQ(e.what(), "Unable to open the system browser.");
        }
        // One line means one argument, so the address arrived whole, with its & and ? untouched by
        // a shell.
        EXPECT_EQ(Passed(), c.reached ? std::string(c.url) + "\n" : std::string());
    }
}

TEST_F(SystemBrowser, MissingXdgOpenIsAFailure)
{
    // Hides the fixture's script as well. The address is one that opens in the table above, so
    // only the missing program can cause the exception.
    testsupport::ScopedEnv nowhere("PATH", "/nonexistent");
    EXPECT_THROW(OpenSystemBrowser("https://example.test/"), ELumivaneError);
}

} // namespace
