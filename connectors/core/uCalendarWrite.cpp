/*
 * Builds iCalendar text for new events and edits the text of existing ones; results are returned
 * as strings, and refusals are thrown as ELumivaneError. New events are put together as plain
 * strings. Edits go through ParseForEdit, which builds a libical tree and refuses text that a
 * round trip would damage; then one VEVENT is picked, changed and written out by Serialise. Times
 * arrive as a day plus minutes on the computer's local clock and pass through LocalEventUnix.
 * Changes to a recurring event first call CheckRecurringOccurrence to confirm what the caller last
 * saw. The write clock is the only changeable state shared between calls.
 */
#include "uCalendarWrite.h"

#include "uCalendarIcal.h"
#include "uCalendarText.h"
#include "uEventEditorValues.h"
#include "uLumivaneError.h"
#include "uPaths.h"
#include "uPortableTime.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string_view>

namespace {

// Source of the time in DTSTAMP and LAST-MODIFIED. It is atomic, so one thread may swap it while
// another reads it, and it is never null, so EventHead and TouchCalendarComponent call it
// unchecked.
std::atomic<TCalendarWriteClock> WriteClock{&LumivaneCurrentTime};

const char* const CannotPreserve =
    "This event contains calendar data that cannot be preserved. Edit it in the calendar provider.";
const char* const InvalidData = "The event contains invalid calendar data.";
const char* const UnsupportedRecurringZone = "This recurring event uses an unsupported time zone.";
const char* const UnrelatedEvents = "This calendar resource contains unrelated events and cannot be changed safely.";

// Being [[noreturn]], it lets callers go straight on after a check, for instance using a pointer
// that was just tested for null.
[[noreturn]] void Fail(const std::string& sentence)
{
    throw ELumivaneError(sentence);
}

// libical's getters give null for a missing value, and building a std::string from null is
// undefined, so null becomes the empty string here.
std::string Text(const char* value)
{
    return value ? std::string(value) : std::string();
}

// An empty folder stays empty, which keeps the joined path relative; adding "/" would point it at
// the root directory.
std::string WithSlash(const std::string& folder)
{
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

std::string WithoutMailto(const std::string& address)
{
    return StartsTextAscii(address, "mailto:") ? address.substr(7) : address;
}

// "yyyymmddThhmmss" of a broken-down time.
std::string Stamp(int year, int month, int day, int hour, int minute, int second)
{
    // The usual result takes 15 characters and the terminating zero; snprintf cuts off whatever
    // would run past the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", year, month, day, hour, minute, second);
    return text;
}

std::string UTCText(int64_t unixSeconds)
{
    // Splits the seconds of the day into clock fields: 45296 gives 45296 / 3600 = 12, 45296 / 60 %
    // 60 = 34 and 45296 % 60 = 56, written as "123456". The closing "Z" marks the value as UTC.
    const TLocalDateTime utc = UTCDateTimeOfUnix(unixSeconds);
    const TCivilDate date = DecodeDayNumber(utc.Day());
    const int32_t second = utc.SecondOfDay();
    return Stamp(date.Year, date.Month, date.Day, second / 3600, second / 60 % 60, second % 60) + "Z";
}

// Writes the fields as they stand, without converting and without a zone mark; the caller has to
// add the "Z" or the TZID that gives the digits their meaning.
std::string TimeText(const TIcalTime& t)
{
    return Stamp(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// The "R" variant hands over a buffer that the caller owns, so TIcalBuffer frees it through the
// library after the copy, also when an exception passes. `sentence` is what the user reads if
// libical returns nothing.
std::string Serialise(const TIcalLibrary& lib, icalcomponent* root, const char* sentence)
{
    const TIcalBuffer text(lib.ComponentAsStringR(root), TIcalBufferFree{&lib});
    if (!text)
        Fail(sentence);
    return std::string(text.get());
}

// "yyyymmddThhmm00" of a day and minute, 1440 being 0000 of the next day.
std::string LocalDigits(TLocalDateTime eventDate, int32_t minute)
{
    // Converts digits only and does not check that the time exists on the local clock; LocalValue
    // and UpdateRecurringCalendarSeries run that check beside it.
    const TLocalDateTime local = TLocalDateTime::FromDayMinute(eventDate.Day(), minute);
    const TCivilDate date = DecodeDayNumber(local.Day());
    return Stamp(date.Year, date.Month, date.Day, local.MinuteOfDay() / 60, local.MinuteOfDay() % 60, 0);
}

// Inserts `text` before the first "END:VEVENT" of `data`.
std::string BeforeEventEnd(const std::string& data, const std::string& text)
{
    // Text without an end mark comes back unchanged. `text` has to bring its own closing CRLF,
    // because "END:VEVENT" follows it directly.
    const size_t at = data.find("END:VEVENT");
    return at == std::string::npos ? data : data.substr(0, at) + text + data.substr(at);
}

// A zone name that may become a file name and a TZID: letters, digits, "+", "-", "/" and "_",
// not absolute and without "..".
bool ValidZoneName(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos)
        return false;
    // The written-out ranges give the same answer under every C locale, which isalnum would not.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
               c == '/' || c == '_';
    });
}

// A series in one of these zones is written with "Z" times and so needs neither a TZID nor a
// VTIMEZONE.
bool IsUTCZoneName(const std::string& name)
{
    return SameTextAscii(name, "UTC") || SameTextAscii(name, "Etc/UTC");
}

// --- What a round trip through libical keeps --------------------------------------------------
// libical 3.0 drops some things without a trace: components it does not know (X- components,
// VLOCATION), all but the first of a quoted parameter value list. Others it replaces by
// X-LIC-ERROR. Both are found by comparing what the text holds with what libical writes back.

std::vector<std::string> UnfoldedLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A line starting with a blank or tab continues the one before, and just that one
        // character is dropped: "SUMMARY:Team" followed by "  lunch" becomes "SUMMARY:Team lunch".
        // Without joining, a fold placed differently by libical would look like lost data.
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t') && !lines.empty())
            lines.back().append(line.substr(1));
        else if (!line.empty())
            lines.emplace_back(line);
        at = end + 1;
    }
    return lines;
}

struct ContentLine {
    std::string Name;                // upper case
    std::vector<std::string> Params; // "NAME=VALUE,VALUE" in upper case, sorted; VALUE= left out
    // Kept as written. Inventory reads it only on BEGIN lines, to learn the component's name.
    std::string Value;
};

ContentLine SplitContentLine(const std::string& line)
{
    // Walks the line once, with `i` resting on the delimiter to handle next.
    // ATTENDEE;ROLE=chair;MEMBER="a:1","b":mailto:x gives the name ATTENDEE, the parameters
    // MEMBER=A:1,B and ROLE=CHAIR, and the value mailto:x. A line without a delimiter is all name:
    // `i` is then npos and both loops are skipped.
    ContentLine out;
    size_t i = line.find_first_of(";:");
    out.Name = UpperAscii(line.substr(0, i));
    while (i < line.size() && line[i] == ';') {
        const size_t nameEnd = line.find_first_of("=;:", i + 1);
        std::string param = UpperAscii(line.substr(i + 1, nameEnd - i - 1));
        i = nameEnd;
        std::string values;
        // Takes one value on each turn and keeps the commas, so a list that lost its second entry
        // gives a different key from the full list.
        while (i < line.size() && (line[i] == '=' || line[i] == ',')) {
            if (line[i] == ',')
                values += ',';
            ++i;
            if (i < line.size() && line[i] == '"') {
                // Inside quotes ":", ";" and "," are plain text, so only the closing quote ends
                // the value. Without a closing quote the rest of the line is taken.
                const size_t close = line.find('"', i + 1);
                values += line.substr(i + 1, close - i - 1);
                i = close == std::string::npos ? line.size() : close + 1;
            } else {
                const size_t stop = line.find_first_of(",;:", i);
                values += line.substr(i, stop - i);
                i = stop;
            }
        }
        // libical leaves out value types that are the default; the value itself is not compared.
        if (param != "VALUE")
            out.Params.push_back(param + "=" + UpperAscii(values));
    }
    // Parameter order carries no meaning, so sorting lets two lines that differ only in that order
    // count as the same property.
    std::sort(out.Params.begin(), out.Params.end());
    if (i < line.size())
        out.Value = line.substr(i + 1);
    return out;
}

// How often each property (by component path, name and parameters) and each component occurs.
std::map<std::string, size_t> Inventory(std::string_view text)
{
    // A component is counted under its path, such as "/VCALENDAR/VEVENT", and a property under
    // path, name and parameters, such as "/VCALENDAR/VEVENT|DTSTART;TZID=EUROPE/BERLIN". The path
    // keeps an alarm's DESCRIPTION apart from the event's own.
    std::map<std::string, size_t> counts;
    std::string path;
    for (const std::string& raw : UnfoldedLines(text)) {
        const ContentLine line = SplitContentLine(raw);
        if (line.Name == "BEGIN") {
            path += "/" + UpperAscii(line.Value);
            ++counts[path];
            continue;
        }
        if (line.Name == "END") {
            // Drops the last path step. With no step left rfind gives npos, and min turns that
            // into the path's length, so a stray END erases nothing; erase(npos) would throw.
            path.erase(std::min(path.size(), path.rfind('/')));
            continue;
        }
        std::string key = path + "|" + line.Name;
        for (const std::string& p : line.Params)
            key += ";" + p;
        ++counts[key];
    }
    return counts;
}

size_t ErrorLines(std::string_view text)
{
    // The baseline for ParseForEdit: error properties already stored in the text must not be
    // blamed on the present parse.
    size_t n = 0;
    for (const std::string& line : UnfoldedLines(text))
        n += SplitContentLine(line).Name == "X-LIC-ERROR";
    return n;
}

// The resource parsed for an edit. Refused when libical could not take all of it: more
// X-LIC-ERROR properties than the text already had, or a component or parameter that its
// serialisation would no longer carry. libical may split a property with a value list into
// several, so a property may come back more often, never less.
TIcalComponentTree ParseForEdit(const TIcalLibrary& lib, const std::string& data)
{
    // The deleter keeps a pointer to `lib`, so the library object has to outlive every tree made
    // here.
    TIcalComponentTree root(lib.Parse(data.c_str()), TIcalComponentFree{&lib});
    if (!root)
        Fail(InvalidData);
    // A negative count is raised to zero first, since the cast would turn -1 into a huge number
    // and refuse the text.
    if (static_cast<size_t>(std::max(0, lib.CountErrors(root.get()))) > ErrorLines(data))
        Fail(CannotPreserve);
    // Only keys found in the original are looked up, so whatever libical adds by itself is
    // accepted. One EXDATE line that comes back as two passes with 1 against 2; an unknown
    // component that vanished has no entry and is refused.
    const auto before = Inventory(data);
    const auto after = Inventory(Serialise(lib, root.get(), CannotPreserve));
    for (const auto& [key, count] : before) {
        const auto it = after.find(key);
        if (it == after.end() || it->second < count)
            Fail(CannotPreserve);
    }
    return root;
}

// Parses without the loss check of ParseForEdit. It serves trees that are only inspected, and text
// that ChangeRecurringOccurrence has just written from a tree that already passed that check.
TIcalComponentTree ParseTree(const TIcalLibrary& lib, const std::string& data, const char* sentence)
{
    TIcalComponentTree root(lib.Parse(data.c_str()), TIcalComponentFree{&lib});
    if (!root)
        Fail(sentence);
    return root;
}

// --- Reading components -----------------------------------------------------------------------

std::string TZIDOf(const TIcalLibrary& lib, icalcomponent* component, icalproperty_kind kind)
{
    // Looks at the first property of the kind only. Empty means no such property or no TZID on it,
    // so a UTC value and a floating one both give the empty string.
    icalproperty* property = lib.FirstProperty(component, kind);
    icalparameter* tzid = property ? lib.FirstParameter(property, ICAL_TZID_PARAMETER) : nullptr;
    return tzid ? Text(lib.GetTZID(tzid)) : std::string();
}

bool HasProperty(const TIcalLibrary& lib, icalcomponent* component, icalproperty_kind kind)
{
    return lib.FirstProperty(component, kind) != nullptr;
}

// libical keeps the position of a First/Next walk inside the component, so nothing may start
// another property walk on the same component between two steps.
size_t CountProperties(const TIcalLibrary& lib, icalcomponent* component, icalproperty_kind kind)
{
    size_t n = 0;
    for (icalproperty* p = lib.FirstProperty(component, kind); p; p = lib.NextProperty(component, kind))
        ++n;
    return n;
}

// Collects the pointers before anyone works on them, because libical keeps the position of a
// component walk in `root` and a second walk would disturb it. The tree still owns the events, so
// the pointers last only as long as they stay in it.
std::vector<icalcomponent*> Events(const TIcalLibrary& lib, icalcomponent* root)
{
    std::vector<icalcomponent*> out;
    for (icalcomponent* c = lib.FirstComponent(root, ICAL_VEVENT_COMPONENT); c;
         c = lib.NextComponent(root, ICAL_VEVENT_COMPONENT))
        out.push_back(c);
    return out;
}

// A value without a zone is read as if it were UTC. RecurrenceIdLine writes floating values by the
// same convention, so both sides of a comparison agree.
int64_t InstantOf(const TIcalLibrary& lib, const TIcalTime& value)
{
    return static_cast<int64_t>(lib.TimeAsUnix(value, value.zone ? value.zone : lib.GetUTC()));
}

// The instant a detached exception replaces: its RECURRENCE-ID in its own zone (the built-in zone
// its TZID names when libical left it without one), or as UTC.
int64_t RecurrenceInstant(const TIcalLibrary& lib, icalcomponent* exception)
{
    // The caller has to make sure that there is a RECURRENCE-ID, since a missing one arrives here
    // as a time with year 0.
    TIcalTime rid = lib.GetRecurrenceID(exception);
    if (!rid.is_date && !rid.zone) {
        const std::string tzid = TZIDOf(lib, exception, ICAL_RECURRENCEID_PROPERTY);
        if (!tzid.empty()) {
            rid.zone = lib.GetTimezone(tzid.c_str());
            // Refused because falling back to UTC would yield a wrong instant, and the exception
            // would be missed or taken for another instance.
            if (!rid.zone)
                Fail(UnsupportedRecurringZone);
        }
    }
    return InstantOf(lib, rid);
}

// The entire text has to be one decimal number: "17x" stops before the end and is refused, as are
// the empty text, a leading blank and a number too large for 64 bits.
bool ParseInstant(const std::string& text, int64_t& value)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// The answers a user can give; NEEDS-ACTION, the state before an answer, is not among them.
bool ValidResponse(const std::string& response)
{
    return SameTextAscii(response, "ACCEPTED") || SameTextAscii(response, "TENTATIVE") ||
           SameTextAscii(response, "DECLINED");
}

// Sets PARTSTAT on every attendee whose address is `address`; the number set.
size_t SetParticipation(const TIcalLibrary& lib, icalcomponent* event, const std::string& address,
                        const std::string& response)
{
    // `address` has to come trimmed and without "mailto:", as both callers pass it. An attendee
    // listed twice is set twice, and a result of 0 tells the caller that the account is not
    // invited.
    const std::string partstat = UpperAscii(response);
    size_t set = 0;
    for (icalproperty* a = lib.FirstProperty(event, ICAL_ATTENDEE_PROPERTY); a;
         a = lib.NextProperty(event, ICAL_ATTENDEE_PROPERTY)) {
        if (SameTextAscii(WithoutMailto(Text(lib.GetAttendee(a))), address)) {
            lib.SetParameterFromString(a, "PARTSTAT", partstat.c_str());
            ++set;
        }
    }
    return set;
}

// Writes DTSTART and DTEND as UTC values. A DURATION goes, since libical would keep it and ignore
// the new DTEND; that the times took is read back, as libical's setters report nothing.
void SetEventTimes(const TIcalLibrary& lib, icalcomponent* event, const std::string& startUTC,
                   const std::string& endUTC, const char* sentence)
{
    const TIcalTime start = lib.TimeFromString(startUTC.c_str());
    const TIcalTime end = lib.TimeFromString(endUTC.c_str());
    // DURATION has to go before the times are read back, because GetEnd could otherwise report
    // start plus duration. Clearing errno afterwards makes sure that an error found below comes
    // from the setters and not from earlier work.
    lib.RemovePropertyByKind(event, ICAL_DURATION_PROPERTY);
    lib.ClearErrno();
    lib.SetStart(event, start);
    lib.SetEnd(event, end);
    const TIcalTime storedStart = lib.GetStart(event), storedEnd = lib.GetEnd(event);
    // Year 0 is libical's empty time, left when a value could not be read or stored. Comparing
    // instants instead of fields also catches digits that were stored rightly but are read back in
    // another zone.
    if (*lib.ErrnoReturn() != ICAL_NO_ERROR || storedStart.year == 0 || storedEnd.year == 0 ||
        InstantOf(lib, storedStart) != InstantOf(lib, start) || InstantOf(lib, storedEnd) != InstantOf(lib, end))
        Fail(sentence);
}

// --- Guests -----------------------------------------------------------------------------------

// The one plain e-mail address Text stands for, or empty.
bool SingleGuest(const std::string& text)
{
    // True only if the parser finds exactly one address and returns it letter for letter. A list,
    // or text that the parser had to alter, is therefore refused.
    TGuestAddresses parsed;
    std::string error;
    return ParseGuestAddresses(text, parsed, error) && parsed.size() == 1 && parsed[0] == text;
}

// The address of a "mailto:" text, or empty when it is none.
std::string MailAddress(const std::string& text)
{
    const std::string trimmed = TrimText(text);
    // A scheduling address in another form, such as a server path, gives the empty string, which
    // AddCalendarGuests skips.
    if (!StartsTextAscii(trimmed, "mailto:"))
        return {};
    const std::string address = trimmed.substr(7);
    return SingleGuest(address) ? address : std::string();
}

// The only road to a new ORGANIZER or ATTENDEE. libical writes calendar-address values as they
// are, unescaped, so only one plain e-mail address (no line break, control character, ":", ";"
// or quote can pass ValidGuest) becomes "mailto:" + address.
TIcalPropertyPtr NewCalendarAddress(const TIcalLibrary& lib, icalproperty_kind kind, const std::string& address,
                               const char* sentence)
{
    if (!ValidGuest(address))
        Fail(sentence);
    const std::string value = "mailto:" + address;
    // The returned holder frees the property if something throws before it is attached. The caller
    // has to release() it into AddProperty, which takes ownership.
    TIcalPropertyPtr property(kind == ICAL_ORGANIZER_PROPERTY ? lib.NewOrganizer(value.c_str()) : lib.NewAttendee(value.c_str()),
                         TIcalPropertyFree{&lib});
    if (!property)
        Fail(sentence);
    return property;
}

// --- Recurring series -------------------------------------------------------------------------

struct SeriesParts {
    // Both pointers are borrowed from the tree. Master is set whenever FindSeriesParts returns;
    // Exception dangles once ChangeRecurringOccurrence has replaced that component.
    icalcomponent* Master = nullptr;
    icalcomponent* Exception = nullptr; // the one replacing the target instance, if any
};

SeriesParts FindSeriesParts(const TIcalLibrary& lib, icalcomponent* root, const std::string& seriesId, int64_t target)
{
    // Sorts each VEVENT of the resource into master or exception. One foreign UID stops the whole
    // change, since the resource is written back as a unit.
    SeriesParts parts;
    size_t masters = 0, exceptions = 0;
    for (icalcomponent* c : Events(lib, root)) {
        if (Text(lib.GetUID(c)) != seriesId)
            Fail(UnrelatedEvents);
        // No RECURRENCE-ID, reported as year 0, marks the component that carries the repeat rule.
        if (lib.GetRecurrenceID(c).year == 0) {
            parts.Master = c;
            ++masters;
            continue;
        }
        icalproperty* rid = lib.FirstProperty(c, ICAL_RECURRENCEID_PROPERTY);
        // RANGE makes an exception apply to later instances as well, so replacing a single
        // instance could alter others.
        if (rid && lib.FirstParameter(rid, ICAL_RANGE_PARAMETER))
            Fail("This series has a future-range exception and cannot be changed safely.");
        if (RecurrenceInstant(lib, c) == target) {
            parts.Exception = c;
            ++exceptions;
        }
    }
    // Without exactly one master there is nothing definite to copy, and two exceptions for one
    // instant leave open which of them is in force.
    if (masters != 1 || exceptions > 1)
        Fail("This recurring event cannot be changed safely.");
    return parts;
}

// "RECURRENCE-ID..." naming the instance at `target` of `master`: in the master's zone, in UTC
// for a UTC series, floating for a floating one.
std::string RecurrenceIdLine(const TIcalLibrary& lib, icalcomponent* master, int64_t target)
{
    const TIcalTime start = lib.GetStart(master);
    if (start.is_date)
        Fail("Changing all-day recurring events is not supported yet.");
    const std::string tzid = TZIDOf(lib, master, ICAL_DTSTART_PROPERTY);
    if (!tzid.empty()) {
        // The TZID is pasted unquoted into a line that libical parses again; one of these
        // characters would end the parameter or the line too early.
        if (tzid.find_first_of("\r\n:;") != std::string::npos)
            Fail(UnsupportedRecurringZone);
        // libical reads a RECURRENCE-ID's TZID only as one of its built-in zones, never from the
        // resource's VTIMEZONE, so an exception in any other zone could not be matched again.
        const icaltimezone* zone = lib.GetTimezone(tzid.c_str());
        if (!zone)
            Fail(UnsupportedRecurringZone);
        // For target 1718002800 and Europe/Berlin this gives
        // "RECURRENCE-ID;TZID=Europe/Berlin:20240610T090000", the local digits of 07:00 UTC.
        return "RECURRENCE-ID;TZID=" + tzid + ":" + TimeText(lib.TimeFromUnix(target, 0, zone));
    }
    // Without a TZID, a zone on the start means UTC. The same target then gives
    // "20240610T070000Z", while a floating series gets the digits without "Z", which InstantOf
    // later reads back as the same instant.
    return "RECURRENCE-ID:" + TimeText(lib.TimeFromUnix(target, 0, lib.GetUTC())) + (start.zone ? "Z" : "");
}

// A later series start moves a date-time UNTIL with it, so that the last instance stays in.
void ShiftUntil(const TIcalLibrary& lib, icalcomponent* master, int64_t seconds)
{
    // The caller has already made sure that the master has exactly one RRULE, so the property is
    // used unchecked.
    icalproperty* rrule = lib.FirstProperty(master, ICAL_RRULE_PROPERTY);
    struct icalrecurrencetype rule = lib.GetRRule(rrule);
    // Year 0 means that the rule has no UNTIL. A date-only UNTIL covers its whole day, and the
    // series keeps its days when only the time changes, so neither needs moving.
    if (rule.until.year == 0 || rule.until.is_date)
        return;
    // If the start moves from 09:00 to 11:00, `seconds` is 7200 and an UNTIL of 20240628T070000Z
    // becomes 20240628T090000Z. Unmoved, it would fall before the last instance's new start and
    // cut that instance off.
    rule.until = lib.TimeFromUnix(InstantOf(lib, rule.until) + seconds, 0, rule.until.zone);
    lib.SetRRule(rrule, rule);
}

} // namespace

// Returns the clock used until now, so that a caller can put it back afterwards. Null selects the
// system clock again, which keeps the stored pointer callable.
TCalendarWriteClock SetCalendarWriteClock(TCalendarWriteClock Clock)
{
    return WriteClock.exchange(Clock ? Clock : &LumivaneCurrentTime);
}

// --- Shared helpers ---------------------------------------------------------------------------

int64_t LocalEventUnix(TLocalDateTime eventDate, int32_t minute)
{
    // Minute 1440 is allowed: it is midnight at the end of the day and turns into 00:00 of the
    // next day below. Whether start comes before end is for the callers to check.
    if (minute < 0 || minute > MinutesPerDay)
        Fail("Invalid event time.");
    const TLocalDateTime local = TLocalDateTime::FromDayMinute(eventDate.Day(), minute);
    const TCivilDate date = DecodeDayNumber(local.Day());
    TCTm tm{};
    tm.Year = date.Year - 1900;
    tm.Mon = date.Month - 1;
    tm.MDay = date.Day;
    tm.Hour = local.MinuteOfDay() / 60;
    tm.Min = local.MinuteOfDay() % 60;
    // A negative value leaves it to the conversion to find out whether summer time applies on that
    // day.
    tm.IsDST = -1;
    int64_t unixSeconds = LumivaneMakeTime(&tm);
    TCTm back{};
    // Converts the result back and compares it with the wanted day and minute. Where clocks jump
    // from 02:00 to 03:00, 02:30 has no instant; the conversion returns a neighbouring time, its
    // minute is not 150, and the time is refused instead of being moved silently.
    if (unixSeconds == -1 || !LumivaneLocalTime(&unixSeconds, &back) || back.Year + 1900 != date.Year ||
        back.Mon + 1 != date.Month || back.MDay != date.Day || back.Hour * 60 + back.Min != local.MinuteOfDay())
        Fail("That local time does not exist. Choose another time.");
    return unixSeconds;
}

// Refuses a local time that the clock skips, so callers also use it as their range check for the
// minute.
std::string UTCValue(TLocalDateTime EventDate, int32_t Minute)
{
    return UTCText(LocalEventUnix(EventDate, Minute));
}

std::string LocalValue(TLocalDateTime EventDate, int32_t Minute)
{
    // Called only for its check; the instant is dropped. Without it a time skipped by the clock
    // change could be written under a TZID.
    LocalEventUnix(EventDate, Minute);
    return LocalDigits(EventDate, Minute);
}

std::string EscapeICal(const std::string& S)
{
    // CR, LF and CRLF each become a single "\n" escape, so no raw line break can start a new
    // property. For example "A,B" CRLF "C" is written as A\,B\nC. Use it only for text joined by
    // hand, since libical escapes what goes through its setters.
    std::string out;
    out.reserve(S.size());
    for (size_t i = 0; i < S.size(); ++i) {
        const char c = S[i];
        if (c == '\\' || c == ';' || c == ',') {
            out += '\\';
            out += c;
        } else if (c == '\r' || c == '\n') {
            out += "\\n";
            // Skips the LF of a CRLF pair, which would otherwise be written as a second line
            // break.
            if (c == '\r' && i + 1 < S.size() && S[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Brings a libical time onto the computer's local clock. A time with a zone is converted through
// its instant, a date becomes midnight of that day, and a floating time keeps its digits because
// it means local time wherever it is read.
TLocalDateTime CalendarLocalTime(const TIcalLibrary& LibraryInstance, const TIcalTime& Value)
{
    if (Value.year == 0)
        Fail("The event has no end time.");
    if (Value.zone && !Value.is_date) {
        int64_t unixSeconds = static_cast<int64_t>(LibraryInstance.TimeAsUnix(Value, Value.zone));
        TCTm tm{};
        if (!LumivaneLocalTime(&unixSeconds, &tm))
            Fail("Unable to interpret the event time.");
        return EncodeLocalDateTime(tm.Year + 1900, tm.Mon + 1, tm.MDay, tm.Hour, tm.Min, tm.Sec);
    }
    if (Value.is_date)
        return EncodeLocalDateTime(Value.year, Value.month, Value.day, 0, 0, 0);
    return EncodeLocalDateTime(Value.year, Value.month, Value.day, Value.hour, Value.minute, Value.second);
}

TLocalDateTime EventLocalTime(const TIcalLibrary& LibraryInstance, icalcomponent* Component, icalproperty_kind Kind,
                              TIcalTime Value)
{
    // A time that has neither zone nor date flag may still carry a TZID that libical did not
    // resolve. Read as floating, 09:00 in another zone would pass for 09:00 here, so the built-in
    // zone is looked up and a failure is refused. Value is a copy, so the caller's time stays as
    // it was.
    if (Value.year != 0 && !Value.is_date && !Value.zone) {
        const std::string tzid = TZIDOf(LibraryInstance, Component, Kind);
        if (!tzid.empty()) {
            Value.zone = LibraryInstance.GetTimezone(tzid.c_str());
            if (!Value.zone)
                Fail("The event uses an unsupported time zone.");
        }
    }
    return CalendarLocalTime(LibraryInstance, Value);
}

// Requires exactly one VEVENT but does not ask whether it repeats. That suits a freshly built
// event and a series without exceptions; SimpleComponent is the stricter choice.
icalcomponent* SingleEventComponent(const TIcalLibrary& LibraryInstance, icalcomponent* Root)
{
    icalcomponent* event = LibraryInstance.FirstComponent(Root, ICAL_VEVENT_COMPONENT);
    if (!event)
        Fail("This calendar item is not an event.");
    if (LibraryInstance.NextComponent(Root, ICAL_VEVENT_COMPONENT))
        Fail("This event contains more than one component.");
    return event;
}

icalcomponent* SimpleComponent(const TIcalLibrary& LibraryInstance, icalcomponent* Root)
{
    icalcomponent* event = LibraryInstance.FirstComponent(Root, ICAL_VEVENT_COMPONENT);
    if (!event)
        Fail("This calendar item is not an event.");
    // A second VEVENT counts as recurring, because changed instances of a series are stored as
    // further VEVENTs beside the master. A lone component may still be part of a series, which the
    // property loop finds out.
    bool recurring = LibraryInstance.NextComponent(Root, ICAL_VEVENT_COMPONENT) != nullptr;
    for (icalproperty_kind kind : {ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXRULE_PROPERTY, ICAL_EXDATE_PROPERTY,
                                   ICAL_RECURRENCEID_PROPERTY})
        recurring = recurring || HasProperty(LibraryInstance, event, kind);
    if (recurring)
        Fail("Editing or deleting recurring events is not supported yet.");
    return event;
}

// --- New events and guests --------------------------------------------------------------------

namespace {

std::string CalendarHead()
{
    return std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:") + CalendarProductId + "\r\n";
}

// Leaves the VEVENT open: the caller adds the remaining properties and "END:VEVENT". DTSTAMP is
// taken from the write clock.
std::string EventHead(const std::string& uid)
{
    return "BEGIN:VEVENT\r\nUID:" + EscapeICal(uid) + "\r\nDTSTAMP:" + UTCText(WriteClock.load()()) + "\r\n";
}

// The first VTIMEZONE of the zone file, its TZID written as `zone`.
std::string BundledTimeZone(const std::string& file, const std::string& zone)
{
    // A file that cannot be opened yields no lines, so it ends in the same refusal as a file that
    // stops halfway.
    std::ifstream in(file, std::ios::binary);
    std::string out;
    bool begun = false, tzid = false, ended = false;
    for (std::string line; !ended && std::getline(in, line);) {
        // Strips CR and trailing blanks so that the exact comparisons work for both kinds of line
        // ending. The cast matters where char is signed: the bytes of non-ASCII letters would be
        // negative there and be stripped as well.
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ')
            line.pop_back();
        if (!begun && line != "BEGIN:VTIMEZONE")
            continue;
        begun = true;
        if (line.rfind("TZID:", 0) == 0) {
            // Has to equal the TZID that the caller writes on DTSTART and DTEND, or the times
            // would refer to a zone that the text does not define.
            line = "TZID:" + zone;
            tzid = true;
        }
        out += line + "\r\n";
        ended = line == "END:VTIMEZONE";
    }
    if (!begun || !tzid || !ended)
        Fail("The bundled calendar time zone is incomplete.");
    return out;
}

} // namespace

std::string NewCalendarEvent(const std::string& UID, const std::string& Title, TLocalDateTime EventDate,
                             int32_t StartMinute, int32_t EndMinute)
{
    // The minutes need only be in order here, since UTCValue checks their range. An end of 1440 is
    // allowed and becomes midnight of the next day.
    if (TrimText(UID).empty() || TrimText(Title).empty() || StartMinute >= EndMinute)
        Fail("Invalid event details.");
    const std::string start = UTCValue(EventDate, StartMinute);
    const std::string end = UTCValue(EventDate, EndMinute);
    return CalendarHead() + EventHead(UID) + "DTSTART:" + start + "\r\nDTEND:" + end + "\r\nSUMMARY:" +
           EscapeICal(Title) + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

std::string AddNewEventDescription(const std::string& Data, const std::string& Description)
{
    // Searching with the line break in front matches only the start of a property. The word in a
    // title does not count, because EscapeICal leaves no raw line break there.
    if (Data.find("BEGIN:VEVENT") == std::string::npos || Data.find("END:VEVENT") == std::string::npos ||
        Data.find("\r\nDESCRIPTION") != std::string::npos)
        Fail("Invalid new calendar event.");
    std::string rest = "DESCRIPTION:" + EscapeICal(Description);
    std::string folded;
    // A line holds at most 75 octets without its break. Continuation lines spend one on the
    // leading blank, hence 74 from the second on: 200 plain ASCII octets are split into 75, 74 and
    // 51.
    size_t limit = 75;
    while (rest.size() > limit) {
        size_t cut = limit;
        // Never between the octets of one UTF-8 character.
        while (cut > 1 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80)
            --cut;
        folded += rest.substr(0, cut) + "\r\n ";
        rest.erase(0, cut);
        limit = 74;
    }
    folded += rest + "\r\n";
    return BeforeEventEnd(Data, folded);
}

std::string RecurrenceUntilUTC(TLocalDateTime EndDate)
{
    // Takes 23:59 local time and raises the seconds to 59, so that the whole last day counts. For
    // 30 June 2024 in Berlin, "20240630T215900Z" becomes "20240630T215959Z". The check makes sure
    // that only a "00" seconds field is overwritten.
    std::string s = UTCValue(EndDate, 1439);
    if (s.size() < 3 || s.compare(s.size() - 3, 3, "00Z") != 0)
        Fail("Invalid recurrence end time.");
    s.replace(s.size() - 3, 2, "59");
    return s;
}

std::string NewRecurringCalendarEvent(const std::string& UID, const std::string& Title, TLocalDateTime EventDate,
                                      int32_t StartMinute, int32_t EndMinute, const std::string& RuleLine,
                                      const std::string& TimeZone, const std::string& AssetDirectory)
{
    // RuleLine goes into the text unescaped, so a line break inside it would start a property of
    // its own.
    if (TrimText(UID).empty() || TrimText(Title).empty() || StartMinute >= EndMinute ||
        RuleLine.rfind("RRULE:", 0) != 0 || RuleLine.find_first_of("\r\n") != std::string::npos)
        Fail("Invalid recurring event details.");
    // With UTC times the one-off event already has the right form, and only the rule has to be put
    // in.
    if (IsUTCZoneName(TimeZone))
        return BeforeEventEnd(NewCalendarEvent(UID, Title, EventDate, StartMinute, EndMinute), RuleLine + "\r\n");
    // Must come before the name is used, because it goes both into a file path and unescaped into
    // the TZID parameters.
    if (!ValidZoneName(TimeZone))
        Fail("Invalid local calendar time zone.");
    const std::string file = WithSlash(AssetDirectory) + "libical-zoneinfo/" + TimeZone + ".ics";
    if (!FileExists(file))
        Fail("The bundled calendar data does not contain the local time zone: " + TimeZone);
    const std::string zone = BundledTimeZone(file, TimeZone);
    // A series keeps its wall-clock time: 09:00 stays 09:00 in summer and winter, while a UTC
    // start would drift by an hour. TimeZone has to be the computer's own zone, since LocalValue
    // checks the times against the local clock.
    const std::string start = LocalValue(EventDate, StartMinute);
    const std::string end = LocalValue(EventDate, EndMinute);
    return CalendarHead() + zone + EventHead(UID) + "DTSTART;TZID=" + TimeZone + ":" + start + "\r\nDTEND;TZID=" +
           TimeZone + ":" + end + "\r\n" + RuleLine + "\r\nSUMMARY:" + EscapeICal(Title) +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

std::string AddCalendarGuests(const TIcalLibrary& LibraryInstance, const std::string& Data, const std::string& Username,
                              const std::vector<std::string>& SchedulingAddresses,
                              const std::vector<std::string>& Guests, bool IsNew)
{
    const TIcalLibrary& lib = LibraryInstance;
    // Returns the text byte for byte, without parsing it or checking the addresses.
    if (Guests.empty())
        return Data;
    std::string organizer;
    const std::string user = TrimText(Username);
    for (const std::string& address : SchedulingAddresses) {
        const std::string usable = MailAddress(address);
        if (usable.empty())
            continue;
        // The first usable address is only a fallback; the one matching the account name replaces
        // it and ends the search. A name that matches nothing thus still leaves an organizer.
        if (organizer.empty())
            organizer = usable;
        if (SameTextAscii(usable, user)) {
            organizer = usable;
            break;
        }
    }
    if (organizer.empty())
        Fail("The calendar server did not provide a usable organizer email address.");
    // Every guest is checked before the text is parsed, so one bad address refuses the whole
    // request.
    for (const std::string& guest : Guests)
        if (!SingleGuest(guest))
            Fail("Enter valid guest email addresses.");

    TIcalComponentTree root = ParseForEdit(lib, Data);
    // A new event may already carry a repeat rule and needs only to be a single component, while
    // an existing one has to be non-recurring.
    icalcomponent* event = IsNew ? SingleEventComponent(lib, root.get()) : SimpleComponent(lib, root.get());

    if (icalproperty* existing = lib.FirstProperty(event, ICAL_ORGANIZER_PROPERTY)) {
        const std::string current = MailAddress(Text(lib.GetOrganizer(existing)));
        // Any of the account's scheduling addresses will do, since the event may have been created
        // under another of them than the one chosen above.
        const bool ours = !current.empty() && std::any_of(SchedulingAddresses.begin(), SchedulingAddresses.end(),
                                                          [&](const std::string& a) {
                                                              return SameTextAscii(MailAddress(a), current);
                                                          });
        if (!ours)
            Fail("Only the event organizer can invite additional people.");
    } else if (HasProperty(lib, event, ICAL_ATTENDEE_PROPERTY)) {
        Fail("This event has guests but no organizer; refresh it before inviting people.");
    } else {
        // AddProperty takes ownership, so the holder has to let go with release(); otherwise the
        // property would be freed twice.
        lib.AddProperty(event, NewCalendarAddress(lib, ICAL_ORGANIZER_PROPERTY, organizer,
                                                  "Unable to prepare the event organizer.")
                                   .release());
    }

    std::vector<std::string> present;
    for (icalproperty* a = lib.FirstProperty(event, ICAL_ATTENDEE_PROPERTY); a;
         a = lib.NextProperty(event, ICAL_ATTENDEE_PROPERTY))
        present.push_back(MailAddress(Text(lib.GetAttendee(a))));
    bool added = false;
    for (const std::string& guest : Guests) {
        if (std::any_of(present.begin(), present.end(), [&](const std::string& p) { return SameTextAscii(p, guest); }))
            continue;
        TIcalPropertyPtr attendee =
            NewCalendarAddress(lib, ICAL_ATTENDEE_PROPERTY, guest, "Unable to prepare the event guest.");
        lib.SetParameterFromString(attendee.get(), "ROLE", "REQ-PARTICIPANT");
        lib.SetParameterFromString(attendee.get(), "PARTSTAT", "NEEDS-ACTION");
        lib.SetParameterFromString(attendee.get(), "RSVP", "TRUE");
        lib.AddProperty(event, attendee.release());
        // Remembering the guest also catches an address that appears twice in Guests.
        present.push_back(guest);
        added = true;
    }
    // SEQUENCE tells calendar programs that an event they know has been revised. A new event has
    // no earlier revision, and a call that adds nobody leaves the number alone.
    if (added && !IsNew)
        lib.SetSequence(event, lib.GetSequence(event) + 1);
    return Serialise(lib, root.get(), "Unable to prepare the invitations.");
}

// --- Single events ----------------------------------------------------------------------------

void CheckSimpleCalendarEvent(const TIcalLibrary& LibraryInstance, const std::string& Data)
{
    // Reports only by throwing; the tree is dropped and nothing is written, so the loss check of
    // ParseForEdit is not run here.
    TIcalComponentTree root = ParseTree(LibraryInstance, Data, InvalidData);
    SimpleComponent(LibraryInstance, root.get());
}

icalcomponent* EditableTimedComponent(const TIcalLibrary& LibraryInstance, icalcomponent* Root,
                                      TLocalDateTime& OriginalStart, TLocalDateTime& OriginalEnd)
{
    const TIcalLibrary& lib = LibraryInstance;
    icalcomponent* event = SimpleComponent(lib, Root);
    const TIcalTime start = lib.GetStart(event);
    if (start.year == 0)
        Fail("A calendar event is missing its start time.");
    if (start.is_date)
        Fail("Editing all-day events is not supported yet.");
    // libical gives the end of an event written with DURATION as its start plus that duration.
    OriginalStart = EventLocalTime(lib, event, ICAL_DTSTART_PROPERTY, start);
    OriginalEnd = EventLocalTime(lib, event, ICAL_DTEND_PROPERTY, lib.GetEnd(event));
    // Days are judged on the local clock, after conversion. An end at exactly 00:00 of the next
    // day still counts as the same day, so 22:00 to 24:00 is accepted while 22:00 to 00:30 is
    // refused.
    const TDayNumber day = OriginalStart.Day();
    if (!(OriginalEnd.Day() == day || OriginalEnd == TLocalDateTime::FromDay(day + 1)))
        Fail("Editing multi-day events is not supported yet.");
    return event;
}

std::string UpdateSimpleCalendarEvent(const TIcalLibrary& LibraryInstance, const std::string& Data,
                                      const std::string& Title, TLocalDateTime EventDate, int32_t StartMinute,
                                      int32_t EndMinute)
{
    const TIcalLibrary& lib = LibraryInstance;
    if (TrimText(Title).empty() || StartMinute >= EndMinute)
        Fail("Invalid event details.");
    TIcalComponentTree root = ParseForEdit(lib, Data);
    TLocalDateTime start, end;
    icalcomponent* event = EditableTimedComponent(lib, root.get(), start, end);
    const std::string newStart = UTCValue(EventDate, StartMinute);
    const std::string newEnd = UTCValue(EventDate, EndMinute);
    // The title goes in unescaped because libical escapes text values when it writes them;
    // EscapeICal here would double the backslashes.
    lib.SetSummary(event, Title.c_str());
    SetEventTimes(lib, event, newStart, newEnd, "Unable to prepare the event for saving.");
    return Serialise(lib, root.get(), "Unable to prepare the event for saving.");
}

std::string MoveSimpleCalendarEvent(const TIcalLibrary& LibraryInstance, const std::string& Data,
                                    TLocalDateTime OriginalDate, int32_t OriginalStartMinute,
                                    int32_t OriginalEndMinute, TLocalDateTime NewDate, int32_t NewStartMinute)
{
    const TIcalLibrary& lib = LibraryInstance;
    // The length in clock minutes is carried over: an event from 1320 to 1440 moved to 600 ends at
    // 720. The new end may reach 1440 but not pass it, which keeps the event within one day.
    const int32_t length = OriginalEndMinute - OriginalStartMinute;
    if (length < 1 || NewStartMinute < 0 || NewStartMinute + length > MinutesPerDay)
        Fail("Invalid event time.");
    TIcalComponentTree root = ParseForEdit(lib, Data);
    TLocalDateTime start, end;
    icalcomponent* event = EditableTimedComponent(lib, root.get(), start, end);
    const int32_t storedStart = start.MinuteOfDay();
    // Gives a midnight end its in-day form 1440, the form in which the caller's OriginalEndMinute
    // is compared.
    const int32_t storedEnd = end.Day() == start.Day() ? end.MinuteOfDay() : MinutesPerDay;
    // The caller's times are what the user saw. A difference means that the event has changed
    // since then, and moving it would overwrite that change.
    if (start.Day() != OriginalDate.Day() || storedStart != OriginalStartMinute || storedEnd != OriginalEndMinute)
        Fail("The event time changed on the server. Refresh it and try again.");
    SetEventTimes(lib, event, UTCValue(NewDate, NewStartMinute), UTCValue(NewDate, NewStartMinute + length),
                  "Unable to prepare the event for saving.");
    return Serialise(lib, root.get(), "Unable to prepare the event for saving.");
}

std::string SetCalendarResponse(const TIcalLibrary& LibraryInstance, const std::string& Data,
                                const std::string& UserAddress, const std::string& Response)
{
    const TIcalLibrary& lib = LibraryInstance;
    if (!ValidResponse(Response))
        Fail("Invalid invitation response.");
    // Trimmed as for recurring invitations: the account name may carry blanks around it.
    const std::string address = WithoutMailto(TrimText(UserAddress));
    if (address.empty())
        Fail("The calendar account has no email address.");
    TIcalComponentTree root = ParseForEdit(lib, Data);
    icalcomponent* event = SimpleComponent(lib, root.get());
    // Zero means that no attendee has this address; writing the text back would then look like an
    // answer that was never recorded.
    if (SetParticipation(lib, event, address, Response) == 0)
        Fail("The account email is not listed as a participant in this invitation.");
    return Serialise(lib, root.get(), "Unable to prepare the invitation response.");
}

// --- Recurring events -------------------------------------------------------------------------

void TouchCalendarComponent(const TIcalLibrary& LibraryInstance, icalcomponent* Component, bool AdvanceSequence)
{
    const TIcalLibrary& lib = LibraryInstance;
    // Read once, so that both stamps carry the same second.
    const std::string now = UTCText(WriteClock.load()());
    const std::pair<icalproperty_kind, const char*> stamps[] = {{ICAL_DTSTAMP_PROPERTY, "DTSTAMP"},
                                                                {ICAL_LASTMODIFIED_PROPERTY, "LAST-MODIFIED"}};
    for (const auto& [kind, name] : stamps) {
        const std::string line = std::string(name) + ":" + now;
        // The new property is made before the old ones are removed, so a failure does not leave
        // the component without its stamp. Removing by kind also clears duplicates, which leaves
        // exactly one.
        TIcalPropertyPtr property(lib.NewPropertyFromString(line.c_str()), TIcalPropertyFree{&lib});
        if (!property)
            Fail("Unable to update the event timestamp.");
        lib.RemovePropertyByKind(Component, kind);
        lib.AddProperty(Component, property.release());
    }
    // Changing an event advances the number, whereas answering an invitation must not:
    // SetRecurringCalendarResponse reaches this with false.
    if (AdvanceSequence)
        lib.SetSequence(Component, lib.GetSequence(Component) + 1);
}

void CheckRecurringOccurrence(const TIcalLibrary& LibraryInstance, const std::string& Data, const std::string& SeriesId,
                              const std::string& RecurrenceId, TLocalDateTime OriginalDate, int32_t OriginalStart,
                              int32_t OriginalEnd)
{
    const TIcalLibrary& lib = LibraryInstance;
    if (SeriesId.empty() || RecurrenceId.empty() || OriginalStart < 0 || OriginalEnd > MinutesPerDay ||
        OriginalStart >= OriginalEnd)
        Fail("Refresh this recurring event before changing it.");
    const TDayNumber day = OriginalDate.Day();
    // The window reaches a few days to both sides, so an instance that was moved to a neighbouring
    // day is still found and reported as changed instead of missing.
    const TCalendarOccurrences instances = ParseCalendarOccurrences(
        &lib, Data, TLocalDateTime::FromDay(day - 3), TLocalDateTime::FromDay(day + 4), std::string());
    size_t found = 0;
    for (const TCalendarOccurrence& o : instances) {
        if (!o.Recurring || o.SeriesId != SeriesId || o.RecurrenceId != RecurrenceId)
            continue;
        // An end on a later day is taken as 1440, which matches how the caller states an end at
        // midnight.
        const int32_t end = o.EndLocal.Day() == o.StartLocal.Day() ? o.EndLocal.MinuteOfDay() : MinutesPerDay;
        if (o.AllDay || o.StartLocal.Day() != day || o.StartLocal.MinuteOfDay() != OriginalStart || end != OriginalEnd)
            Fail("The recurring event changed on the server. Refresh it and try again.");
        ++found;
    }
    // None means that the instance is gone or lies far from the expected day; two would leave open
    // which one is meant.
    if (found != 1)
        Fail("The recurring occurrence could not be uniquely verified. Refresh the calendar.");

    // The instances above do not show what else the resource holds, so its components are checked
    // as well: each must belong to this series and exactly one must be its master.
    TIcalComponentTree root = ParseTree(lib, Data, InvalidData);
    size_t masters = 0;
    for (icalcomponent* c : Events(lib, root.get())) {
        if (Text(lib.GetUID(c)) != SeriesId)
            Fail(UnrelatedEvents);
        masters += lib.GetRecurrenceID(c).year == 0;
    }
    if (masters != 1)
        Fail("The recurring series cannot be uniquely verified.");
}

std::string ChangeRecurringOccurrence(const TIcalLibrary& LibraryInstance, const std::string& Data,
                                      const std::string& SeriesId, const std::string& RecurrenceId,
                                      TLocalDateTime OriginalDate, int32_t OriginalStart, int32_t OriginalEnd,
                                      const std::string& Title, TLocalDateTime NewDate, int32_t NewStart,
                                      int32_t NewEnd, bool Cancelled, bool AdvanceSequence)
{
    const TIcalLibrary& lib = LibraryInstance;
    CheckRecurringOccurrence(lib, Data, SeriesId, RecurrenceId, OriginalDate, OriginalStart, OriginalEnd);
    int64_t target = 0;
    // RecurrenceId is the original start of the instance in Unix seconds, written in decimal, for
    // example "1718002800". It stays the same when the instance itself is moved.
    if (!ParseInstant(RecurrenceId, target))
        Fail("Invalid recurring occurrence identifier.");
    if (!Cancelled && (TrimText(Title).empty() || NewStart < 0 || NewEnd > MinutesPerDay || NewStart >= NewEnd))
        Fail("Invalid event details.");

    TIcalComponentTree root = ParseForEdit(lib, Data);
    const SeriesParts parts = FindSeriesParts(lib, root.get(), SeriesId, target);
    // An instance that was changed before is copied from its exception, so its own details
    // survive; otherwise the master serves as the pattern. The copy stands apart from `root` until
    // AddComponent.
    TIcalComponentTree copy(lib.CloneComponent(parts.Exception ? parts.Exception : parts.Master), TIcalComponentFree{&lib});
    if (!copy)
        Fail("Unable to prepare the recurring occurrence.");
    // The copy stands for one instance only; with these properties left in, it would repeat by
    // itself.
    for (icalproperty_kind kind : {ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY, ICAL_EXRULE_PROPERTY})
        lib.RemovePropertyByKind(copy.get(), kind);
    // A copied exception already has its RECURRENCE-ID. One made from the master needs it, or it
    // would count as a second master.
    if (!parts.Exception) {
        const std::string line = RecurrenceIdLine(lib, parts.Master, target);
        icalproperty* rid = lib.NewPropertyFromString(line.c_str());
        if (!rid)
            Fail("Unable to identify the recurring occurrence.");
        lib.AddProperty(copy.get(), rid);
    }
    // A cancelled instance stays in the resource as an exception with STATUS:CANCELLED at its
    // original time. Title and the new times are ignored in this branch, which is why they were
    // not checked above.
    if (Cancelled) {
        SetEventTimes(lib, copy.get(), UTCValue(OriginalDate, OriginalStart), UTCValue(OriginalDate, OriginalEnd),
                      "Unable to prepare the recurring occurrence.");
        TIcalPropertyPtr status(lib.NewPropertyFromString("STATUS:CANCELLED"), TIcalPropertyFree{&lib});
        if (!status)
            Fail("Unable to cancel the recurring occurrence.");
        // Clears a status taken over from the copied component, which would otherwise stand beside
        // the new one.
        lib.RemovePropertyByKind(copy.get(), ICAL_STATUS_PROPERTY);
        lib.AddProperty(copy.get(), status.release());
    } else {
        lib.SetSummary(copy.get(), Title.c_str());
        SetEventTimes(lib, copy.get(), UTCValue(NewDate, NewStart), UTCValue(NewDate, NewEnd),
                      "Unable to prepare the recurring occurrence.");
    }
    TouchCalendarComponent(lib, copy.get(), AdvanceSequence);
    if (parts.Exception) {
        // RemoveComponent only detaches, so the old exception has to be freed by hand, and only
        // now that the copy has been made from it. Removing it before the new one is added avoids
        // two exceptions for the same instant.
        lib.RemoveComponent(root.get(), parts.Exception);
        lib.FreeComponent(parts.Exception);
    }
    lib.AddComponent(root.get(), copy.release());
    return Serialise(lib, root.get(), "Unable to prepare the recurring event.");
}

std::string SetRecurringCalendarResponse(const TIcalLibrary& LibraryInstance, const std::string& Data,
                                         const std::string& SeriesId, const std::string& RecurrenceId,
                                         TLocalDateTime OriginalDate, int32_t OriginalStart, int32_t OriginalEnd,
                                         const std::string& Title, const std::string& UserAddress,
                                         const std::string& Response)
{
    const TIcalLibrary& lib = LibraryInstance;
    if (!ValidResponse(Response))
        Fail("Invalid invitation response.");
    const std::string address = WithoutMailto(TrimText(UserAddress));
    int64_t target = 0;
    if (address.empty() || !ParseInstant(RecurrenceId, target))
        Fail("The recurring invitation cannot be identified.");
    // Gives the instance an exception of its own with unchanged times, so that the answer applies
    // to it alone and not to the series. Title is written into that exception, so the caller has
    // to pass the current one.
    const std::string changed =
        ChangeRecurringOccurrence(lib, Data, SeriesId, RecurrenceId, OriginalDate, OriginalStart, OriginalEnd, Title,
                                  OriginalDate, OriginalStart, OriginalEnd, false, false);
    TIcalComponentTree root = ParseTree(lib, changed, "Unable to prepare the recurring invitation.");
    size_t matched = 0, set = 0;
    for (icalcomponent* c : Events(lib, root.get())) {
        // Skips the master, whose participation status covers the remaining instances.
        if (lib.GetRecurrenceID(c).year == 0 || Text(lib.GetUID(c)) != SeriesId)
            continue;
        // Each exception in its own zone: they need not share one.
        if (RecurrenceInstant(lib, c) != target)
            continue;
        ++matched;
        set += SetParticipation(lib, c, address, Response);
    }
    // Expects exactly the exception just written, with the account among its attendees. An answer
    // that reached no attendee must not be returned as a success.
    if (matched != 1 || set == 0)
        Fail("The account is not listed on this recurring invitation.");
    return Serialise(lib, root.get(), "Unable to prepare the recurring invitation response.");
}

std::string UpdateRecurringCalendarSeries(const TIcalLibrary& LibraryInstance, const std::string& Data,
                                          const std::string& SeriesId, const std::string& RecurrenceId,
                                          TLocalDateTime OriginalDate, int32_t OriginalStart, int32_t OriginalEnd,
                                          const std::string& Title, int32_t NewStart, int32_t NewEnd,
                                          const std::string& LocalTimeZone)
{
    const TIcalLibrary& lib = LibraryInstance;
    CheckRecurringOccurrence(lib, Data, SeriesId, RecurrenceId, OriginalDate, OriginalStart, OriginalEnd);
    if (TrimText(Title).empty() || NewStart < 0 || NewEnd > MinutesPerDay || NewStart >= NewEnd)
        Fail("Invalid event details.");
    TIcalComponentTree root = ParseForEdit(lib, Data);
    // A series with exceptions is refused here. Their RECURRENCE-IDs name the old start times and
    // would match no instance after the move.
    icalcomponent* master = SingleEventComponent(lib, root.get());

    // EXDATE and RDATE hold fixed times that a new start would not carry along, so deleted
    // instances could come back. Exactly one RRULE also lets the code below and ShiftUntil use it
    // unchecked.
    if (CountProperties(lib, master, ICAL_RRULE_PROPERTY) != 1 || HasProperty(lib, master, ICAL_RDATE_PROPERTY) ||
        HasProperty(lib, master, ICAL_EXDATE_PROPERTY) || HasProperty(lib, master, ICAL_EXRULE_PROPERTY))
        Fail("This series has a complex repeat pattern. Edit it in the calendar provider.");
    // These parts set the time of day in the rule itself, so a new DTSTART alone would not move
    // the instances.
    const std::string rule = UpperAscii(Text(lib.PropertyAsString(lib.FirstProperty(master, ICAL_RRULE_PROPERTY))));
    for (const char* part : {"BYHOUR=", "BYMINUTE=", "BYSECOND="})
        if (rule.find(part) != std::string::npos)
            Fail("This series has a time-specific repeat pattern. Edit it in the calendar provider.");
    const TIcalTime start = lib.GetStart(master);
    const TIcalTime end = lib.GetEnd(master);
    if (start.year == 0)
        Fail("A calendar event is missing its start time.");
    if (start.is_date || end.is_date)
        Fail("Editing all-day recurring series is not supported yet.");

    const std::string tzid = TZIDOf(lib, master, ICAL_DTSTART_PROPERTY);
    if (!tzid.empty()) {
        // The TZID is written back into the new times, so it must be a plain zone name too.
        if (!SameTextAscii(tzid, LocalTimeZone) || !ValidZoneName(tzid))
            Fail("This series uses a different time zone. Edit it in the calendar provider to preserve its schedule.");
    } else if (!start.zone || !IsUTCZoneName(LocalTimeZone)) {
        Fail("This series uses a different or floating time zone. Edit it in the calendar provider.");
    }

    const TLocalDateTime localStart = EventLocalTime(lib, master, ICAL_DTSTART_PROPERTY, start);
    const TLocalDateTime localEnd = EventLocalTime(lib, master, ICAL_DTEND_PROPERTY, end);
    const TDayNumber day = localStart.Day();
    if (!(localEnd.Day() == day || localEnd == TLocalDateTime::FromDay(day + 1)))
        Fail("Editing multi-day recurring series is not supported yet.");

    // The series keeps its first day; only the time of day and the title change.
    const TLocalDateTime firstDay = TLocalDateTime::FromDay(day);
    const std::pair<icalproperty_kind, int32_t> times[] = {{ICAL_DTSTART_PROPERTY, NewStart},
                                                           {ICAL_DTEND_PROPERTY, NewEnd}};
    for (const auto& [kind, minute] : times) {
        // Called only for its check: it refuses a time that does not exist on the first day.
        UTCValue(firstDay, minute);
        // For 10 June 2024 and minute 615 this gives "DTSTART;TZID=Europe/Berlin:20240610T101500",
        // or "DTSTART:20240610T101500Z" for a UTC series.
        const std::string line = std::string(kind == ICAL_DTSTART_PROPERTY ? "DTSTART" : "DTEND") +
                                 (tzid.empty() ? "" : ";TZID=" + tzid) + ":" + LocalDigits(firstDay, minute) +
                                 (tzid.empty() ? "Z" : "");
        TIcalPropertyPtr property(lib.NewPropertyFromString(line.c_str()), TIcalPropertyFree{&lib});
        if (!property)
            Fail("Unable to update the recurring series time.");
        lib.RemovePropertyByKind(master, kind);
        // An end given as DURATION is replaced by the new DTEND.
        if (kind == ICAL_DTEND_PROPERTY)
            lib.RemovePropertyByKind(master, ICAL_DURATION_PROPERTY);
        lib.AddProperty(master, property.release());
    }
    // Measured against the start read before it was replaced: from 540 to 660 is 120 minutes,
    // passed on as 7200 seconds. An earlier start needs no change, as the last instance then still
    // begins before UNTIL.
    const int32_t shift = NewStart - localStart.MinuteOfDay();
    if (shift > 0)
        ShiftUntil(lib, master, static_cast<int64_t>(shift) * 60);

    lib.SetSummary(master, Title.c_str());
    // The change affects the whole series, so its sequence number always advances here.
    TouchCalendarComponent(lib, master, true);
    return Serialise(lib, root.get(), "Unable to prepare the recurring series.");
}
