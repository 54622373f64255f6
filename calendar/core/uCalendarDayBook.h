#pragma once
// The loaded events of the calendar view indexed by day, with how many events each shown
// calendar has on each day. Built once per refresh, so that painting a day never walks the
// whole list, and so that views which load only the first events of a day still know how many
// there are.
#include "uComboCalendarRecords.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TCalendarDayBook {
public:
    // Events: the loaded list (kept by the caller); [First, End): the days that can be drawn;
    // CalendarIds: the shown calendars in their order (their "slots"). Counts: per day and
    // calendar, for lists that hold only the first events of each day; null: counted from
    // Events. Events outside [First, End) are left out.
    void Build(const TComboEvents& Events, TDayNumber First, TDayNumber End, const std::vector<std::string>& CalendarIds,
               const TCalendarDayCounts* Counts);

    // Indexes into the events of Day, in list order; empty outside [First, End).
    std::span<const int32_t> EventsOfDay(TDayNumber Day) const;
    // How many events Day has of the calendar in Slot, or of every calendar with Slot -1.
    int32_t CountOfDay(TDayNumber Day, int32_t Slot) const;
    // The slot of a shown calendar; -1 for any other id.
    int32_t SlotOf(std::string_view CalendarId) const;
    int32_t SlotCount() const { return static_cast<int32_t>(CalendarIds_.size()); }
    TDayNumber First() const { return First_; }
    TDayNumber End() const { return End_; }

private:
    size_t CountIndex(TDayNumber Day, int32_t Slot) const;

    TDayNumber First_ = 0;
    TDayNumber End_ = 0;
    std::vector<std::string> CalendarIds_;
    std::vector<int32_t> Offsets_; // per day: where its events start in Order_; one more at the end
    std::vector<int32_t> Order_;
    std::vector<int32_t> Counts_;  // per day: one count per slot, then the day's total
};
