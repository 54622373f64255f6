#pragma once
// iCalendar texts the benchmarks build their synthetic calendars from: a Europe/Berlin zone,
// UTC and floating time stamps, and the details a real invitation carries.
#include <ctime>
#include <string>

namespace benchical {

inline const char* const BerlinZone =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\nDTSTART:19700329T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\nDTSTART:19701025T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

// 20260105T090000Z (utc) or 20260105T090000 of the Unix time `t` read as UTC.
inline std::string Stamp(std::time_t t, bool utc)
{
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, utc ? "%Y%m%dT%H%M%SZ" : "%Y%m%dT%H%M%S", &tm);
    return text;
}

// 20260105
inline std::string Day(std::time_t t)
{
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &tm);
    return text;
}

// Description, location, organiser, two attendees (one of them "me@example.org") and a reminder.
inline std::string Details(int i)
{
    return "DESCRIPTION:Weekly notes for team " + std::to_string(i) + "\\nSecond line\r\nLOCATION:Room " +
           std::to_string(i % 40) + "\r\nORGANIZER;CN=Olga:mailto:olga@example.org\r\n"
           "ATTENDEE;CN=Me;PARTSTAT=ACCEPTED:mailto:me@example.org\r\n"
           "ATTENDEE;PARTSTAT=TENTATIVE:mailto:b" + std::to_string(i) + "@example.org\r\n"
           "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n";
}

} // namespace benchical
