// The five writes of the Microsoft Graph connector.
#include "uMicrosoftCalendarAPI.h"

#include "uCalendarText.h"
#include "uEventEditorValues.h"
#include "uGoogleCalendarOAuth.h"
#include "uLumivaneError.h"
#include "uSecretText.h"

#include <cstdlib>

using microsoft::APIGet;
using microsoft::GraphPath;
using microsoft::LocalUTC;
using microsoft::ParseEvent;

namespace {

const char* const JsonContentType = "application/json; charset=utf-8";
const char* const OccurrenceChanged = "The occurrence changed on Microsoft. Refresh the calendar and try again.";
const char* const UnexpectedSeries = "Microsoft did not return the expected recurring series.";
const char* const InvalidTimes = "Enter a title and valid event times.";

[[noreturn]] void Fail(const char* Sentence)
{
    throw ELumivaneError(Sentence);
}

std::string Enc(const std::string& Value)
{
    return GoogleOAuthPercentEncode(Value);
}

// The ID is percent-encoded, so a reserved character such as "/" stays inside its own path
// segment. An empty ID is refused because the path would otherwise name the calendar collection.
std::string CalendarPath(const std::string& CalendarId)
{
    if (CalendarId.empty())
        Fail("The Microsoft calendar ID is missing.");
    return "me/calendars/" + Enc(CalendarId);
}

// An empty EventId gives the collection path, which is what a create posts to. Code that means an
// existing event must therefore rule out an empty ID first, as ExistingEvent does.
std::string EventPath(const std::string& CalendarId, const std::string& EventId)
{
    std::string Path = CalendarPath(CalendarId) + "/events";
    if (!EventId.empty())
        Path += "/" + Enc(EventId);
    return Path;
}

// Asks for just the two properties it needs and throws before any change is sent. A personal
// account is refused on a calendar shared with it even when canEdit is true; a work account needs
// only canEdit.
void CheckWritable(const TMicrosoftConnection& C, const std::string& Token, const std::string& CalendarId,
                   bool WorkAccount)
{
    const TProviderJson Rights =
        APIGet(C, Token, GraphPath(C, CalendarPath(CalendarId) + "?$select=canEdit,isSharedWithMe"));
    if (!JsonFlag(Rights, "canEdit") || (!WorkAccount && JsonFlag(Rights, "isSharedWithMe")))
        Fail("This Microsoft calendar is read-only for your account.");
}

// The server copy of the event and its version, checked to be the kind of event the caller
// saw: an occurrence or exception of the expected series, or else a single event.
TProviderJson ExistingEvent(const TMicrosoftConnection& C, const std::string& Token, const std::string& CalendarId,
                            const std::string& EventId, std::string& ETag, const std::string& ExpectedSeriesId)
{
    if (EventId.empty())
        Fail("Refresh this Microsoft calendar before changing the event.");
    TProviderJson Event = APIGet(C, Token, GraphPath(C, EventPath(CalendarId, EventId)));
    // The version goes back to the caller through ETag, so that a later PATCH or DELETE can name
    // the copy that was checked here.
    ETag = JsonText(Event, "@odata.etag");
    if (ETag.empty())
        Fail("Microsoft did not provide an event version. Refresh the calendar.");
    const std::string Type = JsonText(Event, "type");
    // With a series ID, the event must still belong to that master. Without one, only a single
    // instance passes, so a series master or an occurrence cannot be changed by a caller that took
    // it for a plain event.
    if (!ExpectedSeriesId.empty()) {
        if (JsonText(Event, "seriesMasterId") != ExpectedSeriesId || (Type != "occurrence" && Type != "exception"))
            Fail("This occurrence changed on Microsoft. Refresh the calendar.");
    } else if (Type != "singleInstance") {
        Fail("Changing recurring Microsoft events is not supported yet.");
    }
    return Event;
}

bool WithinOneSecond(TLocalDateTime A, TLocalDateTime B)
{
    // The order of the two times does not matter. 10:00:00 and 10:00:01 count as equal, 10:00:00
    // and 10:00:02 do not.
    return std::llabs(A.Seconds - B.Seconds) <= 1;
}

// The end lies on the start's date, or exactly at the midnight that ends it.
bool EndsOnStartDay(const TCalendarOccurrence& O)
{
    // 23:00 to 00:00 of the next day passes through the second test; 23:00 to 00:30 fails both.
    return O.EndLocal.Day() == O.StartLocal.Day() ||
           O.EndLocal == TLocalDateTime::FromDay(O.StartLocal.Day() + 1);
}

TProviderJson DateTimeObject(const std::string& DateTime, const std::string& Zone)
{
    TProviderJson Value = TProviderJson::object();
    Value["dateTime"] = DateTime;
    Value["timeZone"] = Zone;
    return Value;
}

// Minutes count from the start of EventDate, so 540 and 600 mean 09:00 to 10:00. The end may equal
// MinutesPerDay, the closing midnight, but must be greater than the start, which also keeps the
// start inside the day. The title is trimmed only to see whether it is blank and is sent as given.
TProviderJson TimeBody(const std::string& Title, TDayNumber EventDate, int32_t StartMinute, int32_t EndMinute)
{
    if (TrimText(Title).empty() || StartMinute < 0 || EndMinute > MinutesPerDay || StartMinute >= EndMinute)
        Fail(InvalidTimes);
    TProviderJson Body = TProviderJson::object();
    Body["start"] = DateTimeObject(LocalUTC(EventDate, StartMinute), "UTC");
    Body["end"] = DateTimeObject(LocalUTC(EventDate, EndMinute), "UTC");
    Body["subject"] = Title;
    return Body;
}

// Start and end as local wall-clock times of `Zone` (a series keeps its own zone's clock).
void UseLocalTimes(TProviderJson& Body, TDayNumber EventDate, int32_t StartMinute, int32_t EndMinute,
                   const std::string& Zone)
{
    // Overwrites the UTC times that TimeBody stored, so it must run after TimeBody, which also did
    // the range checks. With a named zone, a weekly 09:00 meeting stays at 09:00 when daylight
    // saving begins; with UTC times it would shift by an hour.
    Body["start"] = DateTimeObject(FormatLocalDateTimeText(TLocalDateTime::FromDayMinute(EventDate, StartMinute)), Zone);
    Body["end"] = DateTimeObject(FormatLocalDateTimeText(TLocalDateTime::FromDayMinute(EventDate, EndMinute)), Zone);
}

void APIWrite(const TMicrosoftConnection& C, const std::string& Token, const std::string& Method,
              const std::string& Path, const std::string& ETag, const std::string& Body)
{
    // The reply body is dropped, so a refused write shows itself only as an exception from the
    // request.
    MicrosoftHTTPRequest(Method, GraphPath(C, Path), Body, Token, ETag, JsonContentType, C.Endpoints);
}

// The access token of one write, wiped when the write is done.
class TWriteToken : public TSecretText {
public:
    // Construction itself requests the token and can throw. The writes that check their arguments
    // do so before creating it, so bad input costs no request.
    TWriteToken(const std::string& AccountId, bool WorkAccount, const TMicrosoftConnection& C)
        : TSecretText(MicrosoftAccessToken(AccountId, WorkAccount, C))
    {
    }
};

// The attendee list with the guests not yet on it added; false when nobody was added.
bool AddGuests(TProviderJson& Attendees, const std::vector<std::string>& Guests)
{
    bool Added = false;
    for (const std::string& Guest : Guests) {
        const std::string Address = TrimText(Guest);
        bool Invited = false;
        // Attendees is searched afresh for each guest, including entries added earlier in this
        // call, so a guest named twice is added once. The new entry is appended only after this
        // loop ends, which keeps its iterators valid.
        for (const TProviderJson& Attendee : Attendees) {
            if (!Attendee.is_object())
                Fail("Microsoft returned an invalid guest list.");
            const auto Email = Attendee.find("emailAddress");
            if (Email != Attendee.end() && Email->is_object() && SameTextAscii(JsonText(*Email, "address"), Address))
                Invited = true;
        }
        if (Invited)
            continue;
        TProviderJson Entry = TProviderJson::object();
        Entry["emailAddress"] = TProviderJson::object();
        Entry["emailAddress"]["address"] = Address;
        Entry["type"] = "required";
        Attendees.push_back(std::move(Entry));
        Added = true;
    }
    return Added;
}

} // namespace

// Arguments are checked first, then the calendar, then for an existing event its server copy; only
// after that is one JSON body built and sent. A new event is a POST to the collection, an existing
// one a PATCH that carries the version just read. Graph leaves properties missing from a PATCH as
// they are, so optional parts enter the body only when they are to change.
void MicrosoftSaveEvent(const std::string& AccountId, const std::string& CalendarId, const std::string& EventId,
                        const std::string& Title, bool WorkAccount, TDayNumber EventDate, int32_t StartMinute,
                        int32_t EndMinute, bool IsNew, const std::vector<std::string>& Guests,
                        const std::string& RecurrenceJSON, const std::string& RecurrenceTimeZone,
                        const std::string& ExpectedSeriesId, TLocalDateTime ExpectedStart,
                        TLocalDateTime ExpectedEnd, bool CreateConference, const std::string& ExtraDescription,
                        const TMicrosoftConnection& C)
{
    if ((!ExtraDescription.empty() || CreateConference) && !IsNew)
        Fail("A meeting can only be added to a new event.");
    // A recurrence is accepted only on a new event and needs a zone, because its times are written
    // as that zone's wall clock.
    if (!RecurrenceJSON.empty() && (!IsNew || RecurrenceTimeZone.empty()))
        Fail("Invalid recurring Microsoft event.");
    // Each string must hold exactly one address and nothing else: two addresses in one string
    // parse to a size of 2 and are refused. The parsed form must equal the trimmed text because
    // AddGuests sends that text.
    for (const std::string& Guest : Guests) {
        TGuestAddresses Parsed;
        std::string Error;
        if (!ParseGuestAddresses(Guest, Parsed, Error) || Parsed.size() != 1 || Parsed[0] != TrimText(Guest))
            Fail("Enter valid guest email addresses.");
    }

    const TWriteToken Token(AccountId, WorkAccount, C);
    std::string Method = "POST", ETag;
    CheckWritable(C, Token.Text(), CalendarId, WorkAccount);
    TProviderJson Existing;
    if (!IsNew) {
        Existing = ExistingEvent(C, Token.Text(), CalendarId, EventId, ETag, ExpectedSeriesId);
        const TCalendarOccurrence Current = ParseEvent(Existing);
        // The caller's times are compared only for an occurrence of a series, and a zero
        // ExpectedStart skips the comparison.
        if (!ExpectedSeriesId.empty() && !ExpectedStart.IsZero() &&
            (!WithinOneSecond(Current.StartLocal, ExpectedStart) || !WithinOneSecond(Current.EndLocal, ExpectedEnd)))
            Fail(OccurrenceChanged);
        // The body can express only one date with minutes inside it. Writing it over an all-day
        // event, or over one that runs for three days, would cut the event down to a single day,
        // so both are refused before the PATCH.
        if (Current.AllDay)
            Fail("Editing all-day Microsoft events is not supported yet.");
        if (!EndsOnStartDay(Current))
            Fail("Editing multi-day Microsoft events is not supported yet.");
        Method = "PATCH";
    }

    TProviderJson Body = TimeBody(Title, EventDate, StartMinute, EndMinute);
    if (!ExtraDescription.empty()) {
        Body["body"] = TProviderJson::object();
        Body["body"]["contentType"] = "text";
        Body["body"]["content"] = ExtraDescription;
    }
    if (CreateConference) {
        // Takes the first Teams provider in the order the calendar lists them and sends it back in
        // Microsoft's own spelling. A missing list leaves Provider empty and ends in the same
        // refusal as a list without Teams.
        const TProviderJson Calendar =
            APIGet(C, Token.Text(), GraphPath(C, CalendarPath(CalendarId) + "?$select=allowedOnlineMeetingProviders"));
        std::string Provider;
        if (const TProviderJson* Allowed = JsonArrayIfAny(Calendar, "allowedOnlineMeetingProviders"))
            for (const TProviderJson& Item : *Allowed)
                if (Item.is_string() && (SameTextAscii(Item.get<std::string>(), "teamsForBusiness") ||
                                         SameTextAscii(Item.get<std::string>(), "teamsForConsumer"))) {
                    Provider = Item.get<std::string>();
                    break;
                }
        if (Provider.empty())
            Fail("Microsoft Teams meetings are not available on this calendar.");
        Body["isOnlineMeeting"] = true;
        Body["onlineMeetingProvider"] = Provider;
    }
    if (!RecurrenceJSON.empty()) {
        // The last argument turns parse exceptions off, so malformed text gives a discarded value
        // and the user sees the sentence below instead of a parser message.
        TProviderJson Recurrence = TProviderJson::parse(RecurrenceJSON, nullptr, false);
        if (Recurrence.is_discarded() || !Recurrence.is_object())
            Fail("Invalid Microsoft recurrence.");
        Body["recurrence"] = std::move(Recurrence);
        UseLocalTimes(Body, EventDate, StartMinute, EndMinute, RecurrenceTimeZone);
    }
    if (!Guests.empty()) {
        TProviderJson Attendees = TProviderJson::array();
        // A PATCH with attendees replaces the whole list on Graph. The new list must therefore
        // start from the complete stored one; starting from a hidden or absent list would remove
        // the guests already invited.
        if (!IsNew) {
            if (JsonFlag(Existing, "hideAttendees"))
                Fail("Microsoft has hidden the guest list. Invite people in Outlook instead.");
            const auto Known = Existing.find("attendees");
            if (Known == Existing.end() || !Known->is_array())
                Fail("Microsoft did not return the complete guest list. Refresh the event before inviting people.");
            Attendees = *Known;
        }
        // When all guests are already on the list, attendees is left out of the body and the
        // stored list is not touched.
        if (AddGuests(Attendees, Guests))
            Body["attendees"] = std::move(Attendees);
    }
    APIWrite(C, Token.Text(), Method, EventPath(CalendarId, IsNew ? std::string() : EventId), ETag, CompactJson(Body));
}

// The event the user saw is verified first, even when the whole series is to go. Without
// DeleteSeries that event alone is deleted; with it the target changes to the master.
void MicrosoftDeleteEvent(const std::string& AccountId, const std::string& CalendarId, const std::string& EventId,
                          bool WorkAccount, const std::string& ExpectedSeriesId, bool DeleteSeries,
                          TLocalDateTime ExpectedStart, TLocalDateTime ExpectedEnd, const TMicrosoftConnection& C)
{
    const TWriteToken Token(AccountId, WorkAccount, C);
    CheckWritable(C, Token.Text(), CalendarId, WorkAccount);
    std::string ETag;
    const TProviderJson Existing = ExistingEvent(C, Token.Text(), CalendarId, EventId, ETag, ExpectedSeriesId);
    if (!ExpectedSeriesId.empty() && !ExpectedStart.IsZero()) {
        const TCalendarOccurrence Current = ParseEvent(Existing);
        if (!WithinOneSecond(Current.StartLocal, ExpectedStart) || !WithinOneSecond(Current.EndLocal, ExpectedEnd))
            Fail(OccurrenceChanged);
    }
    std::string Target = EventId;
    if (DeleteSeries) {
        if (ExpectedSeriesId.empty())
            Fail("Refresh this recurring event before deleting the series.");
        const TProviderJson Master = APIGet(C, Token.Text(), GraphPath(C, EventPath(CalendarId, ExpectedSeriesId)));
        // The version read so far belongs to the occurrence. The DELETE now goes to the master, so
        // it must carry the master's own version.
        ETag = JsonText(Master, "@odata.etag");
        if (ETag.empty() || JsonText(Master, "id") != ExpectedSeriesId || JsonText(Master, "type") != "seriesMaster")
            Fail(UnexpectedSeries);
        Target = ExpectedSeriesId;
    }
    APIWrite(C, Token.Text(), "DELETE", EventPath(CalendarId, Target), ETag, std::string());
}

// Changes a whole series through one occurrence the user picked. The occurrence is read to prove
// that it is current and typical of its series, then the master is read, and only the master is
// written, with its own version. InstanceETag is needed just for the call to ExistingEvent.
void MicrosoftSaveSeriesEvent(const std::string& AccountId, const std::string& CalendarId,
                              const std::string& EventId, const std::string& SeriesId, const std::string& Title,
                              bool WorkAccount, TLocalDateTime OriginalStart, TLocalDateTime OriginalEnd,
                              int32_t NewStart, int32_t NewEnd, const std::string& LocalTimeZone,
                              const TMicrosoftConnection& C)
{
    if (SeriesId.empty() || LocalTimeZone.empty())
        Fail("The recurring series cannot be identified.");
    const TWriteToken Token(AccountId, WorkAccount, C);
    CheckWritable(C, Token.Text(), CalendarId, WorkAccount);
    std::string InstanceETag;
    const TCalendarOccurrence Occ =
        ParseEvent(ExistingEvent(C, Token.Text(), CalendarId, EventId, InstanceETag, SeriesId));
    // The original times are compared on each call here; a zero start does not skip the check as
    // it does when saving or deleting a single occurrence.
    if (Occ.AllDay || !WithinOneSecond(Occ.StartLocal, OriginalStart) || !WithinOneSecond(Occ.EndLocal, OriginalEnd))
        Fail(OccurrenceChanged);

    const TProviderJson Master = APIGet(C, Token.Text(), GraphPath(C, EventPath(CalendarId, SeriesId)));
    const std::string MasterETag = JsonText(Master, "@odata.etag");
    const auto Recurrence = Master.find("recurrence");
    if (MasterETag.empty() || JsonText(Master, "id") != SeriesId || JsonText(Master, "type") != "seriesMaster" ||
        Recurrence == Master.end() || !Recurrence->is_object())
        Fail(UnexpectedSeries);
    // NewStart and NewEnd are minutes on the local clock but are written as times of the series'
    // zone. If the zones differed, the same 09:00 would name another moment.
    const std::string Zone = JsonText(Master, "originalStartTimeZone");
    if (Zone.empty() || !SameTextAscii(Zone, LocalTimeZone))
        Fail("This series uses a different time zone. Edit it in Outlook to preserve its schedule.");
    const TCalendarOccurrence Parent = ParseEvent(Master);
    if (Parent.AllDay || !EndsOnStartDay(Parent))
        Fail("Editing all-day or multi-day recurring series is not supported yet.");
    // The new title and times were chosen from the occurrence but apply to the series, so the
    // occurrence must match its parent in title, start minute and length. In a 09:00 series, an
    // occurrence moved to 11:00 has minute 660 against 540 and is refused. Lengths may differ by
    // one second.
    const int64_t OccLength = Occ.EndLocal.Seconds - Occ.StartLocal.Seconds;
    const int64_t ParentLength = Parent.EndLocal.Seconds - Parent.StartLocal.Seconds;
    if (Occ.Title != Parent.Title || Occ.StartLocal.MinuteOfDay() != Parent.StartLocal.MinuteOfDay() ||
        std::llabs(OccLength - ParentLength) > 1)
        Fail("This occurrence differs from the series. Choose an unchanged occurrence to edit the entire series.");

    // The series keeps its first date and its recurrence; only title and time of day change.
    const TDayNumber First = Parent.StartLocal.Day();
    // The date comes from the master, not from the chosen occurrence; otherwise editing the tenth
    // occurrence would make the series begin there. TimeBody checks the title and minutes before
    // its UTC times are replaced.
    TProviderJson Body = TimeBody(Title, First, NewStart, NewEnd);
    UseLocalTimes(Body, First, NewStart, NewEnd, Zone);
    APIWrite(C, Token.Text(), "PATCH", EventPath(CalendarId, SeriesId), MasterETag, CompactJson(Body));
}

// Keeps the length and shifts the end by as much as the start: 09:00 to 10:30 moved to 14:00 gives
// 630 + 840 - 540 = 930, which is 15:30. A new end past midnight fails in TimeBody, so a 90-minute
// event cannot start at 23:30.
void MicrosoftMoveEvent(const std::string& AccountId, const std::string& CalendarId, const std::string& EventId,
                        bool WorkAccount, TDayNumber OriginalDate, int32_t OriginalStart, int32_t OriginalEnd,
                        TDayNumber NewDate, int32_t NewStart, const std::string& ExpectedSeriesId,
                        const TMicrosoftConnection& C)
{
    const TWriteToken Token(AccountId, WorkAccount, C);
    CheckWritable(C, Token.Text(), CalendarId, WorkAccount);
    std::string ETag;
    const TProviderJson Existing = ExistingEvent(C, Token.Text(), CalendarId, EventId, ETag, ExpectedSeriesId);
    const TCalendarOccurrence Occ = ParseEvent(Existing);
    if (Occ.AllDay)
        Fail("Moving all-day Microsoft events is not supported yet.");
    // An end at the closing midnight has minute 0, which would lie before the start. It is counted
    // as MinutesPerDay instead, and OriginalEnd must use the same form to match.
    int32_t EndMinute = Occ.EndLocal.MinuteOfDay();
    if (Occ.EndLocal == TLocalDateTime::FromDay(Occ.StartLocal.Day() + 1))
        EndMinute = MinutesPerDay;
    if (OriginalDate != Occ.StartLocal.Day() || Occ.StartLocal.MinuteOfDay() != OriginalStart || OriginalEnd != EndMinute)
        Fail("The event changed on Microsoft. Refresh the calendar and try again.");
    // The title written back is the one stored on Microsoft, never the display placeholder of
    // an event without one: such an event is refused like one with a blank title.
    const TProviderJson Body =
        TimeBody(JsonText(Existing, "subject"), NewDate, NewStart, OriginalEnd + NewStart - OriginalStart);
    APIWrite(C, Token.Text(), "PATCH", EventPath(CalendarId, EventId), ETag, CompactJson(Body));
}

void MicrosoftRespondToEvent(const std::string& AccountId, const std::string& CalendarId,
                             const std::string& EventId, const std::string& Response, bool WorkAccount,
                             const std::string& ExpectedSeriesId, const TMicrosoftConnection& C)
{
    // The answer is translated before a token is requested, so an unknown word fails without any
    // traffic.
    std::string Action;
    if (SameTextAscii(Response, "ACCEPTED"))
        Action = "accept";
    else if (SameTextAscii(Response, "TENTATIVE"))
        Action = "tentativelyAccept";
    else if (SameTextAscii(Response, "DECLINED"))
        Action = "decline";
    else
        Fail("Invalid invitation response.");
    const TWriteToken Token(AccountId, WorkAccount, C);
    CheckWritable(C, Token.Text(), CalendarId, WorkAccount);
    std::string ETag;
    // Called only for its checks; the event it returns is not used. The version is not sent
    // either, since the answer is posted to an action below the event and does not overwrite the
    // event itself.
    ExistingEvent(C, Token.Text(), CalendarId, EventId, ETag, ExpectedSeriesId);
    APIWrite(C, Token.Text(), "POST", EventPath(CalendarId, EventId) + "/" + Action, std::string(),
             "{\"sendResponse\":true}");
}
