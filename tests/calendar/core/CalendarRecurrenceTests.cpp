#include "uCalendarRecurrence.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "uLumivaneError.h"

namespace {

TLocalDateTime Day(int32_t Year, int32_t Month, int32_t D)
{
    return TLocalDateTime::FromDayMinute(EncodeDayNumber(Year, Month, D), 600);
}

const TLocalDateTime Wednesday = Day(2026, 5, 20);

TRecurrenceSpec Rule(TRecurrenceFrequency F, int32_t Interval = 1, TRecurrenceEnd End = reNever,
                     TLocalDateTime EndDate = {}, int32_t Count = 1)
{
    return TRecurrenceSpec{F, Interval, End, EndDate, Count};
}

std::string ValidationMessage(const TRecurrenceSpec& R, TLocalDateTime Start)
{
    try {
        ValidateRecurrence(R, Start);
        return "";
    } catch (const ELumivaneError& E) {
        return E.what();
    }
}

} // namespace

TEST(CalendarRecurrence, Validation)
{
    const std::string Interval = "Enter a repeat interval between 1 and 999.";
    const std::string Weekday = "A weekday meeting must start on a weekday and repeat every week.";
    const std::string EndDate = "The repeat end date must not be before the first meeting.";
    const std::string Count = "Enter a number of occurrences between 1 and 9999.";
    struct Case {
        const char* Name;
        TRecurrenceSpec R;
        TLocalDateTime Start;
        std::string Expected;
    };
    const Case Cases[] = {
        {"none needs no check", Rule(rfNone, 0, reAfterCount, {}, 0), Wednesday, ""},
        {"interval 0", Rule(rfDaily, 0), Wednesday, Interval},
        {"interval 1000", Rule(rfMonthly, 1000), Wednesday, Interval},
        {"interval 999", Rule(rfMonthly, 999), Wednesday, ""},
        {"weekdays from a Sunday", Rule(rfWeekdays), Day(2026, 5, 17), Weekday},
        {"weekdays from a Saturday", Rule(rfWeekdays), Day(2026, 5, 16), Weekday},
        {"weekdays every second week", Rule(rfWeekdays, 2), Wednesday, Weekday},
        {"weekdays from a Monday", Rule(rfWeekdays), Day(2026, 5, 18), ""},
        {"interval is checked first", Rule(rfWeekdays, 0), Day(2026, 5, 17), Interval},
        {"end the day before", Rule(rfDaily, 1, reOnDate, Day(2026, 5, 19)), Wednesday, EndDate},
        {"end on the start day, earlier hour",
         Rule(rfDaily, 1, reOnDate, TLocalDateTime::FromDay(Wednesday.Day())), Wednesday, ""},
        {"count 0", Rule(rfDaily, 1, reAfterCount, {}, 0), Wednesday, Count},
        {"count 10000", Rule(rfDaily, 1, reAfterCount, {}, 10000), Wednesday, Count},
        {"count 9999", Rule(rfDaily, 1, reAfterCount, {}, 9999), Wednesday, ""},
        {"count unused without its end kind", Rule(rfDaily, 1, reNever, {}, 0), Wednesday, ""},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ValidationMessage(C.R, C.Start), C.Expected) << C.Name;
}

TEST(CalendarRecurrence, ICalRule)
{
    struct Case {
        TRecurrenceSpec R;
        const char* Until;
        const char* Expected;
    };
    const Case Cases[] = {
        {Rule(rfNone), "", ""},
        {Rule(rfDaily, 2), "", "RRULE:FREQ=DAILY;INTERVAL=2"},
        {Rule(rfWeekly), "", "RRULE:FREQ=WEEKLY;INTERVAL=1"},
        {Rule(rfWeekdays), "", "RRULE:FREQ=WEEKLY;INTERVAL=1;BYDAY=MO,TU,WE,TH,FR"},
        {Rule(rfMonthly, 3, reAfterCount, {}, 12), "", "RRULE:FREQ=MONTHLY;INTERVAL=3;COUNT=12"},
        {Rule(rfYearly, 1, reOnDate, Day(2030, 5, 20)), "20300520T080000Z",
         "RRULE:FREQ=YEARLY;INTERVAL=1;UNTIL=20300520T080000Z"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(RecurrenceICalRule(C.R, Wednesday, C.Until), C.Expected) << C.Expected;

    try {
        RecurrenceICalRule(Rule(rfDaily, 1, reOnDate, Day(2026, 6, 1)), Wednesday, "");
        FAIL() << "no exception";
    } catch (const ELumivaneError& E) {
        EXPECT_STREQ(E.what(), "The repeat end time could not be determined.");
    }
    EXPECT_THROW(RecurrenceICalRule(Rule(rfDaily, 0), Wednesday, ""), ELumivaneError);
}

TEST(CalendarRecurrence, MicrosoftJSON)
{
    const std::string Zone = "W. Europe Standard Time";
    struct Case {
        TRecurrenceSpec R;
        TLocalDateTime Start;
        const char* Expected;
    };
    const Case Cases[] = {
        {Rule(rfDaily, 2), Wednesday,
         R"({"pattern":{"type":"daily","interval":2},"range":{"startDate":"2026-05-20",)"
         R"("recurrenceTimeZone":"W. Europe Standard Time","type":"noEnd"}})"},
        {Rule(rfWeekly), Wednesday,
         R"({"pattern":{"type":"weekly","daysOfWeek":["wednesday"],"firstDayOfWeek":"monday",)"
         R"("interval":1},"range":{"startDate":"2026-05-20",)"
         R"("recurrenceTimeZone":"W. Europe Standard Time","type":"noEnd"}})"},
        {Rule(rfWeekly), Day(2026, 5, 17),
         R"({"pattern":{"type":"weekly","daysOfWeek":["sunday"],"firstDayOfWeek":"monday",)"
         R"("interval":1},"range":{"startDate":"2026-05-17",)"
         R"("recurrenceTimeZone":"W. Europe Standard Time","type":"noEnd"}})"},
        {Rule(rfWeekdays, 1, reAfterCount, {}, 10), Wednesday,
         R"({"pattern":{"type":"weekly","daysOfWeek":["monday","tuesday","wednesday",)"
         R"("thursday","friday"],"firstDayOfWeek":"monday","interval":1},"range":)"
         R"({"startDate":"2026-05-20","recurrenceTimeZone":"W. Europe Standard Time",)"
         R"("type":"numbered","numberOfOccurrences":10}})"},
        {Rule(rfMonthly, 1, reOnDate, Day(2026, 12, 31)), Day(2026, 1, 31),
         R"({"pattern":{"type":"absoluteMonthly","dayOfMonth":31,"interval":1},"range":)"
         R"({"startDate":"2026-01-31","recurrenceTimeZone":"W. Europe Standard Time",)"
         R"("type":"endDate","endDate":"2026-12-31"}})"},
        {Rule(rfYearly, 2), Day(2028, 2, 29),
         R"({"pattern":{"type":"absoluteYearly","dayOfMonth":29,"month":2,"interval":2},)"
         R"("range":{"startDate":"2028-02-29","recurrenceTimeZone":"W. Europe Standard Time",)"
         R"("type":"noEnd"}})"},
    };
    for (const Case& C : Cases) {
        const std::string Text = RecurrenceMicrosoftJSON(C.R, C.Start, Zone);
        EXPECT_EQ(Text, C.Expected);
        EXPECT_TRUE(nlohmann::json::accept(Text));
    }
    EXPECT_EQ(RecurrenceMicrosoftJSON(Rule(rfNone), Wednesday, ""), "");
    try {
        RecurrenceMicrosoftJSON(Rule(rfDaily), Wednesday, "");
        FAIL() << "no exception";
    } catch (const ELumivaneError& E) {
        EXPECT_STREQ(E.what(), "The local time zone is not supported by Microsoft Calendar.");
    }
    EXPECT_THROW(RecurrenceMicrosoftJSON(Rule(rfWeekdays), Day(2026, 5, 17), Zone), ELumivaneError);
}
