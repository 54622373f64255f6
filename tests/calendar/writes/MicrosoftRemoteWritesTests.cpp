// The writes of events of connected Microsoft calendars through the routing, against the fake of
// Graph and the identity platform, with the account's refresh token in the real test keyring.
#include "MicrosoftFake.h"
#include "TestSupport.h"
#include "uCalDAVCredentials.h"
#include "uComboCalendarWrites.h"

#include <gtest/gtest.h>

using connectorpeers::TFakeMicrosoft;
using nlohmann::json;

namespace {

const char* const Account = "{3E0D5C1A-0000-4000-8000-00000000E001}";
const std::string Work = "mswork-{3E0D5C1A-0000-4000-8000-0000000000A1}";

// Both events last from 09:00 to 10:00 UTC on 19 May 2026, so they differ only in id, subject and
// the account's answer to them.
json Event(const std::string& id, const std::string& subject, const std::string& response)
{
    return {{"id", id}, {"subject", subject}, {"type", "singleInstance"}, {"responseStatus", {{"response", response}}},
            {"start", {{"dateTime", "2026-05-19T09:00:00.0000000"}, {"timeZone", "UTC"}}},
            {"end", {{"dateTime", "2026-05-19T10:00:00.0000000"}, {"timeZone", "UTC"}}}};
}

TEST(MicrosoftRemoteWrites, TheRoutingReachesGraph)
{
    // With local time at UTC, minutes of the day match the fake's clock times directly: 9 * 60 is
    // 09:00.
    testsupport::ScopedTZ utc("UTC");
    const json account = {
        {"tenant", "organizations"},
        {"user", {{"id", "work-user"}}},
        {"refresh_tokens", {"rt-work"}},
        {"calendars", json::array({{{"id", "AAMkCal"}, {"canEdit", true},
                                    {"events", json::array({Event("mine", "Review", "organizer"),
                                                            Event("invite", "Design", "notResponded")})}}})}};
    TFakeMicrosoft fake(json{{"accounts", json::array({account})}});
    // The stored token has to be one the fake lists under refresh_tokens, as the writes sign in
    // with it.
    SaveCalendarPassword(Account, "rt-work");
    testsupport::TempDir dir;
    TComboCalendarStore store(dir.file("combo-calendar.sqlite3"));
    // The address here is the calendar's Graph id rather than a URL, and it must equal the id
    // seeded in the fake.
    store.AddRemoteCalendars(Account, "work-user", {{Work, "Work", "AAMkCal", isUnknown, ckLegacy}});
    TRemoteWriteOptions options;
    options.Microsoft = fake.Connection();

    TComboEvent mine;
    mine.CalendarId = Work;
    mine.Title = "Review";
    mine.EventDate = EncodeDayNumber(2026, 5, 19);
    mine.StartMinute = 9 * 60;
    mine.EndMinute = 10 * 60;
    mine.IsRemote = true;
    mine.ResourceURL = "mine";
    // 8 * 60 is 480 minutes after midnight, hence the expected 08:00 on the 20th.
    MoveRemoteEvent(store, mine, EncodeDayNumber(2026, 5, 20), 8 * 60, options);
    EXPECT_EQ(fake.StoredEvent("AAMkCal", "mine").at("start").at("dateTime"), "2026-05-20T08:00:00");

    // The copy still carries 19 May, 09:00 to 10:00, which are also the invitation's times; the
    // resource id alone points it at the other event.
    TComboEvent invite = mine;
    invite.ResourceURL = "invite";
    // The answer goes in as the upper-case iCalendar word and is stored in Graph's lower-case
    // form.
    RespondToRemoteEvent(store, invite, "ACCEPTED", options);
    EXPECT_EQ(fake.StoredEvent("AAMkCal", "invite").at("responseStatus").at("response"), "accepted");
    // Each write refreshed the account's token, which stays stored.
    EXPECT_EQ(LoadCalendarPassword(Account), fake.State().at("issued_refresh").back());
    DeleteCalendarPassword(Account);
}

} // namespace
