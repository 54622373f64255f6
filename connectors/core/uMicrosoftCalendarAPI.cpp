/*
 * Turns a stored refresh token into an access token and reads accounts, calendars and events from
 * Microsoft Graph into the program's own records. The caller obtains the access token first and
 * passes it to the listing functions. ForEachListed fetches their pages through APIGet and
 * ReadObject, and ParseEvent converts each event, with GraphDate moving its times from UTC to the
 * local clock. Malformed replies end in Fail, whose exception abandons the whole listing, so a
 * caller gets a full list or none.
 */
#include "uMicrosoftCalendarAPI.h"

#include "uCalDAVCredentials.h"
#include "uCalendarIdentifiers.h"
#include "uCalendarReminders.h"
#include "uCalendarText.h"
#include "uCalendarWrite.h"
#include "uEventEditorValues.h"
#include "uGoogleCalendarOAuth.h"
#include "uLumivaneError.h"
#include "uPortableTime.h"
#include "uSecretText.h"

#include <cmath>

#ifndef LUMIVANE_MICROSOFT_CLIENT_ID
#define LUMIVANE_MICROSOFT_CLIENT_ID ""
#endif

const std::string MicrosoftClientId = LUMIVANE_MICROSOFT_CLIENT_ID;

namespace {

using microsoft::GraphDate;
using microsoft::GraphPath;
using microsoft::ResponseStatus;

// A nested object or array of another JSON type than Graph documents.
const char* const InvalidData = "Microsoft returned invalid calendar data.";

// Does not return, so code after a failed check may rely on the condition: GraphDate uses its
// pointer right after testing it for null.
[[noreturn]] void Fail(const char* Sentence)
{
    throw ELumivaneError(Sentence);
}

std::string Enc(const std::string& Value)
{
    return GoogleOAuthPercentEncode(Value);
}

// Callers read a null result as an absent member; InvalidData is the sentence for a member of the
// wrong type.
const TProviderJson* Object(const TProviderJson& Parent, const char* Name)
{
    return JsonObjectMember(Parent, Name, InvalidData);
}

// "yyyy-mm-ddThh:nn:ssZ" of the local date-time's own digits (the clock is not converted).
std::string RangeBound(TLocalDateTime Value)
{
    return FormatLocalDateTimeText(Value) + "Z";
}

// Empty text counts as not numeric, and signs and spaces are refused, so Number can run on
// whatever passes.
bool AllDigits(std::string_view Text)
{
    for (const char C : Text)
        if (C < '0' || C > '9')
            return false;
    return !Text.empty();
}

// Checks neither digits nor overflow: callers run AllDigits first and pass at most four digits.
int Number(std::string_view Digits)
{
    int N = 0;
    for (const char C : Digits)
        N = N * 10 + (C - '0');
    return N;
}

// "yyyy-mm-ddThh:nn:ssZ" as UTC wall-clock fields; false for any other text or an impossible
// date or time.
bool ParseUTCText(const std::string& S, TCivilDate& Date, int& Hour, int& Minute, int& Second)
{
    // The length is tested first, which keeps the fixed indexes inside the text.
    // "2025-03-01T13:00:00Z" has 20 characters, with separators at 4, 7, 10, 13 and 16 and the Z
    // at 19.
    if (S.size() != 20 || S[4] != '-' || S[7] != '-' || S[10] != 'T' || S[13] != ':' || S[16] != ':' ||
        (S[19] != 'Z' && S[19] != 'z'))
        return false;
    const std::string_view V(S);
    for (const auto& [At, Length] : {std::pair{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}})
        if (!AllDigits(V.substr(At, Length)))
            return false;
    Date = {Number(V.substr(0, 4)), Number(V.substr(5, 2)), Number(V.substr(8, 2))};
    Hour = Number(V.substr(11, 2));
    Minute = Number(V.substr(14, 2));
    Second = Number(V.substr(17, 2));
    // The outputs are already overwritten when this returns false, so they may be used only after
    // true. Hour 24 and second 60 are refused.
    return IsValidCivilDate(Date.Year, Date.Month, Date.Day) && Hour < 24 && Minute < 60 && Second < 60;
}

// The online-meeting part of an event: the join address and the dial-in lines.
void ReadOnlineMeeting(const TProviderJson& Event, TCalendarOccurrence& O)
{
    // Anything but an object, null included, leaves both meeting fields untouched instead of
    // failing the event.
    const auto Meeting = Event.find("onlineMeeting");
    if (Meeting == Event.end() || !Meeting->is_object())
        return;
    O.MeetingURL = JsonText(*Meeting, "joinUrl");
    const std::string Provider = JsonText(Event, "onlineMeetingProvider");
    std::string Details;
    if (SameTextAscii(Provider, "teamsForBusiness") || SameTextAscii(Provider, "teamsForConsumer"))
        Details = "Microsoft Teams";
    // Each line brings its own leading break, so without the Teams heading the text begins with
    // one until TrimText runs at the end. Empty values add no label.
    const auto Line = [&](const char* Label, const std::string& Value) {
        if (!Value.empty())
            Details += std::string("\r\n") + Label + Value;
    };
    Line("Conference ID: ", JsonText(*Meeting, "conferenceId"));
    Line("Dial-in: ", JsonText(*Meeting, "tollNumber"));
    Line("Toll-free: ", JsonText(*Meeting, "tollFreeNumber"));
    Line("Quick dial: ", JsonText(*Meeting, "quickDial"));
    if (const TProviderJson* Phones = JsonArrayIfAny(*Meeting, "phones"))
        for (const TProviderJson& Phone : *Phones)
            if (Phone.is_object())
                Line("Dial-in: ", JsonText(Phone, "number"));
    O.ConferenceDetails = TrimText(Details);
}

// Keeps two cases apart: empty text when Graph sent no reminder setting at all, and "[]" when the
// reminder is off or its minutes are unusable.
std::string ReadReminders(const TProviderJson& Event)
{
    if (!Event.contains("isReminderOn"))
        return {};
    int64_t Minutes = -1;
    // Resetting here makes a missing or non-integer count end as "[]", whatever the failed read
    // left in Minutes.
    if (!JsonInteger(Event, "reminderMinutesBeforeStart", Minutes))
        Minutes = -1;
    // A count beyond what a reminder may name is no usable reminder either.
    if (!JsonFlag(Event, "isReminderOn") || Minutes < 0 || Minutes > MaxReminderDurationSeconds / 60)
        return "[]";
    TCalendarReminder Reminder;
    Reminder.Method = "popup";
    Reminder.Related = "start";
    // Negative offsets lie before the start: 15 minutes become -900 seconds. The range check above
    // also bounds this product.
    Reminder.OffsetSeconds = -60 * Minutes;
    return CalendarRemindersJson({Reminder});
}

std::string ReadParticipants(const TProviderJson& Event)
{
    std::string OrganizerName, OrganizerAddress;
    bool HasOrganizer = false;
    if (const TProviderJson* Organizer = Object(Event, "organizer"))
        if (const TProviderJson* Address = Object(*Organizer, "emailAddress")) {
            HasOrganizer = true;
            OrganizerName = JsonText(*Address, "name");
            OrganizerAddress = JsonText(*Address, "address");
        }
    TParticipants Participants;
    if (const TProviderJson* Attendees = JsonArrayMember(Event, "attendees", InvalidData))
        for (const TProviderJson& Attendee : *Attendees) {
            if (!Attendee.is_object())
                continue;
            const TProviderJson* Address = Object(Attendee, "emailAddress");
            if (!Address)
                continue;
            // An attendee without a status counts as not having answered, while one without an
            // address object is left out altogether.
            const TProviderJson* Status = Object(Attendee, "status");
            Participants.push_back(TParticipant{JsonText(*Address, "name"), JsonText(*Address, "address"),
                                                Status ? ResponseStatus(JsonText(*Status, "response"))
                                                       : std::string("NEEDS-ACTION"),
                                                false});
        }
    // The organizer goes first, once: an attendee entry with the organizer's address is dropped.
    if (HasOrganizer)
        AddOrganizerFirst(Participants, OrganizerName, OrganizerAddress);
    return ParticipantsJson(Participants);
}

// The all-day date rule: whole local days from the written date (UTC events) or from the
// converted start, as many as the event spans, at least one.
void ApplyAllDayDates(const TProviderJson& Event, TCalendarOccurrence& O)
{
    // Rounding absorbs clock changes: a one-day event converted to local time may span 23 or 25
    // hours, and 25 / 24 still rounds to 1. The minimum of 1 covers an event whose end equals its
    // start.
    const double Span = double(O.EndLocal.Seconds - O.StartLocal.Seconds) / double(SecondsPerDay);
    const int64_t Days = std::max<int64_t>(1, std::llround(Span));
    TDayNumber First = O.StartLocal.Day();
    // Midnight UTC falls on the previous day west of Greenwich: 2025-03-01T00:00 is 19:00 on 28
    // February at UTC-5. For events created in UTC the written date is therefore used instead of
    // the converted one.
    if (SameTextAscii(JsonText(Event, "originalStartTimeZone"), "UTC")) {
        const TProviderJson* Start = Object(Event, "start");
        const std::string Written = Start ? JsonText(*Start, "dateTime") : std::string();
        const std::string_view V(Written);
        if (V.size() < 10 || V[4] != '-' || V[7] != '-' || !AllDigits(V.substr(0, 4)) || !AllDigits(V.substr(5, 2)) ||
            !AllDigits(V.substr(8, 2)) ||
            !TryEncodeDayNumber(Number(V.substr(0, 4)), Number(V.substr(5, 2)), Number(V.substr(8, 2)), First))
            Fail("Microsoft returned an invalid all-day date.");
    }
    // The start must be replaced first, because the end is counted from it. The end is exclusive:
    // one day on 1 March ends at midnight of 2 March.
    O.StartLocal = TLocalDateTime::FromDay(First);
    O.EndLocal = TLocalDateTime{O.StartLocal.Seconds + Days * SecondsPerDay};
}

// Every element of the "value" arrays of a listing, page after page along "@odata.nextLink"
// (which MicrosoftHTTPRequest refuses outside the Graph base), in Graph's order.
template <typename TVisit>
void ForEachListed(const TMicrosoftConnection& Connection, const std::string& Token, std::string Next, int MaxPages,
                   const char* TooManyPages, const char* InvalidList, TVisit&& Visit)
{
    int Pages = 0;
    while (!Next.empty()) {
        // The limit also ends a chain of links that loops. With MaxPages 100, a 101st page fails
        // before it is requested.
        if (++Pages > MaxPages)
            Fail(TooManyPages);
        const TProviderJson Page = microsoft::APIGet(Connection, Token, Next);
        const auto Value = Page.find("value");
        if (Value == Page.end() || !Value->is_array())
            Fail(InvalidList);
        for (const TProviderJson& Item : *Value)
            Visit(Item);
        // The last page has no link, which reads as empty text and ends the loop.
        Next = JsonText(Page, "@odata.nextLink");
    }
}

} // namespace

// offline_access is what makes the platform issue refresh tokens. Personal accounts ask only to
// read shared calendars, which is why MicrosoftListCalendars marks those as read-only.
std::string MicrosoftScopes(bool WorkAccount)
{
    return std::string("openid offline_access User.Read Calendars.ReadWrite ") +
           (WorkAccount ? "Calendars.ReadWrite.Shared" : "Calendars.Read.Shared");
}

namespace microsoft {

// Plain joining: the base must end in a slash, since the paths passed here start without one, and
// values inside Path must already be percent-encoded.
std::string GraphPath(const TMicrosoftConnection& Connection, const std::string& Path)
{
    return Connection.Endpoints.GraphBase + Path;
}

// The size is checked before parsing, so an oversized reply is never built into a JSON tree. Token
// replies pass through here too.
TProviderJson ReadObject(const std::string& S)
{
    if (S.size() > ProviderReplyCap)
        Fail("Microsoft returned too much data.");
    return ParseJsonObject(S, InvalidData);
}

TProviderJson APIGet(const TMicrosoftConnection& Connection, const std::string& Token, const std::string& URL)
{
    return ReadObject(MicrosoftHTTPRequest("GET", URL, std::string(), Token, std::string(), std::string(),
                                           Connection.Endpoints));
}

// Brings the text into the 20-character form ParseUTCText accepts, then goes through Unix seconds
// to the computer's local clock.
TLocalDateTime GraphDate(const TProviderJson* Obj)
{
    if (!Obj)
        Fail("Microsoft returned an event without a date.");
    std::string S = JsonText(*Obj, "dateTime");
    // The conversion below assumes UTC, so another zone is refused rather than shifted wrongly.
    if (!SameTextAscii(JsonText(*Obj, "timeZone"), "UTC"))
        Fail("Microsoft returned an unsupported event time zone.");
    // Fractions are cut, not rounded: "2025-03-01T13:00:00.0000000" becomes "2025-03-01T13:00:00".
    // A point with no digits after it is refused.
    if (S.size() > 19 && S[19] == '.') {
        std::string Fraction = S.substr(20);
        if (!Fraction.empty() && (Fraction.back() == 'Z' || Fraction.back() == 'z'))
            Fraction.pop_back();
        if (!AllDigits(Fraction))
            Fail("Microsoft returned an invalid event time.");
        S.resize(19);
    }
    // Restores the Z that was cut with the fraction, or adds one Graph left out. Empty text stays
    // empty and fails in ParseUTCText.
    if (!S.empty() && S.back() != 'Z' && S.back() != 'z')
        S += 'Z';
    TCivilDate Date;
    int Hour = 0, Minute = 0, Second = 0;
    if (!ParseUTCText(S, Date, Hour, Minute, Second))
        Fail("Microsoft returned an invalid event time.");
    // The packed value holds UTC fields despite its local type; only the result of
    // LumivaneLocalTime is local.
    int64_t Unix = UnixSecondsOfUTC(EncodeLocalDateTime(Date.Year, Date.Month, Date.Day, Hour, Minute, Second));
    TCTm Local{};
    // Year counts from 1900 and Mon from 0, as in the C library's tm, hence the additions.
    if (!LumivaneLocalTime(&Unix, &Local) || !IsValidCivilDate(Local.Year + 1900, Local.Mon + 1, Local.MDay) ||
        Local.Sec > 59)
        Fail("Unable to convert a Microsoft event time.");
    return EncodeLocalDateTime(Local.Year + 1900, Local.Mon + 1, Local.MDay, Local.Hour, Local.Min, Local.Sec);
}

std::string ResponseStatus(const std::string& S)
{
    if (SameTextAscii(S, "accepted"))
        return "ACCEPTED";
    if (SameTextAscii(S, "tentativelyAccepted"))
        return "TENTATIVE";
    if (SameTextAscii(S, "declined"))
        return "DECLINED";
    // Graph marks the user's own events so; there is no invitation to answer.
    if (SameTextAscii(S, "organizer"))
        return {};
    return "NEEDS-ACTION";
}

// Missing optional texts become empty, but a missing id or an unusable start or end raises, and
// through MicrosoftListEvents that fails the whole listing.
TCalendarOccurrence ParseEvent(const TProviderJson& Event)
{
    TCalendarOccurrence O;
    O.UID = JsonText(Event, "id");
    if (O.UID.empty())
        Fail("Microsoft returned an event without an ID.");
    O.ResourceURL = O.UID;
    const auto Subject = Event.find("subject");
    // Only an absent or non-text subject gets the substitute; an empty subject stays empty.
    O.Title = Subject != Event.end() && Subject->is_string() ? Subject->get<std::string>() : "(No title)";
    O.SeriesId = JsonText(Event, "seriesMasterId");
    const std::string Type = JsonText(Event, "type");
    // Either sign is enough: an occurrence names its master, while the master itself has no
    // seriesMasterId and is known by its type.
    O.Recurring = !O.SeriesId.empty() || Type == "seriesMaster" || Type == "occurrence" || Type == "exception";
    O.WebURL = JsonText(Event, "webLink");
    O.EventStatus = JsonText(Event, "showAs");
    O.OriginalTimeZone = JsonText(Event, "originalStartTimeZone");
    if (JsonFlag(Event, "hasAttachments"))
        O.Attachments = AttachmentsAvailableInOutlookJson;
    ReadOnlineMeeting(Event, O);
    O.Reminders = ReadReminders(Event);
    if (const TProviderJson* Location = Object(Event, "location"))
        O.Location = JsonText(*Location, "displayName");
    if (const TProviderJson* Body = Object(Event, "body")) {
        // bodyPreview holds only the beginning of the body, so for HTML events Description can be
        // shorter than HTMLDescription.
        if (SameTextAscii(JsonText(*Body, "contentType"), "html")) {
            O.HTMLDescription = JsonText(*Body, "content");
            O.Description = JsonText(Event, "bodyPreview");
        } else {
            O.Description = JsonText(*Body, "content");
        }
    }
    O.StartLocal = GraphDate(Object(Event, "start"));
    O.EndLocal = GraphDate(Object(Event, "end"));
    O.AllDay = JsonFlag(Event, "isAllDay");
    // Must follow both conversions, because the number of days is taken from the converted start
    // and end.
    if (O.AllDay)
        ApplyAllDayDates(Event, O);
    if (const TProviderJson* Response = Object(Event, "responseStatus"))
        O.ResponseStatus = ResponseStatus(JsonText(*Response, "response"));
    O.Participants = ReadParticipants(Event);
    return O;
}

// The result carries no Z, so whoever sends it must name UTC beside it. It can fall on another
// day: at UTC+1, minute 30 of 1 March gives 23:30 on 28 February.
std::string LocalUTC(TDayNumber EventDate, int32_t Minute)
{
    const int64_t Unix = LocalEventUnix(TLocalDateTime::FromDay(EventDate), Minute);
    return FormatLocalDateTimeText(UTCDateTimeOfUnix(Unix));
}

} // namespace microsoft

using microsoft::APIGet;
using microsoft::ReadObject;

std::string MicrosoftAccessToken(const std::string& AccountId, bool WorkAccount, const TMicrosoftConnection& Connection)
{
    TSecretText Refresh(LoadCalendarPassword(AccountId));
    if (Refresh.Text().empty())
        Fail("The Microsoft account needs to be connected again.");
    // Each value is percent-encoded because a "&" or "+" inside a token would otherwise change the
    // form's meaning.
    TSecretText Body("client_id=" + Enc(Connection.ClientId) + "&grant_type=refresh_token&refresh_token=" +
                     Enc(Refresh.Text()) + "&scope=" + Enc(MicrosoftScopes(WorkAccount)));
    TSecretText Reply(MicrosoftHTTPRequest("POST", Connection.Endpoints.TokenEndpoint(), Body.Text(), std::string(),
                                           std::string(), "application/x-www-form-urlencoded", Connection.Endpoints));
    const TProviderJson Tokens = ReadObject(Reply.Text());
    std::string Result = JsonText(Tokens, "access_token");
    TSecretText NewRefresh(JsonText(Tokens, "refresh_token"));
    // Checked before anything is stored, so a reply without an access token leaves the stored
    // refresh token as it was.
    if (Result.empty())
        Fail("Microsoft did not return a calendar access token.");
    // Only an account that still has a token stored gets the new one: one removed while this
    // request ran must stay removed.
    if (!NewRefresh.Text().empty())
        ReplaceStoredCalendarPassword(AccountId, NewRefresh.Text());
    return Result;
}

std::string MicrosoftAccountEmail(const std::string& Token, const std::string& ExpectedAccountId,
                                  const TMicrosoftConnection& Connection)
{
    if (TrimText(ExpectedAccountId).empty())
        return {};
    const TProviderJson Me = APIGet(Connection, Token, GraphPath(Connection, "me?$select=id,mail,userPrincipalName"));
    // A token belonging to another user gives an empty result, not an error.
    if (!SameTextAscii(JsonText(Me, "id"), ExpectedAccountId))
        return {};
    std::string Candidate = TrimText(JsonText(Me, "mail"));
    if (Candidate.empty())
        Candidate = TrimText(JsonText(Me, "userPrincipalName"));
    TGuestAddresses Parsed;
    std::string Error;
    // The parsed address must equal the whole candidate, which refuses a list of addresses or one
    // with a display name around it.
    if (!ParseGuestAddresses(Candidate, Parsed, Error) || Parsed.size() != 1 || !SameTextAscii(Parsed[0], Candidate))
        return {};
    return Candidate;
}

TNewRemoteCalendars MicrosoftListCalendars(const std::string& Token, bool WorkAccount, std::string& AccountId,
                                           const TMicrosoftConnection& Connection)
{
    TNewRemoteCalendars Result;
    // AccountId is written before the calendars are listed, so it can be set even when a later
    // page raises.
    AccountId = JsonText(APIGet(Connection, Token, GraphPath(Connection, "me?$select=id")), "id");
    if (AccountId.empty())
        Fail("Microsoft did not identify this account.");
    ForEachListed(Connection, Token, GraphPath(Connection, "me/calendars?$top=100"), MaxMicrosoftCalendarPages,
                  "Microsoft returned too many calendar pages.", "Microsoft returned an invalid calendar list.",
                  [&](const TProviderJson& Item) {
        if (!Item.is_object())
            Fail("Microsoft returned an invalid calendar.");
        TNewRemoteCalendar Calendar;
        Calendar.URL = JsonText(Item, "id");
        if (Calendar.URL.empty())
            Fail("Microsoft returned a calendar without an ID.");
        std::string Guid;
        // Every listing makes new ids, also for calendars already registered;
        // PrepareMicrosoftAccount puts the registered ids back in their place.
        if (!TryNewBracedGuid(Guid))
            Fail("Could not create a calendar identifier.");
        Calendar.Id = std::string(WorkAccount ? MicrosoftWorkCalendarIdPrefix : MicrosoftPersonalCalendarIdPrefix) + Guid;
        const auto Name = Item.find("name");
        Calendar.Name = Name != Item.end() && Name->is_string() ? Name->get<std::string>() : "Microsoft Calendar";
        if (TrimText(Calendar.Name).empty())
            Calendar.Name = "Microsoft Calendar";
        // A shared calendar of a personal account is marked even if Graph says it can be edited,
        // because MicrosoftScopes asks for no write access to it.
        if (!JsonFlag(Item, "canEdit") || (!WorkAccount && JsonFlag(Item, "isSharedWithMe")))
            Calendar.Name += " (read-only)";
        Calendar.InvitationSupport = isUnknown;
        Calendar.CalDAVProvider = ckLegacy;
        Result.push_back(std::move(Calendar));
    });
    return Result;
}

TCalendarOccurrences MicrosoftListEvents(const std::string& Token, const std::string& CalendarId,
                                         TLocalDateTime RangeStart, TLocalDateTime RangeEnd,
                                         const TMicrosoftConnection& Connection)
{
    TCalendarOccurrences Result;
    // RangeBound puts a Z on local digits without converting them. The extra day on each side
    // covers any UTC offset, so a start of 1 March is sent as 2025-02-28T00:00:00Z, and the result
    // can hold events outside the requested range.
    const std::string First = GraphPath(
        Connection, "me/calendars/" + Enc(CalendarId) + "/calendarView?startDateTime=" +
                        Enc(RangeBound(TLocalDateTime{RangeStart.Seconds - SecondsPerDay})) + "&endDateTime=" +
                        Enc(RangeBound(TLocalDateTime{RangeEnd.Seconds + SecondsPerDay})) + "&$top=100");
    ForEachListed(Connection, Token, First, MaxMicrosoftEventPages, "Microsoft returned too many event pages.",
                  "Microsoft returned an invalid event list.", [&](const TProviderJson& Item) {
        if (!Item.is_object())
            Fail("Microsoft returned an invalid event.");
        // Skipped before the count below, so cancelled instances do not use up the limit.
        if (JsonFlag(Item, "isCancelled"))
            return;
        // Too many events raise instead of returning a shortened list that would look complete.
        if (Result.size() >= MaxMicrosoftEvents)
            Fail("Microsoft returned too many events.");
        Result.push_back(microsoft::ParseEvent(Item));
    });
    return Result;
}
