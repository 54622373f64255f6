// Expansion of iCalendar resources into occurrence records on the real libical 3.0, under
// several local time zones and across daylight-saving changes.
#include "uCalendarIcal.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>

using testsupport::ScopedEnv;

namespace {

const TIcalLibrary& Lib()
{
    static testsupport::TempDir native;
    static const TIcalLibrary lib([] {
        std::filesystem::create_directories(native.path() + "libical-zoneinfo");
        std::ofstream(native.path() + "libical-zoneinfo/zones.tab") << "+52.5167 +13.4000 Europe/Berlin\n";
        return native.path();
    }());
    return lib;
}

// A VCALENDAR around `body`, with the line ends iCalendar wants.
std::string Cal(const std::string& body)
{
    std::string text = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Lumivane tests//EN\n" + body + "END:VCALENDAR\n";
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

TLocalDateTime Utc(int y, int mo, int d, int h = 0, int mi = 0)
{
    return EncodeLocalDateTime(y, mo, d, h, mi, 0);
}

// Local time zone for one scope; tzset() because localtime_r need not read TZ again.
class ScopedTZ {
public:
    explicit ScopedTZ(const char* zone) : env_("TZ", zone) { ::tzset(); }
    ~ScopedTZ() { ::tzset(); }

private:
    ScopedEnv env_;
};

TCalendarOccurrences Expand(const std::string& data, TLocalDateTime from = Utc(2026, 1, 1),
                            TLocalDateTime to = Utc(2027, 1, 1), const std::string& user = "")
{
    return ParseCalendarOccurrences(&Lib(), data, from, to, user);
}

std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ECalendarData& e) {
        return e.what();
    }
    return "(no error)";
}

// "start end" of every instance, local and as stored.
std::vector<std::string> Times(const TCalendarOccurrences& list)
{
    std::vector<std::string> out;
    for (const auto& o : list)
        out.push_back(FormatLocalDateTimeText(o.StartLocal) + " " + FormatLocalDateTimeText(o.EndLocal));
    return out;
}

const char* BerlinWeekly =
    "BEGIN:VEVENT\nUID:weekly-berlin\nSUMMARY:Planning\n"
    "DTSTART;TZID=Europe/Berlin:20260302T090000\nDTEND;TZID=Europe/Berlin:20260302T093000\n"
    "RRULE:FREQ=WEEKLY;COUNT=5\nEND:VEVENT\n";

const char* NewYorkZone =
    "BEGIN:VTIMEZONE\nTZID:America/New_York\n"
    "BEGIN:DAYLIGHT\nTZOFFSETFROM:-0500\nTZOFFSETTO:-0400\nTZNAME:EDT\nDTSTART:19700308T020000\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\nEND:DAYLIGHT\n"
    "BEGIN:STANDARD\nTZOFFSETFROM:-0400\nTZOFFSETTO:-0500\nTZNAME:EST\nDTSTART:19701101T020000\n"
    "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\nEND:STANDARD\nEND:VTIMEZONE\n";

const char* NewYorkMonthly =
    "BEGIN:VEVENT\nUID:monthly-ny\nSUMMARY:Review\n"
    "DTSTART;TZID=America/New_York:20260215T100000\nDURATION:PT1H\n"
    "RRULE:FREQ=MONTHLY;BYMONTHDAY=15;UNTIL=20260515T000000Z\nEND:VEVENT\n";

const char* FloatingAndAllDay =
    "BEGIN:VEVENT\nUID:floating\nSUMMARY:Floating\nDTSTART:20260310T083000\nDTEND:20260310T090000\nEND:VEVENT\n"
    "BEGIN:VEVENT\nUID:one-day\nSUMMARY:Holiday\nDTSTART;VALUE=DATE:20260329\nDTEND;VALUE=DATE:20260330\nEND:VEVENT\n"
    "BEGIN:VEVENT\nUID:three-days\nSUMMARY:Trip\nDTSTART;VALUE=DATE:20261030\nDTEND;VALUE=DATE:20261102\nEND:VEVENT\n"
    "BEGIN:VEVENT\nUID:no-end\nSUMMARY:Birthday\nDTSTART;VALUE=DATE:20260704\nRRULE:FREQ=YEARLY\nEND:VEVENT\n";

} // namespace

TEST(IcalExpand, ZonedSeriesAcrossDaylightSavingUnderEveryLocalZone)
{
    struct Case {
        const char* tz;
        std::vector<std::string> berlin; // weekly, Europe/Berlin from libical's own zones
        std::vector<std::string> newYork; // monthly, America/New_York from the text's VTIMEZONE
    } cases[] = {
        {"UTC",
         {"2026-03-02T08:00:00 2026-03-02T08:30:00", "2026-03-09T08:00:00 2026-03-09T08:30:00",
          "2026-03-16T08:00:00 2026-03-16T08:30:00", "2026-03-23T08:00:00 2026-03-23T08:30:00",
          "2026-03-30T07:00:00 2026-03-30T07:30:00"},
         {"2026-02-15T15:00:00 2026-02-15T16:00:00", "2026-03-15T14:00:00 2026-03-15T15:00:00",
          "2026-04-15T14:00:00 2026-04-15T15:00:00"}},
        {"Europe/Berlin",
         {"2026-03-02T09:00:00 2026-03-02T09:30:00", "2026-03-09T09:00:00 2026-03-09T09:30:00",
          "2026-03-16T09:00:00 2026-03-16T09:30:00", "2026-03-23T09:00:00 2026-03-23T09:30:00",
          "2026-03-30T09:00:00 2026-03-30T09:30:00"},
         {"2026-02-15T16:00:00 2026-02-15T17:00:00", "2026-03-15T15:00:00 2026-03-15T16:00:00",
          "2026-04-15T16:00:00 2026-04-15T17:00:00"}},
        {"America/New_York",
         {"2026-03-02T03:00:00 2026-03-02T03:30:00", "2026-03-09T04:00:00 2026-03-09T04:30:00",
          "2026-03-16T04:00:00 2026-03-16T04:30:00", "2026-03-23T04:00:00 2026-03-23T04:30:00",
          "2026-03-30T03:00:00 2026-03-30T03:30:00"},
         {"2026-02-15T10:00:00 2026-02-15T11:00:00", "2026-03-15T10:00:00 2026-03-15T11:00:00",
          "2026-04-15T10:00:00 2026-04-15T11:00:00"}},
        {"Asia/Kolkata",
         {"2026-03-02T13:30:00 2026-03-02T14:00:00", "2026-03-09T13:30:00 2026-03-09T14:00:00",
          "2026-03-16T13:30:00 2026-03-16T14:00:00", "2026-03-23T13:30:00 2026-03-23T14:00:00",
          "2026-03-30T12:30:00 2026-03-30T13:00:00"},
         {"2026-02-15T20:30:00 2026-02-15T21:30:00", "2026-03-15T19:30:00 2026-03-15T20:30:00",
          "2026-04-15T19:30:00 2026-04-15T20:30:00"}},
    };
    for (const auto& c : cases) {
        ScopedTZ tz(c.tz);
        const auto weekly = Expand(Cal(BerlinWeekly));
        EXPECT_EQ(Times(weekly), c.berlin) << c.tz;
        const auto monthly = Expand(Cal(std::string(NewYorkZone) + NewYorkMonthly));
        EXPECT_EQ(Times(monthly), c.newYork) << c.tz;
    }
    ScopedTZ tz("UTC");
    const auto weekly = Expand(Cal(BerlinWeekly));
    ASSERT_EQ(weekly.size(), 5u);
    EXPECT_TRUE(weekly[0].Recurring);
    EXPECT_EQ(weekly[0].SeriesId, "weekly-berlin");
    EXPECT_EQ(weekly[0].RecurrenceId, "1772438400");
    EXPECT_EQ(weekly[0].OriginalTimeZone, "Europe/Berlin");
    EXPECT_FALSE(weekly[0].AllDay);
    // COUNT is counted from DTSTART, not from the range.
    EXPECT_EQ(Times(Expand(Cal(BerlinWeekly), Utc(2026, 3, 20), Utc(2026, 4, 30))).size(), 2u);
}

TEST(IcalExpand, FloatingAndAllDayKeepTheirWallClock)
{
    const std::vector<std::string> expected{
        "2026-03-10T08:30:00 2026-03-10T09:00:00",
        // One day covers one day, also on the night the clocks change.
        "2026-03-29T00:00:00 2026-03-30T00:00:00",
        "2026-10-30T00:00:00 2026-11-02T00:00:00",
        // A date without DTEND lasts one day.
        "2026-07-04T00:00:00 2026-07-05T00:00:00",
    };
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata"}) {
        ScopedTZ tz(zone);
        const auto list = Expand(Cal(FloatingAndAllDay));
        EXPECT_EQ(Times(list), expected) << zone;
        ASSERT_EQ(list.size(), 4u);
        EXPECT_FALSE(list[0].AllDay);
        EXPECT_TRUE(list[1].AllDay && list[2].AllDay && list[3].AllDay);
        EXPECT_FALSE(list[1].Recurring);
        EXPECT_EQ(list[1].SeriesId, "");
        EXPECT_EQ(list[3].RecurrenceId, std::to_string(1783123200)); // 2026-07-04 as if UTC
    }
}

TEST(IcalExpand, ExceptionsExdatesRdatesAndCancelledInstances)
{
    ScopedTZ tz("Europe/Berlin");
    const std::string series =
        "BEGIN:VEVENT\nUID:s1\nSUMMARY:Sync\nDTSTART:20260302T090000Z\nDTEND:20260302T100000Z\n"
        "RRULE:FREQ=WEEKLY;COUNT=6\nEXDATE:20260316T090000Z\nRDATE:20260401T120000Z\nEND:VEVENT\n"
        // Moves the 9 March instance to the next afternoon.
        "BEGIN:VEVENT\nUID:s1\nSUMMARY:Sync (moved)\nRECURRENCE-ID:20260309T090000Z\n"
        "DTSTART:20260310T140000Z\nDTEND:20260310T150000Z\nEND:VEVENT\n"
        // Cancels the 23 March instance.
        "BEGIN:VEVENT\nUID:s1\nSUMMARY:Sync\nRECURRENCE-ID:20260323T090000Z\nSTATUS:CANCELLED\n"
        "DTSTART:20260323T090000Z\nDTEND:20260323T100000Z\nEND:VEVENT\n"
        // Same instant, other series: replaces nothing of s1.
        "BEGIN:VEVENT\nUID:other\nSUMMARY:Other\nRECURRENCE-ID:20260330T090000Z\n"
        "DTSTART:20260330T110000Z\nDTEND:20260330T113000Z\nEND:VEVENT\n";
    const auto list = Expand(Cal(series));
    std::vector<std::string> got;
    for (const auto& o : list)
        got.push_back(FormatLocalDateTimeText(o.StartLocal) + " " + o.Title + " " + o.SeriesId + " " + o.RecurrenceId);
    EXPECT_EQ(got, (std::vector<std::string>{
                       "2026-03-02T10:00:00 Sync s1 1772442000",
                       "2026-03-30T11:00:00 Sync s1 1774861200",
                       "2026-04-06T11:00:00 Sync s1 1775466000",
                       "2026-04-01T14:00:00 Sync s1 1775044800",
                       "2026-03-10T15:00:00 Sync (moved) s1 1773046800",
                       "2026-03-30T13:00:00 Other other 1774861200",
                   }));
    for (const auto& o : list)
        EXPECT_TRUE(o.Recurring) << o.Title;
}

TEST(IcalExpand, DetailsOfTheRecord)
{
    ScopedTZ tz("UTC");
    const std::string event =
        "BEGIN:VEVENT\nUID:d1\nDTSTART;TZID=Europe/Berlin:20260601T100000\nDTEND;TZID=Europe/Berlin:20260601T110000\n"
        "DESCRIPTION:Agenda:\\n1. Budget\nLOCATION:Room 4\nURL:https://cal.example.org/e/d1\n"
        "X-ALT-DESC;FMTTYPE=text/html:<p>Agenda</p>\n"
        "ORGANIZER;CN=Olga:mailto:olga@example.org\n"
        "ATTENDEE;CN=Me;PARTSTAT=ACCEPTED:mailto:Me@Example.org\n"
        "ATTENDEE:MAILTO:me@example.org\n"
        "ATTENDEE;PARTSTAT=X-PONDERING:mailto:x@example.org\n"
        "BEGIN:VALARM\nACTION:DISPLAY\nTRIGGER:-PT15M\nEND:VALARM\n"
        "END:VEVENT\n";
    const auto list = Expand(Cal(event), Utc(2026, 1, 1), Utc(2027, 1, 1), "mailto:ME@example.org");
    ASSERT_EQ(list.size(), 1u);
    const auto& o = list[0];
    EXPECT_EQ(o.UID, "d1");
    EXPECT_EQ(o.Title, "(No title)");
    EXPECT_EQ(o.Description, "Agenda:\n1. Budget");
    EXPECT_EQ(o.Location, "Room 4");
    EXPECT_EQ(o.WebURL, "https://cal.example.org/e/d1");
    EXPECT_EQ(o.HTMLDescription, "<p>Agenda</p>");
    EXPECT_EQ(o.OriginalTimeZone, "Europe/Berlin");
    // The later matching attendee, without PARTSTAT, wins; its JSON status stays empty.
    EXPECT_EQ(o.ResponseStatus, "NEEDS-ACTION");
    EXPECT_EQ(o.Participants,
              "[{\"name\":\"Me\",\"address\":\"Me@Example.org\",\"status\":\"ACCEPTED\",\"organizer\":false},"
              "{\"name\":\"\",\"address\":\"me@example.org\",\"status\":\"\",\"organizer\":false},"
              "{\"name\":\"\",\"address\":\"x@example.org\",\"status\":\"X-PONDERING\",\"organizer\":false},"
              "{\"name\":\"Olga\",\"address\":\"olga@example.org\",\"status\":\"\",\"organizer\":true}]");
    EXPECT_NE(o.Reminders.find("\"offset\":-900"), std::string::npos) << o.Reminders;
    EXPECT_EQ(FormatLocalDateTimeText(o.StartLocal), "2026-06-01T08:00:00");
    EXPECT_FALSE(o.Recurring);
    EXPECT_EQ(o.RecurrenceId, "");
    EXPECT_EQ(o.ResourceURL, "");
    EXPECT_EQ(o.MeetingURL + o.ConferenceDetails + o.EventStatus + o.Attachments, "");
}

TEST(IcalExpand, RefusalsAndEmptyResults)
{
    ScopedTZ tz("UTC");
    const std::string good = "BEGIN:VEVENT\nUID:g\nSUMMARY:Good\nDTSTART:20260601T100000Z\nEND:VEVENT\n";
    struct Case {
        const char* name;
        std::function<TCalendarOccurrences()> call;
        const char* error;
    } cases[] = {
        {"no library", [&] { return ParseCalendarOccurrences(nullptr, Cal(good), Utc(2026, 1, 1), Utc(2027, 1, 1), ""); },
         "Invalid calendar data or date range."},
        {"empty data", [&] { return Expand(""); }, "Invalid calendar data or date range."},
        {"empty range", [&] { return Expand(Cal(good), Utc(2026, 1, 1), Utc(2026, 1, 1)); },
         "Invalid calendar data or date range."},
        {"not iCalendar", [&] { return Expand("hello"); }, "The server returned invalid calendar data."},
        {"malformed start among good ones",
         [&] { return Expand(Cal(good + "BEGIN:VEVENT\nUID:bad\nDTSTART:garbage\nEND:VEVENT\n" + good)); },
         "A calendar event is missing its start time."},
        {"exception without UID",
         [&] { return Expand(Cal(good + "BEGIN:VEVENT\nRECURRENCE-ID:20260601T100000Z\nDTSTART:20260601T120000Z\nEND:VEVENT\n")); },
         "A recurring event is missing its identifier."},
        {"zone libical does not know",
         [&] { return Expand(Cal("BEGIN:VEVENT\nUID:z\nDTSTART;TZID=Mars/Olympus_Mons:20260601T100000\nEND:VEVENT\n")); },
         "Unsupported calendar time zone: Mars/Olympus_Mons"},
        {"20001 instances",
         [&] { return Expand(Cal("BEGIN:VEVENT\nUID:m\nDTSTART:20260601T000000Z\nRRULE:FREQ=MINUTELY;COUNT=20001\nEND:VEVENT\n")); },
         "Too many events or an invalid calendar time was returned."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf([&] { c.call(); }), c.error) << c.name;

    EXPECT_TRUE(Expand(Cal("BEGIN:VTODO\nUID:t\nDTSTART:20260601T100000Z\nEND:VTODO\n")).empty());
    EXPECT_TRUE(Expand(Cal("BEGIN:VEVENT\nUID:c\nSTATUS:CANCELLED\nEND:VEVENT\n")).empty());
    EXPECT_EQ(Expand(Cal("BEGIN:VEVENT\nUID:m\nDTSTART:20260601T000000Z\nRRULE:FREQ=MINUTELY;COUNT=20000\nEND:VEVENT\n")).size(),
              20000u);
}

TEST(IcalExpand, RulesThatWouldIterateForMinutesAreRefusedQuickly)
{
    ScopedTZ tz("UTC");
    std::string everySecond = "FREQ=DAILY;BYMINUTE=0,30;BYSECOND=0";
    for (int s = 1; s < 60; ++s)
        everySecond += "," + std::to_string(s);
    everySecond += ";COUNT=100000000";
    const std::string refused[] = {
        "FREQ=MINUTELY;COUNT=30000000",
        "FREQ=SECONDLY",
        "FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30",
        "FREQ=MINUTELY;BYHOUR=3;COUNT=100000000",
        // Hours of days that never come: libical would search until its last year.
        "FREQ=HOURLY;BYMONTH=2;BYMONTHDAY=30",
        "FREQ=HOURLY;BYMONTH=4;BYMONTHDAY=-31",
        everySecond,
    };
    for (const std::string& rule : refused) {
        const std::string data = Cal("BEGIN:VEVENT\nUID:p\nDTSTART:19700101T000000Z\nRRULE:" + rule + "\nEND:VEVENT\n");
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(ErrorOf([&] { Expand(data); }), "A recurring event repeats too often to be shown.") << rule;
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1)) << rule;
    }
    // Long-running but reasonable series still expand.
    const char* accepted[] = {
        "FREQ=DAILY",
        "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR",
        "FREQ=MINUTELY;COUNT=1000",
        "FREQ=MONTHLY;BYDAY=-1FR",
        "FREQ=HOURLY",
        "FREQ=HOURLY;BYMONTH=2;BYMONTHDAY=29;BYHOUR=9",
    };
    for (const char* rule : accepted) {
        const std::string data = Cal(std::string("BEGIN:VEVENT\nUID:a\nDTSTART:19900101T090000Z\nRRULE:") + rule + "\nEND:VEVENT\n");
        EXPECT_EQ(ErrorOf([&] { Expand(data, Utc(2026, 6, 1), Utc(2026, 7, 1)); }), "(no error)") << rule;
    }
    // A calendar read resource by resource: the refused invitation costs only itself.
    const std::vector<std::string> calendar{
        Cal("BEGIN:VEVENT\nUID:a\nDTSTART:19900101T090000Z\nRRULE:FREQ=DAILY\nEND:VEVENT\n"),
        Cal("BEGIN:VEVENT\nUID:p\nDTSTART:19700101T000000Z\nRRULE:FREQ=MINUTELY;COUNT=30000000\nEND:VEVENT\n"),
        Cal("BEGIN:VEVENT\nUID:b\nDTSTART:20260610T120000Z\nEND:VEVENT\n"),
    };
    std::vector<std::string> results;
    for (const auto& resource : calendar) {
        try {
            results.push_back(std::to_string(Expand(resource, Utc(2026, 6, 1), Utc(2026, 7, 1)).size()));
        } catch (const ECalendarData& e) {
            results.push_back(e.what());
        }
    }
    EXPECT_EQ(results, (std::vector<std::string>{"30", "A recurring event repeats too often to be shown.", "1"}));
}
