/*
 * Carries out the save, delete, move and respond actions on connected calendars. Each action first
 * checks what can be refused locally, then looks the calendar up again and branches on its
 * provider. Google and Microsoft writes go to the cloudwrites wrappers, Google's with a token
 * borrowed for the one call. CalDAV writes are done here: a session is opened, the event's text
 * and version are read, the text is edited through libical and then sent back with that version.
 * The read has to come first, because its version tag is what ties the write to the text that was
 * edited.
 */
#include "uComboCalendarWrites.h"

#include "uCalDAV.h"
#include "uCalDAVCredentials.h"
#include "uCalendarIdentifiers.h"
#include "uCalendarText.h"
#include "uCalendarTimeZone.h"
#include "uCalendarWrite.h"
#include "uComboCalendarCloudWrites.h"
#include "uLibIcal.h"
#include "uLumivaneError.h"
#include "uPaths.h"

#include <memory>

namespace {

// Being noreturn lets FindCalendar end in this call without a return value. The calls in this file
// come before a CalDAV session is opened or a cloud client is called, so a refusal leaves the
// server's event untouched.
[[noreturn]] void Refuse(const char* Sentence)
{
    throw ELumivaneError(Sentence);
}

// An empty option means the folder shipped with the assets. libical and the time zone helpers both
// get their folder from here, so an override applies to both.
std::string NativeFolder(const TRemoteWriteOptions& Options)
{
    return Options.NativeFolder.empty() ? AssetsPath("native/") : Options.NativeFolder;
}

// The switches below name all three values and have no default, so a compiler can warn about a
// switch that misses a newly added provider.
enum class TProvider { Microsoft, CalDAV, Google };

// Microsoft first (its two prefixes), then everything that is not Google goes to CalDAV.
TProvider ProviderOf(const std::string& CalendarId)
{
    if (IsMicrosoftCalendar(CalendarId))
        return TProvider::Microsoft;
    return IsGoogleCalendar(CalendarId) ? TProvider::Google : TProvider::CalDAV;
}

// The registration is read anew on every write: a calendar removed while its event was open
// is not written to.
TRemoteCalendar FindCalendar(TComboCalendarStore& Store, const std::string& CalendarId)
{
    // The match is returned as a copy, so the write goes on with the same account and address even
    // if the store's list changes meanwhile.
    for (TRemoteCalendar& Calendar : Store.RemoteCalendars())
        if (Calendar.Id == CalendarId)
            return Calendar;
    Refuse(ConnectedCalendarNotFoundMessage);
}

// The account secret of one write: read from the keyring for its single use and emptied right
// after it, on the failure path as well.
template <typename F>
void WithAccountSecret(const TRemoteCalendar& Calendar, F&& Use)
{
    // Loaded outside the try block: if the load itself throws, there is no secret yet to empty.
    std::string Secret = LoadCalendarPassword(Calendar.AccountId);
    try {
        // The cast gives the callback a read-only view. The callback must not keep the reference,
        // because the string is emptied as soon as it returns.
        Use(static_cast<const std::string&>(Secret));
    } catch (...) {
        Secret.clear();
        // A bare throw passes on the same exception with its original type, so the caller still
        // sees the real reason of the failure.
        throw;
    }
    Secret.clear();
}

// A CalDAV session on the calendar's collection; the password is not kept beyond it.
std::unique_ptr<TCalDAVClient> ConnectCalDAV(const TRemoteCalendar& Calendar, const TRemoteWriteOptions& Options)
{
    // Declared outside the callback because the session has to outlive the password it is opened
    // with.
    std::unique_ptr<TCalDAVClient> Client;
    WithAccountSecret(Calendar, [&](const std::string& Password) {
        Client = std::make_unique<TCalDAVClient>(Calendar.URL, Calendar.Username, Password, false, Options.Transport);
    });
    return Client;
}

// The event's text and current version, read for one write.
std::string ReadEvent(TCalDAVClient& Client, const std::string& ResourceURL, std::string& ETag,
                      const TRemoteWriteOptions& Options)
{
    // ETag is an output: GetEvent fills in the version that belongs to this text. Callers hand the
    // same value to PutEvent or DeleteEvent.
    std::string Text = Client.GetEvent(ResourceURL, ETag);
    // An optional hook that runs between reading and writing, the moment at which the event could
    // change on the server.
    if (Options.AfterRead)
        Options.AfterRead();
    return Text;
}

// Reads the event's text and version, edits the text with libical and writes it back on that
// version.
template <typename F>
void RewriteCalDAVEvent(TCalDAVClient& Client, const std::string& ResourceURL, const TRemoteWriteOptions& Options,
                        F&& Edit)
{
    std::string ETag;
    std::string Text = ReadEvent(Client, ResourceURL, ETag, Options);
    {
        // The inner block ends the library object's life before the network request below. If the
        // edit throws, PutEvent is never reached and the event stays as it was.
        const TIcalLibrary Library(NativeFolder(Options));
        Text = Edit(Library, Text);
    }
    // The last argument is false for a resource that already exists; creating one passes true with
    // an empty version.
    Client.PutEvent(ResourceURL, Text, ETag, false);
}

// The event text helpers take a day as a date-time at midnight, with the minutes of the day as
// separate arguments.
TLocalDateTime DayStart(TDayNumber Day)
{
    return TLocalDateTime::FromDay(Day);
}

// An occurrence that lasts past the midnight after the day it starts on.
bool LastsIntoAnotherDay(const TComboEvent& Event)
{
    TLocalDateTime Start = Event.OccurrenceStart;
    TLocalDateTime End = Event.OccurrenceEnd;
    // If either time is missing, both are rebuilt from the displayed day and minutes, so that a
    // stored time is never compared with a rebuilt one.
    if (Start.IsZero() || End.IsZero()) {
        Start = TLocalDateTime::FromDayMinute(Event.EventDate, Event.StartMinute);
        End = TLocalDateTime::FromDayMinute(Event.EventDate, Event.EndMinute);
    }
    // Strictly later than the next midnight: 23:00 to 01:00 counts as lasting into another day,
    // while 23:00 to exactly 00:00 does not.
    return End > DayStart(Start.Day() + 1);
}

// The single-occurrence edits of a CalDAV series check and rewrite the occurrence by the day
// and minutes it is displayed with, which for an occurrence crossing midnight are only one
// day's part of it: written back, the occurrence would end at that midnight. Refused before any
// request is sent.
void RefuseMultiDayOccurrence(const TComboEvent& Event)
{
    // Events that do not repeat pass whatever their length, since only the occurrence edits depend
    // on the displayed part.
    if (Event.Recurring && LastsIntoAnotherDay(Event))
        Refuse(MultiDayOccurrenceMessage);
}

// The address of a new resource: the collection, a slash, a fresh lower-case GUID and ".ics";
// the same GUID names the event. Every new event draws its own, so a retry never overwrites
// the resource an earlier attempt may have created.
void NewResourceNames(const std::string& CollectionURL, std::string& ResourceURL, std::string& UID)
{
    std::string Guid;
    if (!TryNewBracedGuid(Guid))
        Refuse(EventIdentifierMessage);
    // A braced GUID has 38 characters. Skipping the first and taking 36 drops both braces and
    // keeps the hyphens.
    const std::string Base = LowerAscii(std::string_view(Guid).substr(1, 36));
    ResourceURL = CollectionURL;
    // The empty test must come first, because back() on an empty string is undefined. A collection
    // ending in "/cal" and one ending in "/cal/" both give "/cal/", the GUID and ".ics".
    if (ResourceURL.empty() || ResourceURL.back() != '/')
        ResourceURL += '/';
    ResourceURL += Base + ".ics";
    UID = Base + "@lumivane";
}

// Creates or changes one CalDAV event. A new event's text is built from nothing and put at a fresh
// address; an existing one is read, edited in one of three ways and written back.
void SaveCalDAVEvent(const TRemoteCalendar& Calendar, const std::string& CalendarId, const TComboEvent& Existing,
                     bool IsNew, const std::string& Title, TDayNumber EventDate, int32_t StartMinute,
                     int32_t EndMinute, const TGuestAddresses& Guests, bool EditSeries, const std::string& RuleLine,
                     const std::string& IanaZone, const std::string& ExtraDescription,
                     const TRemoteWriteOptions& Options)
{
    const std::string Native = NativeFolder(Options);
    const TLocalDateTime Day = DayStart(EventDate);
    if (IsNew) {
        std::string ResourceURL, UID;
        NewResourceNames(Calendar.URL, ResourceURL, UID);
        // An empty RuleLine means no repetition. Only the repeating form needs the zone and the
        // native folder.
        std::string Text = RuleLine.empty()
                               ? NewCalendarEvent(UID, Title, Day, StartMinute, EndMinute)
                               : NewRecurringCalendarEvent(UID, Title, Day, StartMinute, EndMinute, RuleLine, IanaZone,
                                                           Native);
        if (!ExtraDescription.empty())
            Text = AddNewEventDescription(Text, ExtraDescription);
        // The session is opened after the text is built, so a failure in building it costs no
        // connection.
        const std::unique_ptr<TCalDAVClient> Client = ConnectCalDAV(Calendar, Options);
        // Guests are added after connecting because the account's scheduling addresses come from
        // the session.
        if (!Guests.empty()) {
            const TIcalLibrary Library(Native);
            Text = AddCalendarGuests(Library, Text, Calendar.Username, Client->SchedulingAddresses(), Guests.Items(),
                                     true);
        }
        // The empty version together with true marks this as a creation: there is no earlier text
        // whose version could be given.
        Client->PutEvent(ResourceURL, Text, std::string(), true);
        return;
    }

    // An existing event can be changed only within its own calendar. Choosing another calendar for
    // it is refused here, as is an event without an address.
    if (Existing.ResourceURL.empty() || Existing.CalendarId != CalendarId)
        Refuse(RefreshBeforeEditMessage);
    // True when a repeating event is edited for this one date only. A series edit and a plain
    // event both leave it false.
    const bool Occurrence = !EditSeries && Existing.Recurring;
    if (Occurrence) {
        RefuseMultiDayOccurrence(Existing);
        if (!Guests.empty())
            Refuse(OccurrenceGuestsMessage);
    }
    const std::unique_ptr<TCalDAVClient> Client = ConnectCalDAV(Calendar, Options);
    // Text is taken by value so that two edits can follow each other: the time and title change
    // first, then the guests on its result.
    RewriteCalDAVEvent(*Client, Existing.ResourceURL, Options, [&](const TIcalLibrary& Library, std::string Text) {
        // Shown is the day the event had when it was loaded and serves to find the occurrence; Day
        // is the newly chosen one. The series call gets no Day, as its date may not change.
        const TLocalDateTime Shown = DayStart(Existing.EventDate);
        if (EditSeries)
            Text = UpdateRecurringCalendarSeries(Library, Text, Existing.SeriesId, Existing.RecurrenceId, Shown,
                                                 Existing.StartMinute, Existing.EndMinute, Title, StartMinute,
                                                 EndMinute, IanaZone);
        else if (Occurrence)
            Text = ChangeRecurringOccurrence(Library, Text, Existing.SeriesId, Existing.RecurrenceId, Shown,
                                             Existing.StartMinute, Existing.EndMinute, Title, Day, StartMinute,
                                             EndMinute, false, true);
        else
            Text = UpdateSimpleCalendarEvent(Library, Text, Title, Day, StartMinute, EndMinute);
        // Only an event that does not repeat gets here with guests: they were refused for an
        // occurrence above and for a series in SaveRemoteEvent.
        if (!Guests.empty())
            Text = AddCalendarGuests(Library, Text, Calendar.Username, Client->SchedulingAddresses(), Guests.Items(),
                                     false);
        return Text;
    });
}

} // namespace

// Checks the request and prepares the recurrence before the calendar is looked up, then hands over
// to the provider. EditSeries and a new recurrence exclude each other, as the first refuses new
// events and the second refuses existing ones, so IanaZone is set by at most one of them.
void SaveRemoteEvent(TComboCalendarStore& Store, const std::string& CalendarId, const TComboEvent& Existing,
                     bool IsNew, const std::string& Title, TDayNumber EventDate, int32_t StartMinute,
                     int32_t EndMinute, const TGuestAddresses& Guests, const TRecurrenceSpec& Recurrence,
                     bool EditSeries, bool CreateConference, const std::string& ExtraDescription,
                     const TRemoteWriteOptions& Options)
{
    const std::string Native = NativeFolder(Options);
    const TLocalDateTime Day = DayStart(EventDate);
    std::string IanaZone;
    if (EditSeries) {
        if (IsNew || !Existing.Recurring || Existing.SeriesId.empty())
            Refuse(SeriesNotIdentifiedMessage);
        // Only the hours of a series can change. Going from 540 to 600 on the same day passes; the
        // same hours on the next day are refused.
        if (EventDate != Existing.EventDate)
            Refuse(SeriesDateChangeMessage);
        if (!Guests.empty())
            Refuse(SeriesGuestsMessage);
        IanaZone = LocalIanaTimeZone(Native);
    }
    std::string RuleLine;
    if (Recurrence.Frequency != rfNone) {
        if (!IsNew)
            Refuse(RepeatChangeMessage);
        // Validated against the first day before a rule is built from it, so the rule text is made
        // only from a recurrence that passed.
        ValidateRecurrence(Recurrence, Day);
        IanaZone = LocalIanaTimeZone(Native);
        // Only a recurrence that ends on a date has an until value; for the other kinds the rule
        // builder gets an empty string.
        const std::string Until = Recurrence.EndKind == reOnDate ? RecurrenceUntilUTC(Recurrence.EndDate) : std::string();
        RuleLine = RecurrenceICalRule(Recurrence, Day, Until);
    }

    const TRemoteCalendar Calendar = FindCalendar(Store, CalendarId);
    // From here on the local checks shared by the providers are done, and what follows may reach
    // the network.
    switch (ProviderOf(Calendar.Id)) {
    case TProvider::Microsoft: {
        const bool Work = IsMicrosoftWorkCalendar(Calendar.Id);
        if (EditSeries) {
            cloudwrites::MicrosoftSaveSeriesEvent(Calendar.AccountId, Calendar.URL, Existing.ResourceURL,
                                                  Existing.SeriesId, Title, Work, Existing.OccurrenceStart,
                                                  Existing.OccurrenceEnd, StartMinute, EndMinute,
                                                  MicrosoftTimeZone(IanaZone, Native), Options);
        } else {
            // An empty RuleLine again stands for no repetition, and the zone then stays empty. The
            // JSON builder is called either way, with the unrepeated Recurrence and the empty
            // zone.
            const std::string WindowsZone = RuleLine.empty() ? std::string() : MicrosoftTimeZone(IanaZone, Native);
            cloudwrites::MicrosoftSaveEvent(Calendar.AccountId, Calendar.URL, Existing.ResourceURL, Title, Work,
                                            EventDate, StartMinute, EndMinute, IsNew, Guests.Items(),
                                            RecurrenceMicrosoftJSON(Recurrence, Day, WindowsZone), WindowsZone,
                                            Existing.SeriesId, Existing.OccurrenceStart, Existing.OccurrenceEnd,
                                            CreateConference, ExtraDescription, Options);
        }
        break;
    }
    case TProvider::Google:
        // Both Google saves run inside the callback, because the token exists only for its
        // duration.
        WithAccountSecret(Calendar, [&](const std::string& Token) {
            if (EditSeries)
                cloudwrites::GoogleSaveSeriesEvent(Token, Calendar.URL, Existing.ResourceURL, Existing.SeriesId, Title,
                                                   Existing.OccurrenceStart, Existing.OccurrenceEnd, StartMinute,
                                                   EndMinute, IanaZone, Options);
            else
                cloudwrites::GoogleSaveEvent(Token, Calendar.URL, Existing.ResourceURL, Title, EventDate, StartMinute,
                                             EndMinute, IsNew, Guests.Items(), RuleLine, IanaZone, Existing.SeriesId,
                                             Existing.OccurrenceStart, Existing.OccurrenceEnd, CreateConference,
                                             ExtraDescription, Options);
        });
        break;
    case TProvider::CalDAV:
        SaveCalDAVEvent(Calendar, CalendarId, Existing, IsNew, Title, EventDate, StartMinute, EndMinute, Guests,
                        EditSeries, RuleLine, IanaZone, ExtraDescription, Options);
        break;
    }
}

// Deletes an event, one occurrence or a series. The calendar comes from the event itself, so no
// separate id is passed and the two cannot disagree.
void DeleteRemoteEvent(TComboCalendarStore& Store, const TComboEvent& Event, bool DeleteSeries,
                       const TRemoteWriteOptions& Options)
{
    // Without an address there is nothing to send the delete to, so the user is asked to refresh
    // before any lookup.
    if (Event.ResourceURL.empty())
        Refuse(RefreshBeforeDeleteMessage);
    const TRemoteCalendar Calendar = FindCalendar(Store, Event.CalendarId);
    switch (ProviderOf(Calendar.Id)) {
    case TProvider::Microsoft:
        cloudwrites::MicrosoftDeleteEvent(Calendar.AccountId, Calendar.URL, Event.ResourceURL,
                                          IsMicrosoftWorkCalendar(Calendar.Id), Event.SeriesId, DeleteSeries,
                                          Event.OccurrenceStart, Event.OccurrenceEnd, Options);
        break;
    case TProvider::Google:
        WithAccountSecret(Calendar, [&](const std::string& Token) {
            cloudwrites::GoogleDeleteEvent(Token, Calendar.URL, Event.ResourceURL, Event.SeriesId, DeleteSeries,
                                           Event.OccurrenceStart, Event.OccurrenceEnd, Options);
        });
        break;
    case TProvider::CalDAV: {
        const std::unique_ptr<TCalDAVClient> Client = ConnectCalDAV(Calendar, Options);
        const TLocalDateTime Shown = DayStart(Event.EventDate);
        // DeleteSeries matters only for repeating events here; a plain event takes the path below
        // whatever its value.
        if (Event.Recurring && !DeleteSeries) {
            // One occurrence is cancelled in place; the series stays.
            RewriteCalDAVEvent(*Client, Event.ResourceURL, Options,
                               [&](const TIcalLibrary& Library, const std::string& Text) {
                                   // Day and minutes appear twice, as the occurrence to find and
                                   // as its new times, because nothing moves. The first true,
                                   // which is false in the edit and move calls, makes this a
                                   // cancellation.
                                   return ChangeRecurringOccurrence(Library, Text, Event.SeriesId, Event.RecurrenceId,
                                                                    Shown, Event.StartMinute, Event.EndMinute,
                                                                    Event.Title, Shown, Event.StartMinute,
                                                                    Event.EndMinute, true, true);
                               });
            // Leaves the switch before the code below, which would remove the whole resource.
            break;
        }
        std::string ETag;
        // The event is read although it is about to go: the text is needed for the check and the
        // version for the delete request.
        const std::string Text = ReadEvent(*Client, Event.ResourceURL, ETag, Options);
        {
            const TIcalLibrary Library(NativeFolder(Options));
            // The results of both checks are unused, so a check can stop the delete only by
            // throwing.
            if (Event.Recurring)
                // The whole resource goes: the series with all its exceptions.
                CheckRecurringOccurrence(Library, Text, Event.SeriesId, Event.RecurrenceId, Shown, Event.StartMinute,
                                         Event.EndMinute);
            else
                CheckSimpleCalendarEvent(Library, Text);
        }
        // Deletes the version that was just checked, by passing on the tag from the read.
        Client->DeleteEvent(Event.ResourceURL, ETag);
        break;
    }
    }
}

// Moves an event to another day or start and keeps its length. Title, guests and recurrence are
// not arguments, so a move cannot change them on purpose.
void MoveRemoteEvent(TComboCalendarStore& Store, const TComboEvent& Event, TDayNumber NewDate, int32_t NewStart,
                     const TRemoteWriteOptions& Options)
{
    if (Event.ResourceURL.empty())
        Refuse(RefreshBeforeMoveMessage);
    const TRemoteCalendar Calendar = FindCalendar(Store, Event.CalendarId);
    switch (ProviderOf(Calendar.Id)) {
    case TProvider::Microsoft:
        cloudwrites::MicrosoftMoveEvent(Calendar.AccountId, Calendar.URL, Event.ResourceURL,
                                        IsMicrosoftWorkCalendar(Calendar.Id), Event.EventDate, Event.StartMinute,
                                        Event.EndMinute, NewDate, NewStart, Event.SeriesId, Options);
        break;
    case TProvider::Google:
        WithAccountSecret(Calendar, [&](const std::string& Token) {
            cloudwrites::GoogleMoveEvent(Token, Calendar.URL, Event.ResourceURL, Event.EventDate, Event.StartMinute,
                                         Event.EndMinute, NewDate, NewStart, Event.SeriesId, Options);
        });
        break;
    case TProvider::CalDAV: {
        // Comes before connecting, so a refused move needs neither the password nor a session.
        RefuseMultiDayOccurrence(Event);
        const std::unique_ptr<TCalDAVClient> Client = ConnectCalDAV(Calendar, Options);
        RewriteCalDAVEvent(*Client, Event.ResourceURL, Options, [&](const TIcalLibrary& Library, const std::string& Text) {
            const TLocalDateTime Shown = DayStart(Event.EventDate);
            // The occurrence helper wants an explicit end, so the old length is added to the new
            // start: 540 to 600 moved to 840 gives 840 + 60 = 900. The plain move below gets the
            // old times and the new start instead.
            if (Event.Recurring)
                return ChangeRecurringOccurrence(Library, Text, Event.SeriesId, Event.RecurrenceId, Shown,
                                                 Event.StartMinute, Event.EndMinute, Event.Title, DayStart(NewDate),
                                                 NewStart, NewStart + (Event.EndMinute - Event.StartMinute), false,
                                                 true);
            return MoveSimpleCalendarEvent(Library, Text, Shown, Event.StartMinute, Event.EndMinute, DayStart(NewDate),
                                           NewStart);
        });
        break;
    }
    }
}

// Sends the user's answer to an invitation. Response goes unchanged to whichever provider holds
// the event.
void RespondToRemoteEvent(TComboCalendarStore& Store, const TComboEvent& Event, const std::string& Response,
                          const TRemoteWriteOptions& Options)
{
    if (Event.ResourceURL.empty())
        Refuse(RefreshBeforeRespondMessage);
    const TRemoteCalendar Calendar = FindCalendar(Store, Event.CalendarId);
    switch (ProviderOf(Calendar.Id)) {
    case TProvider::Microsoft:
        cloudwrites::MicrosoftRespondToEvent(Calendar.AccountId, Calendar.URL, Event.ResourceURL, Response,
                                             IsMicrosoftWorkCalendar(Calendar.Id), Event.SeriesId, Options);
        break;
    case TProvider::Google:
        WithAccountSecret(Calendar, [&](const std::string& Token) {
            cloudwrites::GoogleRespondToEvent(Token, Calendar.URL, Event.ResourceURL, Response, Event.SeriesId,
                                              Options);
        });
        break;
    case TProvider::CalDAV: {
        // The answer is written into the occurrence's exception, which carries its times too.
        RefuseMultiDayOccurrence(Event);
        // The session also reads the event anew, so the answer is added to the server's current
        // text and not to the copy on screen.
        const std::unique_ptr<TCalDAVClient> Client = ConnectCalDAV(Calendar, Options);
        RewriteCalDAVEvent(*Client, Event.ResourceURL, Options, [&](const TIcalLibrary& Library, const std::string& Text) {
            // Both calls pass the account's user name, which tells whose answer is being set. A
            // repeating event also needs the series, day and minutes, so that only this occurrence
            // is answered.
            if (Event.Recurring)
                return SetRecurringCalendarResponse(Library, Text, Event.SeriesId, Event.RecurrenceId,
                                                    DayStart(Event.EventDate), Event.StartMinute, Event.EndMinute,
                                                    Event.Title, Calendar.Username, Response);
            return SetCalendarResponse(Library, Text, Calendar.Username, Response);
        });
        break;
    }
    }
}
