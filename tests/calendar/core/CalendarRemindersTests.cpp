#include "uCalendarReminders.h"

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "CalendarTestZone.h"

namespace {

TLocalDateTime At(int32_t Year, int32_t Month, int32_t Day, int32_t Hour, int32_t Minute)
{
    return EncodeLocalDateTime(Year, Month, Day, Hour, Minute, 0);
}

TCalendarReminder Relative(const char* Related, int64_t Offset)
{
    TCalendarReminder R;
    R.Related = Related;
    R.OffsetSeconds = Offset;
    return R;
}

} // namespace

TEST(CalendarReminders, ParseDuration)
{
    struct Case {
        const char* Text;
        bool Ok;
        int64_t Seconds;
    };
    const Case Cases[] = {
        {"-PT15M", true, -900},
        {"PT0S", true, 0},
        {"+PT1H30M", true, 5400},
        {"-P1D", true, -86400},
        {"P1W2D", true, 777600},
        {"p1dt2h", true, 93600},
        {"P2W", true, 1209600},
        {"PT10000000S", true, 10000000},
        {"P3650D", true, 315360000},
        {"P3651D", false, 0},          // above ten 365-day years
        {"P100000000D", false, 0},     // one component above 10,000,000
        {"PT10000001S", false, 0},
        {"PT99999999999999999999999S", false, 0},
        {"P", false, 0},
        {"PT", false, 0},
        {"-", false, 0},
        {"", false, 0},
        {"15M", false, 0},
        {"P1H", false, 0},             // hours before the T
        {"PT1D", false, 0},            // days after the T
        {"PT1W", false, 0},
        {"P1M", false, 0},             // months are no duration here
        {"PT5", false, 0},             // no designator
        {"PT1HT1M", false, 0},
        {"PT1X", false, 0},
        {"PT-5M", false, 0},
        {" PT5M", false, 0},
        {"PT5M ", false, 0},
    };
    for (const Case& C : Cases) {
        int64_t Seconds = 42;
        EXPECT_EQ(ParseDuration(C.Text, Seconds), C.Ok) << C.Text;
        EXPECT_EQ(Seconds, C.Seconds) << C.Text; // 0 after a failure
    }
}

TEST(CalendarReminders, ParseAbsoluteUTC)
{
    TLocalDateTime V;
    ASSERT_TRUE(ParseAbsoluteUTC("20250101T090000Z", V));
    EXPECT_EQ(FormatLocalDateTimeText(V), "2025-01-01T09:00:00");
    ASSERT_TRUE(ParseAbsoluteUTC("20240229T235959Z", V));
    EXPECT_EQ(FormatLocalDateTimeText(V), "2024-02-29T23:59:59");
    for (const char* Bad : {"20250101T09000Z", "20250101T090000", "20250101T0900000", "20250101 090000Z",
                            "20250001T090000Z", "20251301T090000Z", "20250100T090000Z",
                            "20250230T090000Z", "20250101T250000Z", "20250101T096000Z",
                            "20250101T090060Z", "00000101T090000Z", "2025+101T090000Z",
                            "20250101T-90000Z", "abcd0101T090000Z", ""})
        EXPECT_FALSE(ParseAbsoluteUTC(Bad, V)) << Bad;
}

TEST(CalendarReminders, ICalAlarms)
{
    struct Case {
        const char* Name;
        std::string ICal;
        std::string Expected;
    };
    const std::string Head = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:1\r\n";
    const std::string Tail = "END:VEVENT\r\nEND:VCALENDAR\r\n";
    const Case Cases[] = {
        {"relative to the start", Head + "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n" + Tail,
         R"([{"method":"popup","related":"start","offset":-900}])"},
        {"relative to the end", Head + "BEGIN:VALARM\r\nTRIGGER;RELATED=END:PT0S\r\nACTION:EMAIL\r\nEND:VALARM\r\n" + Tail,
         R"([{"method":"email","related":"end","offset":0}])"},
        {"absolute", Head + "BEGIN:VALARM\r\nTRIGGER;VALUE=DATE-TIME:20250101T090000Z\r\nACTION:AUDIO\r\nEND:VALARM\r\n" + Tail,
         R"([{"method":"audio","related":"start","absolute":"2025-01-01T09:00:00Z"}])"},
        {"repeat 3 every 5 minutes",
         Head + "BEGIN:VALARM\r\nTRIGGER:-PT15M\r\nREPEAT:3\r\nDURATION:PT5M\r\nEND:VALARM\r\n" + Tail,
         R"([{"method":"popup","related":"start","offset":-900},)"
         R"({"method":"popup","related":"start","offset":-600},)"
         R"({"method":"popup","related":"start","offset":-300},)"
         R"({"method":"popup","related":"start","offset":0}])"},
        {"absolute repeats",
         Head + "BEGIN:VALARM\r\nTRIGGER;VALUE=DATE-TIME:20250101T235500Z\r\nREPEAT:1\r\nDURATION:PT10M\r\nEND:VALARM\r\n" + Tail,
         R"([{"method":"popup","related":"start","absolute":"2025-01-01T23:55:00Z"},)"
         R"({"method":"popup","related":"start","absolute":"2025-01-02T00:05:00Z"}])"},
        {"repeat without a duration", Head + "BEGIN:VALARM\r\nTRIGGER:-PT15M\r\nREPEAT:3\r\nEND:VALARM\r\n" + Tail,
         R"([{"method":"popup","related":"start","offset":-900}])"},
        {"repeat with a zero duration",
         Head + "BEGIN:VALARM\r\nTRIGGER:-PT15M\r\nREPEAT:3\r\nDURATION:PT0S\r\nEND:VALARM\r\n" + Tail,
         R"([{"method":"popup","related":"start","offset":-900}])"},
        {"negative repeat", Head + "BEGIN:VALARM\r\nTRIGGER:-PT15M\r\nREPEAT:-3\r\nDURATION:PT5M\r\nEND:VALARM\r\n" + Tail,
         R"([{"method":"popup","related":"start","offset":-900}])"},
        {"folded lines, lower case, LF only",
         "begin:valarm\ntrig\n ger;related=end:\n\t-p1d\naction:x-custom\nend:valarm\n",
         R"([{"method":"x-custom","related":"end","offset":-86400}])"},
        {"unreadable trigger gives no entry",
         Head + "BEGIN:VALARM\r\nTRIGGER:soon\r\nEND:VALARM\r\nBEGIN:VALARM\r\nEND:VALARM\r\n" + Tail, "[]"},
        {"lines outside alarms are ignored", Head + "TRIGGER:-PT5M\r\nEND:VALARM\r\n" + Tail, "[]"},
        {"no alarms", Head + Tail, "[]"},
        {"empty text", "", "[]"},
        {"repeats past the year 9999 are dropped, not raised",
         "BEGIN:VALARM\r\nTRIGGER;VALUE=DATE-TIME:99991231T235500Z\r\nREPEAT:2\r\nDURATION:PT10M\r\nEND:VALARM\r\n",
         R"([{"method":"popup","related":"start","absolute":"9999-12-31T23:55:00Z"}])"},
        {"invalid UTF-8 in an action is replaced",
         "BEGIN:VALARM\r\nTRIGGER:-PT5M\r\nACTION:X-\xC3\r\nEND:VALARM\r\n",
         "[{\"method\":\"x-\xEF\xBF\xBD\",\"related\":\"start\",\"offset\":-300}]"},
        {"two alarms in order",
         Head + "BEGIN:VALARM\r\nTRIGGER:-PT10M\r\nEND:VALARM\r\nBEGIN:VALARM\r\nTRIGGER:-PT1H\r\nEND:VALARM\r\n" + Tail,
         R"([{"method":"popup","related":"start","offset":-600},)"
         R"({"method":"popup","related":"start","offset":-3600}])"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ParseICalReminders(C.ICal), C.Expected) << C.Name;

    const std::string Fifty = ParseICalReminders(
        "BEGIN:VALARM\r\nTRIGGER:-PT1H\r\nREPEAT:50\r\nDURATION:PT1M\r\nEND:VALARM\r\n");
    const TCalendarReminders Entries = ReadCalendarReminders(Fifty);
    ASSERT_EQ(Entries.size(), 21u);
    EXPECT_EQ(Entries.back().OffsetSeconds, -3600 + 20 * 60);
}

TEST(CalendarReminders, ReadJSON)
{
    const TCalendarReminders R = ReadCalendarReminders(
        R"([ {"method":"email","related":"end","offset":-900}, 7, "x", null,
             {"offset":"12"}, {"offset":1.5}, {"offset":18446744073709551615},
             {"method":3,"related":false,"offset":-9223372036854775808},
             {"absolute":"2025-03-04T09:30:00Z","offset":60},
             {"absolute":"2025-03-04T10:30:00+01:00"},
             {"absolute":"2025-03-04T04:30:00.250-05:00"},
             {"absolute":"20250304T093000Z"},
             {"absolute":"2025-03-04T09:30:00"},
             {"absolute":"not a time"}, {"absolute":"2025-02-30T09:30:00Z"},
             {"absolute":""}, {"absolute":5, "unknown":{"a":1}} ])");
    ASSERT_EQ(R.size(), 12u);
    EXPECT_EQ(R[0].Method, "email");
    EXPECT_EQ(R[0].Related, "end");
    EXPECT_EQ(R[0].OffsetSeconds, -900);
    EXPECT_FALSE(R[0].HasAbsolute);
    for (int I : {1, 2, 3}) { // wrong types and values beyond 64 bits read as missing
        EXPECT_EQ(R[I].Method, "popup");
        EXPECT_EQ(R[I].Related, "start");
        EXPECT_EQ(R[I].OffsetSeconds, 0) << I;
    }
    EXPECT_EQ(R[4].Method, "popup");
    EXPECT_EQ(R[4].Related, "start");
    EXPECT_EQ(R[4].OffsetSeconds, INT64_MIN);
    for (int I = 5; I <= 9; ++I) {
        EXPECT_TRUE(R[I].HasAbsolute) << I;
        EXPECT_EQ(FormatLocalDateTimeText(R[I].AbsoluteUTC), "2025-03-04T09:30:00") << I;
    }
    EXPECT_EQ(R[5].OffsetSeconds, 60);
    EXPECT_FALSE(R[10].HasAbsolute); // an empty absolute text is no absolute time
    EXPECT_FALSE(R[11].HasAbsolute);

    for (const char* Nothing : {"", "  ", "[]", "{}", "[", "null", "\"text\"", "[1,2]"})
        EXPECT_TRUE(ReadCalendarReminders(Nothing).empty()) << Nothing;
}

TEST(CalendarReminders, WrittenTextReadsBack)
{
    TCalendarReminders Written = {Relative("end", -900), TCalendarReminder{}};
    Written[1].Method = "audio";
    Written[1].HasAbsolute = true;
    ASSERT_TRUE(ParseAbsoluteUTC("20250304T093000Z", Written[1].AbsoluteUTC));
    const std::string Text = CalendarRemindersJson(Written);
    EXPECT_EQ(Text, R"([{"method":"popup","related":"end","offset":-900},)"
                    R"({"method":"audio","related":"start","absolute":"2025-03-04T09:30:00Z"}])");
    const TCalendarReminders Back = ReadCalendarReminders(Text);
    ASSERT_EQ(Back.size(), 2u);
    EXPECT_EQ(Back[0].OffsetSeconds, -900);
    EXPECT_EQ(Back[1].AbsoluteUTC, Written[1].AbsoluteUTC);
    EXPECT_EQ(CalendarRemindersJson({}), "[]");
}

TEST(CalendarReminders, FormatLines)
{
    ScopedTimeZone Zone("Europe/Berlin");
    struct Case {
        const char* JSON;
        const char* Expected;
    };
    const Case Cases[] = {
        {"", "Not provided by the calendar"},
        {"[]", "None"},
        {"garbage", "None"},
        {R"([{"offset":-86400}])", "1 day before \xC2\xB7 Notification"},
        {R"([{"offset":7200,"method":"EMAIL"}])", "2 hours after \xC2\xB7 Email"},
        {R"([{"offset":-90,"method":"audio"}])", "90 seconds before \xC2\xB7 Audio"},
        {R"([{"offset":-900,"related":"end","method":"email"}])",
         "15 minutes before the end \xC2\xB7 Email"},
        {R"([{"offset":-60,"method":"display"}])", "1 minute before \xC2\xB7 Notification"},
        {R"([{"offset":0}])", "At event time \xC2\xB7 Notification"},
        {R"([{"offset":0,"related":"END"}])", "At the end \xC2\xB7 Notification"},
        {R"([{"offset":-172800,"method":"sms"}])", "2 days before \xC2\xB7 sms"},
        {R"([{"method":"default","offset":-600}])", "Calendar default (time not provided)"},
        {R"([{"offset":-9223372036854775808}])",
         "9223372036854775808 seconds before \xC2\xB7 Notification"},
        {R"([{"absolute":"2025-03-04T09:30:00Z"}])", "Mar 4, 2025 10:30 am \xC2\xB7 Notification"},
        {R"([{"absolute":"2025-07-04T12:05:00Z","method":"email"}])",
         "Jul 4, 2025 2:05 pm \xC2\xB7 Email"},
        {R"([{"offset":-600},{"method":"default"},{"offset":3600,"related":"end"}])",
         "10 minutes before \xC2\xB7 Notification\r\nCalendar default (time not provided)\r\n"
         "1 hour after the end \xC2\xB7 Notification"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(FormatCalendarReminders(C.JSON), C.Expected) << C.JSON;

    EXPECT_EQ(UnitCount(1, "day"), "1 day");
    EXPECT_EQ(UnitCount(0, "hour"), "0 hours");
    EXPECT_EQ(UnitCount(15, "minute"), "15 minutes");
}

TEST(CalendarReminders, DueTimesAcrossDaylightSavingChanges)
{
    struct Case {
        const char* Zone;
        TLocalDateTime Start, End;
        TCalendarReminder R;
        int64_t Due;
    };
    TCalendarReminder Absolute;
    Absolute.HasAbsolute = true;
    Absolute.OffsetSeconds = 999; // ignored for an absolute reminder
    ASSERT_TRUE(ParseAbsoluteUTC("20260329T010000Z", Absolute.AbsoluteUTC));
    const Case Cases[] = {
        // Berlin springs forward on 29 March 2026 at 02:00 (UTC+1 to UTC+2).
        {"Europe/Berlin", At(2026, 3, 29, 9, 0), At(2026, 3, 29, 10, 0), Relative("start", -86400),
         1774767600 - 86400}, // offsets count real seconds: 08:00 CET on the day before
        {"Europe/Berlin", At(2026, 3, 28, 23, 0), At(2026, 3, 29, 9, 0), Relative("END", -900),
         1774767600 - 900},
        {"Europe/Berlin", At(2026, 3, 28, 23, 0), At(2026, 3, 29, 9, 0), Relative("start", 0),
         1774735200},
        // Berlin falls back on 25 October 2026 at 03:00 (UTC+2 to UTC+1).
        {"Europe/Berlin", At(2026, 10, 25, 12, 0), At(2026, 10, 25, 13, 0), Relative("start", -3600),
         1792926000 - 3600},
        {"Europe/Berlin", At(2026, 3, 29, 9, 0), At(2026, 3, 29, 10, 0), Absolute, 1774746000},
        // New York springs forward on 8 March 2026 and falls back on 1 November 2026.
        {"America/New_York", At(2026, 3, 8, 9, 0), At(2026, 3, 8, 10, 0), Relative("start", -600),
         1772974800 - 600},
        {"America/New_York", At(2026, 3, 7, 9, 0), At(2026, 3, 8, 9, 0), Relative("end", 0),
         1772974800},
        {"America/New_York", At(2026, 11, 1, 9, 0), At(2026, 11, 1, 10, 0), Relative("start", -900),
         1793541600 - 900},
        {"America/New_York", At(2026, 3, 8, 9, 0), At(2026, 3, 8, 10, 0), Absolute, 1774746000},
    };
    for (const Case& C : Cases) {
        ScopedTimeZone Zone(C.Zone);
        EXPECT_EQ(ReminderDueUnix(C.R, C.Start, C.End), C.Due)
            << C.Zone << " " << FormatLocalDateTimeText(C.Start);
    }

    ScopedTimeZone Zone("Europe/Berlin");
    const TLocalDateTime Start = At(2026, 3, 29, 9, 0);
    EXPECT_EQ(ReminderDueUnix(Relative("start", INT64_MAX), Start, Start), -1);
    EXPECT_EQ(ReminderDueUnix(Relative("start", INT64_MIN), Start, Start),
              INT64_MIN + 1774767600);
    EXPECT_EQ(ReminderDueUnix(Relative("start", 0), TLocalDateTime{INT64_MAX}, Start), -1);
    TCalendarReminder FarAbsolute = Absolute;
    FarAbsolute.AbsoluteUTC = TLocalDateTime{INT64_MIN};
    EXPECT_EQ(ReminderDueUnix(FarAbsolute, Start, Start), -1);
}
