// The event editor's checks before a save: each one's message, the order in which they are
// met, and the values a passing form stands for.
#include "uEventEditorChecks.h"

#include "uCalendarDateTime.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Wednesday 20 May 2026.
const TDayNumber Wednesday = EncodeDayNumber(2026, 5, 20);

// The baseline for the tests below: it passes every check, so a test changes just the fields it is
// about. The title carries blanks on purpose, since a meeting titled "Planning" must still match
// it.
TEventEditorForm ValidNew()
{
    TEventEditorForm F;
    F.Title = "  Planning ";
    F.StartText = "9:00 AM";
    F.FinishText = "10:30 AM";
    F.CalendarSelected = true;
    F.CalendarLocal = false;
    F.GuestFieldVisible = true;
    F.IsNew = true;
    F.EventDate = Wednesday;
    F.ExistingDate = Wednesday;
    F.IntervalText = "1";
    F.CountText = "10";
    F.RepeatEndDate = EncodeDayNumber(2026, 6, 20);
    return F;
}

// The checked values are thrown away here; an empty result means that the form passed.
std::string Check(const TEventEditorForm& F, const TEditorZoomState& Z = {})
{
    TEventEditorValues V;
    return CheckEventEditorForm(F, Z, V);
}

} // namespace

TEST(EventEditorChecks, EachCheckAndItsMessage)
{
    // This meeting matches the baseline form: 9:00 AM is minute 540, 10:30 AM is 10 * 60 + 30 =
    // 630, and the title is the trimmed one.
    TEditorZoomState Meeting;
    Meeting.Created = true;
    Meeting.Title = "Planning";
    Meeting.Date = Wednesday;
    Meeting.Start = 540;
    Meeting.End = 630;
    struct Row {
        const char* Message;
        std::function<void(TEventEditorForm&, TEditorZoomState&)> Change;
    };
    // Each row changes as little as it can, so that no earlier check answers in place of the one
    // under test.
    const Row Rows[] = {
        {"Enter an event title.", [](auto& F, auto&) { F.Title = " \t "; }},
        {"Enter a start time such as 9:00 AM.", [](auto& F, auto&) { F.StartText = "9:5 AM"; }},
        {"Enter a start time such as 9:00 AM.", [](auto& F, auto&) { F.StartText = "12:00 AM (next day)"; }},
        {"Enter a finish time such as 10:30 AM.", [](auto& F, auto&) { F.FinishText = "13:00 PM"; }},
        {"Finish time must be after start time on this date.", [](auto& F, auto&) { F.FinishText = "9:00 AM"; }},
        {"Select a calendar.", [](auto& F, auto&) { F.CalendarSelected = false; }},
        {"Enter valid email addresses separated by commas.", [](auto& F, auto&) { F.GuestText = "ann@, bob@x.test"; }},
        {"Enter no more than 100 guests.",
         [](auto& F, auto&) {
             // The addresses must differ from one another, because repeated guests count once and
             // would keep the list within the limit. The comma after the last address adds no
             // guest.
             for (int I = 0; I < 101; ++I)
                 F.GuestText += "g" + std::to_string(I) + "@example.com,";
         }},
        {"Invitations require a connected calendar.",
         [](auto& F, auto&) {
             F.CalendarLocal = true;
             F.GuestText = "ann@example.com";
         }},
        {"For a whole series, change its date in the calendar provider.",
         [](auto& F, auto&) {
             // ExistingDate stays at Wednesday, so the series now appears to have been moved by
             // one day.
             F.IsNew = false;
             F.EditSeries = true;
             F.EventDate = Wednesday + 1;
         }},
        {"Add guests to the entire series in the calendar provider.",
         [](auto& F, auto&) {
             // The date is left alone here, otherwise the message about moving a series would come
             // first.
             F.IsNew = false;
             F.EditSeries = true;
             F.GuestText = "ann@example.com";
         }},
        {"Recurring events require a connected calendar.",
         [](auto& F, auto&) {
             F.CalendarLocal = true;
             F.RepeatFrequency = rfDaily;
         }},
        {"Enter a valid repeat interval.",
         [](auto& F, auto&) {
             // Text that is no integer gets a different message from an integer outside 1 to 999;
             // compare the monthly row with -3 below.
             F.RepeatFrequency = rfWeekly;
             F.IntervalText = "2x";
         }},
        {"Enter a valid number of occurrences.",
         [](auto& F, auto&) {
             // The count has to be the chosen kind of ending for its text to matter in this row.
             // The dollar form of a hexadecimal number is refused.
             F.RepeatFrequency = rfDaily;
             F.RepeatEnding = reAfterCount;
             F.CountText = "$A";
         }},
        {"Enter a repeat interval between 1 and 999.",
         [](auto& F, auto&) {
             // -3 does parse as an integer, so it gets past the reading of the field and fails on
             // the range.
             F.RepeatFrequency = rfMonthly;
             F.IntervalText = "-3";
         }},
        {"A weekday meeting must start on a weekday and repeat every week.",
         [](auto& F, auto&) {
             F.RepeatFrequency = rfWeekdays;
             F.EventDate = Wednesday + 3; // Saturday
         }},
        {"The repeat end date must not be before the first meeting.",
         [](auto& F, auto&) {
             // The end date is one day before the first meeting; an end on the same day passes, as
             // a later test shows.
             F.RepeatFrequency = rfDaily;
             F.RepeatEnding = reOnDate;
             F.RepeatEndDate = Wednesday - 1;
         }},
        {"A Zoom meeting was already created. Restore its original title and time before retrying.",
         [&](auto& F, auto& Z) {
             // Finishing at 11:00 AM gives minute 660, while the meeting was created with 630, so
             // the two no longer agree.
             Z = Meeting;
             F.ZoomChecked = true;
             F.FinishText = "11:00 AM";
         }},
        {"A Zoom meeting was already created. Select Zoom again to attach it.", [&](auto&, auto& Z) { Z = Meeting; }},
        {"The calendar may have saved the event. Check the calendar and Zoom before retrying.",
         [&](auto& F, auto& Z) {
             // Title, date and times all match the meeting, so the message can come from nothing
             // but the uncertain calendar save.
             Z = Meeting;
             Z.CalendarUncertain = true;
             F.ZoomChecked = true;
         }},
        {"Zoom may have created the meeting. Check Zoom before starting a new event to avoid duplicates.",
         [](auto&, auto& Z) { Z.Uncertain = true; }},
        {"Zoom meetings for repeating events are not supported yet.",
         [](auto& F, auto&) {
             F.ZoomChecked = true;
             F.RepeatFrequency = rfYearly;
         }},
    };
    // Form and Zoom state are built anew for each row, so that no change leaks into the next one.
    for (const Row& R : Rows) {
        TEventEditorForm F = ValidNew();
        TEditorZoomState Z;
        R.Change(F, Z);
        EXPECT_EQ(Check(F, Z), R.Message);
    }
    // The unchanged form must pass, which shows that the messages above come from the changes and
    // not from the baseline.
    EXPECT_EQ(Check(ValidNew()), "");
}

TEST(EventEditorChecks, TheFirstFailingCheckWins)
{
    // Three faults at once: title, start time and calendar. Repairing the title brings up the next
    // message in order, with the calendar still unselected.
    TEventEditorForm F = ValidNew();
    F.Title = "";
    F.StartText = "nonsense";
    F.CalendarSelected = false;
    EXPECT_EQ(Check(F), "Enter an event title.");
    F.Title = "x";
    EXPECT_EQ(Check(F), "Enter a start time such as 9:00 AM.");
    // A rule that is wrong twice over names its first fault only.
    F = ValidNew();
    // A local calendar breaks both the guest rule and the repeat rule. The guest rule is met
    // first, and hiding the guest field below lets the repeat rule show.
    F.CalendarLocal = true;
    F.GuestText = "ann@example.com";
    F.RepeatFrequency = rfDaily;
    EXPECT_EQ(Check(F), "Invitations require a connected calendar.");
    // A hidden guest field (a calendar that cannot take guests) is not read at all.
    F.GuestFieldVisible = false;
    EXPECT_EQ(Check(F), "Recurring events require a connected calendar.");
    // Zoom with a repeat rule is refused only once the rule itself is sound.
    F = ValidNew();
    F.ZoomChecked = true;
    F.RepeatFrequency = rfWeekly;
    F.IntervalText = "abc";
    EXPECT_EQ(Check(F), "Enter a valid repeat interval.");
}

TEST(EventEditorChecks, ValuesOfAPassingForm)
{
    // The form and the values are used again through most of this test, so each later step starts
    // from what the earlier ones left behind.
    TEventEditorForm F = ValidNew();
    F.StartText = " 12:00 am ";
    F.FinishText = "12:00 AM";
    F.GuestText = "ann@example.com; ANN@example.com, bob@example.com";
    TEventEditorValues V;
    // Both fields say midnight, yet the start reads as 0 and the finish as 1440. That is why the
    // finish counts as later than the start and the form passes.
    ASSERT_EQ(CheckEventEditorForm(F, {}, V), "");
    EXPECT_EQ(V.StartMinute, 0);
    EXPECT_EQ(V.EndMinute, 1440) << "midnight as an end is the next midnight";
    ASSERT_EQ(V.Guests.size(), 2u);
    EXPECT_EQ(V.Guests[1], "bob@example.com");
    EXPECT_EQ(V.Recurrence.Frequency, rfNone);
    EXPECT_EQ(V.Recurrence.Interval, 0) << "no rule: the rule is all zero";

    F.FinishText = "12:00 AM (next day)";
    ASSERT_EQ(CheckEventEditorForm(F, {}, V), "");
    EXPECT_EQ(V.EndMinute, 1440);

    // Every weekday repeats every week whatever the interval field says.
    F.RepeatFrequency = rfWeekdays;
    F.IntervalText = "7";
    F.RepeatEnding = reAfterCount;
    // The blanks must be removed before the number is read, because ParseEditorInteger itself
    // refuses " 7" and "7 ".
    F.CountText = " 12 ";
    ASSERT_EQ(CheckEventEditorForm(F, {}, V), "");
    EXPECT_EQ(V.Recurrence.Frequency, rfWeekdays);
    EXPECT_EQ(V.Recurrence.Interval, 1);
    EXPECT_EQ(V.Recurrence.EndKind, reAfterCount);
    EXPECT_EQ(V.Recurrence.Count, 12);
    // The end date is taken over from the form even though this series ends after a count.
    EXPECT_EQ(V.Recurrence.EndDate.Day(), EncodeDayNumber(2026, 6, 20));

    // An end date on the first day is accepted.
    F.RepeatFrequency = rfDaily;
    F.IntervalText = "+2";
    F.RepeatEnding = reOnDate;
    F.RepeatEndDate = Wednesday;
    ASSERT_EQ(CheckEventEditorForm(F, {}, V), "");
    EXPECT_EQ(V.Recurrence.Interval, 2);

    // The meeting made for this title and time is attached again on a retry.
    TEditorZoomState Z;
    // Start and End hold the minutes that the two midnight texts stand for, 0 and 1440. An End of
    // 0 would not match the form's finish.
    Z.Created = true;
    Z.Title = "Planning";
    Z.Date = Wednesday;
    Z.Start = 0;
    Z.End = 1440;
    F = ValidNew();
    F.StartText = "12:00 AM";
    F.FinishText = "12:00 AM";
    F.ZoomChecked = true;
    EXPECT_EQ(CheckEventEditorForm(F, Z, V), "");
}

TEST(EventEditorChecks, EditorIntegers)
{
    // The accepted values reach exactly to both ends of the 32-bit range, and one step above the
    // top is refused rather than wrapped. A sign needs a digit after it, and blanks, exponents and
    // hexadecimal forms are refused.
    int32_t V = 0;
    for (const char* Good : {"0", "7", "+7", "-7", "2147483647", "-2147483648"})
        EXPECT_TRUE(ParseEditorInteger(Good, V)) << Good;
    for (const char* Bad : {"", "+", "-", " 7", "7 ", "1e3", "$1F", "0x10", "2147483648", "9999999999999999999999"})
        EXPECT_FALSE(ParseEditorInteger(Bad, V)) << Bad;
}
