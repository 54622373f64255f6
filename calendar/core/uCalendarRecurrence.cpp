/*
 * Checks a repeat rule and writes it either as an iCalendar RRULE line or as a Microsoft Graph
 * JSON object. Both writers call ValidateRecurrence first, so they work only with intervals,
 * counts and end dates already in range. A rule that does not repeat passes the check and gives an
 * empty text.
 */
#include "uCalendarRecurrence.h"

#include <nlohmann/json.hpp>

#include "uLumivaneError.h"

namespace {

using OrderedJson = nlohmann::ordered_json;

// Indexed by DayOfWeek, so Sunday must stay at 0.
const char* const WeekdayNames[] = {"sunday",   "monday", "tuesday", "wednesday",
                                    "thursday", "friday", "saturday"};

} // namespace

void ValidateRecurrence(const TRecurrenceSpec& Rule, TLocalDateTime StartDate)
{
    if (Rule.Frequency == rfNone)
        return;
    if (Rule.Interval < 1 || Rule.Interval > 999)
        throw ELumivaneError("Enter a repeat interval between 1 and 999.");
    if (Rule.Frequency == rfWeekdays) {
        // Weekday 0 is Sunday and 6 is Saturday. The interval must be 1 because the rule is
        // written as a weekly one over five days.
        const int32_t Weekday = DayOfWeek(StartDate.Day());
        if (Rule.Interval != 1 || Weekday == 0 || Weekday == 6)
            throw ELumivaneError(
                "A weekday meeting must start on a weekday and repeat every week.");
    }
    // An end on the day of the first meeting is allowed, since only an earlier day is refused.
    if (Rule.EndKind == reOnDate && Rule.EndDate.Day() < StartDate.Day())
        throw ELumivaneError("The repeat end date must not be before the first meeting.");
    if (Rule.EndKind == reAfterCount && (Rule.Count < 1 || Rule.Count > 9999))
        throw ELumivaneError("Enter a number of occurrences between 1 and 9999.");
}

std::string RecurrenceICalRule(const TRecurrenceSpec& Rule, TLocalDateTime StartDate,
                               const std::string& UntilUTC)
{
    ValidateRecurrence(Rule, StartDate);
    std::string Frequency;
    switch (Rule.Frequency) {
    case rfDaily:
        Frequency = "DAILY";
        break;
    case rfWeekdays:
    case rfWeekly:
        Frequency = "WEEKLY";
        break;
    case rfMonthly:
        Frequency = "MONTHLY";
        break;
    case rfYearly:
        Frequency = "YEARLY";
        break;
    // Reached for rfNone, which the check lets through.
    default:
        return {};
    }
    std::string Result = "RRULE:FREQ=" + Frequency + ";INTERVAL=" + std::to_string(Rule.Interval);
    // A plain weekly rule needs no BYDAY, as iCalendar then takes the weekday from the event's
    // start.
    if (Rule.Frequency == rfWeekdays)
        Result += ";BYDAY=MO,TU,WE,TH,FR";
    // UNTIL and COUNT may not appear together in an RRULE, so at most one is written.
    if (Rule.EndKind == reOnDate) {
        if (UntilUTC.empty())
            throw ELumivaneError("The repeat end time could not be determined.");
        Result += ";UNTIL=" + UntilUTC;
    } else if (Rule.EndKind == reAfterCount) {
        Result += ";COUNT=" + std::to_string(Rule.Count);
    }
    return Result;
}

std::string RecurrenceMicrosoftJSON(const TRecurrenceSpec& Rule, TLocalDateTime StartDate,
                                    const std::string& WindowsTimeZone)
{
    ValidateRecurrence(Rule, StartDate);
    // Tested before the time zone, so an event that does not repeat needs no zone name.
    if (Rule.Frequency < rfDaily || Rule.Frequency > rfYearly)
        return {};
    if (WindowsTimeZone.empty())
        throw ELumivaneError("The local time zone is not supported by Microsoft Calendar.");
    const TCivilDate Start = DecodeDayNumber(StartDate.Day());

    OrderedJson Pattern = OrderedJson::object();
    switch (Rule.Frequency) {
    case rfDaily:
        Pattern["type"] = "daily";
        break;
    case rfWeekdays:
    case rfWeekly:
        Pattern["type"] = "weekly";
        // The weekday rule lists five days; a weekly one names just the start's own weekday, so a
        // start on a Tuesday (2) gives "tuesday".
        if (Rule.Frequency == rfWeekdays)
            Pattern["daysOfWeek"] =
                OrderedJson::array({"monday", "tuesday", "wednesday", "thursday", "friday"});
        else
            Pattern["daysOfWeek"] = OrderedJson::array({WeekdayNames[DayOfWeek(StartDate.Day())]});
        Pattern["firstDayOfWeek"] = "monday";
        break;
    case rfMonthly:
        Pattern["type"] = "absoluteMonthly";
        Pattern["dayOfMonth"] = Start.Day;
        break;
    // Only rfYearly gets here, because the range test above has returned for values outside the
    // enumeration. A start on 15 March gives dayOfMonth 15 and month 3.
    default:
        Pattern["type"] = "absoluteYearly";
        Pattern["dayOfMonth"] = Start.Day;
        Pattern["month"] = Start.Month;
        break;
    }
    Pattern["interval"] = Rule.Interval;

    OrderedJson Range = OrderedJson::object();
    Range["startDate"] = FormatDayText(StartDate.Day());
    Range["recurrenceTimeZone"] = WindowsTimeZone;
    if (Rule.EndKind == reOnDate) {
        Range["type"] = "endDate";
        // Graph takes the end as a plain date read in recurrenceTimeZone, so no UTC stamp is
        // needed here, unlike in the RRULE.
        Range["endDate"] = FormatDayText(Rule.EndDate.Day());
    } else if (Rule.EndKind == reAfterCount) {
        Range["type"] = "numbered";
        Range["numberOfOccurrences"] = Rule.Count;
    } else {
        Range["type"] = "noEnd";
    }

    OrderedJson Result = OrderedJson::object();
    Result["pattern"] = std::move(Pattern);
    Result["range"] = std::move(Range);
    // Invalid UTF-8 in the zone name is replaced instead of making dump throw.
    return Result.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}
