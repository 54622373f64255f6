// Google event objects read into occurrence records, and the local times the writes send, with
// the computer's zone set per test.
#include "IcalTestSupport.h"
#include "uGoogleCalendarAPI.h"

#include <gtest/gtest.h>

using icaltest::ErrorOf;
using icaltest::ScopedTZ;

namespace {

// The text must be well-formed JSON, because it is parsed here before ParseGoogleEventObject sees
// it. Leaving out defaults passes null, which means that the calendar's default reminders are not
// known.
TCalendarOccurrence Parse(const std::string& text, const TProviderJson* defaults = nullptr)
{
    return ParseGoogleEventObject(TProviderJson::parse(text), defaults);
}

// Folds the three outcomes into one string so that a table can compare them: "parsed", the bare
// sentence of a general failure, or the sentence behind "left out: " when only this event's dates
// are unusable. EGoogleEventDates is caught first so that it keeps its prefix even where it is
// also an ELumivaneError. Any other exception escapes and fails the test.
std::string ParseError(const std::string& text)
{
    try {
        Parse(text);
        return "parsed";
    } catch (const EGoogleEventDates& e) {
        return std::string("left out: ") + e.what();
    } catch (const ELumivaneError& e) {
        return e.what();
    }
}

std::string Local(TLocalDateTime t)
{
    return FormatLocalDateTimeText(t);
}

// Bare members without the enclosing braces, so it can be spliced into an object that a case has
// begun. The case supplies the comma before it and the closing brace. It runs from 10:00 to 11:00
// at +01:00.
const std::string Timed = R"("start":{"dateTime":"2026-03-10T10:00:00+01:00"},"end":{"dateTime":"2026-03-10T11:00:00+01:00"})";

TEST(GoogleEventParsing, DatesAndTimes)
{
    // The expected local times hold only for this zone, which is one hour ahead of UTC in winter
    // and two in summer.
    ScopedTZ zone("Europe/Berlin");
    // The end date is exclusive: a one-day event on 1 March ends at midnight on 2 March.
    const TCalendarOccurrence allDay =
        Parse(R"({"id":"a","start":{"date":"2026-03-01"},"end":{"date":"2026-03-02"}})");
    EXPECT_TRUE(allDay.AllDay);
    EXPECT_EQ(Local(allDay.StartLocal), "2026-03-01T00:00:00");
    EXPECT_EQ(Local(allDay.EndLocal), "2026-03-02T00:00:00");

    // Offsets, UTC and fractions; the instant lands on the local clock (the change to summer
    // time is at 01:00 UTC on 29 March).
    const std::pair<std::string, std::string> times[] = {
        {"2026-03-10T10:00:00+01:00", "2026-03-10T10:00:00"},
        {"2026-03-10T09:00:00Z", "2026-03-10T10:00:00"},
        {"2026-03-10T04:30:00-04:30", "2026-03-10T10:00:00"},
        {"2026-03-10T10:00:59.999+01:00", "2026-03-10T10:00:59"},
        {"2026-03-29T00:59:59Z", "2026-03-29T01:59:59"},
        {"2026-03-29T01:00:00Z", "2026-03-29T03:00:00"},
        {"2026-10-25T00:30:00Z", "2026-10-25T02:30:00"},
        {"2026-10-25T01:30:00Z", "2026-10-25T02:30:00"},
    };
    // 04:30 at -04:30 is 09:00 UTC, so it reads 10:00 in Berlin. Fractions are cut, not rounded:
    // 59.999 seconds stay 59. In March one second carries 01:59:59 to 03:00:00. In October 00:30
    // and 01:30 UTC both read 02:30, so the local text alone cannot tell the two instants apart.
    // Start and end are the same instant here, which is accepted.
    for (const auto& [given, local] : times) {
        const TCalendarOccurrence o = Parse(R"({"id":"t","start":{"dateTime":")" + given +
                                            R"(","timeZone":"Europe/Berlin"},"end":{"dateTime":")" + given + R"("}})");
        EXPECT_FALSE(o.AllDay);
        EXPECT_EQ(Local(o.StartLocal), local) << given;
        // The zone name comes from the start alone, as the end carries none.
        EXPECT_EQ(o.OriginalTimeZone, "Europe/Berlin");
    }

    // Both arguments are raw JSON, so a case can put an empty object or a plain string where a
    // date object belongs.
    const auto event = [](const std::string& start, const std::string& end) {
        return R"({"id":"x","start":)" + start + R"(,"end":)" + end + "}";
    };
    // Serves as the end of most refusals. Paired with a faulty timed start it would also be
    // inconsistent, but the expected sentences show that the fault in the start is reported first.
    const std::string day = R"({"date":"2026-03-01"})";
    // The prefix marks the line between bad data and dates out of range. "2026-3-01" has the wrong
    // shape and is a general failure, while "2025-13-01" has the right shape but no such month, so
    // only that event is left out. Timed values differ: 30 February with a time is a general
    // failure. In the last case 00:30 at +02:00 is 22:30 UTC on the day before, which falls in
    // year 0 and cannot be converted.
    const std::pair<std::string, std::string> refusals[] = {
        {event(R"({"dateTime":"2026-03-10T10:00:00"})", day), "Google returned an event time without a time-zone offset."},
        {event(R"({"dateTime":"2026-03-10 10:00:00Z"})", day), "Google returned an invalid event time."},
        {event(R"({"dateTime":"2026-03-10T25:00:00Z"})", day), "Google returned an invalid event time."},
        {event(R"({"dateTime":"2026-02-30T10:00:00Z"})", day), "Google returned an invalid event time."},
        {event(R"({"dateTime":"2026-03-10T10:00:00+0100"})", day), "Google returned an invalid event time."},
        {event(R"({"dateTime":"2026-03-10T10:00Z"})", day), "Google returned an invalid event time."},
        {event(R"({})", day), "Google returned an invalid event time."},
        {event(day, R"({"dateTime":"2026-03-10T10:00:00Z"})"), "Google returned inconsistent event dates."},
        {R"({"id":"x","end":{"date":"2026-03-01"}})", "Google returned an event without a date."},
        {event(R"("2026-03-01")", day), "Invalid Google event data."},
        {event(R"({"date":"2026-3-01"})", day), "Google returned an invalid all-day date."},
        {event(R"({"date":"2026-0x-01"})", day), "Google returned an invalid all-day date."},
        {R"({"start":{"date":"2026-03-01"},"end":{"date":"2026-03-02"}})", "Google returned an event without an ID."},
        {R"({"id":"x","organizer":"me",)" + Timed + "}", "Invalid Google event data."},
        {R"({"id":"x","attendees":{},)" + Timed + "}", "Invalid Google event data."},
        // Well-formed dates the calendar cannot hold: this event is left out of a listing.
        {event(R"({"date":"2025-13-01"})", day), "left out: Google returned an invalid all-day date."},
        {event(R"({"date":"2025-02-30"})", day), "left out: Google returned an invalid all-day date."},
        {event(R"({"date":"0000-01-01"})", day), "left out: Google returned an invalid all-day date."},
        {event(R"({"date":"2026-03-05"})", R"({"date":"2026-03-04"})"), "left out: Google returned an invalid all-day date."},
        {event(R"({"dateTime":"0000-01-01T10:00:00Z"})", R"({"dateTime":"0000-01-01T11:00:00Z"})"),
         "left out: Unable to convert a Google event time."},
        {event(R"({"dateTime":"0001-01-01T00:30:00+02:00"})", R"({"dateTime":"0001-01-01T01:00:00Z"})"),
         "left out: Unable to convert a Google event time."},
    };
    for (const auto& [text, sentence] : refusals)
        EXPECT_EQ(ParseError(text), sentence) << text;
    // A zero-length all-day event is no failure.
    EXPECT_EQ(ParseError(event(day, day)), "parsed");
}

TEST(GoogleEventParsing, FieldsParticipantsAndConference)
{
    ScopedTZ zone("Europe/Berlin");
    // Usable entries are mixed with junk on purpose: a string among the attendees, a numeric
    // responseStatus, a number among the attachments and an unknown member. None of it may cost
    // the event its good entries.
    const TCalendarOccurrence o = Parse(R"({
        "id": "ev1", "status": "confirmed", "htmlLink": "https://calendar.example/ev1",
        "summary": "Review", "location": "Room 4", "description": "<b>Agenda</b>",
        "recurringEventId": "series1",
        "start": {"dateTime": "2026-03-10T10:00:00+01:00", "timeZone": "Europe/Paris"},
        "end": {"dateTime": "2026-03-10T11:00:00+01:00"},
        "organizer": {"email": "Boss@Example.com", "displayName": "The Boss"},
        "attendees": [
            {"email": "me@example.com", "self": true, "responseStatus": "tentative"},
            {"email": "boss@example.com", "displayName": "Boss", "responseStatus": "accepted"},
            "not an object",
            {"email": "x@example.com", "responseStatus": "needsAction", "organizer": true},
            {"email": "y@example.com", "responseStatus": 5}
        ],
        "conferenceData": {
            "conferenceSolution": {"name": "Google Meet"},
            "conferenceId": "abc-defg-hij",
            "notes": "Bring coffee",
            "entryPoints": [
                {"entryPointType": "video", "uri": "https://meet.example/abc", "label": "HTTPS://MEET.EXAMPLE/ABC", "pin": "42"},
                {"entryPointType": "phone", "uri": "tel:+1-555-0100", "label": "+1 555-0100", "accessCode": "77", "passcode": "p", "password": "w", "meetingCode": "m"},
                {"entryPointType": "more", "uri": "https://more.example/"}
            ]
        },
        "attachments": [{"title": "Slides", "fileUrl": "https://drive.example/1"}, {"fileUrl": "https://drive.example/2"}, 7],
        "summaryOverride": 3
    })");
    EXPECT_EQ(o.UID, "ev1");
    // Holds the bare event ID, the same value as UID, and not a full address.
    EXPECT_EQ(o.ResourceURL, "ev1");
    EXPECT_EQ(o.SeriesId, "series1");
    // Set by recurringEventId, although this event has no recurrence rule of its own.
    EXPECT_TRUE(o.Recurring);
    EXPECT_EQ(o.Title, "Review");
    EXPECT_EQ(o.Location, "Room 4");
    EXPECT_EQ(o.WebURL, "https://calendar.example/ev1");
    EXPECT_EQ(o.EventStatus, "confirmed");
    EXPECT_EQ(o.HTMLDescription, "<b>Agenda</b>");
    // The name is kept as Google sent it, while the local times still follow the computer's zone.
    EXPECT_EQ(o.OriginalTimeZone, "Europe/Paris");
    // Without a hangoutLink the address of the video entry point is used.
    EXPECT_EQ(o.MeetingURL, "https://meet.example/abc");
    // Taken from the attendee marked self and put into upper case.
    EXPECT_EQ(o.ResponseStatus, "TENTATIVE");
    // The video address and its label, which differs only in case, are dropped because MeetingURL
    // already holds that address, but its PIN stays. The phone entry keeps both label and address,
    // since those two differ.
    EXPECT_EQ(o.ConferenceDetails,
              "Google Meet\r\nMeeting ID: abc-defg-hij\r\nBring coffee\r\nPIN: 42\r\n+1 555-0100\r\ntel:+1-555-0100\r\n"
              "Access code: 77\r\nPasscode: p\r\nPassword: w\r\nMeeting code: m\r\nhttps://more.example/");
    // The second attendee counts as organizer because the addresses match when case is ignored,
    // and keeps the attendee's name "Boss" rather than "The Boss". The third counts through its
    // own flag. A responseStatus that is not text becomes NEEDS-ACTION.
    EXPECT_EQ(o.Participants,
              R"([{"name":"","address":"me@example.com","status":"TENTATIVE","organizer":false},)"
              R"({"name":"Boss","address":"boss@example.com","status":"ACCEPTED","organizer":true},)"
              R"({"name":"","address":"x@example.com","status":"NEEDS-ACTION","organizer":true},)"
              R"({"name":"","address":"y@example.com","status":"NEEDS-ACTION","organizer":false}])");
    // An attachment without a title gets a stock one, and the number is skipped.
    EXPECT_EQ(o.Attachments,
              R"([{"title":"Slides","url":"https://drive.example/1"},{"title":"Attachment","url":"https://drive.example/2"}])");
    EXPECT_EQ(o.Reminders, "");

    // Defaults: no title, no attendees, an organizer nobody lists, a Meet link of its own.
    const TCalendarOccurrence bare = Parse(R"({"id":"ev2","recurrence":["RRULE:FREQ=DAILY"],
        "hangoutLink":"https://meet.example/own","organizer":{"email":"org@example.com","displayName":"Org"},
        "conferenceData":{"entryPoints":[{"entryPointType":"video","uri":"https://meet.example/other"}]},
        "attachments":"none",)" + Timed + "}");
    EXPECT_EQ(bare.Title, "(No title)");
    // A recurrence list is enough to set this, even though SeriesId stays empty.
    EXPECT_TRUE(bare.Recurring);
    EXPECT_EQ(bare.SeriesId, "");
    // The event's own link wins over the video entry point, whose different address then appears
    // in ConferenceDetails.
    EXPECT_EQ(bare.MeetingURL, "https://meet.example/own");
    EXPECT_EQ(bare.ConferenceDetails, "https://meet.example/other");
    // An organizer missing from the attendees is added with an empty status, as no answer is
    // known.
    EXPECT_EQ(bare.Participants, R"([{"name":"Org","address":"org@example.com","status":"","organizer":true}])");
    // Attachments of the wrong type are ignored, whereas attendees of the wrong type refuse the
    // whole event.
    EXPECT_EQ(bare.Attachments, "");
    EXPECT_EQ(bare.ResponseStatus, "");
    EXPECT_EQ(bare.HTMLDescription, "");
}

TEST(GoogleEventParsing, Reminders)
{
    const TProviderJson defaults = TProviderJson::parse(R"([{"method":"popup","minutes":30},{"method":"email","minutes":1440}])");
    // Takes one member without braces; withDefaults false passes null in place of the defaults.
    const auto reminders = [&](const std::string& member, bool withDefaults) {
        return GoogleReminderJSON(TProviderJson::parse("{" + member + "}"), withDefaults ? &defaults : nullptr);
    };
    // An empty string means that the event says nothing usable about reminders. It differs from
    // "[]", which says that there are none.
    EXPECT_EQ(reminders(R"("x":1)", true), "");
    EXPECT_EQ(reminders(R"("reminders":[])", true), "");
    // With the defaults unknown, a placeholder entry records that they apply.
    EXPECT_EQ(reminders(R"("reminders":{"useDefault":true})", false), R"([{"method":"default","related":"start","offset":0}])");
    // Offsets are seconds relative to the start, negative before it: 30 minutes become -1800.
    EXPECT_EQ(reminders(R"("reminders":{"useDefault":true})", true),
              R"([{"method":"popup","related":"start","offset":-1800},{"method":"email","related":"start","offset":-86400}])");
    // 50000 minutes is dropped, while 40320 (four weeks, -2419200 seconds) is accepted below.
    EXPECT_EQ(reminders(R"("reminders":{"useDefault":false,"overrides":[{"method":"popup","minutes":10},{"method":"popup","minutes":50000}]})", true),
              R"([{"method":"popup","related":"start","offset":-600}])");
    // Zero is valid. An empty method, a negative value, a non-object and even 5.0, which JSON
    // reads as a floating-point number, are skipped one by one.
    EXPECT_EQ(reminders(R"("reminders":{"overrides":[{"method":"email","minutes":40320},{"method":"popup","minutes":0},{"method":"","minutes":5},{"method":"popup","minutes":5.0},{"method":"popup","minutes":-1},"x"]})", false),
              R"([{"method":"email","related":"start","offset":-2419200},{"method":"popup","related":"start","offset":0}])");
    // Switching the defaults off without overrides means no reminders, even when defaults are
    // supplied.
    EXPECT_EQ(reminders(R"("reminders":{"useDefault":false})", true), "[]");
}

TEST(GoogleEventParsing, LocalTimesOfWrites)
{
    ScopedTZ zone("Europe/Berlin");
    const TDayNumber march28 = EncodeDayNumber(2026, 3, 28);
    const TDayNumber march29 = EncodeDayNumber(2026, 3, 29);
    EXPECT_EQ(LocalRFC3339(march28, 23 * 60), "2026-03-28T22:00:00Z");
    // 1440 is allowed and means midnight at the end of the day, here 00:00 on 29 March.
    EXPECT_EQ(LocalRFC3339(march28, 1440), "2026-03-28T23:00:00Z");
    EXPECT_EQ(LocalRFC3339(march29, 90), "2026-03-29T00:30:00Z");
    // Minutes are read as clock time, not as time elapsed since midnight. Midnight is 23:00 UTC,
    // so adding 180 minutes would give 02:00 UTC, but 03:00 on the clock is already summer time
    // and gives 01:00 UTC.
    EXPECT_EQ(LocalRFC3339(march29, 3 * 60), "2026-03-29T01:00:00Z");
    EXPECT_EQ(LocalRFC3339(march29, 10 * 60), "2026-03-29T08:00:00Z");
    // 150 minutes is 02:30, inside the hour the clock skips that night.
    EXPECT_EQ(ErrorOf([&] { LocalRFC3339(march29, 150); }), "That local time does not exist. Choose another time.");
    // The accepted range is 0 to 1440 inclusive; both neighbours are refused.
    EXPECT_EQ(ErrorOf([&] { LocalRFC3339(march29, 1441); }), "Invalid event time.");
    EXPECT_EQ(ErrorOf([&] { LocalRFC3339(march29, -1); }), "Invalid event time.");
}

} // namespace
