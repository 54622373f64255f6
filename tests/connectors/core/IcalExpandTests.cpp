// Expansion of iCalendar resources into occurrence records on the real libical 3.0, under
// several local time zones and across daylight-saving changes.
#include "IcalTestSupport.h"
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
    return icaltest::Crlf("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Lumivane tests//EN\n" + body + "END:VCALENDAR\n");
}

TLocalDateTime Utc(int y, int mo, int d, int h = 0, int mi = 0)
{
    return EncodeLocalDateTime(y, mo, d, h, mi, 0);
}

using icaltest::ScopedTZ;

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

// --- Clock changes ----------------------------------------------------------------------------
// Expected instants come from the C library's own zone data (TZ set per zone), found by a plain
// search over instants, not from libical.

namespace {

// UTC offset of the current TZ at an instant, by the C library.
int64_t LibcOffset(int64_t instant)
{
    const std::time_t t = instant;
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

// The instant at which the current TZ's clock reads `wall` (a whole minute, as seconds of the
// reading taken as UTC): the first instant that reads it; for a reading the clock jumps over, the
// reading taken with the offset in force just before the jump (RFC 5545 3.3.5).
int64_t LibcInstant(int64_t wall)
{
    for (int64_t t = wall - 16 * 3600; t <= wall + 16 * 3600; t += 60) {
        const int64_t reading = t + LibcOffset(t);
        if (reading == wall)
            return t;
        if (reading < wall && t + 60 + LibcOffset(t + 60) > wall)
            return wall - LibcOffset(t);
    }
    ADD_FAILURE() << "no instant for wall " << wall;
    return 0;
}

struct ClockChange {
    int64_t At;     // first instant of the new offset
    int64_t Before; // offsets in seconds
    int64_t After;
};

// Every change of the current TZ's offset during a year, by the C library.
std::vector<ClockChange> LibcChanges(int year)
{
    std::vector<ClockChange> out;
    const int64_t from = UnixSecondsOfUTC(Utc(year, 1, 1)), to = UnixSecondsOfUTC(Utc(year + 1, 1, 1));
    for (int64_t t = from; t < to; t += 3600) {
        if (LibcOffset(t) == LibcOffset(t + 3600))
            continue;
        int64_t lo = t, hi = t + 3600; // offset(lo) differs from offset(hi)
        while (hi - lo > 1) {
            const int64_t mid = lo + (hi - lo) / 2;
            (LibcOffset(mid) == LibcOffset(lo) ? lo : hi) = mid;
        }
        out.push_back({hi, LibcOffset(lo), LibcOffset(hi)});
    }
    return out;
}

std::string Stamp(int64_t seconds, const char* format = "%Y%m%dT%H%M%S")
{
    const std::time_t t = seconds;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

std::vector<std::string> Instants(const TCalendarOccurrences& list)
{
    std::vector<std::string> out;
    for (const auto& o : list)
        out.push_back(o.RecurrenceId);
    return out;
}

std::vector<int64_t> Lengths(const TCalendarOccurrences& list)
{
    std::vector<int64_t> out;
    for (const auto& o : list)
        out.push_back(o.EndLocal.Seconds - o.StartLocal.Seconds);
    return out;
}

// Zone rules written into the resource: Berlin's since 1980 under its own name, and others under
// TZIDs libical has no zone of its own for.
const char* BerlinRules =
    "BEGIN:VTIMEZONE\nTZID:Europe/Berlin\n"
    "BEGIN:DAYLIGHT\nTZOFFSETFROM:+0100\nTZOFFSETTO:+0200\nTZNAME:CEST\nDTSTART:19810329T020000\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\nEND:DAYLIGHT\n"
    "BEGIN:STANDARD\nTZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nTZNAME:CET\nDTSTART:19961027T030000\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\nEND:STANDARD\nEND:VTIMEZONE\n";
const char* CustomEastern =
    "BEGIN:VTIMEZONE\nTZID:Custom Eastern\n"
    "BEGIN:DAYLIGHT\nTZOFFSETFROM:-0500\nTZOFFSETTO:-0400\nTZNAME:EDT\nDTSTART:20070311T020000\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\nEND:DAYLIGHT\n"
    "BEGIN:STANDARD\nTZOFFSETFROM:-0400\nTZOFFSETTO:-0500\nTZNAME:EST\nDTSTART:20071104T020000\n"
    "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\nEND:STANDARD\nEND:VTIMEZONE\n";
// As one well-known mail and calendar server writes zones: observances from 1601.
const char* AusEastern =
    "BEGIN:VTIMEZONE\nTZID:AUS Eastern Standard Time\n"
    "BEGIN:STANDARD\nDTSTART:16010101T030000\nTZOFFSETFROM:+1100\nTZOFFSETTO:+1000\n"
    "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=1SU;BYMONTH=4\nEND:STANDARD\n"
    "BEGIN:DAYLIGHT\nDTSTART:16010101T020000\nTZOFFSETFROM:+1000\nTZOFFSETTO:+1100\n"
    "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=1SU;BYMONTH=10\nEND:DAYLIGHT\nEND:VTIMEZONE\n";

} // namespace

TEST(IcalExpand, DailySeriesAtEveryClockChangeMatchTheSystemZoneData)
{
    struct Zone {
        const char* tzid;     // as the event names it
        const char* system;   // the system zone with the same rules
        const char* vtimezone; // the resource's own definition, or none (libical's zone)
        int year;
    } zones[] = {
        {"America/New_York", "America/New_York", nullptr, 2026},
        {"Europe/Berlin", "Europe/Berlin", nullptr, 2026},
        {"Australia/Sydney", "Australia/Sydney", nullptr, 2026},
        {"Australia/Lord_Howe", "Australia/Lord_Howe", nullptr, 2026}, // half-hour change
        {"America/Santiago", "America/Santiago", nullptr, 2026},       // changes at midnight
        {"America/Havana", "America/Havana", nullptr, 2026},
        {"Pacific/Chatham", "Pacific/Chatham", nullptr, 2026},        // +12:45 / +13:45
        {"Europe/Dublin", "Europe/Dublin", nullptr, 2026},
        {"Africa/Casablanca", "Africa/Casablanca", nullptr, 2026},    // set back for a month
        {"Europe/Moscow", "Europe/Moscow", nullptr, 2011},            // forward for good
        {"Pacific/Apia", "Pacific/Apia", nullptr, 2011},              // a whole day skipped
        {"Europe/Berlin", "Europe/Berlin", BerlinRules, 2026},
        {"Custom Eastern", "America/New_York", CustomEastern, 2026},
        {"AUS Eastern Standard Time", "Australia/Sydney", AusEastern, 2026},
    };
    for (const Zone& zone : zones) {
        std::vector<ClockChange> changes;
        {
            ScopedTZ tz(zone.system);
            changes = LibcChanges(zone.year);
        }
        ASSERT_GE(changes.size(), 1u) << zone.system;
        for (const ClockChange& change : changes) {
            // The reading at which the clock is set, and walls just before, inside and after the
            // skipped or repeated stretch.
            const int64_t set = change.At + change.Before;
            const int64_t size = std::abs(change.After - change.Before);
            const int64_t half = size / 2 / 60 * 60;
            const std::vector<int64_t> walls = change.After > change.Before
                                                   ? std::vector<int64_t>{set - 1800, set + half, set + size}
                                                   : std::vector<int64_t>{set - size - 1800, set - half, set};
            for (const int64_t wall : walls) {
                const std::string where = std::string(zone.tzid) + " " + Stamp(wall) + (zone.vtimezone ? " (VTIMEZONE)" : "");
                std::vector<std::string> expected;
                std::vector<int64_t> shown;
                {
                    ScopedTZ tz(zone.system);
                    for (int day = -1; day <= 1; ++day) {
                        const int64_t at = LibcInstant(wall + day * 86400);
                        // A day the clock skips whole lands on the next one's instance.
                        if (!expected.empty() && expected.back() == std::to_string(at))
                            continue;
                        expected.push_back(std::to_string(at));
                        shown.push_back(at + LibcOffset(at));
                    }
                }
                const std::string tzid = std::string(";TZID=") + zone.tzid + ":";
                const std::string start = Stamp(wall - 86400);
                const std::string zoneText = zone.vtimezone ? zone.vtimezone : "";
                const std::string withDuration = Cal(zoneText + "BEGIN:VEVENT\nUID:c\nDTSTART" + tzid + start +
                                                     "\nDURATION:PT30M\nRRULE:FREQ=DAILY;COUNT=3\nEND:VEVENT\n");
                // DTEND on the quiet day before: the same exact length applies to every instance.
                const std::string withEnd = Cal(zoneText + "BEGIN:VEVENT\nUID:c\nDTSTART" + tzid + start + "\nDTEND" + tzid +
                                                Stamp(wall - 86400 + 2700) + "\nRRULE:FREQ=DAILY;COUNT=3\nEND:VEVENT\n");
                const TLocalDateTime from = UTCDateTimeOfUnix(wall - 4 * 86400), to = UTCDateTimeOfUnix(wall + 4 * 86400);
                {
                    ScopedTZ tz("UTC");
                    const auto a = Expand(withDuration, from, to), b = Expand(withEnd, from, to);
                    EXPECT_EQ(Instants(a), expected) << where;
                    EXPECT_EQ(Lengths(a), std::vector<int64_t>(a.size(), 1800)) << where;
                    EXPECT_EQ(Instants(b), expected) << where;
                    EXPECT_EQ(Lengths(b), std::vector<int64_t>(b.size(), 2700)) << where;
                }
                {
                    // A viewer in the zone sees each instance at the series' wall time, moved
                    // only where that time does not exist.
                    ScopedTZ tz(zone.system);
                    const auto a = Expand(withDuration, from, to);
                    std::vector<int64_t> got;
                    for (const auto& o : a)
                        got.push_back(o.StartLocal.Seconds - 25569 * SecondsPerDay);
                    EXPECT_EQ(got, shown) << where;
                }
            }
        }
    }
}

TEST(IcalExpand, NewYorkAndBerlinSeriesKeepTheirWallTimeAcrossTheChanges)
{
    const std::string ny = ";TZID=America/New_York:";
    {
        ScopedTZ tz("America/New_York");
        // Only the instance that falls into the gap moves forward, by the gap's hour.
        EXPECT_EQ(Times(Expand(Cal("BEGIN:VEVENT\nUID:a\nDTSTART" + ny + "20260305T021500\nDURATION:PT30M\n"
                                   "RRULE:FREQ=DAILY;COUNT=8\nEND:VEVENT\n"))),
                  (std::vector<std::string>{
                      "2026-03-05T02:15:00 2026-03-05T02:45:00", "2026-03-06T02:15:00 2026-03-06T02:45:00",
                      "2026-03-07T02:15:00 2026-03-07T02:45:00", "2026-03-08T03:15:00 2026-03-08T03:45:00",
                      "2026-03-09T02:15:00 2026-03-09T02:45:00", "2026-03-10T02:15:00 2026-03-10T02:45:00",
                      "2026-03-11T02:15:00 2026-03-11T02:45:00", "2026-03-12T02:15:00 2026-03-12T02:45:00"}));
        EXPECT_EQ(Times(Expand(Cal("BEGIN:VEVENT\nUID:a\nDTSTART" + ny + "20260308T023000\nDURATION:PT30M\n"
                                   "RRULE:FREQ=DAILY;COUNT=3\nEND:VEVENT\n"))),
                  (std::vector<std::string>{"2026-03-08T03:30:00 2026-03-08T04:00:00",
                                            "2026-03-09T02:30:00 2026-03-09T03:00:00",
                                            "2026-03-10T02:30:00 2026-03-10T03:00:00"}));
        // A floating series is the wall clock itself, whatever the viewer's zone skips.
        EXPECT_EQ(Times(Expand(Cal("BEGIN:VEVENT\nUID:f\nDTSTART:20260308T003000\nRRULE:FREQ=HOURLY;COUNT=4\nEND:VEVENT\n"))),
                  (std::vector<std::string>{"2026-03-08T00:30:00 2026-03-08T00:30:00", "2026-03-08T01:30:00 2026-03-08T01:30:00",
                                            "2026-03-08T02:30:00 2026-03-08T02:30:00", "2026-03-08T03:30:00 2026-03-08T03:30:00"}));
        // A day of the wall clock is 23 hours on the spring day; 24 exact hours end an hour later.
        EXPECT_EQ(Times(Expand(Cal("BEGIN:VEVENT\nUID:a\nDTSTART" + ny + "20260307T120000\nDURATION:P1D\nEND:VEVENT\n"
                                   "BEGIN:VEVENT\nUID:b\nDTSTART" + ny + "20260307T120000\nDURATION:PT24H\nEND:VEVENT\n"))),
                  (std::vector<std::string>{"2026-03-07T12:00:00 2026-03-08T12:00:00",
                                            "2026-03-07T12:00:00 2026-03-08T13:00:00"}));
    }
    ScopedTZ tz("UTC");
    // A single event in the gap is read with the offset before it: 02:15 EST is 07:15Z.
    EXPECT_EQ(Times(Expand(Cal("BEGIN:VEVENT\nUID:s\nDTSTART" + ny + "20260308T021500\nDURATION:PT30M\nEND:VEVENT\n"))),
              std::vector<std::string>{"2026-03-08T07:15:00 2026-03-08T07:45:00"});

    // In the repeated hour the first 01:30 (EDT, 05:30Z) is the instance, so exclusions and
    // exceptions that name it in UTC or in the zone find it.
    const std::string fold = "BEGIN:VEVENT\nUID:f\nSUMMARY:Early\nDTSTART" + ny + "20261029T013000\nDURATION:PT30M\n"
                             "RRULE:FREQ=DAILY;COUNT=5\n";
    const std::vector<std::string> all{"1793251800", "1793338200", "1793424600", "1793511000", "1793601000"};
    EXPECT_EQ(Instants(Expand(Cal(fold + "END:VEVENT\n"))), all);
    const std::vector<std::string> without{"1793251800", "1793338200", "1793424600", "1793601000"};
    EXPECT_EQ(Instants(Expand(Cal(fold + "EXDATE:20261101T053000Z\nEND:VEVENT\n"))), without);
    EXPECT_EQ(Instants(Expand(Cal(fold + "EXDATE" + ny + "20261101T013000\nEND:VEVENT\n"))), without);
    EXPECT_EQ(Instants(Expand(Cal(fold + "EXDATE:20261101T063000Z\nEND:VEVENT\n"))), all);
    for (const std::string& rid : {std::string(":20261101T053000Z"), ny + "20261101T013000"}) {
        const auto list = Expand(Cal(fold + "END:VEVENT\nBEGIN:VEVENT\nUID:f\nSUMMARY:Late\nRECURRENCE-ID" + rid +
                                     "\nDTSTART:20261101T150000Z\nDURATION:PT30M\nEND:VEVENT\n"));
        std::vector<std::string> got;
        for (const auto& o : list)
            got.push_back(o.Title + " " + o.RecurrenceId);
        EXPECT_EQ(got, (std::vector<std::string>{"Early 1793251800", "Early 1793338200", "Early 1793424600",
                                                 "Early 1793601000", "Late 1793511000"}))
            << rid;
    }

    // The same with the zone defined by the resource under a name of its own, which libical
    // attaches to DTSTART but not to RECURRENCE-ID.
    {
        const std::string custom = ";TZID=Custom Eastern:";
        const auto list = Expand(Cal(std::string(CustomEastern) + "BEGIN:VEVENT\nUID:f\nSUMMARY:Early\nDTSTART" + custom +
                                     "20261029T013000\nDURATION:PT30M\nRRULE:FREQ=DAILY;COUNT=5\nEND:VEVENT\n"
                                     "BEGIN:VEVENT\nUID:f\nSUMMARY:Late\nRECURRENCE-ID" + custom + "20261101T013000\n"
                                     "DTSTART:20261101T150000Z\nDURATION:PT30M\nEND:VEVENT\n"));
        std::vector<std::string> got;
        for (const auto& o : list)
            got.push_back(o.Title + " " + o.RecurrenceId);
        EXPECT_EQ(got, (std::vector<std::string>{"Early 1793251800", "Early 1793338200", "Early 1793424600",
                                                 "Early 1793601000", "Late 1793511000"}));
    }

    // 01:30 CET plus 60 minutes is 03:30 CEST: the hour is exact time, also on the change night.
    EXPECT_EQ(Times(Expand(Cal("BEGIN:VEVENT\nUID:b\nDTSTART;TZID=Europe/Berlin:20260329T013000\nDURATION:PT60M\n"
                               "RRULE:FREQ=WEEKLY;COUNT=3\nEND:VEVENT\n"))),
              (std::vector<std::string>{"2026-03-29T00:30:00 2026-03-29T01:30:00",
                                        "2026-04-04T23:30:00 2026-04-05T00:30:00",
                                        "2026-04-11T23:30:00 2026-04-12T00:30:00"}));
    // UNTIL in UTC is the instant of the last instance, 09:00 CEST.
    EXPECT_EQ(Expand(Cal("BEGIN:VEVENT\nUID:u\nDTSTART;TZID=Europe/Berlin:20260601T090000\n"
                         "RRULE:FREQ=DAILY;UNTIL=20260603T070000Z\nEND:VEVENT\n"))
                  .size(),
              3u);
}

TEST(IcalExpand, InstancesThatStartInTheRangeBelongToItWhateverTheirLength)
{
    ScopedTZ tz("UTC");
    const auto from = Utc(2026, 6, 1), to = Utc(2026, 6, 3);
    EXPECT_EQ(Times(Expand(Cal("BEGIN:VEVENT\nUID:z\nDTSTART:20260601T000000Z\nRRULE:FREQ=DAILY;COUNT=3\nEND:VEVENT\n"),
                           from, to)),
              (std::vector<std::string>{"2026-06-01T00:00:00 2026-06-01T00:00:00",
                                        "2026-06-02T00:00:00 2026-06-02T00:00:00"}));
    // An event that ends as the range begins is not in it; one that begins as it ends is not either.
    EXPECT_TRUE(Expand(Cal("BEGIN:VEVENT\nUID:e\nDTSTART:20260531T230000Z\nDTEND:20260601T000000Z\nEND:VEVENT\n"
                           "BEGIN:VEVENT\nUID:l\nDTSTART:20260603T000000Z\nDURATION:PT1H\nEND:VEVENT\n"),
                       from, to)
                    .empty());
    // One that began before the range and runs into it is.
    EXPECT_EQ(Expand(Cal("BEGIN:VEVENT\nUID:o\nDTSTART:20260531T230000Z\nDURATION:PT2H\nEND:VEVENT\n"), from, to).size(), 1u);
}

TEST(IcalExpand, RulesBelowADayWithAnIntervalKeepTheirPhaseFarFromTheirStart)
{
    ScopedTZ tz("UTC");
    // Every 5 hours from 31 January 2024 10:00: on 14 April 2026 at 04, 09, 14 and 19 o'clock.
    EXPECT_EQ(Times(Expand(Cal("BEGIN:VEVENT\nUID:h\nDTSTART:20240131T100000Z\nRRULE:FREQ=HOURLY;INTERVAL=5\nEND:VEVENT\n"),
                           Utc(2026, 4, 14), Utc(2026, 4, 15))),
              (std::vector<std::string>{"2026-04-14T04:00:00 2026-04-14T04:00:00", "2026-04-14T09:00:00 2026-04-14T09:00:00",
                                        "2026-04-14T14:00:00 2026-04-14T14:00:00", "2026-04-14T19:00:00 2026-04-14T19:00:00"}));
}

TEST(IcalExpand, ZoneRulesThatWouldExpandWithoutEndAreNotUsed)
{
    ScopedTZ tz("UTC");
    const auto zone = [](const char* tzid, const std::string& rule) {
        return std::string("BEGIN:VTIMEZONE\nTZID:") + tzid + "\nBEGIN:STANDARD\nDTSTART:20250101T000000\n"
               "TZOFFSETFROM:-0500\nTZOFFSETTO:-0500\nRRULE:" + rule + "\nEND:STANDARD\nEND:VTIMEZONE\n";
    };
    const auto event = [](const char* tzid) {
        return std::string("BEGIN:VEVENT\nUID:e\nDTSTART;TZID=") + tzid + ":20260601T090000\nDURATION:PT1H\nEND:VEVENT\n";
    };
    std::string everyHourOfEveryDay = "FREQ=YEARLY;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12;BYMONTHDAY=1";
    for (int d = 2; d <= 28; ++d)
        everyHourOfEveryDay += "," + std::to_string(d);
    everyHourOfEveryDay += ";BYHOUR=0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23";
    for (const std::string& rule : {std::string("FREQ=SECONDLY"), std::string("FREQ=MINUTELY"), std::string("FREQ=DAILY"),
                                    everyHourOfEveryDay}) {
        const auto begin = std::chrono::steady_clock::now();
        // A zone libical has of its own name takes its place: 09:00 EDT.
        EXPECT_EQ(Times(Expand(Cal(zone("America/New_York", rule) + event("America/New_York")))),
                  std::vector<std::string>{"2026-06-01T13:00:00 2026-06-01T14:00:00"})
            << rule;
        // Any other name is an unsupported zone; a zone no event uses costs nothing.
        EXPECT_EQ(ErrorOf([&] { Expand(Cal(zone("Bogus/Zone", rule) + event("Bogus/Zone"))); }),
                  "Unsupported calendar time zone: Bogus/Zone")
            << rule;
        EXPECT_EQ(Expand(Cal(zone("Bogus/Zone", rule) + event("Europe/Berlin"))).size(), 1u) << rule;
        // Minutes of work and hundreds of megabytes without the bound.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5)) << rule;
    }
    // A yearly rule from year 1601, as some servers write them, is used as it stands.
    EXPECT_EQ(Times(Expand(Cal(std::string(AusEastern) + event("AUS Eastern Standard Time")))),
              std::vector<std::string>{"2026-05-31T23:00:00 2026-06-01T00:00:00"});
}

TEST(IcalExpand, PeriodsAndDatesInTheRecurrenceSet)
{
    ScopedTZ tz("UTC");
    // A PERIOD in RDATE brings its own end; a DATE in EXDATE removes the instance of that day;
    // an RDATE equal to a rule's instance is one instance.
    EXPECT_EQ(Times(Expand(Cal("BEGIN:VEVENT\nUID:p\nDTSTART:20260601T090000Z\nDURATION:PT30M\nRRULE:FREQ=DAILY;COUNT=3\n"
                               "RDATE;VALUE=PERIOD:20260610T120000Z/PT2H,20260611T120000Z/20260611T121500Z\n"
                               "RDATE:20260603T090000Z\nEXDATE;VALUE=DATE:20260602\nEND:VEVENT\n"))),
              (std::vector<std::string>{"2026-06-01T09:00:00 2026-06-01T09:30:00", "2026-06-03T09:00:00 2026-06-03T09:30:00",
                                        "2026-06-10T12:00:00 2026-06-10T14:00:00", "2026-06-11T12:00:00 2026-06-11T12:15:00"}));
}

TEST(IcalExpand, TheResourcesOfAFetchShareOnlyZonesOfTheSameDefinition)
{
    ScopedTZ tz("UTC");
    // Custom Eastern, then another zone of that name, then Custom Eastern again, each with a
    // series whose exception, UNTIL and EXDATE are named in the zone; then a resource with two
    // zones. One cache serves them in turn, twice, as one calendar's fetch does.
    // Custom Eastern's rules an hour further west, under the same name.
    const std::string central =
        "BEGIN:VTIMEZONE\nTZID:Custom Eastern\n"
        "BEGIN:DAYLIGHT\nTZOFFSETFROM:-0600\nTZOFFSETTO:-0500\nTZNAME:CDT\nDTSTART:20070311T020000\n"
        "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\nEND:DAYLIGHT\n"
        "BEGIN:STANDARD\nTZOFFSETFROM:-0500\nTZOFFSETTO:-0600\nTZNAME:CST\nDTSTART:20071104T020000\n"
        "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\nEND:STANDARD\nEND:VTIMEZONE\n";
    const std::string custom = ";TZID=Custom Eastern:";
    const std::string series = "BEGIN:VEVENT\nUID:s\nSUMMARY:Early\nDTSTART" + custom + "20261029T013000\n"
                               "DURATION:PT30M\nRRULE:FREQ=DAILY;UNTIL" + custom + "20261104T013000\n"
                               "EXDATE" + custom + "20261102T013000\nEND:VEVENT\n"
                               "BEGIN:VEVENT\nUID:s\nSUMMARY:Late\nRECURRENCE-ID" + custom + "20261101T013000\n"
                               "DTSTART" + custom + "20261101T150000\nDURATION:PT30M\nEND:VEVENT\n";
    const std::vector<std::string> resources = {
        Cal(std::string(CustomEastern) + series),
        Cal(central + series),
        Cal(std::string(CustomEastern) + series),
        Cal(std::string(BerlinRules) + CustomEastern + series +
            "BEGIN:VEVENT\nUID:b\nSUMMARY:Berlin\nDTSTART;TZID=Europe/Berlin:20261025T023000\nDURATION:PT1H\n"
            "RRULE:FREQ=DAILY;COUNT=2\nEND:VEVENT\n"),
    };
    const auto listed = [](const TCalendarOccurrences& list) {
        std::vector<std::string> out;
        for (const auto& o : list)
            out.push_back(o.Title + " " + o.RecurrenceId + " " + FormatLocalDateTimeText(o.StartLocal) + " " +
                          FormatLocalDateTimeText(o.EndLocal));
        return out;
    };
    TIcalZoneCache zones(Lib());
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < resources.size(); ++i) {
            const auto alone = listed(Expand(resources[i], Utc(2026, 10, 1), Utc(2026, 12, 1)));
            const auto shared = listed(ParseCalendarOccurrences(&Lib(), resources[i], Utc(2026, 10, 1),
                                                                Utc(2026, 12, 1), "", &zones));
            EXPECT_EQ(shared, alone) << i;
            EXPECT_FALSE(alone.empty()) << i;
        }
    // The other zone of that name really gives other instants.
    EXPECT_NE(listed(Expand(resources[0])), listed(Expand(resources[1])));
}
