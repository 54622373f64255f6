// The Google Calendar client's writes: each obtains its own access token, reads the event (and,
// for a series, its master) and writes with "If-Match" on the version it read.
#include "uGoogleCalendarAPI.h"

#include "uCalendarIdentifiers.h"
#include "uCalendarText.h"
#include "uEventEditorValues.h"
#include "uGoogleCalendarRequests.h"
#include "uLumivaneError.h"
#include "uSecretText.h"

#include <cstdlib>

using namespace googleapi;

namespace {

constexpr const char* OccurrenceChanged = "The occurrence changed on Google. Refresh the calendar and try again.";
constexpr const char* EventChanged = "The event changed on Google. Refresh the calendar and try again.";
constexpr const char* UnexpectedSeries = "Google did not return the expected recurring series.";
constexpr const char* InvalidTimes = "Enter a title and valid event times.";
constexpr const char* InvalidGuestList = "Google returned an invalid guest list.";

// A write's own access token, wiped when the write is done.
TSecretText WriteToken(const std::string& RefreshToken, const TGoogleConnection& Connection)
{
    // The token goes straight into TSecretText, and the callers keep that object until their last
    // request, so one token serves all reads and the write.
    return TSecretText(GoogleAccessToken(RefreshToken, Connection.ClientSecret, Connection));
}

// The read that precedes every write: the event and its version, with the series checks.
TProviderJson ExistingEvent(const TGoogleConnection& Connection, const std::string& Token,
                            const std::string& CalendarId, const std::string& EventId, std::string& ETag,
                            const std::string& ExpectedSeriesId)
{
    // GoogleEventPath leaves out the event part for an empty ID, so the read would go to the
    // calendar's event collection instead of one event.
    if (EventId.empty())
        throw ELumivaneError("Refresh this Google calendar before changing the event.");
    TProviderJson event = APIGet(Connection, Token, GoogleEventPath(CalendarId, EventId));
    ETag = JsonText(event, "etag");
    // An empty version would make APIWrite send no "If-Match", and the write could then overwrite
    // a change made since this read.
    if (ETag.empty())
        throw ELumivaneError("Google did not provide an event version. Refresh the calendar.");
    // With an expected series the event must be an occurrence of exactly that series. Without one
    // it must be a single event: neither an occurrence (recurringEventId) nor a series master
    // (recurrence).
    if (!ExpectedSeriesId.empty()) {
        if (JsonText(event, "recurringEventId") != ExpectedSeriesId)
            throw ELumivaneError("This occurrence changed on Google. Refresh the calendar.");
    } else if (!JsonText(event, "recurringEventId").empty() || event.contains("recurrence")) {
        throw ELumivaneError("Changing recurring Google events is not supported yet.");
    }
    return event;
}

// The series master of an occurrence, with its own version.
TProviderJson SeriesMaster(const TGoogleConnection& Connection, const std::string& Token,
                           const std::string& CalendarId, const std::string& SeriesId, std::string& ETag)
{
    TProviderJson master = APIGet(Connection, Token, GoogleEventPath(CalendarId, SeriesId));
    ETag = JsonText(master, "etag");
    // Callers rely on this check: after it "recurrence" is known to be an array, though it may
    // still be empty, and ETag is the master's version, not the occurrence's.
    if (ETag.empty() || JsonText(master, "id") != SeriesId || !JsonArrayIfAny(master, "recurrence"))
        throw ELumivaneError(UnexpectedSeries);
    return master;
}

bool WithinASecond(TLocalDateTime A, TLocalDateTime B)
{
    // One second of tolerance absorbs rounding in the times the caller kept; a difference of two
    // seconds counts as a change.
    return std::llabs(A.Seconds - B.Seconds) <= 1;
}

void CheckOccurrenceTimes(const TCalendarOccurrence& Found, TLocalDateTime ExpectedStart, TLocalDateTime ExpectedEnd)
{
    if (!WithinASecond(Found.StartLocal, ExpectedStart) || !WithinASecond(Found.EndLocal, ExpectedEnd))
        throw ELumivaneError(OccurrenceChanged);
}

// True when the event ends on its start day, or exactly at the midnight after it.
bool WithinOneDay(const TCalendarOccurrence& O)
{
    // 22:00 to 24:00 passes through the second test, because its end already falls on the next
    // day; 22:00 to 00:30 fails both.
    return O.EndLocal.Day() == O.StartLocal.Day() ||
           O.EndLocal == TLocalDateTime::FromDay(O.StartLocal.Day() + 1);
}

// The minute of the day at which the event ends, 1440 for the midnight after its start day.
int32_t EndMinuteOf(const TCalendarOccurrence& O)
{
    // Midnight after the start day has minute 0 of its own day, so without this case an event from
    // 23:00 to 24:00 would seem to end at 0 instead of 1440.
    if (O.EndLocal == TLocalDateTime::FromDay(O.StartLocal.Day() + 1))
        return MinutesPerDay;
    return O.EndLocal.MinuteOfDay();
}

// "start" and "end" of a timed event on one local day.
void SetTimes(TProviderJson& Body, TDayNumber EventDate, int32_t StartMinute, int32_t EndMinute)
{
    // The end may be 1440 but the start may not, since it has to be smaller: 0 to 1440 is
    // accepted, 600 to 600 is refused.
    if (StartMinute < 0 || EndMinute > MinutesPerDay || StartMinute >= EndMinute)
        throw ELumivaneError(InvalidTimes);
    // Both members are replaced whole, so a time zone has to be added after this call, as
    // SetTimeZone does; set earlier, it would be lost.
    Body["start"] = TProviderJson{{"dateTime", LocalRFC3339(EventDate, StartMinute)}};
    Body["end"] = TProviderJson{{"dateTime", LocalRFC3339(EventDate, EndMinute)}};
}

TProviderJson GoogleTimeBody(const std::string& Title, TDayNumber EventDate, int32_t StartMinute, int32_t EndMinute)
{
    // Trimming serves only this test; the title is sent with the blanks the user typed.
    if (TrimText(Title).empty())
        throw ELumivaneError(InvalidTimes);
    TProviderJson body = TProviderJson::object();
    body["summary"] = Title;
    SetTimes(body, EventDate, StartMinute, EndMinute);
    return body;
}

void SetTimeZone(TProviderJson& Body, const std::string& Zone)
{
    Body["start"]["timeZone"] = Zone;
    Body["end"]["timeZone"] = Zone;
}

void AddQuery(std::string& Path, const std::string& Parameter)
{
    // The first parameter gets "?" and later ones "&": "sendUpdates=all" and then
    // "conferenceDataVersion=1" give "?sendUpdates=all&conferenceDataVersion=1".
    Path += (Path.find('?') == std::string::npos ? "?" : "&") + Parameter;
}

bool HasLineBreakIn(const std::string& Text)
{
    return Text.find_first_of("\r\n") != std::string::npos;
}

void CheckGuests(const std::vector<std::string>& Guests)
{
    for (const std::string& guest : Guests) {
        TGuestAddresses parsed;
        std::string error;
        // Each entry has to be one bare address: the parser must find exactly one, and it must
        // equal the trimmed entry, so a list or any extra text in one entry is refused.
        if (!ParseGuestAddresses(guest, parsed, error) || parsed.size() != 1 || parsed[0] != TrimText(guest))
            throw ELumivaneError("Enter valid guest email addresses.");
    }
}

// Meet can be requested only on a calendar whose entry allows it.
void CheckMeetAvailable(const TGoogleConnection& Connection, const std::string& Token, const std::string& CalendarId)
{
    const TProviderJson entry =
        APIGet(Connection, Token, "users/me/calendarList/" + GoogleOAuthPercentEncode(CalendarId));
    // Stays false when the calendar's entry has no conference properties or no list of types, so
    // missing information refuses Meet.
    bool allowed = false;
    if (const auto properties = entry.find("conferenceProperties");
        properties != entry.end() && properties->is_object())
        if (const TProviderJson* types = JsonArrayIfAny(*properties, "allowedConferenceSolutionTypes"))
            for (const TProviderJson& type : *types)
                allowed = allowed || (type.is_string() && SameTextAscii(type.get<std::string>(), "hangoutsMeet"));
    if (!allowed)
        throw ELumivaneError("Google Meet is not available on this calendar.");
}

} // namespace

// Creates an event with POST or changes a single event or one occurrence with PATCH. Arguments
// that can be judged alone are checked first, before a token is requested; then come the read of
// the existing event, the body, the guests and one write. Any failure before APIWrite leaves the
// calendar as it was.
void GoogleSaveEvent(const std::string& RefreshToken, const std::string& CalendarId, const std::string& EventId,
                     const std::string& Title, TDayNumber EventDate, int32_t StartMinute, int32_t EndMinute,
                     bool IsNew, const std::vector<std::string>& Guests, const std::string& RecurrenceRule,
                     const std::string& RecurrenceTimeZone, const std::string& ExpectedSeriesId,
                     TLocalDateTime ExpectedStart, TLocalDateTime ExpectedEnd, bool CreateConference,
                     const std::string& ExtraDescription, const TGoogleConnection& Connection)
{
    if (!IsNew && (!ExtraDescription.empty() || CreateConference))
        throw ELumivaneError("A meeting can only be added to a new event.");
    // A rule is accepted only for a new event, with a time zone, and as one "RRULE:" line; a line
    // break could carry a second recurrence line into the same string.
    if (!RecurrenceRule.empty() && (!IsNew || RecurrenceTimeZone.empty() || !RecurrenceRule.starts_with("RRULE:") ||
                                    HasLineBreakIn(RecurrenceRule)))
        throw ELumivaneError("Invalid recurring Google event.");
    CheckGuests(Guests);

    TSecretText token = WriteToken(RefreshToken, Connection);
    std::string method = "POST";
    std::string etag;
    TProviderJson existing;
    if (!IsNew) {
        existing = ExistingEvent(Connection, token.Text(), CalendarId, EventId, etag, ExpectedSeriesId);
        const TCalendarOccurrence found = ParseGoogleEventObject(existing, nullptr);
        // A zero expected start means the caller has no times to compare, and then the series ID
        // alone identifies the occurrence.
        if (!ExpectedSeriesId.empty() && !ExpectedStart.IsZero())
            CheckOccurrenceTimes(found, ExpectedStart, ExpectedEnd);
        // The body below can express only timed events on one day, so writing it over an all-day
        // or multi-day event would change its kind or cut its length.
        if (found.AllDay)
            throw ELumivaneError("Editing all-day Google events is not supported yet.");
        if (!WithinOneDay(found))
            throw ELumivaneError("Editing multi-day Google events is not supported yet.");
        method = "PATCH";
    }

    // With PATCH, Google keeps the members that the body leaves out, so description, recurrence
    // and guests are added only when they are to be written.
    TProviderJson body = GoogleTimeBody(Title, EventDate, StartMinute, EndMinute);
    if (!ExtraDescription.empty())
        body["description"] = ExtraDescription;
    if (!RecurrenceRule.empty()) {
        // Google needs a named zone to expand a recurring event; an offset alone would not say how
        // it follows daylight saving time.
        SetTimeZone(body, RecurrenceTimeZone);
        body["recurrence"] = TProviderJson::array({RecurrenceRule});
    }
    if (CreateConference) {
        // Asked before the event is written, so a calendar without Meet yields an error and not an
        // event that lacks its meeting.
        CheckMeetAvailable(Connection, token.Text(), CalendarId);
        std::string requestId;
        // Google uses the request ID to recognize a repeated request for the same conference, so
        // each new meeting needs a fresh one.
        if (!TryNewBracedGuid(requestId))
            throw ELumivaneError("Unable to create a meeting request.");
        body["conferenceData"] = TProviderJson{
            {"createRequest",
             TProviderJson{{"conferenceSolutionKey", TProviderJson{{"type", "hangoutsMeet"}}}, {"requestId", requestId}}}};
    }

    std::string path = GoogleEventPath(CalendarId, IsNew ? std::string() : EventId);
    if (!Guests.empty()) {
        // PATCH replaces an array as a whole, so sending back a shortened list would remove the
        // guests that Google left out of its reply.
        if (JsonFlag(existing, "attendeesOmitted"))
            throw ELumivaneError("Google returned an incomplete guest list. Refresh the event before inviting people.");
        // Existing attendees are sent back whole, with every member Google gave them.
        TProviderJson attendees = TProviderJson::array();
        if (const TProviderJson* current = JsonArrayMember(existing, "attendees", InvalidGuestList)) {
            for (const TProviderJson& attendee : *current)
                if (!attendee.is_object())
                    throw ELumivaneError(InvalidGuestList);
            attendees = *current;
        }
        bool added = false;
        for (const std::string& guest : Guests) {
            const std::string address = TrimText(guest);
            bool known = false;
            // The search also covers guests added in earlier rounds, so an address given twice,
            // even in different letter case, is added once.
            for (const TProviderJson& attendee : attendees)
                known = known || SameTextAscii(JsonText(attendee, "email"), address);
            if (!known) {
                attendees.push_back(TProviderJson{{"email", address}});
                added = true;
            }
        }
        // When every guest was already invited, the list is left out of the body and this block
        // asks for no notification.
        if (added) {
            body["attendees"] = std::move(attendees);
            AddQuery(path, "sendUpdates=all");
        }
    }
    // At this point "sendUpdates=all" is the only parameter the path can have, so a "?" means it
    // is already there. The conference parameter must therefore be added after this test.
    if (!ExpectedSeriesId.empty() && path.find('?') == std::string::npos)
        AddQuery(path, "sendUpdates=all");
    // Google ignores conferenceData in the body unless this parameter is present.
    if (CreateConference)
        AddQuery(path, "conferenceDataVersion=1");
    // For a new event the version is still empty, so no "If-Match" is sent; for an existing one
    // Google refuses the write if the event changed after the read.
    APIWrite(Connection, token.Text(), method, path, etag, CompactJson(body));
}

// Deletes a single event, one occurrence, or the whole series when DeleteSeries is set. Even for a
// series the chosen occurrence is read and checked first, so a stale view on the user's side stops
// the deletion.
void GoogleDeleteEvent(const std::string& RefreshToken, const std::string& CalendarId, const std::string& EventId,
                       const std::string& ExpectedSeriesId, bool DeleteSeries, TLocalDateTime ExpectedStart,
                       TLocalDateTime ExpectedEnd, const TGoogleConnection& Connection)
{
    TSecretText token = WriteToken(RefreshToken, Connection);
    std::string etag;
    const TProviderJson event = ExistingEvent(Connection, token.Text(), CalendarId, EventId, etag, ExpectedSeriesId);
    if (!ExpectedSeriesId.empty() && !ExpectedStart.IsZero())
        CheckOccurrenceTimes(ParseGoogleEventObject(event, nullptr), ExpectedStart, ExpectedEnd);
    std::string target = EventId;
    if (DeleteSeries) {
        if (ExpectedSeriesId.empty())
            throw ELumivaneError("Refresh this recurring event before deleting the series.");
        // Called for its checks and for the version: it overwrites the occurrence's etag with the
        // master's. Target and etag have to change together, or "If-Match" would compare the
        // version of another event.
        SeriesMaster(Connection, token.Text(), CalendarId, ExpectedSeriesId, etag);
        target = ExpectedSeriesId;
    }
    std::string path = GoogleEventPath(CalendarId, target);
    if (!ExpectedSeriesId.empty())
        AddQuery(path, "sendUpdates=all");
    APIWrite(Connection, token.Text(), "DELETE", path, etag, "");
}

// Changes title and time of day of a whole series, starting from one of its occurrences. It reads
// the occurrence, then the master, refuses any series whose pattern a new time could distort, and
// writes to the master only.
void GoogleSaveSeriesEvent(const std::string& RefreshToken, const std::string& CalendarId,
                           const std::string& EventId, const std::string& SeriesId, const std::string& Title,
                           TLocalDateTime OriginalStart, TLocalDateTime OriginalEnd, int32_t NewStart,
                           int32_t NewEnd, const std::string& LocalTimeZone, const TGoogleConnection& Connection)
{
    // An empty series ID would also turn the check in ExistingEvent around, making it accept only
    // events that do not repeat.
    if (SeriesId.empty() || LocalTimeZone.empty())
        throw ELumivaneError("The recurring series cannot be identified.");
    TSecretText token = WriteToken(RefreshToken, Connection);
    std::string etag;
    const TCalendarOccurrence occurrence = ParseGoogleEventObject(
        ExistingEvent(Connection, token.Text(), CalendarId, EventId, etag, SeriesId), nullptr);
    if (occurrence.AllDay || !WithinASecond(occurrence.StartLocal, OriginalStart) ||
        !WithinASecond(occurrence.EndLocal, OriginalEnd))
        throw ELumivaneError(OccurrenceChanged);

    // Kept apart from the occurrence's version because the write goes to the master.
    std::string masterETag;
    const TProviderJson master = SeriesMaster(Connection, token.Text(), CalendarId, SeriesId, masterETag);
    // The pointer cannot be null here, since SeriesMaster has already refused a master without
    // this array.
    const TProviderJson& rules = *JsonArrayIfAny(master, "recurrence");
    // A second entry, such as a list of excluded dates, may name times of day that would no longer
    // fit the moved series.
    if (rules.size() != 1 || !rules[0].is_string())
        throw ELumivaneError("This series has a complex repeat pattern. Edit it in Google Calendar.");
    const std::string rule = UpperAscii(rules[0].get<std::string>());
    // These parts fix the time of day inside the rule itself, so a new start time would contradict
    // it. The rule was put in upper case so that the search does not depend on its spelling.
    if (!rule.starts_with("RRULE:") || rule.find("BYHOUR=") != std::string::npos ||
        rule.find("BYMINUTE=") != std::string::npos || rule.find("BYSECOND=") != std::string::npos)
        throw ELumivaneError("This series has a time-specific repeat pattern. Edit it in Google Calendar.");

    const TCalendarOccurrence series = ParseGoogleEventObject(master, nullptr);
    // The new minutes are local ones; in a series kept in another zone they would mean a different
    // time, or drift when the two zones change their clocks on different dates.
    if (series.OriginalTimeZone.empty() || !SameTextAscii(series.OriginalTimeZone, LocalTimeZone))
        throw ELumivaneError("This series uses a different time zone. Edit it in Google Calendar to preserve its schedule.");
    if (series.AllDay || !WithinOneDay(series))
        throw ELumivaneError("Editing all-day or multi-day recurring series is not supported yet.");
    const int64_t occurrenceLength = occurrence.EndLocal.Seconds - occurrence.StartLocal.Seconds;
    const int64_t seriesLength = series.EndLocal.Seconds - series.StartLocal.Seconds;
    // An occurrence edited on its own is refused, because its values do not describe the series:
    // if the series runs 9:00 to 10:00 and this occurrence 9:30 to 10:30, the start minutes 540
    // and 570 differ.
    if (occurrence.Title != series.Title || occurrence.StartLocal.MinuteOfDay() != series.StartLocal.MinuteOfDay() ||
        std::llabs(occurrenceLength - seriesLength) > 1)
        throw ELumivaneError(
            "This occurrence differs from the series. Choose an unchanged occurrence to edit the entire series.");

    // The day is the master's own first day, not the occurrence's. Using the occurrence's day
    // would move the start of the series and drop the earlier repeats.
    TProviderJson body = GoogleTimeBody(Title, series.StartLocal.Day(), NewStart, NewEnd);
    SetTimeZone(body, series.OriginalTimeZone);
    // The body has no "recurrence", so PATCH leaves the repeat rule as it is.
    APIWrite(Connection, token.Text(), "PATCH", GoogleEventPath(CalendarId, SeriesId) + "?sendUpdates=all",
             masterETag, CompactJson(body));
}

// Moves a timed event to another day or start and keeps its length. The day and minutes the caller
// last saw must still match Google's, because the new end is computed from them.
void GoogleMoveEvent(const std::string& RefreshToken, const std::string& CalendarId, const std::string& EventId,
                     TDayNumber OriginalDate, int32_t OriginalStart, int32_t OriginalEnd, TDayNumber NewDate,
                     int32_t NewStart, const std::string& ExpectedSeriesId, const TGoogleConnection& Connection)
{
    TSecretText token = WriteToken(RefreshToken, Connection);
    std::string etag;
    const TProviderJson event = ExistingEvent(Connection, token.Text(), CalendarId, EventId, etag, ExpectedSeriesId);
    const TCalendarOccurrence found = ParseGoogleEventObject(event, nullptr);
    if (found.AllDay)
        throw ELumivaneError("Moving all-day Google events is not supported yet.");
    if (found.StartLocal.Day() != OriginalDate || found.StartLocal.MinuteOfDay() != OriginalStart ||
        EndMinuteOf(found) != OriginalEnd)
        throw ELumivaneError(EventChanged);

    // The title goes back exactly as Google has it; the record's "(No title)" stands in for a
    // missing one only on screen. An event without a title stays without one, and a title that
    // could not be read is never replaced by a guess.
    TProviderJson body = TProviderJson::object();
    if (const auto summary = event.find("summary"); summary != event.end()) {
        if (!summary->is_string())
            throw ELumivaneError("Invalid Google event data.");
        body["summary"] = *summary;
    }
    // The old length is added to the new start: 540 to 600 moved to 840 ends at 840 + 600 - 540 =
    // 900. A move to 1410 would end at 1470, past 1440, and SetTimes refuses it.
    SetTimes(body, NewDate, NewStart, NewStart + OriginalEnd - OriginalStart);
    std::string path = GoogleEventPath(CalendarId, EventId);
    if (!ExpectedSeriesId.empty())
        AddQuery(path, "sendUpdates=all");
    APIWrite(Connection, token.Text(), "PATCH", path, etag, CompactJson(body));
}

// Records the user's answer to an invitation by changing one participant entry and sending the
// whole list back. The answer is translated before a token is requested, so an unknown word causes
// no network traffic.
void GoogleRespondToEvent(const std::string& RefreshToken, const std::string& CalendarId,
                          const std::string& EventId, const std::string& Response,
                          const std::string& ExpectedSeriesId, const TGoogleConnection& Connection)
{
    std::string status;
    if (SameTextAscii(Response, "ACCEPTED"))
        status = "accepted";
    else if (SameTextAscii(Response, "TENTATIVE"))
        status = "tentative";
    else if (SameTextAscii(Response, "DECLINED"))
        status = "declined";
    else
        throw ELumivaneError("Invalid invitation response.");

    TSecretText token = WriteToken(RefreshToken, Connection);
    std::string etag;
    TProviderJson event = ExistingEvent(Connection, token.Text(), CalendarId, EventId, etag, ExpectedSeriesId);
    // The list below replaces Google's list, so an incomplete one would drop the participants that
    // are missing from it.
    if (JsonFlag(event, "attendeesOmitted"))
        throw ELumivaneError("Google did not return the complete participant list.");
    bool found = false;
    if (auto attendees = event.find("attendees"); attendees != event.end() && attendees->is_array())
        for (TProviderJson& attendee : *attendees)
            if (attendee.is_object() && JsonFlag(attendee, "self")) {
                attendee["responseStatus"] = status;
                found = true;
            }
    if (!found)
        throw ELumivaneError("Your Google account is not listed as a participant.");
    TProviderJson body = TProviderJson::object();
    // All participants are sent, not just the changed one, because PATCH replaces the array as a
    // whole.
    body["attendees"] = event["attendees"];
    APIWrite(Connection, token.Text(), "PATCH", GoogleEventPath(CalendarId, EventId), etag, CompactJson(body));
}
