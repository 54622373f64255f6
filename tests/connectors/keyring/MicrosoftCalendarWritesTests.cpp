// The five Microsoft Graph writes against the loopback fake of Graph and the identity platform,
// with the refresh tokens in the real test keyring: the read-only refusal before anything is
// read, the event's version read and sent with If-Match (412 when it changed in between), the
// shape checks of the server copy, the request bodies, and the refusals that send nothing.
#include "MicrosoftFake.h"
#include "TestSupport.h"
#include "uCalDAVCredentials.h"
#include "uCalendarRecurrence.h"
#include "uMicrosoftCalendarAPI.h"

#include <gtest/gtest.h>

using connectorpeers::HeaderValues;
using connectorpeers::TFakeMicrosoft;
using nlohmann::json;
using testsupport::ErrorOf;

namespace {

// Different ids from the client suite's, so the two do not touch each other's tokens in the
// keyring.
const char* const WorkAccount = "{3E0D5C1A-0000-4000-8000-00000000B001}";
const char* const PersonalAccount = "{3E0D5C1A-0000-4000-8000-00000000B002}";
// The Windows name of the zone, which is how these events and the recurrence calls name it. The
// local clock is set separately, by the fixture's Europe/Berlin.
const char* const Berlin = "W. Europe Standard Time";
// Shown both when Graph refuses the write because the version is outdated and when the times read
// back already differ from those the caller passed.
const char* const Changed = "The event changed on Microsoft. Refresh the calendar and try again.";
const char* const OccurrenceChanged = "The occurrence changed on Microsoft. Refresh the calendar and try again.";
const char* const ReadOnly = "This Microsoft calendar is read-only for your account.";
const char* const InvalidTimes = "Enter a title and valid event times.";

json Time(const std::string& utc)
{
    return {{"dateTime", utc + ".0000000"}, {"timeZone", "UTC"}};
}

// The fields in extra replace the defaults by top-level key, so a case that gives responseStatus
// replaces the whole object. Without it the event is the user's own, with the answer organizer.
json Event(const std::string& id, const std::string& start, const std::string& end, json extra = json::object())
{
    json e = {{"id", id}, {"type", "singleInstance"}, {"start", Time(start)}, {"end", Time(end)},
              {"originalStartTimeZone", Berlin}, {"responseStatus", {{"response", "organizer"}}}};
    e.update(extra);
    return e;
}

// One event for each case the writes tell apart. Stored times are UTC and the tests speak Berlin
// time, so an event at 09:00 here is at minute 600, 10:00, in the calls.
json Config()
{
    // Already accepted, so a write that rebuilt the guest from his address alone would lose his
    // answer.
    const json bo = {{"emailAddress", {{"name", "Bo"}, {"address", "bo@x.example"}}}, {"type", "required"},
                     {"status", {{"response", "accepted"}}}};
    const json work = json::array({
        Event("single", "2026-03-10T09:00:00", "2026-03-10T10:00:00",
              {{"subject", "Review"}, {"attendees", json::array({bo})}}),
        Event("untitled", "2026-03-11T09:00:00", "2026-03-11T10:00:00"),
        Event("invite", "2026-03-12T13:00:00", "2026-03-12T14:00:00",
              {{"subject", "Design"}, {"responseStatus", {{"response", "notResponded"}}},
               {"organizer", {{"emailAddress", {{"address", "carol@x.example"}}}}}}),
        Event("master", "2026-03-02T08:00:00", "2026-03-02T08:15:00",
              {{"type", "seriesMaster"}, {"subject", "Standup"},
               {"recurrence", {{"pattern", {{"type", "daily"}, {"interval", 1}}},
                               {"range", {{"type", "noEnd"}, {"startDate", "2026-03-02"}}}}}}),
        Event("occ", "2026-03-04T08:00:00", "2026-03-04T08:15:00",
              {{"type", "occurrence"}, {"seriesMasterId", "master"}, {"subject", "Standup"},
               {"responseStatus", {{"response", "none"}}}}),
        Event("exc", "2026-03-05T10:00:00", "2026-03-05T10:15:00",
              {{"type", "exception"}, {"seriesMasterId", "master"}, {"subject", "Standup (moved)"}}),
        Event("stray", "2026-03-06T08:00:00", "2026-03-06T08:15:00",
              {{"type", "occurrence"}, {"seriesMasterId", "single"}, {"subject", "Review"}}),
        Event("late", "2026-03-13T22:00:00", "2026-03-13T23:00:00", {{"subject", "Late"}}),
        Event("allday", "2026-03-16T00:00:00", "2026-03-17T00:00:00",
              {{"subject", "Offsite"}, {"isAllDay", true}, {"originalStartTimeZone", "UTC"}}),
        Event("multi", "2026-03-19T09:00:00", "2026-03-20T09:00:00", {{"subject", "Trip"}}),
        Event("hidden", "2026-03-18T09:00:00", "2026-03-18T10:00:00",
              {{"subject", "Board"}, {"hideAttendees", true}, {"attendees", json::array()}}),
        Event("bare", "2026-03-18T11:00:00", "2026-03-18T12:00:00", {{"subject", "Bare"}}),
    });
    // The calendars differ in the rights and meeting providers read before a write: no edit
    // rights, shared, and one with an empty provider list.
    const json workAccount = {
        {"tenant", "organizations"},
        {"user", {{"id", "work-user"}}},
        {"refresh_tokens", {"rt-work"}},
        {"calendars",
         json::array({
             {{"id", "AAMkWork"}, {"canEdit", true}, {"allowedOnlineMeetingProviders", {"skypeForBusiness", "TeamsForBusiness"}},
              {"events", work}},
             {{"id", "AAMkRO"}, {"canEdit", false}, {"events", json::array({Event("ro", "2026-03-10T09:00:00", "2026-03-10T10:00:00")})}},
             {{"id", "AAMkShared"}, {"canEdit", true}, {"isSharedWithMe", true},
              {"events", json::array({Event("shared", "2026-03-10T09:00:00", "2026-03-10T10:00:00", {{"subject", "S"}})})}},
             {{"id", "AAMkNoTeams"}, {"canEdit", true}, {"allowedOnlineMeetingProviders", json::array()}},
         })}};
    // Holds the same shared calendar and event as the work account, so the kind of account is the
    // one difference between the two moves tested.
    const json personalAccount = {
        {"tenant", "consumers"},
        {"user", {{"id", "home-user"}}},
        {"refresh_tokens", {"rt-personal"}},
        {"calendars", json::array({{{"id", "AAMkShared"}, {"canEdit", true}, {"isSharedWithMe", true},
                                    {"events", json::array({Event("shared", "2026-03-10T09:00:00", "2026-03-10T10:00:00",
                                                                  {{"subject", "S"}})})}}})}};
    return {{"accounts", json::array({workAccount, personalAccount})}};
}

TDayNumber March(int day)
{
    return EncodeDayNumber(2026, 3, day);
}

TLocalDateTime MarchAt(int day, int hour, int minute, int second = 0)
{
    return EncodeLocalDateTime(2026, 3, day, hour, minute, second);
}

// Unlike the reading suite, this one starts a fresh fake for each test, because writes change its
// events. Request counts can therefore be absolute.
class MicrosoftWrites : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake = std::make_unique<TFakeMicrosoft>(Config());
        // Belongs to the fake just started, so it has to be taken anew along with it.
        connection = fake->Connection();
        SaveCalendarPassword(WorkAccount, "rt-work");
        SaveCalendarPassword(PersonalAccount, "rt-personal");
    }
    void TearDown() override
    {
        DeleteCalendarPassword(WorkAccount);
        DeleteCalendarPassword(PersonalAccount);
    }

    // The write requests (not GET) that reached Graph, and everything logged since `from`.
    std::vector<json> Writes(const std::string& prefix = "/v1.0/") const
    {
        std::vector<json> out;
        // Keeps the order of the log, so the tests can take writes[1] as the second write. Writes
        // that Graph refused are in it too, since they did reach it.
        for (auto& r : fake->RequestsTo(prefix))
            if (r.at("method") != "GET")
                out.push_back(std::move(r));
        return out;
    }
    // Has to be called before the write under test: the tests compare If-Match with the version
    // that was current when the client read the event.
    std::string ETagOf(const std::string& calendar, const std::string& id) const
    {
        return fake->StoredEvent(calendar, id).at("@odata.etag");
    }

    // Shortens the long call for work-account events without a repeat rule or meeting. The times
    // are minutes after local midnight, and an empty id makes it a new event. With series and the
    // expected times given, it edits one occurrence.
    void Save(const std::string& calendar, const std::string& id, const std::string& title, TDayNumber date,
              int32_t start, int32_t end, const std::vector<std::string>& guests = {}, const std::string& series = {},
              TLocalDateTime expectedStart = {}, TLocalDateTime expectedEnd = {}) const
    {
        MicrosoftSaveEvent(WorkAccount, calendar, id, title, true, date, start, end, id.empty(), guests, "", "",
                           series, expectedStart, expectedEnd, false, "", connection);
    }

    testsupport::ScopedTZ berlin{"Europe/Berlin"};
    std::unique_ptr<TFakeMicrosoft> fake;
    TMicrosoftConnection connection;
};

TEST_F(MicrosoftWrites, ReadOnlyCalendarsAreRefusedBeforeTheEventIsRead)
{
    // Wrapped as functions so that one loop can check all five writes for the same refusal. The
    // minutes 600 to 660 match the stored event, so read-only is the one reason left to refuse.
    const std::function<void()> writes[] = {
        [&] { Save("AAMkRO", "ro", "Review", March(10), 600, 660); },
        [&] { MicrosoftDeleteEvent(WorkAccount, "AAMkRO", "ro", true, "", false, {}, {}, connection); },
        [&] {
            MicrosoftSaveSeriesEvent(WorkAccount, "AAMkRO", "ro", "series", "Review", true, {}, {}, 600, 660, Berlin,
                                     connection);
        },
        [&] { MicrosoftMoveEvent(WorkAccount, "AAMkRO", "ro", true, March(10), 600, 660, March(11), 600, "", connection); },
        [&] { MicrosoftRespondToEvent(WorkAccount, "AAMkRO", "ro", "ACCEPTED", true, "", connection); },
    };
    for (const auto& write : writes)
        EXPECT_EQ(ErrorOf(write), ReadOnly);
    // The calendar's rights were asked for, but nothing under its events: the refusal comes before
    // the event is read.
    EXPECT_TRUE(fake->RequestsTo("/v1.0/me/calendars/AAMkRO/events").empty());
    // Each write asked for its own token and for the calendar's rights.
    EXPECT_EQ(fake->RequestsTo("/common/oauth2/v2.0/token").size(), 5u);
    EXPECT_EQ(fake->RequestsTo("/v1.0/me/calendars/AAMkRO?$select=canEdit,isSharedWithMe").size(), 5u);

    // A calendar shared with the account is read-only for a personal account only.
    EXPECT_EQ(ErrorOf([&] {
                  MicrosoftMoveEvent(PersonalAccount, "AAMkShared", "shared", false, March(10), 600, 660, March(11), 600,
                                     "", connection);
              }),
              ReadOnly);
    // The same move on a calendar with the same id passes for the work account.
    MicrosoftMoveEvent(WorkAccount, "AAMkShared", "shared", true, March(10), 600, 660, March(11), 600, "", connection);
    ASSERT_EQ(Writes().size(), 1u);
    EXPECT_EQ(Writes()[0].at("path"), "/v1.0/me/calendars/AAMkShared/events/shared");
}

TEST_F(MicrosoftWrites, ChangesAreConditionalOnTheVersionJustRead)
{
    // Taken before the save, because the successful write gives the event a new version.
    const std::string etag = ETagOf("AAMkWork", "single");
    // Bo is given in another case and Cy with spaces around the address: the first has to be
    // recognised as already invited, the second trimmed.
    Save("AAMkWork", "single", "Review 2", March(10), 14 * 60, 15 * 60, {"BO@x.example", " cy@x.example "});
    auto writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    const json& patch = writes[0];
    EXPECT_EQ(patch.at("method"), "PATCH");
    EXPECT_EQ(patch.at("path"), "/v1.0/me/calendars/AAMkWork/events/single");
    EXPECT_EQ(HeaderValues(patch, "If-Match"), std::vector<std::string>{etag});
    EXPECT_EQ(HeaderValues(patch, "Content-Type"), std::vector<std::string>{"application/json; charset=utf-8"});
    // Parsed with TProviderJson because the order of the keys is checked next; nlohmann::json
    // would sort them by name.
    const auto body = TProviderJson::parse(patch.at("body").get<std::string>());
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items())
        keys.push_back(key);
    // The change names just the fields being written, so the rest of the event on Graph stays as
    // it is.
    EXPECT_EQ(keys, (std::vector<std::string>{"start", "end", "subject", "attendees"}));
    // 14:00 in Berlin in March is 13:00 UTC, written without a zone suffix.
    EXPECT_EQ(body.at("start").dump(), R"({"dateTime":"2026-03-10T13:00:00","timeZone":"UTC"})");
    EXPECT_EQ(body.at("end").dump(), R"({"dateTime":"2026-03-10T14:00:00","timeZone":"UTC"})");
    EXPECT_EQ(body.at("subject"), "Review 2");
    // Bo is kept as Graph gave him (his answer too); only Cy is added.
    ASSERT_EQ(body.at("attendees").size(), 2u);
    // Graph replaces the guest list as a whole, so the guests already there are sent back
    // complete, with their answers.
    EXPECT_EQ(body.at("attendees")[0].at("status").at("response"), "accepted");
    EXPECT_EQ(body.at("attendees")[1].dump(), R"({"emailAddress":{"address":"cy@x.example"},"type":"required"})");
    EXPECT_EQ(fake->StoredEvent("AAMkWork", "single").at("subject"), "Review 2");

    // Guests who are all invited already leave the guest list out of the change.
    Save("AAMkWork", "single", "Review 3", March(10), 14 * 60, 15 * 60, {"Cy@X.example"});
    writes = Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_FALSE(json::parse(writes[1].at("body").get<std::string>()).contains("attendees"));
    EXPECT_EQ(fake->StoredEvent("AAMkWork", "single").at("attendees").size(), 2u);

    // Someone else changes the event between the read and the write.
    fake->Control("set", {{"conflict_next_write", "single"}});
    EXPECT_EQ(ErrorOf([&] { Save("AAMkWork", "single", "Mine", March(10), 600, 660); }), Changed);
    // The title from the earlier save is still there: the conflicting write changed nothing.
    EXPECT_EQ(fake->StoredEvent("AAMkWork", "single").at("subject"), "Review 3");
}

TEST_F(MicrosoftWrites, TheServerCopyMustStillBeTheEventTheUserSaw)
{
    // An occurrence within a second of the cached times is written; two seconds off is refused.
    Save("AAMkWork", "occ", "Standup", March(4), 9 * 60, 9 * 60 + 30, {}, "master", MarchAt(4, 9, 0, 1), MarchAt(4, 9, 15));
    EXPECT_EQ(Writes().size(), 1u);
    EXPECT_EQ(ErrorOf([&] {
                  Save("AAMkWork", "occ", "Standup", March(4), 9 * 60, 9 * 60 + 30, {}, "master", MarchAt(4, 9, 0, 2),
                       MarchAt(4, 9, 15));
              }),
              "The occurrence changed on Microsoft. Refresh the calendar and try again.");
    // The recurring cases check that the type and the series agree: an occurrence or a master
    // without a series named, an occurrence under another series, and a single event with a series
    // named. Then come all-day, multi-day and missing events, a blank title and a length of zero.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { Save("AAMkWork", "occ", "X", March(4), 600, 660); }, "Changing recurring Microsoft events is not supported yet."},
        {[&] { Save("AAMkWork", "master", "X", March(2), 600, 660); }, "Changing recurring Microsoft events is not supported yet."},
        {[&] { Save("AAMkWork", "occ", "X", March(4), 600, 660, {}, "other"); },
         "This occurrence changed on Microsoft. Refresh the calendar."},
        {[&] { Save("AAMkWork", "single", "X", March(10), 600, 660, {}, "master"); },
         "This occurrence changed on Microsoft. Refresh the calendar."},
        {[&] { Save("AAMkWork", "allday", "X", March(16), 600, 660); }, "Editing all-day Microsoft events is not supported yet."},
        {[&] { Save("AAMkWork", "multi", "X", March(19), 600, 660); }, "Editing multi-day Microsoft events is not supported yet."},
        {[&] { Save("AAMkWork", "nowhere", "X", March(19), 600, 660); }, "Microsoft returned HTTP 404 (ErrorItemNotFound)."},
        {[&] { Save("AAMkWork", "single", "   ", March(10), 600, 660); }, InvalidTimes},
        {[&] { Save("AAMkWork", "single", "X", March(10), 660, 660); }, InvalidTimes},
    };
    for (const auto& [write, sentence] : cases)
        EXPECT_EQ(ErrorOf(write), sentence);
    // Only the first occurrence edit reached Graph.
    EXPECT_EQ(Writes().size(), 1u);
    // An event ending exactly at the next midnight is an event of one day.
    Save("AAMkWork", "late", "Late", March(13), 22 * 60, 1440);
    // Midnight in Berlin at the end of 13 March is 23:00 UTC on the same date.
    EXPECT_EQ(json::parse(Writes().back().at("body").get<std::string>()).at("end").at("dateTime"), "2026-03-13T23:00:00");
}

TEST_F(MicrosoftWrites, NewEventsWithMeetingsRepeatsAndGuests)
{
    // Both kinds of meeting at once: the flag asks for a Teams meeting, and the text with the Zoom
    // link becomes the event's body.
    MicrosoftSaveEvent(WorkAccount, "AAMkWork", "", "Kick-off", true, March(16), 9 * 60, 10 * 60, true, {}, "", "", "",
                       {}, {}, true, "Join Zoom: https://zoom.us/j/1", connection);
    auto writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].at("method"), "POST");
    EXPECT_EQ(writes[0].at("path"), "/v1.0/me/calendars/AAMkWork/events");
    // A new event has no earlier version to compare with.
    EXPECT_TRUE(HeaderValues(writes[0], "If-Match").empty());
    // Compared as raw text, so the order of the fields is fixed as well.
    EXPECT_EQ(writes[0].at("body"),
              R"({"start":{"dateTime":"2026-03-16T08:00:00","timeZone":"UTC"},)"
              R"("end":{"dateTime":"2026-03-16T09:00:00","timeZone":"UTC"},"subject":"Kick-off",)"
              R"("body":{"contentType":"text","content":"Join Zoom: https://zoom.us/j/1"},)"
              R"("isOnlineMeeting":true,"onlineMeetingProvider":"TeamsForBusiness"})");
    // The providers are looked up before the event is sent; the list holds two, and
    // TeamsForBusiness is the one used.
    EXPECT_EQ(fake->RequestsTo("/v1.0/me/calendars/AAMkWork?$select=allowedOnlineMeetingProviders").size(), 1u);
    // This calendar's provider list is empty, so the event is not created without its meeting but
    // refused.
    EXPECT_EQ(ErrorOf([&] {
                  MicrosoftSaveEvent(WorkAccount, "AAMkNoTeams", "", "Kick-off", true, March(16), 540, 600, true, {}, "",
                                     "", "", {}, {}, true, "", connection);
              }),
              "Microsoft Teams meetings are not available on this calendar.");

    // A repeating event is sent in the local clock of the Windows zone, with its guests.
    TRecurrenceSpec weekly;
    weekly.Frequency = rfWeekly;
    weekly.EndKind = reAfterCount;
    weekly.Count = 3;
    // The rule is built for the same first day as the event, 16 March.
    const std::string rule = RecurrenceMicrosoftJSON(weekly, TLocalDateTime::FromDay(March(16)), Berlin);
    MicrosoftSaveEvent(WorkAccount, "AAMkWork", "", "Weekly", true, March(16), 9 * 60, 9 * 60 + 30, true,
                       {"dee@x.example"}, rule, Berlin, "", {}, {}, false, "", connection);
    writes = Writes();
    ASSERT_EQ(writes.size(), 2u);
    const auto body = TProviderJson::parse(writes[1].at("body").get<std::string>());
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"start", "end", "subject", "recurrence", "attendees"}));
    // Kept in local time so that the series stays at 09:00 when the clocks change on 29 March. The
    // third repeat, on 30 March, is at 07:00 UTC, while the first is at 08:00.
    EXPECT_EQ(body.at("start").dump(), R"({"dateTime":"2026-03-16T09:00:00","timeZone":"W. Europe Standard Time"})");
    EXPECT_EQ(body.at("end").dump(), R"({"dateTime":"2026-03-16T09:30:00","timeZone":"W. Europe Standard Time"})");
    // Passed through unchanged from the text the recurrence code produced.
    EXPECT_EQ(body.at("recurrence"), TProviderJson::parse(rule));
    EXPECT_EQ(body.at("attendees").dump(), R"([{"emailAddress":{"address":"dee@x.example"},"type":"required"}])");

    // 02:30 on the day the clock springs forward does not exist, though it is sent as local time.
    const std::string spring = RecurrenceMicrosoftJSON(weekly, TLocalDateTime::FromDay(March(29)), Berlin);
    EXPECT_EQ(ErrorOf([&] {
                  // Minutes 150 to 180 are 02:30 to 03:00, and the clock jumps from 02:00 straight
                  // to 03:00. The check has to come from the client here, since no conversion to
                  // UTC takes place that would bring the gap to light.
                  MicrosoftSaveEvent(WorkAccount, "AAMkWork", "", "Early", true, March(29), 150, 180, true, {}, spring,
                                     Berlin, "", {}, {}, false, "", connection);
              }),
              "That local time does not exist. Choose another time.");
    // The two events saved above; neither refusal in this test sent a write.
    EXPECT_EQ(Writes().size(), 2u);
}

TEST_F(MicrosoftWrites, RefusalsThatSendNothingAndGuestListsThatCannotBeKept)
{
    // Counts requests of every kind, token grants included, so the check after the loop covers the
    // whole exchange.
    const size_t before = fake->Requests().size();
    // These are decided from the arguments alone. A meeting, as text or as Teams, and a repeat
    // rule belong to new events; a rule also needs a zone. One guest entry must be one address, a
    // series edit needs the series id, and NEEDS-ACTION is not an answer that can be given.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] {
             MicrosoftSaveEvent(WorkAccount, "AAMkWork", "single", "X", true, March(10), 600, 660, false, {}, "", "", "",
                                {}, {}, false, "Join Zoom", connection);
         },
         "A meeting can only be added to a new event."},
        {[&] {
             MicrosoftSaveEvent(WorkAccount, "AAMkWork", "single", "X", true, March(10), 600, 660, false, {}, "", "", "",
                                {}, {}, true, "", connection);
         },
         "A meeting can only be added to a new event."},
        {[&] {
             MicrosoftSaveEvent(WorkAccount, "AAMkWork", "single", "X", true, March(10), 600, 660, false, {}, "{}", Berlin,
                                "", {}, {}, false, "", connection);
         },
         "Invalid recurring Microsoft event."},
        {[&] {
             MicrosoftSaveEvent(WorkAccount, "AAMkWork", "", "X", true, March(10), 600, 660, true, {}, "{}", "", "", {}, {},
                                false, "", connection);
         },
         "Invalid recurring Microsoft event."},
        {[&] { Save("AAMkWork", "single", "X", March(10), 600, 660, {"a@x.example, b@x.example"}); },
         "Enter valid guest email addresses."},
        {[&] { Save("AAMkWork", "single", "X", March(10), 600, 660, {"not an address"}); },
         "Enter valid guest email addresses."},
        {[&] {
             MicrosoftSaveSeriesEvent(WorkAccount, "AAMkWork", "occ", "", "X", true, {}, {}, 600, 660, Berlin, connection);
         },
         "The recurring series cannot be identified."},
        {[&] { MicrosoftRespondToEvent(WorkAccount, "AAMkWork", "invite", "NEEDS-ACTION", true, "", connection); },
         "Invalid invitation response."},
    };
    for (const auto& [write, sentence] : cases)
        EXPECT_EQ(ErrorOf(write), sentence);
    // Not even a token was asked for.
    EXPECT_EQ(fake->Requests().size(), before);

    // The stored list is empty because it is hidden. Sending Eve alone would replace the real list
    // and drop the guests nobody can see.
    EXPECT_EQ(ErrorOf([&] { Save("AAMkWork", "hidden", "Board", March(18), 600, 660, {"eve@x.example"}); }),
              "Microsoft has hidden the guest list. Invite people in Outlook instead.");
    // This event comes back with no attendees field at all, which does not mean there are no
    // guests. An empty list on an event that does not hide its guests would be a different case.
    EXPECT_EQ(ErrorOf([&] { Save("AAMkWork", "bare", "Bare", March(18), 720, 780, {"eve@x.example"}); }),
              "Microsoft did not return the complete guest list. Refresh the event before inviting people.");
    EXPECT_EQ(ErrorOf([&] {
                  // Valid JSON, but an array where a recurrence object is expected.
                  MicrosoftSaveEvent(WorkAccount, "AAMkWork", "", "New", true, March(16), 540, 600, true, {}, "[1]", Berlin,
                                     "", {}, {}, false, "", connection);
              }),
              "Invalid Microsoft recurrence.");
    EXPECT_TRUE(Writes().empty());
}

TEST_F(MicrosoftWrites, DeletesOfEventsOccurrencesAndSeries)
{
    // "stray" names a single event as its series.
    EXPECT_EQ(ErrorOf([&] {
                  // Has to run while single still exists, since it is deleted next. The event
                  // named as the series is read, and its type is not seriesMaster.
                  MicrosoftDeleteEvent(WorkAccount, "AAMkWork", "stray", true, "single", true, {}, {}, connection);
              }),
              "Microsoft did not return the expected recurring series.");
    const std::string etag = ETagOf("AAMkWork", "single");
    MicrosoftDeleteEvent(WorkAccount, "AAMkWork", "single", true, "", false, {}, {}, connection);
    auto writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].at("method"), "DELETE");
    EXPECT_EQ(writes[0].at("body"), "");
    // A delete is conditional too, so an event changed in the meantime is not removed unseen.
    EXPECT_EQ(HeaderValues(writes[0], "If-Match"), std::vector<std::string>{etag});
    EXPECT_TRUE(fake->StoredEvent("AAMkWork", "single").is_null());

    // The whole series: its master is read and deleted with the master's own version.
    const std::string masterTag = ETagOf("AAMkWork", "master");
    // The times are those of the occurrence the user picked, 08:00 UTC shown as 09:00. They are
    // checked against the occurrence, but the delete goes to the master.
    MicrosoftDeleteEvent(WorkAccount, "AAMkWork", "occ", true, "master", true, MarchAt(4, 9, 0), MarchAt(4, 9, 15),
                         connection);
    writes = Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].at("path"), "/v1.0/me/calendars/AAMkWork/events/master");
    EXPECT_EQ(HeaderValues(writes[1], "If-Match"), std::vector<std::string>{masterTag});
    // With the master gone, the fake no longer has its occurrence nor the moved one.
    EXPECT_TRUE(fake->StoredEvent("AAMkWork", "occ").is_null());
    EXPECT_TRUE(fake->StoredEvent("AAMkWork", "exc").is_null());

    // Deleting a series is asked for, but no series id is given. Falling back to the event itself
    // would delete something other than what was chosen.
    EXPECT_EQ(ErrorOf([&] { MicrosoftDeleteEvent(WorkAccount, "AAMkWork", "late", true, "", true, {}, {}, connection); }),
              "Refresh this recurring event before deleting the series.");
    fake->Control("set", {{"conflict_next_write", "late"}});
    EXPECT_EQ(ErrorOf([&] { MicrosoftDeleteEvent(WorkAccount, "AAMkWork", "late", true, "", false, {}, {}, connection); }),
              Changed);
    EXPECT_FALSE(fake->StoredEvent("AAMkWork", "late").is_null());
    // The two deletes that succeeded and the one refused for its version; the refusals without a
    // version conflict sent none.
    EXPECT_EQ(Writes().size(), 3u);
}

TEST_F(MicrosoftWrites, ASeriesGetsItsNewTimeFromAnUnchangedOccurrence)
{
    // In order: another zone than the event's, an occurrence that was moved, a start five minutes
    // off, a series id that names a single event, and an end before the start. The moved one is
    // given its right times, 11:00 to 11:15 in Berlin, so it is refused for its type and not for
    // its times.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] {
             MicrosoftSaveSeriesEvent(WorkAccount, "AAMkWork", "occ", "master", "X", true, MarchAt(4, 9, 0),
                                      MarchAt(4, 9, 15), 600, 630, "Pacific Standard Time", connection);
         },
         "This series uses a different time zone. Edit it in Outlook to preserve its schedule."},
        {[&] {
             MicrosoftSaveSeriesEvent(WorkAccount, "AAMkWork", "exc", "master", "X", true, MarchAt(5, 11, 0),
                                      MarchAt(5, 11, 15), 600, 630, Berlin, connection);
         },
         "This occurrence differs from the series. Choose an unchanged occurrence to edit the entire series."},
        {[&] {
             MicrosoftSaveSeriesEvent(WorkAccount, "AAMkWork", "occ", "master", "X", true, MarchAt(4, 9, 5),
                                      MarchAt(4, 9, 15), 600, 630, Berlin, connection);
         },
         OccurrenceChanged},
        {[&] {
             MicrosoftSaveSeriesEvent(WorkAccount, "AAMkWork", "stray", "single", "X", true, MarchAt(6, 9, 0),
                                      MarchAt(6, 9, 15), 600, 630, Berlin, connection);
         },
         "Microsoft did not return the expected recurring series."},
        {[&] {
             MicrosoftSaveSeriesEvent(WorkAccount, "AAMkWork", "occ", "master", "X", true, MarchAt(4, 9, 0),
                                      MarchAt(4, 9, 15), 630, 600, Berlin, connection);
         },
         InvalidTimes},
    };
    for (const auto& [write, sentence] : cases)
        EXPECT_EQ(ErrorOf(write), sentence);
    EXPECT_TRUE(Writes().empty());

    // The version of the master, not of the occurrence the user picked, guards this write.
    const std::string masterTag = ETagOf("AAMkWork", "master");
    // The zone is given in lower case and still matches; the body below carries the spelling
    // stored on Graph.
    MicrosoftSaveSeriesEvent(WorkAccount, "AAMkWork", "occ", "master", "Daily standup", true, MarchAt(4, 9, 0),
                             MarchAt(4, 9, 15), 10 * 60, 10 * 60 + 30, "w. europe standard time", connection);
    auto writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].at("path"), "/v1.0/me/calendars/AAMkWork/events/master");
    EXPECT_EQ(HeaderValues(writes[0], "If-Match"), std::vector<std::string>{masterTag});
    // The series keeps its first date and its own zone's clock.
    EXPECT_EQ(writes[0].at("body"), R"({"start":{"dateTime":"2026-03-02T10:00:00","timeZone":"W. Europe Standard Time"},)"
                                    R"("end":{"dateTime":"2026-03-02T10:30:00","timeZone":"W. Europe Standard Time"},)"
                                    R"("subject":"Daily standup"})");
}

TEST_F(MicrosoftWrites, MovesKeepTheLengthAndTheTitleStoredOnMicrosoft)
{
    const std::string etag = ETagOf("AAMkWork", "single");
    // The old times, 600 to 660, serve as the check against the server copy and give the length.
    // From 14:00 on 13 March the hour runs to 15:00, which is 13:00 to 14:00 UTC.
    MicrosoftMoveEvent(WorkAccount, "AAMkWork", "single", true, March(10), 600, 660, March(13), 14 * 60, "", connection);
    auto writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(HeaderValues(writes[0], "If-Match"), std::vector<std::string>{etag});
    // The call takes no title, so Review in the body was read from Graph.
    EXPECT_EQ(writes[0].at("body"), R"({"start":{"dateTime":"2026-03-13T13:00:00","timeZone":"UTC"},)"
                                    R"("end":{"dateTime":"2026-03-13T14:00:00","timeZone":"UTC"},"subject":"Review"})");

    // An event without a title on Microsoft cannot be moved: its display title is never written.
    EXPECT_EQ(ErrorOf([&] {
                  // The event's times match the server copy, so the absent title is what refuses
                  // the move.
                  MicrosoftMoveEvent(WorkAccount, "AAMkWork", "untitled", true, March(11), 600, 660, March(12), 600, "",
                                     connection);
              }),
              InvalidTimes);
    EXPECT_FALSE(fake->StoredEvent("AAMkWork", "untitled").contains("subject"));

    // An event ending at the next midnight ends at minute 1440; a move may not push it past it.
    MicrosoftMoveEvent(WorkAccount, "AAMkWork", "late", true, March(13), 1380, 1440, March(14), 1320, "", connection);
    EXPECT_EQ(ErrorOf([&] {
                  // The event is one hour long, so from minute 1410 it would end at 1470, past
                  // 1440.
                  MicrosoftMoveEvent(WorkAccount, "AAMkWork", "late", true, March(14), 1320, 1380, March(15), 1410, "",
                                     connection);
              }),
              InvalidTimes);
    EXPECT_EQ(ErrorOf([&] {
                  // The old start is a minute off the stored 1320. This difference is found by
                  // comparing with the copy read, without a write being sent.
                  MicrosoftMoveEvent(WorkAccount, "AAMkWork", "late", true, March(14), 1321, 1380, March(15), 600, "",
                                     connection);
              }),
              Changed);
    EXPECT_EQ(ErrorOf([&] {
                  MicrosoftMoveEvent(WorkAccount, "AAMkWork", "allday", true, March(16), 0, 1440, March(17), 600, "",
                                     connection);
              }),
              "Moving all-day Microsoft events is not supported yet.");
    // An occurrence moves on its own with its series named.
    MicrosoftMoveEvent(WorkAccount, "AAMkWork", "occ", true, March(4), 540, 555, March(4), 600, "master", connection);
    // Single, late and the occurrence; the refused moves sent no write.
    EXPECT_EQ(Writes().size(), 3u);
}

TEST_F(MicrosoftWrites, AnswersArePostedWithoutAVersion)
{
    // Given in lower case: answers are recognised in either case, and each leads to its own action
    // in the path.
    MicrosoftRespondToEvent(WorkAccount, "AAMkWork", "invite", "tentative", true, "", connection);
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].at("method"), "POST");
    EXPECT_EQ(writes[0].at("path"), "/v1.0/me/calendars/AAMkWork/events/invite/tentativelyAccept");
    EXPECT_EQ(writes[0].at("body"), R"({"sendResponse":true})");
    // An answer does not overwrite the event's content, so it is sent without a version to match.
    EXPECT_TRUE(HeaderValues(writes[0], "If-Match").empty());
    // The fake's copy is turned into text and parsed again because ParseEvent takes the other JSON
    // type.
    const TCalendarOccurrence answered = microsoft::ParseEvent(
        TProviderJson::parse(fake->StoredEvent("AAMkWork", "invite").dump()));
    // Reads the stored answer back through the client's own parser, so the word sent and the word
    // shown are checked against each other.
    EXPECT_EQ(answered.ResponseStatus, "TENTATIVE");

    // The user's own event has nothing to answer: it reads with no answer status, and Graph
    // refuses an answer to it.
    EXPECT_EQ(microsoft::ParseEvent(TProviderJson::parse(fake->StoredEvent("AAMkWork", "single").dump())).ResponseStatus,
              "");
    // The client sends this answer and leaves the refusal to Graph, whose error code is shown.
    EXPECT_EQ(ErrorOf([&] { MicrosoftRespondToEvent(WorkAccount, "AAMkWork", "single", "ACCEPTED", true, "", connection); }),
              "Microsoft returned HTTP 400 (ErrorInvalidRequest).");
    MicrosoftRespondToEvent(WorkAccount, "AAMkWork", "occ", "DECLINED", true, "master", connection);
    // With its series named, an occurrence is answered on its own; the path holds occ and not
    // master.
    EXPECT_EQ(Writes().back().at("path"), "/v1.0/me/calendars/AAMkWork/events/occ/decline");
}

} // namespace
