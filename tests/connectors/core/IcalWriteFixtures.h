#pragma once
// Event resources in the styles that servers and clients write them (CRLF unless said, folded
// lines, VTIMEZONE or not, floating times, DURATION, exceptions, properties of their own), for
// the iCalendar writer's tests. Every fixture is written with "\n"; Crlf() gives the line ends
// iCalendar wants, so "\n " is a folded line.
#include "IcalTestSupport.h"

#include <string>

namespace icalfixtures {

using icaltest::Crlf;

inline const char* const BerlinZone = R"(BEGIN:VTIMEZONE
TZID:Europe/Berlin
BEGIN:DAYLIGHT
TZOFFSETFROM:+0100
RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU
DTSTART:19810329T020000
TZNAME:CEST
TZOFFSETTO:+0200
END:DAYLIGHT
BEGIN:STANDARD
TZOFFSETFROM:+0200
RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU
DTSTART:19961027T030000
TZNAME:CET
TZOFFSETTO:+0100
END:STANDARD
END:VTIMEZONE
)";

inline const char* const WindowsBerlinZone = R"(BEGIN:VTIMEZONE
TZID:W. Europe Standard Time
BEGIN:STANDARD
DTSTART:16011028T030000
RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10
TZOFFSETFROM:+0200
TZOFFSETTO:+0100
END:STANDARD
BEGIN:DAYLIGHT
DTSTART:16010325T020000
RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3
TZOFFSETFROM:+0100
TZOFFSETTO:+0200
END:DAYLIGHT
END:VTIMEZONE
)";

// UTC times, organizer and guests, a conference property, an attachment, an alarm and a long
// folded description. The account is alice@example.org, the organizer.
inline std::string HostedUTCEvent()
{
    return Crlf(R"(BEGIN:VCALENDAR
PRODID:-//Google Inc//Google Calendar 70.9054//EN
VERSION:2.0
CALSCALE:GREGORIAN
X-WR-CALNAME:alice@example.org
X-WR-TIMEZONE:Europe/Berlin
BEGIN:VEVENT
DTSTART:20260512T070000Z
DTEND:20260512T080000Z
DTSTAMP:20260401T101500Z
ORGANIZER;CN=Alice Example:mailto:alice@example.org
UID:3k2j4h5g6f7d8s9a0b1c2d3e4f@google.com
ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED;CN=Alice Ex
 ample;X-NUM-GUESTS=0:mailto:alice@example.org
ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=
 TRUE;CN=bob@example.org;X-NUM-GUESTS=0:mailto:bob@example.org
X-GOOGLE-CONFERENCE:https://meet.example.com/abc-defg-hij
CREATED:20260401T101400Z
DESCRIPTION:Agenda:\n1. Numbers\n2. Plans for the next quarter\, with a line
  long enough to be folded by the server
LAST-MODIFIED:20260401T101500Z
LOCATION:Room 4\, Building B
SEQUENCE:2
STATUS:CONFIRMED
SUMMARY:Quarterly review
TRANSP:OPAQUE
ATTACH;FILENAME=agenda.pdf;FMTTYPE=application/pdf:https://drive.example.com/
 file/d/1a2b3c
BEGIN:VALARM
ACTION:DISPLAY
DESCRIPTION:This is an event reminder
TRIGGER:-P0DT0H10M0S
END:VALARM
END:VEVENT
END:VCALENDAR
)");
}

// Berlin times with the zone's VTIMEZONE, parameters libical does not know, a structured
// location and an alarm with properties of its own. The account alice@example.org is a guest.
inline std::string DesktopBerlinEvent()
{
    return Crlf(std::string(R"(BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//Apple Inc.//macOS 14.4//EN
CALSCALE:GREGORIAN
)") + BerlinZone + R"(BEGIN:VEVENT
TRANSP:OPAQUE
DTEND;TZID=Europe/Berlin:20260519T113000
UID:8F1C0C5E-2B7A-4C39-9E0D-5A4B8D7E6F10
DTSTAMP:20260410T080000Z
LOCATION:Alexanderplatz\nBerlin
X-APPLE-STRUCTURED-LOCATION;VALUE=URI;X-ADDRESS="Alexanderplatz, Berlin";X-A
 PPLE-RADIUS=70;X-TITLE=Alexanderplatz:geo:52.521918,13.413215
SEQUENCE:0
X-APPLE-TRAVEL-ADVISORY-BEHAVIOR:AUTOMATIC
SUMMARY:Lunch with Carol
LAST-MODIFIED:20260410T080000Z
CREATED:20260410T075900Z
DTSTART;TZID=Europe/Berlin:20260519T103000
ORGANIZER;CN=Carol;EMAIL=carol@example.org:mailto:carol@example.org
ATTENDEE;CN=Carol;CUTYPE=INDIVIDUAL;EMAIL=carol@example.org;PARTSTAT=ACCEPTE
 D;SCHEDULE-STATUS=2.0;DERIVED=FALSE:mailto:carol@example.org
ATTENDEE;CN=Alice;CUTYPE=INDIVIDUAL;EMAIL=alice@example.org;PARTSTAT=NEEDS-A
 CTION;RSVP=TRUE:mailto:alice@example.org
BEGIN:VALARM
X-WR-ALARMUID:1B2F5D5C-3E7A-4F0B-8C9D-0E1F2A3B4C5D
UID:1B2F5D5C-3E7A-4F0B-8C9D-0E1F2A3B4C5D
TRIGGER:-PT15M
ATTACH;VALUE=URI:Chord
ACTION:AUDIO
X-APPLE-DEFAULT-ALARM:TRUE
ACKNOWLEDGED:20260519T081500Z
END:VALARM
END:VEVENT
END:VCALENDAR
)");
}

// A Windows zone name defined by its VTIMEZONE, quoted TZIDs, a folded long UID and the
// properties a mail program adds.
inline std::string MailProgramEvent()
{
    return Crlf(std::string(R"(BEGIN:VCALENDAR
PRODID:-//Microsoft Corporation//Outlook 16.0 MIMEDIR//EN
VERSION:2.0
X-MS-OLK-FORCEINSPECTOROPEN:TRUE
)") + WindowsBerlinZone + R"(BEGIN:VEVENT
CLASS:PUBLIC
CREATED:20260402T120000Z
DESCRIPTION:Please review the attached draft before the meeting.\n
DTEND;TZID="W. Europe Standard Time":20260521T160000
DTSTAMP:20260402T120000Z
DTSTART;TZID="W. Europe Standard Time":20260521T150000
LAST-MODIFIED:20260402T120000Z
LOCATION:Conference room
PRIORITY:5
SEQUENCE:0
SUMMARY;LANGUAGE=en-us:Draft review
TRANSP:OPAQUE
UID:040000008200E00074C5B7101A82E00800000000D0A1B2C3D4E5D60100000000000000001
 0000000A1B2C3D4E5F60718293A4B5C6D7E8F90
X-MICROSOFT-CDO-BUSYSTATUS:BUSY
X-MICROSOFT-CDO-IMPORTANCE:1
X-MICROSOFT-DISALLOW-COUNTER:FALSE
X-MS-OLK-CONFTYPE:0
BEGIN:VALARM
TRIGGER:-PT15M
ACTION:DISPLAY
DESCRIPTION:Reminder
END:VALARM
END:VEVENT
END:VCALENDAR
)");
}

// Floating times, LF line ends and a line folded with a tab.
inline std::string FloatingLFEvent()
{
    return R"(BEGIN:VCALENDAR
PRODID:-//Mozilla.org/NONSGML Mozilla Calendar V1.1//EN
VERSION:2.0
BEGIN:VEVENT
CREATED:20260401T090000Z
LAST-MODIFIED:20260401T090000Z
DTSTAMP:20260401T090000Z
UID:5d2c4f0e-9b8a-4c7d-a1e2-3f4b5c6d7e8f
SUMMARY:Dentist
DTSTART:20260527T083000
DTEND:20260527T091500
X-MOZ-GENERATION:3
X-MOZ-LASTACK:20260401T090000Z
DESCRIPTION:Bring the insurance card and the form from the last
	 visit.
CATEGORIES:Personal,Health
END:VEVENT
END:VCALENDAR
)";
}

// DURATION in place of DTEND, a TZID without VTIMEZONE.
inline std::string DurationEvent()
{
    return Crlf(R"(BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//Nextcloud calendar v4.7.0
BEGIN:VEVENT
UID:duration-1@example.org
DTSTAMP:20260401T090000Z
DTSTART;TZID=Europe/Berlin:20260528T140000
DURATION:PT45M
SUMMARY:Call with the bank
X-NC-GROUP-ID:7a9b
ATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:alice@example.org
ATTENDEE;PARTSTAT=TENTATIVE:MAILTO:Alice@Example.org
END:VEVENT
END:VCALENDAR
)");
}

// One VEVENT around `body` lines, UTC resource wrapper.
inline std::string Resource(const std::string& body)
{
    return Crlf("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Lumivane tests//EN\n" + body + "END:VCALENDAR\n");
}

// Weekly in Berlin from Monday 2026-05-04, six times, 2026-05-25 excluded, the 2026-05-11
// instance moved to 10:00 by an exception. The account alice@example.org is a guest.
inline std::string BerlinWeeklySeries()
{
    return Crlf(std::string(R"(BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//Apple Inc.//macOS 14.4//EN
)") + BerlinZone + R"(BEGIN:VEVENT
UID:weekly-berlin@example.org
DTSTAMP:20260401T090000Z
DTSTART;TZID=Europe/Berlin:20260504T090000
DTEND;TZID=Europe/Berlin:20260504T093000
RRULE:FREQ=WEEKLY;COUNT=6
EXDATE;TZID=Europe/Berlin:20260525T090000
SUMMARY:Team sync
ORGANIZER;CN=Carol:mailto:carol@example.org
ATTENDEE;CN=Carol;PARTSTAT=ACCEPTED:mailto:carol@example.org
ATTENDEE;CN=Alice;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:alice@example.org
SEQUENCE:1
X-APPLE-TRAVEL-ADVISORY-BEHAVIOR:AUTOMATIC
BEGIN:VALARM
TRIGGER:-PT5M
ACTION:DISPLAY
DESCRIPTION:Team sync
END:VALARM
END:VEVENT
BEGIN:VEVENT
UID:weekly-berlin@example.org
RECURRENCE-ID;TZID=Europe/Berlin:20260511T090000
DTSTAMP:20260401T090000Z
DTSTART;TZID=Europe/Berlin:20260511T100000
DTEND;TZID=Europe/Berlin:20260511T103000
SUMMARY:Team sync (moved)
ORGANIZER;CN=Carol:mailto:carol@example.org
ATTENDEE;CN=Carol;PARTSTAT=ACCEPTED:mailto:carol@example.org
ATTENDEE;CN=Alice;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:alice@example.org
SEQUENCE:2
END:VEVENT
END:VCALENDAR
)");
}

// Daily in UTC, its UNTIL equal to the start of the fifth and last instance.
inline std::string UTCDailyUntilSeries()
{
    return Resource("BEGIN:VEVENT\nUID:daily-until@example.org\nDTSTAMP:20260401T090000Z\n"
                    "DTSTART:20260601T070000Z\nDTEND:20260601T073000Z\nRRULE:FREQ=DAILY;UNTIL=20260605T070000Z\n"
                    "SUMMARY:Stand-up\nX-VENDOR-TAG:daily\nEND:VEVENT\n");
}

// Daily in Berlin (no VTIMEZONE), its UNTIL in UTC at the start of the fifth instance.
inline std::string BerlinDailyUntilSeries()
{
    return Resource("BEGIN:VEVENT\nUID:berlin-daily@example.org\nDTSTAMP:20260401T090000Z\n"
                    "DTSTART;TZID=Europe/Berlin:20260601T090000\nDTEND;TZID=Europe/Berlin:20260601T093000\n"
                    "RRULE:FREQ=DAILY;UNTIL=20260605T070000Z\nSUMMARY:Morning round\nEND:VEVENT\n");
}

// Weekly with floating times.
inline std::string FloatingWeeklySeries()
{
    return Resource("BEGIN:VEVENT\nUID:floating-weekly@example.org\nDTSTAMP:20260401T090000Z\n"
                    "DTSTART:20260506T083000\nDTEND:20260506T090000\nRRULE:FREQ=WEEKLY;COUNT=4\n"
                    "SUMMARY:Yoga\nEND:VEVENT\n");
}

// Daily in Berlin, one hour given as DURATION.
inline std::string DurationDailySeries()
{
    return Resource("BEGIN:VEVENT\nUID:duration-daily@example.org\nDTSTAMP:20260401T090000Z\n"
                    "DTSTART;TZID=Europe/Berlin:20260601T090000\nDURATION:PT1H\nRRULE:FREQ=DAILY;COUNT=5\n"
                    "SUMMARY:Office hour\nEND:VEVENT\n");
}

// Weekly in the Windows-named zone of its VTIMEZONE.
inline std::string MailProgramWeeklySeries()
{
    return Crlf(std::string("BEGIN:VCALENDAR\nPRODID:-//Microsoft Corporation//Outlook 16.0 MIMEDIR//EN\nVERSION:2.0\n") +
                WindowsBerlinZone +
                "BEGIN:VEVENT\nUID:outlook-weekly@example.org\nDTSTAMP:20260401T090000Z\n"
                "DTSTART;TZID=\"W. Europe Standard Time\":20260505T140000\n"
                "DTEND;TZID=\"W. Europe Standard Time\":20260505T150000\nRRULE:FREQ=WEEKLY;COUNT=4\n"
                "SUMMARY:Planning\nX-MICROSOFT-CDO-BUSYSTATUS:BUSY\nEND:VEVENT\nEND:VCALENDAR\n");
}

} // namespace icalfixtures
