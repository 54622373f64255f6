#pragma once
// The one gateway to the C run time's 64-bit time functions: local wall-clock time and Unix
// seconds, converted with the operating system's own time-zone rules (TZ and tzdata).
#include "uCalendarDateTime.h"

#include <cstdint>

// Broken-down local time as every caller lays it out. Only the first nine fields are read or
// written by the conversions; zero the whole record before filling it for LumivaneMakeTime.
struct TCTm {
    int32_t Sec = 0;   // 0-60
    int32_t Min = 0;   // 0-59
    int32_t Hour = 0;  // 0-23
    int32_t MDay = 0;  // 1-31
    int32_t Mon = 0;   // 0-11
    int32_t Year = 0;  // year minus 1900
    int32_t WDay = 0;  // 0-6, Sunday = 0 (output only)
    int32_t YDay = 0;  // 0-365 (output only)
    int32_t IsDST = 0; // positive in effect, 0 not, negative: let the run time decide
    int64_t GMTOffset = 0; // never read or written
    const char* Zone = nullptr; // never used
};

// Local broken-down time of the Unix time at Timer, written to Value; Value on success,
// nullptr when the time cannot be converted (or either pointer is null).
TCTm* LumivaneLocalTime(const int64_t* Timer, TCTm* Value);

// Unix seconds of the local broken-down time in Value. Out-of-range fields are normalised and
// written back together with WDay, YDay and IsDST; -1 when the time cannot be represented.
int64_t LumivaneMakeTime(TCTm* Value);

// The current Unix time in seconds.
int64_t LumivaneCurrentTime();

// The current local wall-clock time, to the second (the UTC time when the local time cannot be
// found).
TLocalDateTime LocalDateTimeNow();
