// The Graph event mapping without a server: times (UTC only, converted to the local clock),
// all-day dates, the Teams lines, reminders, the body, participants and answer words, and the
// UTC text of the writes.
#include "TestSupport.h"
#include "uCalendarDateTime.h"
#include "uLumivaneError.h"
#include "uMicrosoftCalendarAPI.h"

#include <gtest/gtest.h>

using testsupport::ErrorOf;
using testsupport::ScopedTZ;

namespace {

// Runs the text through the provider's JSON parser and then the event mapping, so the tests can
// keep events as plain text. The result depends on the process's time zone; a test that calls this
// must set a ScopedTZ first.
TCalendarOccurrence Parse(const std::string& text)
{
    return microsoft::ParseEvent(TProviderJson::parse(text));
}

// Expected times are wall-clock parts in the zone the test has set, not UTC. No zone is passed in,
// so a wrong conversion in the mapping can't be hidden by the same mistake here.
TLocalDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return EncodeLocalDateTime(y, mo, d, h, mi, s);
}

TEST(MicrosoftEvent, Scopes)
{
    // The two lists differ only in the last scope: shared calendars can be written with a work
    // account but only read with a personal one. The sign-in tests compare the same lists in the
    // authorization address, so order and spacing matter there too.
    EXPECT_EQ(MicrosoftScopes(true), "openid offline_access User.Read Calendars.ReadWrite Calendars.ReadWrite.Shared");
    EXPECT_EQ(MicrosoftScopes(false), "openid offline_access User.Read Calendars.ReadWrite Calendars.Read.Shared");
    EXPECT_TRUE(IsMicrosoftCalendar("mswork-{A}"));
    EXPECT_TRUE(IsMicrosoftCalendar("mspersonal-{A}"));
    // The prefix is matched with its case, so an upper-case one is not taken for a Microsoft
    // calendar.
    EXPECT_FALSE(IsMicrosoftCalendar("MSWORK-{A}"));
    EXPECT_FALSE(IsMicrosoftCalendar("google-{A}"));
}

TEST(MicrosoftEvent, AnOrganisedTeamsMeeting)
{
    // A zone away from UTC makes the conversion visible; under UTC, a time passed through
    // unconverted would still compare equal.
    ScopedTZ berlin("Europe/Berlin");
    // Some entries are malformed on purpose: a string among the phones and one among the
    // attendees, a phone without a number, an attendee without an address. They must be skipped
    // without losing the event. The end time also carries a trailing Z and a lower-case zone name,
    // and both are accepted.
    const TCalendarOccurrence o = Parse(R"({
      "id": "AAMkAGI=", "subject": "Planning", "type": "singleInstance",
      "webLink": "https://outlook.office365.com/owa/?itemid=AAMkAGI%3D", "showAs": "busy",
      "originalStartTimeZone": "W. Europe Standard Time", "hasAttachments": true,
      "isReminderOn": true, "reminderMinutesBeforeStart": 15,
      "location": {"displayName": "Room 4"},
      "bodyPreview": "Agenda", "body": {"contentType": "HTML", "content": "<p>Agenda</p>"},
      "start": {"dateTime": "2025-03-01T13:30:00.0000000", "timeZone": "UTC"},
      "end": {"dateTime": "2025-03-01T14:00:00.1234567Z", "timeZone": "utc"},
      "responseStatus": {"response": "organizer", "time": "0001-01-01T00:00:00Z"},
      "onlineMeetingProvider": "teamsForBusiness",
      "onlineMeeting": {"joinUrl": "https://teams.microsoft.com/l/meetup-join/1", "conferenceId": "123456",
                        "tollNumber": "+1 555 0100", "tollFreeNumber": "", "quickDial": "+1 555 0100,,123456#",
                        "phones": [{"number": "+49 30 1234"}, "not an object", {"type": "home"}]},
      "organizer": {"emailAddress": {"name": "Ann Lee", "address": "ann@contoso.example"}},
      "attendees": [
        {"type": "required", "status": {"response": "none"}, "emailAddress": {"name": "Ann", "address": "ANN@contoso.example"}},
        {"type": "required", "status": {"response": "tentativelyAccepted"}, "emailAddress": {"name": "Bo", "address": "bo@contoso.example"}},
        {"type": "optional", "emailAddress": {"name": "Cy", "address": "cy@contoso.example"}},
        "not an attendee",
        {"type": "required"}
      ]})");
    EXPECT_EQ(o.UID, "AAMkAGI=");
    EXPECT_EQ(o.ResourceURL, "AAMkAGI=");
    EXPECT_EQ(o.Title, "Planning");
    EXPECT_FALSE(o.Recurring);
    EXPECT_EQ(o.EventStatus, "busy");
    EXPECT_EQ(o.OriginalTimeZone, "W. Europe Standard Time");
    // The event only says that attachments exist, so a single placeholder entry stands for them.
    EXPECT_EQ(o.Attachments, "[{\"title\":\"Attachments available in Outlook\"}]");
    // Offsets are seconds relative to the start, negative for before it: 15 minutes become -(15 *
    // 60) = -900.
    EXPECT_EQ(o.Reminders, "[{\"method\":\"popup\",\"related\":\"start\",\"offset\":-900}]");
    EXPECT_EQ(o.Location, "Room 4");
    // The HTML content and the plain preview land in separate fields. The type is written "HTML"
    // here, so its upper case must be recognised.
    EXPECT_EQ(o.HTMLDescription, "<p>Agenda</p>");
    EXPECT_EQ(o.Description, "Agenda");
    // 13:30 UTC is 14:30 in Berlin in March; the fraction is dropped, not rounded.
    EXPECT_EQ(o.StartLocal, At(2025, 3, 1, 14, 30));
    EXPECT_EQ(o.EndLocal, At(2025, 3, 1, 15, 0));
    EXPECT_FALSE(o.AllDay);
    // The user organises the event: no invitation to answer.
    EXPECT_EQ(o.ResponseStatus, "");
    EXPECT_EQ(o.MeetingURL, "https://teams.microsoft.com/l/meetup-join/1");
    // Lines are joined by CRLF with none after the last, in the order provider, conference ID,
    // toll number, quick dial, phones. The empty toll-free number leaves no blank "Dial-in" line.
    EXPECT_EQ(o.ConferenceDetails, "Microsoft Teams\r\nConference ID: 123456\r\nDial-in: +1 555 0100\r\n"
                                   "Quick dial: +1 555 0100,,123456#\r\nDial-in: +49 30 1234");
    // The organizer once and first; the attendee entry with the organizer's address is left out.
    EXPECT_EQ(o.Participants,
              R"([{"name":"Ann Lee","address":"ann@contoso.example","status":"","organizer":true},)"
              R"({"name":"Bo","address":"bo@contoso.example","status":"TENTATIVE","organizer":false},)"
              R"({"name":"Cy","address":"cy@contoso.example","status":"NEEDS-ACTION","organizer":false}])");
    EXPECT_EQ(o.RecurrenceId, "");
}

TEST(MicrosoftEvent, DefaultsAndVariants)
{
    ScopedTZ utc("UTC");
    // Valid times shared by the events below, so that only the fields placed before them decide
    // the result. Each prefix must end with a comma.
    const std::string times = R"("start": {"dateTime": "2025-03-01T09:00:00", "timeZone": "UTC"},
                                 "end": {"dateTime": "2025-03-01T10:00:00", "timeZone": "UTC"})";
    TCalendarOccurrence o = Parse("{\"id\": \"e1\", " + times + "}");
    EXPECT_EQ(o.Title, "(No title)");
    // An absent reminder flag gives empty text, while an explicit false gives "[]" below. The two
    // must stay distinct: nothing was said about reminders, against there being none.
    EXPECT_EQ(o.Reminders, "");
    EXPECT_EQ(o.ResponseStatus, "");
    EXPECT_EQ(o.Participants, "[]");
    EXPECT_EQ(o.ConferenceDetails, "");
    EXPECT_EQ(o.Attachments, "");

    o = Parse("{\"id\": \"e1\", \"subject\": \"\", \"isReminderOn\": false, " + times + "}");
    // A subject that is present but empty is kept as it is. The placeholder title is for a missing
    // subject or one that is not a string, such as the number 7 below.
    EXPECT_EQ(o.Title, "");
    EXPECT_EQ(o.Reminders, "[]");
    o = Parse("{\"id\": \"e1\", \"subject\": 7, \"isReminderOn\": true, " + times + "}");
    EXPECT_EQ(o.Title, "(No title)");
    // The reminder is on but no minutes are given, so no offset can be worked out and the list
    // stays empty.
    EXPECT_EQ(o.Reminders, "[]");

    o = Parse("{\"id\": \"e1\", \"type\": \"occurrence\", \"seriesMasterId\": \"m1\", "
              "\"body\": {\"contentType\": \"text\", \"content\": \"plain\"}, \"bodyPreview\": \"p\", "
              "\"onlineMeeting\": {\"conferenceId\": \"9\"}, \"onlineMeetingProvider\": \"skypeForBusiness\", "
              "\"responseStatus\": {\"response\": \"notResponded\"}, "
              "\"attendees\": [{\"emailAddress\": {\"address\": \"a@x.example\"}, \"status\": {\"response\": \"accepted\"}},"
              "{\"emailAddress\": {\"address\": \"b@x.example\"}, \"status\": {\"response\": \"organizer\"}}], " +
              times + "}");
    EXPECT_TRUE(o.Recurring);
    EXPECT_EQ(o.SeriesId, "m1");
    // The text body wins over the preview "p", and the HTML field stays empty.
    EXPECT_EQ(o.Description, "plain");
    EXPECT_EQ(o.HTMLDescription, "");
    // Only the ID line appears: this provider gets no heading, unlike Teams in the test above.
    EXPECT_EQ(o.ConferenceDetails, "Conference ID: 9");
    EXPECT_EQ(o.ResponseStatus, "NEEDS-ACTION");
    // No organizer: every attendee is listed.
    EXPECT_EQ(o.Participants, R"([{"name":"","address":"a@x.example","status":"ACCEPTED","organizer":false},)"
                              R"({"name":"","address":"b@x.example","status":"","organizer":false}])");
    o = Parse("{\"id\": \"e1\", \"type\": \"seriesMaster\", " + times + "}");
    // The series master counts as recurring just as a single occurrence does.
    EXPECT_TRUE(o.Recurring);
}

TEST(MicrosoftEvent, AllDayDates)
{
    // Midnight to midnight in UTC, left open so that each event can add its own original zone.
    const std::string day = R"("id": "d", "isAllDay": true,
        "start": {"dateTime": "2025-03-01T00:00:00.0000000", "timeZone": "UTC"},
        "end": {"dateTime": "2025-03-02T00:00:00.0000000", "timeZone": "UTC"})";
    {
        // Ten hours behind UTC: the converted start is the day before, the written date holds.
        ScopedTZ honolulu("Pacific/Honolulu");
        // Midnight UTC on 1 March is 14:00 on 28 February in Honolulu. An original zone of UTC, in
        // whichever case it is written, means the written date is already the right one and must
        // not be shifted.
        const TCalendarOccurrence o = Parse("{" + day + ", \"originalStartTimeZone\": \"utc\"}");
        EXPECT_TRUE(o.AllDay);
        EXPECT_EQ(o.StartLocal, At(2025, 3, 1));
        EXPECT_EQ(o.EndLocal, At(2025, 3, 2));
        // Another zone's all-day event takes the local date of its converted start.
        const TCalendarOccurrence other = Parse("{" + day + ", \"originalStartTimeZone\": \"Hawaiian Standard Time\"}");
        // Here the shift is wanted: the start becomes 28 February 14:00 and the end 1 March 14:00,
        // and only the dates are kept.
        EXPECT_EQ(other.StartLocal, At(2025, 2, 28));
        EXPECT_EQ(other.EndLocal, At(2025, 3, 1));
    }
    ScopedTZ berlin("Europe/Berlin");
    // A Berlin all-day event of three days, as Graph gives it in UTC.
    const TCalendarOccurrence three = Parse(R"({"id": "d", "isAllDay": true, "originalStartTimeZone": "W. Europe Standard Time",
        "start": {"dateTime": "2025-02-28T23:00:00.0000000", "timeZone": "UTC"},
        "end": {"dateTime": "2025-03-03T23:00:00.0000000", "timeZone": "UTC"}})");
    // Berlin is one hour ahead, so 23:00 UTC on 28 February is midnight on 1 March. The end is
    // exclusive: 4 March means the event covers the 1st, 2nd and 3rd.
    EXPECT_EQ(three.StartLocal, At(2025, 3, 1));
    EXPECT_EQ(three.EndLocal, At(2025, 3, 4));
    // A zero-length one still covers its day.
    const TCalendarOccurrence none = Parse(R"({"id": "d", "isAllDay": true, "originalStartTimeZone": "UTC",
        "start": {"dateTime": "2025-03-01T00:00:00", "timeZone": "UTC"},
        "end": {"dateTime": "2025-03-01T00:00:00", "timeZone": "UTC"}})");
    // With an exclusive end, equal start and end would cover no day, so the end moves one day on.
    EXPECT_EQ(none.EndLocal, At(2025, 3, 2));
}

TEST(MicrosoftEvent, RefusedEvents)
{
    ScopedTZ utc("UTC");
    // Varies only the start's text and zone. The end is always valid, so a refusal can only come
    // from the start.
    const auto event = [](const std::string& start, const std::string& zone = "UTC") {
        return R"({"id": "e", "start": {"dateTime": ")" + start + R"(", "timeZone": ")" + zone +
               R"("}, "end": {"dateTime": "2025-03-01T10:00:00", "timeZone": "UTC"}})";
    };
    // A fraction needs at least one digit and nothing but digits, so a bare dot fails with or
    // without the Z. Other zones are refused, not converted. A missing start and a start of the
    // wrong type give different sentences. Attendees that are not an array refuse the whole event,
    // although a bad entry inside the array is merely skipped.
    const std::pair<std::string, std::string> cases[] = {
        {event("2025-03-01T09:00:00.00a0000"), "Microsoft returned an invalid event time."},
        {event("2025-03-01T09:00:00."), "Microsoft returned an invalid event time."},
        {event("2025-03-01T09:00:00.Z"), "Microsoft returned an invalid event time."},
        {event("2025-02-30T09:00:00"), "Microsoft returned an invalid event time."},
        {event("2025-03-01 09:00:00"), "Microsoft returned an invalid event time."},
        {event(""), "Microsoft returned an invalid event time."},
        {event("2025-03-01T09:00:00", "Pacific Standard Time"), "Microsoft returned an unsupported event time zone."},
        {R"({"id": "e", "end": {"dateTime": "2025-03-01T10:00:00", "timeZone": "UTC"}})",
         "Microsoft returned an event without a date."},
        {R"({"start": {"dateTime": "2025-03-01T09:00:00", "timeZone": "UTC"}})", "Microsoft returned an event without an ID."},
        {R"({"id": "e", "start": "2025-03-01T09:00:00", "end": {}})", "Microsoft returned invalid calendar data."},
        {R"({"id": "e", "attendees": {"a": 1}, "start": {"dateTime": "2025-03-01T09:00:00", "timeZone": "UTC"},
             "end": {"dateTime": "2025-03-01T10:00:00", "timeZone": "UTC"}})",
         "Microsoft returned invalid calendar data."},
    };
    for (const auto& [text, sentence] : cases)
        EXPECT_EQ(ErrorOf([&] { Parse(text); }), sentence) << text;
}

TEST(MicrosoftEvent, ResponseWords)
{
    // Words are compared without regard to case. The organizer gets an empty status because there
    // is nothing to answer, while no answer yet, however it is worded, becomes NEEDS-ACTION.
    const std::pair<const char*, const char*> cases[] = {
        {"accepted", "ACCEPTED"}, {"ACCEPTED", "ACCEPTED"},        {"tentativelyAccepted", "TENTATIVE"},
        {"declined", "DECLINED"}, {"organizer", ""},               {"Organizer", ""},
        {"none", "NEEDS-ACTION"}, {"notResponded", "NEEDS-ACTION"}, {"", "NEEDS-ACTION"},
    };
    for (const auto& [word, status] : cases)
        EXPECT_EQ(microsoft::ResponseStatus(word), status) << word;
}

TEST(MicrosoftEvent, UTCTextOfLocalTimes)
{
    ScopedTZ berlin("Europe/Berlin");
    // Berlin's clocks go from 02:00 to 03:00 on 29 March 2026, so the two days have different
    // offsets.
    const TDayNumber march28 = EncodeDayNumber(2026, 3, 28), march29 = EncodeDayNumber(2026, 3, 29);
    // Minutes count from local midnight: 600 is 10:00, which is 09:00 UTC in winter time.
    EXPECT_EQ(microsoft::LocalUTC(march28, 600), "2026-03-28T09:00:00");
    // 1440 is allowed and means the midnight that ends the day, which lets an event run up to it.
    EXPECT_EQ(microsoft::LocalUTC(march28, 1440), "2026-03-28T23:00:00");
    // The minutes are read as clock time, not as time elapsed: 180 is 03:00 summer time, hence
    // 01:00 UTC, although only two hours have passed since midnight.
    EXPECT_EQ(microsoft::LocalUTC(march29, 180), "2026-03-29T01:00:00");
    // 150 is 02:30, inside the skipped hour. It is refused instead of being moved silently to a
    // neighbouring time.
    EXPECT_EQ(ErrorOf([&] { microsoft::LocalUTC(march29, 150); }),
              "That local time does not exist. Choose another time.");
    // The accepted range is 0 to 1440 inclusive; these two calls lie just outside each end.
    EXPECT_EQ(ErrorOf([&] { microsoft::LocalUTC(march28, 1441); }), "Invalid event time.");
    EXPECT_EQ(ErrorOf([&] { microsoft::LocalUTC(march28, -1); }), "Invalid event time.");
}

} // namespace
