// The reminder notifier with its desktop channels captured (offscreen Qt; the program's
// QApplication comes from CalendarUiTestSupport).
#include "TestSupport.h"
#include "uCalendarNotifications.h"

#include <gtest/gtest.h>

namespace {

struct TDesktop {
    bool Service = true;
    bool Tray = false;
    uint64_t Now = 1000;
    std::vector<std::vector<std::string>> Started;

    TCalendarNotifier::TOptions Options()
    {
        TCalendarNotifier::TOptions o;
        o.NotifierProgram = "/bin/true"; // an executable; the start itself is captured
        o.NotificationServiceAvailable = [this] { return Service; };
        o.TrayAvailable = [this] { return Tray; };
        o.StartProgram = [this](const std::string&, const std::vector<std::string>& a) {
            Started.push_back(a);
            return true;
        };
        o.Clock = [this] { return Now; };
        return o;
    }
};

TEST(CalendarNotifier, CutsTitleAndBodyOnCharacterBoundaries)
{
    TDesktop desktop;
    TCalendarNotifier notifier(desktop.Options());
    // 62 ASCII bytes and then "é" (2 bytes): 64 bytes, cut before the "é", never through it.
    const std::string title = std::string(62, 't') + "\xC3\xA9";
    const std::string body = "Tue, Mar 3 \xC2\xB7 10:00 am\r\n" + std::string(229, 'r') + "\xF0\x9F\x93\x85"; // 257 bytes
    ASSERT_TRUE(notifier.Send(title, body));
    ASSERT_EQ(desktop.Started.size(), 1u);
    const std::vector<std::string>& args = desktop.Started[0];
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], "--app-name=Lumivane");
    EXPECT_EQ(args[2], std::string(62, 't'));
    EXPECT_EQ(args[3].find("\r\n"), body.find("\r\n"));
    EXPECT_EQ(args[3], body.substr(0, body.size() - 4));
    // A 70-byte ASCII title keeps its first 63 bytes; markup in the body stays text.
    ASSERT_TRUE(notifier.Send(std::string(70, 'x'), "<b>Room</b> & hall"));
    EXPECT_EQ(desktop.Started[1][2], std::string(63, 'x'));
    EXPECT_EQ(desktop.Started[1][3], "&lt;b&gt;Room&lt;/b&gt; &amp; hall");
}

TEST(CalendarNotifier, NothingToShowItOnIsReportedAsNotShown)
{
    TDesktop desktop;
    desktop.Service = false;
    TCalendarNotifier notifier(desktop.Options());
    testsupport::StderrCapture err;
    EXPECT_FALSE(notifier.Send("Review", "All day"));
    EXPECT_EQ(err.text(),
              "Lumivane calendar reminder: no desktop notification service or notification area is available\n");
    EXPECT_TRUE(desktop.Started.empty());

    TCalendarNotifier missing([] {
        TDesktop d;
        TCalendarNotifier::TOptions o = d.Options();
        o.NotifierProgram = "/nonexistent/notify-send";
        o.StartProgram = [](const std::string&, const std::vector<std::string>&) { return true; };
        return o;
    }());
    testsupport::StderrCapture quiet;
    EXPECT_FALSE(missing.Send("Review", "All day"));
}

TEST(CalendarNotifier, TheTrayIconStaysFifteenSecondsAfterTheLastReminder)
{
    TDesktop desktop;
    desktop.Tray = true;
    TCalendarNotifier notifier(desktop.Options());
    notifier.Tick(); // before any reminder: nothing
    EXPECT_FALSE(notifier.IconVisible());
    ASSERT_TRUE(notifier.Send("First", "All day"));
    EXPECT_TRUE(notifier.IconVisible());
    desktop.Now += 10000;
    ASSERT_TRUE(notifier.Send("Second", "All day"));
    desktop.Now += 14999;
    notifier.Tick();
    EXPECT_TRUE(notifier.IconVisible());
    desktop.Now += 1;
    notifier.Tick();
    EXPECT_FALSE(notifier.IconVisible());
    // The notification service shows each reminder once; the icon adds no second balloon.
    EXPECT_EQ(desktop.Started.size(), 2u);
}

} // namespace
