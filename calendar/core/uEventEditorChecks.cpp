/*
 * Checks the event editor's form and converts its texts into the values to save. The checks run in
 * a fixed order and the first that fails returns its message, so the user sees one problem at a
 * time; an empty text means the form passed. Field checks come first, then the repeat rule, then
 * the state left by an earlier Zoom or calendar attempt. Values is filled along the way, so it is
 * complete only when the result is empty.
 */
#include "uEventEditorChecks.h"

#include "uCalendarText.h"

#include <charconv>
#include <exception>

namespace {

// The rule of an event that does not repeat; its interval of 0 is replaced by 1 or by the typed
// number once a repeat is chosen.
TRecurrenceSpec ZeroRecurrence()
{
    TRecurrenceSpec Rule;
    Rule.Frequency = rfNone;
    Rule.Interval = 0;
    Rule.EndKind = reNever;
    Rule.EndDate = TLocalDateTime();
    Rule.Count = 0;
    return Rule;
}

} // namespace

bool ParseEditorInteger(const std::string& Text, int32_t& Value)
{
    std::string_view Digits(Text);
    bool Negative = false;
    if (!Digits.empty() && (Digits.front() == '+' || Digits.front() == '-')) {
        Negative = Digits.front() == '-';
        Digits.remove_prefix(1);
    }
    // One sign has been removed by now. Since from_chars accepts a minus itself, "+-5" would pass
    // without this test for a digit.
    if (Digits.empty() || Digits.front() < '0' || Digits.front() > '9')
        return false;
    int64_t Magnitude = 0;
    const auto [End, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Magnitude);
    // Refuses trailing characters, as in "12x", and numbers too large for 64 bits.
    if (Error != std::errc() || End != Digits.data() + Digits.size())
        return false;
    // The range is tested after the sign is applied, so -2147483648 is accepted although
    // 2147483648 is not. Value is left unchanged on failure.
    const int64_t Signed = Negative ? -Magnitude : Magnitude;
    if (Signed < INT32_MIN || Signed > INT32_MAX)
        return false;
    Value = static_cast<int32_t>(Signed);
    return true;
}

std::string CheckEventEditorForm(const TEventEditorForm& Form, const TEditorZoomState& Zoom, TEventEditorValues& Values)
{
    // Clears whatever an earlier check left, so no old guests or repeat rule survive an early
    // return.
    Values = TEventEditorValues();
    Values.Recurrence = ZeroRecurrence();
    const std::string Title = TrimText(Form.Title);
    if (Title.empty())
        return "Enter an event title.";
    if (!ParseEventTime(Form.StartText, false, Values.StartMinute))
        return "Enter a start time such as 9:00 AM.";
    if (!ParseEventTime(Form.FinishText, true, Values.EndMinute))
        return "Enter a finish time such as 10:30 AM.";
    // Equal times are refused too: a start of 540 needs a finish of at least 541.
    if (Values.StartMinute >= Values.EndMinute)
        return "Finish time must be after start time on this date.";
    if (!Form.CalendarSelected)
        return "Select a calendar.";
    // Guests are read only while the field shows: a calendar that cannot take guests hides it.
    if (Form.GuestFieldVisible) {
        std::string Error;
        if (!ParseGuestAddresses(Form.GuestText, Values.Guests, Error)) {
            // Drops any addresses read before the faulty one.
            Values.Guests = TGuestAddresses();
            return Error;
        }
    }
    if (!Values.Guests.empty() && Form.CalendarLocal)
        return "Invitations require a connected calendar.";
    // Only the date is compared; a new time for the whole series passes this check.
    if (Form.EditSeries && Form.EventDate != Form.ExistingDate)
        return "For a whole series, change its date in the calendar provider.";
    if (Form.EditSeries && !Values.Guests.empty())
        return "Add guests to the entire series in the calendar provider.";
    // A repeat choice counts for new events only; an existing event keeps the zero rule set at the
    // top.
    const bool Repeats = Form.IsNew && Form.RepeatFrequency != rfNone;
    if (Repeats) {
        if (Form.CalendarLocal)
            return "Recurring events require a connected calendar.";
        TRecurrenceSpec& Rule = Values.Recurrence;
        Rule.Frequency = static_cast<TRecurrenceFrequency>(Form.RepeatFrequency);
        Rule.Interval = 1;
        // A weekday rule ignores the interval field and keeps 1.
        if (Rule.Frequency != rfWeekdays && !ParseEditorInteger(TrimText(Form.IntervalText), Rule.Interval))
            return "Enter a valid repeat interval.";
        Rule.EndKind = static_cast<TRecurrenceEnd>(Form.RepeatEnding);
        Rule.EndDate = TLocalDateTime::FromDay(Form.RepeatEndDate);
        // The count field is read only for this ending; otherwise Count stays 0.
        if (Rule.EndKind == reAfterCount && !ParseEditorInteger(TrimText(Form.CountText), Rule.Count))
            return "Enter a valid number of occurrences.";
        // ValidateRecurrence reports a bad rule by raising, and its message becomes the text
        // shown.
        try {
            ValidateRecurrence(Rule, TLocalDateTime::FromDay(Form.EventDate));
        } catch (const std::exception& E) {
            return E.what();
        }
    }
    // A meeting that exists has to match the form. The trimmed title is compared, so added outer
    // spaces are no change.
    if (Zoom.Created && (Title != Zoom.Title || Form.EventDate != Zoom.Date || Values.StartMinute != Zoom.Start ||
                         Values.EndMinute != Zoom.End))
        return "A Zoom meeting was already created. Restore its original title and time before retrying.";
    if (Zoom.Created && !Form.ZoomChecked)
        return "A Zoom meeting was already created. Select Zoom again to attach it.";
    if (Zoom.CalendarUncertain)
        return "The calendar may have saved the event. Check the calendar and Zoom before retrying.";
    if (Zoom.Uncertain)
        return "Zoom may have created the meeting. Check Zoom before starting a new event to avoid duplicates.";
    // Uses Repeats, not the raw frequency, so an existing event is not stopped here.
    if (Form.ZoomChecked && Repeats)
        return "Zoom meetings for repeating events are not supported yet.";
    return std::string();
}
