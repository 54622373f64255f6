// Google event objects to occurrence records: dates and times, participants, reminders,
// conference details and attachments.
#include "uGoogleCalendarAPI.h"

#include "uCalendarReminders.h"
#include "uCalendarText.h"
#include "uLumivaneError.h"
#include "uPortableTime.h"

#include <algorithm>

namespace {

constexpr const char* InvalidEventData = "Invalid Google event data.";
constexpr const char* InvalidAllDayDate = "Google returned an invalid all-day date.";
constexpr const char* InvalidEventTime = "Google returned an invalid event time.";
constexpr const char* UnconvertibleEventTime = "Unable to convert a Google event time.";
// Reminders further ahead than 28 days are not kept.
constexpr int64_t MaxReminderMinutes = 40320;

// `Count` decimal digits of `Text` from `At`; false when one is not a digit.
bool Digits(const std::string& Text, size_t At, size_t Count, int32_t& Value)
{
    // The length is tested before any character is read, so callers may pass positions near or
    // past the end of the text. Value is meaningful only when the result is true, since a bad
    // character leaves it half built.
    if (At + Count > Text.size())
        return false;
    Value = 0;
    for (size_t i = At; i < At + Count; ++i) {
        const char c = Text[i];
        if (c < '0' || c > '9')
            return false;
        Value = Value * 10 + (c - '0');
    }
    return true;
}

// An RFC 3339 time with a zone offset ("2026-03-29T01:30:00.250+02:00") as Unix seconds; the
// fraction is dropped. False for any other text. A year 0 reads, but is no day the calendar
// can hold: `YearZero` tells the caller.
bool ReadRFC3339(const std::string& Text, int64_t& Unix, bool& YearZero)
{
    int32_t year, month, day, hour, minute, second;
    // Twenty characters is the shortest full form, "2026-03-29T01:30:00Z". The minimum also
    // guarantees that position 19, read below for the fraction, exists.
    if (Text.size() < 20 || !Digits(Text, 0, 4, year) || Text[4] != '-' || !Digits(Text, 5, 2, month) ||
        Text[7] != '-' || !Digits(Text, 8, 2, day) || Text[10] != 'T' || !Digits(Text, 11, 2, hour) ||
        Text[13] != ':' || !Digits(Text, 14, 2, minute) || Text[16] != ':' || !Digits(Text, 17, 2, second))
        return false;
    size_t at = 19;
    if (Text[at] == '.') {
        // A dot needs at least one digit after it, so "01:30:00.Z" is refused. The digits are
        // passed over without being kept, and any number of them is accepted.
        const size_t first = ++at;
        while (at < Text.size() && Text[at] >= '0' && Text[at] <= '9')
            ++at;
        if (at == first)
            return false;
    }
    int64_t offset = 0;
    if (at < Text.size() && Text[at] == 'Z') {
        ++at;
    } else if (at < Text.size() && (Text[at] == '+' || Text[at] == '-')) {
        int32_t offsetHours, offsetMinutes;
        // The colon's position is checked against the length before it is read. In "+02:00" the
        // sign is at `at`, the hours at +1, the colon at +3 and the minutes at +4, which is why
        // six characters are consumed.
        if (!Digits(Text, at + 1, 2, offsetHours) || at + 3 >= Text.size() || Text[at + 3] != ':' ||
            !Digits(Text, at + 4, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59)
            return false;
        offset = (Text[at] == '-' ? -1 : 1) * (offsetHours * 3600 + offsetMinutes * 60);
        at += 6;
    } else {
        return false;
    }
    // Text left over after the zone makes the whole time invalid, and so does a leap second
    // written as 60.
    if (at != Text.size() || hour > 23 || minute > 59 || second > 59)
        return false;
    YearZero = year == 0;
    // Year 0 gets only a rough month and day check, and Unix is left as it was. The caller must
    // therefore look at YearZero before using Unix.
    if (YearZero)
        return month >= 1 && month <= 12 && day >= 1 && day <= 31;
    TDayNumber dayNumber;
    if (!TryEncodeDayNumber(year, month, day, dayNumber))
        return false;
    // Local time minus offset gives UTC: 01:30 on 29 March at +02:00 loses 7200 seconds and
    // becomes 23:30 on 28 March.
    Unix = UnixSecondsOfUTC(TLocalDateTime::FromDay(dayNumber, hour * 3600 + minute * 60 + second)) - offset;
    return true;
}

// Unknown or missing answers count as not yet answered, so the result is never empty;
// ParseGoogleEventObject relies on that.
std::string MappedStatus(const std::string& Status)
{
    if (Status == "accepted")
        return "ACCEPTED";
    if (Status == "declined")
        return "DECLINED";
    if (Status == "tentative")
        return "TENTATIVE";
    return "NEEDS-ACTION";
}

// The break goes before a line and not after it, so the text never ends in one. An empty first
// line leaves the text empty, which lets the solution name be added without a test.
void AddLine(std::string& Text, const std::string& Line)
{
    if (!Text.empty())
        Text += "\r\n";
    Text += Line;
}

// The dial-in lines of "conferenceData"; fills `MeetingURL` from the first video entry point
// when the event had no meeting link of its own.
std::string ConferenceDetails(const TProviderJson& Conference, std::string& MeetingURL)
{
    std::string text;
    if (const auto solution = Conference.find("conferenceSolution");
        solution != Conference.end() && solution->is_object())
        AddLine(text, JsonText(*solution, "name"));
    if (const std::string id = JsonText(Conference, "conferenceId"); !id.empty())
        AddLine(text, "Meeting ID: " + id);
    if (const std::string notes = JsonText(Conference, "notes"); !notes.empty())
        AddLine(text, notes);
    if (const TProviderJson* entries = JsonArrayIfAny(Conference, "entryPoints")) {
        for (const TProviderJson& entry : *entries) {
            if (!entry.is_object())
                continue;
            const std::string uri = JsonText(entry, "uri");
            std::string label = JsonText(entry, "label");
            if (label.empty())
                label = uri;
            // The link is chosen before the two comparisons below, so the entry that supplies it
            // does not repeat the same address among the dial-in lines. Later video entries do not
            // replace it, and their addresses are listed as text.
            if (MeetingURL.empty() && SameTextAscii(JsonText(entry, "entryPointType"), "video"))
                MeetingURL = uri;
            if (!label.empty() && !SameTextAscii(label, MeetingURL))
                AddLine(text, label);
            // An entry without a label already used its uri as the label, so this test keeps it
            // from appearing twice. A phone entry with both gives two lines.
            if (!uri.empty() && uri != label && !SameTextAscii(uri, MeetingURL))
                AddLine(text, uri);
            // The access codes follow the entry they belong to, since nothing else in the text
            // ties a PIN to its number.
            for (const auto& [member, caption] :
                 {std::pair{"pin", "PIN: "}, std::pair{"accessCode", "Access code: "},
                  std::pair{"passcode", "Passcode: "}, std::pair{"password", "Password: "},
                  std::pair{"meetingCode", "Meeting code: "}})
                if (const std::string value = JsonText(entry, member); !value.empty())
                    AddLine(text, caption + value);
        }
    }
    return TrimText(text);
}

std::string AttachmentsOf(const TProviderJson& Event)
{
    const TProviderJson* items = JsonArrayIfAny(Event, "attachments");
    if (!items)
        return {};
    TAttachments attachments;
    for (const TProviderJson& item : *items) {
        if (!item.is_object())
            continue;
        std::string title = JsonText(item, "title");
        if (title.empty())
            title = "Attachment";
        attachments.push_back(TAttachment{title, JsonText(item, "fileUrl"), true});
    }
    return AttachmentsJson(attachments);
}

} // namespace

// A "date" value takes precedence and gives midnight of that day with no zone conversion, so an
// all-day event stays on its day everywhere. A "dateTime" goes through Unix seconds to this
// machine's local time, and its original offset is not kept.
TLocalDateTime EventDate(const TProviderJson* Obj, bool& IsAllDay)
{
    IsAllDay = false;
    if (!Obj)
        throw ELumivaneError("Google returned an event without a date.");
    const std::string date = JsonText(*Obj, "date");
    if (!date.empty()) {
        int32_t year, month, day;
        if (date.size() != 10 || !Digits(date, 0, 4, year) || !Digits(date, 5, 2, month) || !Digits(date, 8, 2, day))
            throw ELumivaneError(InvalidAllDayDate);
        // A day such as 30 February is refused rather than moved into the next month.
        TDayNumber dayNumber;
        // The type of exception decides what becomes of the listing: malformed text above raises
        // the general error, which ends it, while a well-formed day that does not exist raises
        // EGoogleEventDates and costs only this event.
        if (!TryEncodeDayNumber(year, month, day, dayNumber))
            throw EGoogleEventDates(InvalidAllDayDate);
        IsAllDay = true;
        return TLocalDateTime::FromDay(dayNumber);
    }
    const std::string dateTime = JsonText(*Obj, "dateTime");
    const size_t t = dateTime.find('T');
    if (t == std::string::npos)
        throw ELumivaneError(InvalidEventTime);
    // The search starts after the "T" because the hyphens of the date would otherwise pass for a
    // negative offset.
    if (dateTime.find_first_of("Z+-", t + 1) == std::string::npos)
        throw ELumivaneError("Google returned an event time without a time-zone offset.");
    int64_t unix = 0;
    bool yearZero = false;
    if (!ReadRFC3339(dateTime, unix, yearZero))
        throw ELumivaneError(InvalidEventTime);
    // Must come before the conversion: unix is still 0 here and would turn into a date around the
    // start of 1970.
    if (yearZero)
        throw EGoogleEventDates(UnconvertibleEventTime);
    TCTm local;
    if (!LumivaneLocalTime(&unix, &local))
        throw ELumivaneError(UnconvertibleEventTime);
    TDayNumber dayNumber;
    // Year counts from 1900 and Mon from 0, so 126 and 2 mean March 2026. The day is checked again
    // because conversion can cross the limit: 9999-12-31T23:30:00Z falls in year 10000 on a clock
    // ahead of UTC.
    if (!TryEncodeDayNumber(local.Year + 1900, local.Mon + 1, local.MDay, dayNumber))
        throw EGoogleEventDates(UnconvertibleEventTime);
    // A C library may report second 60 for a leap second. At 23:59:60 that would make 86400, which
    // is already the next day, so it is held at 59.
    return TLocalDateTime::FromDay(dayNumber, local.Hour * 3600 + local.Min * 60 + std::min(local.Sec, 59));
}

// Three results must be told apart: empty text when the event has no reminders object, a single
// "default" entry when it uses defaults the caller did not supply, and otherwise the list of
// usable entries, which may be empty.
std::string GoogleReminderJSON(const TProviderJson& Event, const TProviderJson* Defaults)
{
    const auto reminders = Event.find("reminders");
    if (reminders == Event.end() || !reminders->is_object())
        return {};
    const bool useDefault = JsonFlag(*reminders, "useDefault");
    TCalendarReminders out;
    // The writes read a single event and may have no defaults at hand, so the fact that defaults
    // apply is recorded instead of being lost.
    if (useDefault && !Defaults) {
        TCalendarReminder entry;
        entry.Method = "default";
        out.push_back(entry);
        return CalendarRemindersJson(out);
    }
    const TProviderJson* source = useDefault ? Defaults : JsonArrayIfAny(*reminders, "overrides");
    if (source) {
        for (const TProviderJson& item : *source) {
            int64_t minutes = 0;
            const std::string method = JsonText(item, "method");
            // An unusable entry is skipped by itself and the others are kept. Zero minutes, a
            // reminder at the start, is allowed, and so is exactly 40320.
            if (!item.is_object() || !JsonInteger(item, "minutes", minutes) || minutes < 0 ||
                minutes > MaxReminderMinutes || method.empty())
                continue;
            TCalendarReminder entry;
            entry.Method = method;
            // Offsets are relative to the start and negative before it: 30 minutes ahead becomes
            // -1800 seconds.
            entry.OffsetSeconds = -60 * minutes;
            out.push_back(entry);
        }
    }
    return CalendarRemindersJson(out);
}

// Builds the record in one pass and throws on the first fault that makes the event unusable, so no
// partly filled record reaches a caller. Optional texts may stay empty, but an ID, a start and an
// end are required.
TCalendarOccurrence ParseGoogleEventObject(const TProviderJson& Event, const TProviderJson* Defaults)
{
    TCalendarOccurrence o;
    o.UID = JsonText(Event, "id");
    if (o.UID.empty())
        throw ELumivaneError("Google returned an event without an ID.");
    o.ResourceURL = o.UID;
    o.SeriesId = JsonText(Event, "recurringEventId");
    // An expanded occurrence names its series in recurringEventId, while the series event itself
    // carries the recurrence rules; either one marks the event as recurring.
    o.Recurring = !o.SeriesId.empty() || JsonArrayIfAny(Event, "recurrence") != nullptr;
    o.Title = JsonText(Event, "summary");
    if (o.Title.empty())
        o.Title = "(No title)";
    o.Location = JsonText(Event, "location");
    o.WebURL = JsonText(Event, "htmlLink");
    o.EventStatus = JsonText(Event, "status");
    o.Description = JsonText(Event, "description");
    // A single "<" is enough to treat the description as HTML. Description keeps the same text in
    // either case.
    if (o.Description.find('<') != std::string::npos)
        o.HTMLDescription = o.Description;

    const TProviderJson* start = JsonObjectMember(Event, "start", InvalidEventData);
    const TProviderJson* end = JsonObjectMember(Event, "end", InvalidEventData);
    const TProviderJson* organizer = JsonObjectMember(Event, "organizer", InvalidEventData);
    const TProviderJson* attendees = JsonArrayMember(Event, "attendees", InvalidEventData);

    // The event's own link is read first because ConferenceDetails fills MeetingURL only when it
    // is empty, and leaves lines equal to it out of the text.
    o.MeetingURL = JsonText(Event, "hangoutLink");
    if (const auto conference = Event.find("conferenceData"); conference != Event.end() && conference->is_object())
        o.ConferenceDetails = ConferenceDetails(*conference, o.MeetingURL);
    o.Reminders = GoogleReminderJSON(Event, Defaults);
    o.Attachments = AttachmentsOf(Event);
    if (start)
        o.OriginalTimeZone = JsonText(*start, "timeZone");

    bool endAllDay = false;
    o.StartLocal = EventDate(start, o.AllDay);
    // The end gets its own flag so that a "date" start with a "dateTime" end is noticed. All-day
    // ends are exclusive: an event on 1 March alone ends on 2 March, and an end equal to the start
    // is still accepted.
    o.EndLocal = EventDate(end, endAllDay);
    if (o.AllDay != endAllDay)
        throw ELumivaneError("Google returned inconsistent event dates.");
    // An all-day end is exclusive: one before the start leaves nothing to show.
    if (o.AllDay && o.EndLocal < o.StartLocal)
        throw EGoogleEventDates(InvalidAllDayDate);

    const std::string organizerEmail = organizer ? JsonText(*organizer, "email") : std::string();
    TParticipants participants;
    if (attendees) {
        for (const TProviderJson& item : *attendees) {
            if (!item.is_object())
                continue;
            TParticipant p;
            p.Name = JsonText(item, "displayName");
            p.Address = JsonText(item, "email");
            p.Status = MappedStatus(JsonText(item, "responseStatus"));
            p.Organizer = JsonFlag(item, "organizer");
            // The first attendee marked as self decides the user's answer, since a mapped status
            // is never empty. Without such an attendee ResponseStatus stays empty, which differs
            // from NEEDS-ACTION.
            if (JsonFlag(item, "self") && o.ResponseStatus.empty())
                o.ResponseStatus = p.Status;
            participants.push_back(std::move(p));
        }
    }
    // Runs after the attendee loop and also when the event lists no attendees, so an organizer
    // named only in its own object is still handed on.
    if (organizer)
        AddOrganizerLast(participants, JsonText(*organizer, "displayName"), organizerEmail);
    o.Participants = ParticipantsJson(participants);
    return o;
}
