#include "TempSettingsFile.h"
#include "TestSupport.h"
#include "uAtomicFile.h"
#include "uPreferences.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

constexpr int Today = 46000;

} // namespace

TEST(Preferences, EmptyFileGivesEveryDefault)
{
    TempSettingsFile file;
    const TIniFile prefs = file.open();

    const TWindowSettings w = ReadWindowSettings(prefs);
    EXPECT_FALSE(w.Bounds.Saved);
    EXPECT_EQ(w.Bounds.Width, 1100);
    EXPECT_EQ(w.Bounds.Height, 750);
    EXPECT_FALSE(w.Bounds.Left.has_value());
    EXPECT_FALSE(w.Bounds.Top.has_value());
    EXPECT_FALSE(w.Maximized);
    EXPECT_FALSE(w.AgendaOpen);

    const TSidebarSettings s = ReadSidebarSettings(prefs);
    EXPECT_EQ(s.Width, 75);
    EXPECT_EQ(s.Position, TSidebarPosition::Left);
    EXPECT_EQ(s.Order, "");

    const TComboCalendarSettings c = ReadComboCalendarSettings(prefs, Today);
    EXPECT_FALSE(c.Enabled);
    EXPECT_TRUE(c.Overlay);
    EXPECT_FALSE(c.DarkMode);
    EXPECT_EQ(c.CacheRetentionDays, 30);
    EXPECT_EQ(c.ViewMode, 1);
    EXPECT_EQ(c.CustomDays, 7);
    EXPECT_EQ(c.CustomStart, Today);

    EXPECT_FALSE(ReadNotificationsMuted(prefs));
    const TZoomSettings z = ReadZoomSettings(prefs);
    EXPECT_EQ(z.ClientId, "");
    EXPECT_FALSE(z.Connected);

    const TAccountOptions o = ReadAccountOptions(prefs, "slack-1", "Slack");
    EXPECT_EQ(o.Name, "Slack");
    EXPECT_TRUE(o.Active);
    EXPECT_FALSE(o.Hibernated);
    EXPECT_EQ(o.StartupURL, "");
    EXPECT_FALSE(o.AdBlock);
    EXPECT_EQ(o.Theme, TPageTheme::MatchSystem);
    EXPECT_FALSE(o.UnreadDot);
    EXPECT_TRUE(o.ShowUnread);
    EXPECT_FALSE(o.MuteNotifications);
    EXPECT_TRUE(o.Audio);

    EXPECT_FALSE(ReadContactSuggestions(prefs, GmailContactsSection, "{cal}"));
}

// One stored value and what the reader makes of it.
struct ClampCase {
    const char* section;
    const char* key;
    const char* stored;
    int expected;
};

int ReadClamped(const TIniFile& prefs, const ClampCase& c)
{
    const std::string key = c.key;
    if (std::string(c.section) == "window") {
        const TWindowSettings w = ReadWindowSettings(prefs);
        return key == "width" ? w.Bounds.Width : w.Bounds.Height;
    }
    if (std::string(c.section) == "sidebar") {
        const TSidebarSettings s = ReadSidebarSettings(prefs);
        return key == "width" ? s.Width : static_cast<int>(s.Position);
    }
    if (std::string(c.section) == "combo-calendar") {
        const TComboCalendarSettings s = ReadComboCalendarSettings(prefs, Today);
        if (key == "cache_retention_days")
            return s.CacheRetentionDays;
        if (key == "view_mode")
            return s.ViewMode;
        if (key == "custom_days")
            return s.CustomDays;
        return s.CustomStart;
    }
    return static_cast<int>(ReadAccountOptions(prefs, c.section, "X").Theme);
}

TEST(Preferences, RangesAndClamps)
{
    const ClampCase cases[] = {
        {"window", "width", "200", 400},          {"window", "width", "400", 400},
        {"window", "width", "1500", 1500},        {"window", "width", "wide", 1100},
        {"window", "height", "100", 300},         {"window", "height", "900", 900},
        {"sidebar", "width", "40", 55},           {"sidebar", "width", "90", 75},
        {"sidebar", "width", "60", 60},           {"sidebar", "position", "3", 3},
        {"sidebar", "position", "4", 0},          {"sidebar", "position", "-1", 0},
        {"combo-calendar", "cache_retention_days", "45", 30},
        {"combo-calendar", "cache_retention_days", "0", 0},
        {"combo-calendar", "cache_retention_days", "365", 365},
        {"combo-calendar", "cache_retention_days", "180", 180},
        {"combo-calendar", "view_mode", "9", 1},  {"combo-calendar", "view_mode", "-1", 1},
        {"combo-calendar", "view_mode", "0", 0},  {"combo-calendar", "view_mode", "8", 8},
        {"combo-calendar", "custom_days", "0", 7}, {"combo-calendar", "custom_days", "367", 7},
        {"combo-calendar", "custom_days", "366", 366}, {"combo-calendar", "custom_days", "1", 1},
        {"combo-calendar", "custom_start", "-693594", Today},
        {"combo-calendar", "custom_start", "-693593", -693593},
        {"combo-calendar", "custom_start", "2957736", 2957736},
        {"combo-calendar", "custom_start", "2957737", Today},
        {"combo-calendar", "custom_start", "soon", Today},
        {"acct-1", "theme", "2", 2},              {"acct-1", "theme", "3", 0},
        {"acct-1", "theme", "-1", 0},
    };
    for (const ClampCase& c : cases) {
        TempSettingsFile file(std::string("[") + c.section + "]\n" + c.key + "=" + c.stored + "\n");
        EXPECT_EQ(ReadClamped(file.open(), c), c.expected) << c.section << " " << c.key << "=" << c.stored;
    }
}

TEST(Preferences, StoredValuesAreRead)
{
    TempSettingsFile file("[window]\nsaved=1\nleft=-20\ntop=x\nmaximized=1\nagenda_open=1\n"
                   "[sidebar]\norder=b-1,a-1\n"
                   "[combo-calendar]\nenabled=1\noverlay=0\ndark_mode=1\n"
                   "[notifications]\nmuted=true\n"
                   "[zoom]\nclient_id=abc=def\nconnected=1\n"
                   "[calendar-zoho-contacts]\n{CAL-1}=1\n"
                   "[mail-1]\nname=  Work mail \t\nactive=0\nhibernated=1\nstartup_url=https://x.example/\n"
                   "adblock=1\nunread_style=DoT\nshow_unread=0\nmute_notifications=1\naudio=0\n"
                   "[mail-2]\nname=   \nunread_style=number\n");
    const TIniFile prefs = file.open();

    const TWindowSettings w = ReadWindowSettings(prefs);
    EXPECT_TRUE(w.Bounds.Saved);
    EXPECT_EQ(w.Bounds.Left, -20);
    EXPECT_FALSE(w.Bounds.Top.has_value());
    EXPECT_TRUE(w.Maximized);
    EXPECT_TRUE(w.AgendaOpen);
    EXPECT_EQ(ReadSidebarSettings(prefs).Order, "b-1,a-1");

    const TComboCalendarSettings c = ReadComboCalendarSettings(prefs, Today);
    EXPECT_TRUE(c.Enabled);
    EXPECT_FALSE(c.Overlay);
    EXPECT_TRUE(c.DarkMode);
    // "true" is not "1".
    EXPECT_FALSE(ReadNotificationsMuted(prefs));
    EXPECT_EQ(ReadZoomSettings(prefs).ClientId, "abc=def");
    EXPECT_TRUE(ReadZoomSettings(prefs).Connected);
    EXPECT_TRUE(ReadContactSuggestions(prefs, ZohoContactsSection, "{cal-1}"));
    EXPECT_FALSE(ReadContactSuggestions(prefs, GmailContactsSection, "{CAL-1}"));

    const TAccountOptions o = ReadAccountOptions(prefs, "mail-1", "Mail");
    EXPECT_EQ(o.Name, "Work mail");
    EXPECT_FALSE(o.Active);
    EXPECT_TRUE(o.Hibernated);
    EXPECT_EQ(o.StartupURL, "https://x.example/");
    EXPECT_TRUE(o.AdBlock);
    EXPECT_TRUE(o.UnreadDot);
    EXPECT_FALSE(o.ShowUnread);
    EXPECT_TRUE(o.MuteNotifications);
    EXPECT_FALSE(o.Audio);

    const TAccountOptions blank = ReadAccountOptions(prefs, "mail-2", "Mail");
    EXPECT_EQ(blank.Name, "Mail");
    EXPECT_FALSE(blank.UnreadDot);
    EXPECT_STREQ(UnreadStyleText(true), "dot");
    EXPECT_STREQ(UnreadStyleText(false), "number");
}
