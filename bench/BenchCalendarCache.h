#pragma once
// The calendar caches the benchmarks fill: 30 registered CalDAV calendars in a store file of a
// temporary folder, and synthetic occurrences with texts of a realistic size.
#include "uComboCalendar.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace benchcache {

inline constexpr int CalendarCount = 30;
inline constexpr int64_t OpenTime = 1800000000;

class TempFolder {
public:
    TempFolder()
    {
        const char* Base = std::getenv("TMPDIR");
        std::string Template = std::string(Base && *Base ? Base : "/tmp") + "/lumivane-bench-XXXXXX";
        if (!mkdtemp(Template.data()))
            throw std::runtime_error("mkdtemp failed");
        Path = Template + "/";
    }
    ~TempFolder() { std::filesystem::remove_all(Path); }
    std::string Path;
};

inline std::string CalendarId(int I)
{
    return "caldav-{00000000-0000-4000-8000-" + std::string(10 - std::to_string(I).size(), '0') + "00" +
           std::to_string(I) + "}";
}

// A store file with CalendarCount registered calendars.
inline void CreateCalendars(const std::string& File)
{
    TComboCalendarStore Store(File, OpenTime);
    TNewRemoteCalendars New;
    for (int I = 0; I < CalendarCount; ++I)
        New.push_back({CalendarId(I), "Calendar " + std::to_string(I), "https://dav.example.test/" + std::to_string(I) + "/",
                       isAdvertised, ckGeneric});
    Store.AddRemoteCalendars("{5D1C1E8A-2222-4A3B-8C4D-1234567890AB}", "bench@example.test", New);
}

// Count occurrences over the days [First, First + Days): a tenth crossing midnight, a tenth
// all-day, the rest an hour or so, with texts of a realistic size.
inline std::vector<TCalendarOccurrences> MakeOccurrences(int Count, TDayNumber First, int Days)
{
    std::mt19937 Random(42);
    std::vector<TCalendarOccurrences> PerCalendar(CalendarCount);
    for (int I = 0; I < Count; ++I) {
        TCalendarOccurrence O;
        const TDayNumber Day = First + static_cast<TDayNumber>(Random() % static_cast<unsigned>(Days - 1));
        O.UID = "event-" + std::to_string(I) + "@example.test";
        O.Title = "Meeting number " + std::to_string(I);
        O.Description = "Agenda: review the numbers, plan the next steps and agree on owners.";
        O.Location = "Room " + std::to_string(I % 40);
        O.Participants = R"([{"name":"Ann","address":"ann@example.test","status":"ACCEPTED","organizer":true}])";
        O.ResponseStatus = "ACCEPTED";
        O.ResourceURL = "/dav/calendars/bench/" + std::to_string(I) + ".ics";
        O.Reminders = R"([{"method":"display","related":"start","offset":-900}])";
        O.OriginalTimeZone = "Europe/Berlin";
        if (I % 10 == 0) { // crosses midnight
            O.StartLocal = TLocalDateTime::FromDayMinute(Day, 22 * 60);
            O.EndLocal = TLocalDateTime::FromDayMinute(Day + 1, 90);
        } else if (I % 10 == 1) { // all day
            O.AllDay = true;
            O.StartLocal = TLocalDateTime::FromDay(Day);
            O.EndLocal = TLocalDateTime::FromDay(Day + 1);
        } else {
            const int Start = 8 * 60 + static_cast<int>(Random() % 600);
            O.StartLocal = TLocalDateTime::FromDayMinute(Day, Start);
            O.EndLocal = TLocalDateTime::FromDayMinute(Day, Start + 30 + static_cast<int>(Random() % 60));
        }
        PerCalendar[static_cast<size_t>(I % CalendarCount)].push_back(std::move(O));
    }
    return PerCalendar;
}

// A store file of 30 calendars holding about 200,000 rows over the two years from 1 January
// 2026 (182,000 occurrences; a tenth cross midnight and take two rows), made once per program.
inline const std::string& LargeCache()
{
    static TempFolder Folder;
    static const std::string File = [] {
        const std::string Path = Folder.Path + "cache.sqlite3";
        CreateCalendars(Path);
        TComboCalendarStore Store(Path, OpenTime);
        const TDayNumber First = EncodeDayNumber(2026, 1, 1);
        const std::vector<TCalendarOccurrences> PerCalendar = MakeOccurrences(182000, First, 730);
        for (int C = 0; C < CalendarCount; ++C)
            Store.ReplaceRemoteOccurrences(CalendarId(C), First, First + 730, PerCalendar[static_cast<size_t>(C)]);
        return Path;
    }();
    return File;
}

} // namespace benchcache
