// Calendar colours and the custom range the user types.
#include "uCalendarColor.h"
#include "uCalendarCustomRange.h"
#include "uCalendarLayout.h"

#include <gtest/gtest.h>

TEST(CalendarColor, ReadBlendAndWrite)
{
    // The default colour is {52, 136, 216}. It replaces single channels: "#zz0000" keeps red 52
    // and reads the other two as 0. A text without '#' gets the whole default, even at seven
    // characters like "3488d8x".
    struct {
        const char* Text;
        TCalendarColor Color;
    } const Reads[] = {
        {"#3488d8", {52, 136, 216}}, {"#3488D8", {52, 136, 216}}, {"", {52, 136, 216}},
        {"#zz0000", {52, 0, 0}},     {"#ff00x1", {255, 0, 216}},  {"3488d8x", {52, 136, 216}},
        {"#3488d", {52, 136, 216}},  {"#000000", {0, 0, 0}},
    };
    for (const auto& R : Reads)
        EXPECT_EQ(ColorFor(R.Text), R.Color) << R.Text;

    const TCalendarColor White{255, 255, 255}, Black{0, 0, 0};
    // The percentage is the share of the first colour: 255 * 33 / 100 = 84.15, cut to 84.
    EXPECT_EQ(BlendColor(White, Black, 33), (TCalendarColor{84, 84, 84}));
    EXPECT_EQ(BlendColor(White, Black, 100), White);
    EXPECT_EQ(BlendColor(White, Black, 0), Black);
    // Channels are cut, not rounded: (52 * 33 + 250 * 67) / 100 = 184.66 gives 184.
    EXPECT_EQ(BlendColor({52, 136, 216}, {250, 251, 253}, 33), (TCalendarColor{184, 213, 240}));
    // A share above 100 counts as 100.
    EXPECT_EQ(BlendColor(White, Black, 250), White);

    EXPECT_EQ(FormatCalendarColor({52, 136, 216}), "#3488d8");
    EXPECT_EQ(FormatCalendarColor({0, 10, 255}), "#000aff");
}

TEST(CalendarCustomRange, DatesAndRanges)
{
    // The text must be exactly ten characters with two-digit month and day. Signs and blanks are
    // refused here, although ParseCustomRange trims its input. The last accepted year is 9998, one
    // less than EncodeDayNumber takes.
    struct {
        const char* Text;
        bool Valid;
    } const Dates[] = {
        {"2026-05-17", true},  {"0001-01-01", true},  {"9998-12-31", true}, {"9999-01-01", false},
        {"0000-01-01", false}, {"2026-02-30", false}, {"2026-13-01", false}, {"2026-5-17", false},
        {"2026/05/17", false}, {"2026-05-1x", false}, {"+026-05-17", false}, {" 2026-05-17", false},
        {"", false},
    };
    for (const auto& D : Dates) {
        TDayNumber Day = 0;
        EXPECT_EQ(ParseISODate(D.Text, Day), D.Valid) << D.Text;
        if (D.Valid) {
            EXPECT_EQ(FormatDayText(Day), D.Text);
        }
    }

    struct {
        const char* Start;
        const char* End;
        // Both typed dates count, so 1 January to 31 December 2026 is 365 days. The limit is 366:
        // ending on 2 January 2027 would make 367 and is refused.
        int32_t Days; // 0: refused
    } const Ranges[] = {
        {"2026-01-01", "2026-12-31", 365}, {"2026-01-01", "2027-01-01", 366}, {"2026-01-01", "2027-01-02", 0},
        {"2026-05-17", "2026-05-16", 0},   {"2026-05-17", "2026-05-17", 1},   {" 2026-05-17 ", "\t2026-05-20\n", 4},
        {"2026-05-17", "", 0},
    };
    for (const auto& R : Ranges) {
        // Marker values: a refused range must leave both outputs as they were.
        TDayNumber Anchor = 7;
        int32_t Days = 9;
        EXPECT_EQ(ParseCustomRange(R.Start, R.End, Anchor, Days), R.Days > 0) << R.Start << " " << R.End;
        if (R.Days > 0) {
            EXPECT_EQ(Days, R.Days);
            // Skips the leading blank of the padded case, so the comparison sees the bare date.
            EXPECT_EQ(FormatDayText(Anchor), std::string(R.Start).substr(R.Start[0] == ' ' ? 1 : 0, 10));
        } else {
            EXPECT_EQ(Anchor, 7);
            EXPECT_EQ(Days, 9);
        }
    }
}

TEST(CalendarCustomRange, MonthViewsWidenToWholeWeeks)
{
    // May 2026: 1 May is a Friday; 1 June a Monday. August 2026 ends on a Monday, 1 Nov is a Sunday.
    struct {
        TCalendarViewMode Mode;
        TDayNumber Anchor;
        const char* Start;
        const char* End;
    } const Cases[] = {
        {cvMonth, EncodeDayNumber(2026, 5, 17), "2026-04-26", "2026-06-07"},
        {cvThreeMonths, EncodeDayNumber(2026, 6, 2), "2026-05-31", "2026-09-06"},
        {cvTwoMonths, EncodeDayNumber(2026, 9, 9), "2026-08-30", "2026-11-01"},
        {cvWeek, EncodeDayNumber(2026, 5, 17), "2026-05-17", "2026-05-24"},
        {cvYear, EncodeDayNumber(2026, 5, 17), "2026-01-01", "2027-01-01"},
    };
    for (const auto& C : Cases) {
        TDayNumber Start = 0, End = 0;
        // WidenToWholeWeeks changes this result in place, so the order matters. For May 2026, 1
        // May to 1 June becomes Sunday 26 April to Sunday 7 June. An end already on a Sunday, like
        // 1 November, stays, and the year view is not widened although 1 January 2026 is a
        // Thursday. The 7 is the custom length, which these modes ignore.
        CalendarRange(C.Mode, C.Anchor, 7, Start, End);
        WidenToWholeWeeks(C.Mode, Start, End);
        EXPECT_EQ(FormatDayText(Start), C.Start) << C.Mode;
        EXPECT_EQ(FormatDayText(End), C.End) << C.Mode;
    }
}
