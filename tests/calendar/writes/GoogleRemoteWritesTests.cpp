// The writes of events of a connected Google calendar through the routing, against the Google
// fake, with the account's refresh token and the desktop client secret in the real test keyring.
#include "GoogleFake.h"
#include "TestSupport.h"
#include "uCalDAVCredentials.h"
#include "uComboCalendarWrites.h"
#include "uGoogleClientCredentials.h"

#include <gtest/gtest.h>

#include <ctime>

using connectorpeers::GoogleFakeState;
using connectorpeers::TestGoogleClientId;
using connectorpeers::TestGoogleClientSecret;
using nlohmann::json;

namespace {

const char* const Alice = "alice@example.com";
const char* const AliceAccount = "{60061E00-0000-4000-8000-00000000B0B0}";
const std::string Calendar = "google-{60061E00-0000-4000-8000-000000000002}";

TDayNumber May(int Day)
{
    return EncodeDayNumber(2026, 5, Day);
}

class GoogleRemoteWrites : public connectorpeers::TGoogleFakeSuite {
protected:
    void SetUp() override
    {
        const json untitled = {{"id", "untitled"},
                               {"etag", "\"u1\""},
                               {"start", {{"dateTime", "2026-05-19T09:00:00Z"}}},
                               {"end", {{"dateTime", "2026-05-19T09:30:00Z"}}},
                               {"attendees", json::array({{{"email", Alice}, {"self", true}}})}};
        fake->SetState(GoogleFakeState(
            {{Alice, {{"calendars", json::array({{{"id", Alice}, {"primary", true}}})},
                      {"events", {{Alice, json::array({untitled})}}}}}},
            {{"1//alice", Alice}}));
        SaveCalendarPassword(AliceAccount, "1//alice");
        SaveGoogleClientSecret(TestGoogleClientSecret, TestGoogleClientId);
        TNewRemoteCalendar calendar;
        calendar.Id = Calendar;
        calendar.Name = "Alice";
        calendar.URL = Alice;
        store.AddRemoteCalendars(AliceAccount, Alice, {calendar});
        options.Google.ClientId = TestGoogleClientId;
        options.Google.Service = fake->Service();
    }
    void TearDown() override
    {
        DeleteCalendarPassword(AliceAccount);
        DeleteCalendarPassword(ClientCredentialKey(TestGoogleClientId));
    }

    // The untitled event as the cache shows it (times in UTC, the zone of this test).
    static TComboEvent Untitled()
    {
        TComboEvent e;
        e.Id = "remote-{00000000-0000-4000-8000-000000000001}";
        e.CalendarId = Calendar;
        e.Title = "(No title)";
        e.EventDate = May(19);
        e.StartMinute = 9 * 60;
        e.EndMinute = 9 * 60 + 30;
        e.IsRemote = true;
        e.ResourceURL = "untitled";
        FillDayMinuteOccurrenceTimes(e);
        return e;
    }
    static json Stored(const std::string& id)
    {
        const json state = fake->State();
        for (const json& e : state["accounts"][Alice]["events"][Alice])
            if (e["id"] == id)
                return e;
        return {};
    }

    // Local time is UTC for this test, and the zone before it again afterwards.
    struct TUtcZone {
        struct TReset {
            ~TReset() { ::tzset(); }
        } reset; // destroyed last, once the variable is back
        testsupport::ScopedEnv env{"TZ", "UTC"};
        TUtcZone() { ::tzset(); }
    } zone;
    testsupport::TempDir dir;
    TComboCalendarStore store{dir.file("combo-calendar.sqlite3")};
    TRemoteWriteOptions options;
};

TEST_F(GoogleRemoteWrites, CreateMoveAnswerAndDelete)
{
    SaveRemoteEvent(store, Calendar, TComboEvent(), true, "Planning", May(20), 10 * 60, 11 * 60, {}, {}, false, false,
                    "", options);
    const json created = fake->State()["accounts"][Alice]["events"][Alice].back();
    EXPECT_EQ(created["summary"], "Planning");
    EXPECT_EQ(created["start"]["dateTime"], "2026-05-20T10:00:00Z");

    // The cached placeholder title never reaches Google: the event stays untitled.
    MoveRemoteEvent(store, Untitled(), May(21), 8 * 60, options);
    json moved = Stored("untitled");
    EXPECT_FALSE(moved.contains("summary"));
    EXPECT_EQ(moved["start"]["dateTime"], "2026-05-21T08:00:00Z");
    EXPECT_EQ(moved["end"]["dateTime"], "2026-05-21T08:30:00Z");

    TComboEvent now = Untitled();
    now.EventDate = May(21);
    now.StartMinute = 8 * 60;
    now.EndMinute = 8 * 60 + 30;
    FillDayMinuteOccurrenceTimes(now);
    RespondToRemoteEvent(store, now, "ACCEPTED", options);
    EXPECT_EQ(Stored("untitled")["attendees"][0]["responseStatus"], "accepted");

    // Changed on Google between the read and the write: refused, and the other change stays.
    fake->TouchAfterRead(Alice, "untitled");
    try {
        DeleteRemoteEvent(store, now, false, options);
        ADD_FAILURE() << "deleted";
    } catch (const ELumivaneError& e) {
        EXPECT_STREQ(e.what(), "The event changed on Google. Refresh the calendar and try again.");
    }
    EXPECT_NE(Stored("untitled")["status"], "cancelled");
    DeleteRemoteEvent(store, now, false, options);
    EXPECT_EQ(Stored("untitled")["status"], "cancelled");
}

} // namespace
