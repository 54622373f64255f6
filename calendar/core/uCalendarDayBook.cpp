/*
 * Sorts event indexes into per-day runs and keeps a separate table of counts per day and calendar.
 * Build replaces all of this state, and the queries then read it without touching the event list.
 * The counts may come from the caller rather than the list, so a day's count can exceed the number
 * of indexes returned for it.
 */
#include "uCalendarDayBook.h"

#include <algorithm>
#include <limits>

void TCalendarDayBook::Build(const TComboEvents& Events, TDayNumber First, TDayNumber End,
                             const std::vector<std::string>& CalendarIds, const TCalendarDayCounts* Counts)
{
    First_ = First;
    // An End before First becomes an empty range instead of a negative size.
    End_ = std::max(First, End);
    CalendarIds_ = CalendarIds;
    const size_t Days = static_cast<size_t>(End_ - First_);
    Offsets_.assign(Days + 1, 0);
    Order_.clear();
    Counts_.assign(Days * (CalendarIds_.size() + 1), 0);

    // A counting sort by day keeps each day's events in list order.
    for (const TComboEvent& E : Events)
        if (E.EventDate >= First_ && E.EventDate < End_)
            ++Offsets_[static_cast<size_t>(E.EventDate - First_) + 1];
    // Each day's tally was stored one place up, so running sums turn tallies into start positions:
    // days with 2, 0 and 1 events give 0, 2, 2, 3.
    for (size_t D = 0; D < Days; ++D)
        Offsets_[D + 1] += Offsets_[D];
    Order_.resize(static_cast<size_t>(Offsets_[Days]));
    // Next holds the write position per day and advances as indexes are placed, leaving Offsets_
    // intact for EventsOfDay.
    std::vector<int32_t> Next(Offsets_.begin(), Offsets_.end() - 1);
    for (size_t I = 0; I < Events.size(); ++I) {
        const TComboEvent& E = Events[I];
        if (E.EventDate >= First_ && E.EventDate < End_)
            Order_[static_cast<size_t>(Next[static_cast<size_t>(E.EventDate - First_)]++)] = static_cast<int32_t>(I);
    }

    auto Add = [&](TDayNumber Day, std::string_view CalendarId, int64_t N) {
        if (Day < First_ || Day >= End_ || N <= 0)
            return;
        auto AddTo = [&](size_t Index) {
            // The sum is formed in 64 bits and capped, so a huge count stays at the int32_t
            // maximum instead of wrapping.
            Counts_[Index] = static_cast<int32_t>(std::min<int64_t>(Counts_[Index] + N, std::numeric_limits<int32_t>::max()));
        };
        const int32_t Slot = SlotOf(CalendarId);
        if (Slot >= 0)
            AddTo(CountIndex(Day, Slot));
        // An event of a calendar without a slot still counts toward the day's total.
        AddTo(CountIndex(Day, -1));
    };
    if (Counts) {
        for (const TCalendarDayCount& C : *Counts)
            Add(C.Day, C.CalendarId, C.Count);
    } else {
        for (const TComboEvent& E : Events)
            Add(E.EventDate, E.CalendarId, 1);
    }
}

std::span<const int32_t> TCalendarDayBook::EventsOfDay(TDayNumber Day) const
{
    // Before the first Build both bounds are 0, so this also keeps the empty Offsets_ from being
    // read.
    if (Day < First_ || Day >= End_)
        return {};
    const size_t D = static_cast<size_t>(Day - First_);
    // The span points into Order_, so it must not be used after another Build.
    return std::span<const int32_t>(Order_).subspan(static_cast<size_t>(Offsets_[D]),
                                                    static_cast<size_t>(Offsets_[D + 1] - Offsets_[D]));
}

int32_t TCalendarDayBook::CountOfDay(TDayNumber Day, int32_t Slot) const
{
    if (Day < First_ || Day >= End_ || Slot < -1 || Slot >= SlotCount())
        return 0;
    return Counts_[CountIndex(Day, Slot)];
}

int32_t TCalendarDayBook::SlotOf(std::string_view CalendarId) const
{
    for (size_t I = 0; I < CalendarIds_.size(); ++I)
        if (CalendarIds_[I] == CalendarId)
            return static_cast<int32_t>(I);
    return -1;
}

size_t TCalendarDayBook::CountIndex(TDayNumber Day, int32_t Slot) const
{
    // With two calendars a row is 3 wide: for the third day, slot 1 is at 2 * 3 + 1 = 7 and the
    // total at 8. Callers check the range first.
    const size_t Width = CalendarIds_.size() + 1;
    return static_cast<size_t>(Day - First_) * Width + (Slot < 0 ? CalendarIds_.size() : static_cast<size_t>(Slot));
}
