#pragma once
// Helpers of the iCalendar writer's tests: the real libical over the build's zone folder, a local
// time zone per scope, and resources read back through the expansion.
#include "TestSupport.h"
#include "uCalendarIcal.h"
#include "uLumivaneError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace icaltest {

// libical with the zone folder the build writes under assets/native.
inline const TIcalLibrary& Lib()
{
    static const TIcalLibrary lib(testsupport::BuildDir() + "/assets/native/");
    return lib;
}

inline std::string NativeFolder()
{
    return testsupport::BuildDir() + "/assets/native/";
}

// The text with every "\n" made the "\r\n" iCalendar wants.
inline std::string Crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

using testsupport::ScopedTZ;

inline TLocalDateTime Day(int y, int m, int d)
{
    return EncodeLocalDateTime(y, m, d, 0, 0, 0);
}

inline std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ELumivaneError& e) {
        return e.what();
    }
    return "(no error)";
}

// Every instance of 2026 as "start end title", local and as stored, in time order (servers may
// store a series' components in another order).
inline std::vector<std::string> Instances(const std::string& data, const std::string& user = "",
                                          TLocalDateTime from = Day(2026, 1, 1), TLocalDateTime to = Day(2027, 1, 1))
{
    std::vector<std::string> out;
    for (const TCalendarOccurrence& o : ParseCalendarOccurrences(&Lib(), data, from, to, user))
        out.push_back(FormatLocalDateTimeText(o.StartLocal) + " " + FormatLocalDateTimeText(o.EndLocal) + " " + o.Title);
    std::sort(out.begin(), out.end());
    return out;
}

// The occurrence as the calendar showed it: its identity, day and minutes.
struct Shown {
    std::string SeriesId, RecurrenceId;
    TLocalDateTime Date;
    int32_t Start = 0, End = 0;
};

// The instance of `data` that starts at `start` ("2026-05-18T09:00:00", local).
inline Shown At(const std::string& data, const std::string& start)
{
    for (const TCalendarOccurrence& o : ParseCalendarOccurrences(&Lib(), data, Day(2026, 1, 1), Day(2027, 1, 1), "")) {
        if (FormatLocalDateTimeText(o.StartLocal) != start)
            continue;
        const int32_t end = o.EndLocal.Day() == o.StartLocal.Day() ? o.EndLocal.MinuteOfDay() : 1440;
        return {o.SeriesId, o.RecurrenceId, TLocalDateTime::FromDay(o.StartLocal.Day()), o.StartLocal.MinuteOfDay(), end};
    }
    ADD_FAILURE() << "no instance starts at " << start;
    return {};
}

} // namespace icaltest
