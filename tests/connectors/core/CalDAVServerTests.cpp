// The CalDAV client against real servers on loopback: Radicale over TLS with a test CA and
// htpasswd users, and Xandikos over loopback http.
#include "ConnectorPeers.h"
#include "uCalDAV.h"
#include "uCalendarIcal.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

using connectorpeers::TestTransport;

namespace {

// The request body that creates the shared calendar. The display name and the two component types
// set here are what the discovery test later reads back as DisplayName "Work", a known component
// set and task support.
const char* const MakeCalendarBody =
    R"(<?xml version="1.0" encoding="utf-8"?><c:mkcalendar xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:set><d:prop><d:displayname>Work</d:displayname><c:supported-calendar-component-set><c:comp name="VEVENT"/><c:comp name="VTODO"/></c:supported-calendar-component-set></d:prop></d:set></c:mkcalendar>)";

// Weekly on Mondays from 2026-01-05, ten times.
std::string WeeklyEvent(const std::string& summary)
{
    // The UID and start stay fixed and only the summary varies, so successive puts to one address
    // are new versions of the same event. Ten weekly instances from 5 January end on 9 March 2026,
    // since nine weeks are 63 days. The summary goes in unescaped, so callers must pass text that
    // needs no iCalendar escaping.
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Lumivane//Tests//EN\r\nBEGIN:VEVENT\r\n"
           "UID:weekly-1@lumivane.test\r\nDTSTAMP:20251201T000000Z\r\nDTSTART:20260105T090000Z\r\n"
           "DTEND:20260105T100000Z\r\nRRULE:FREQ=WEEKLY;COUNT=10\r\nSUMMARY:" +
           summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// A task with neither a start nor a due date, so finding it cannot depend on a date range.
const char* const Task =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Lumivane//Tests//EN\r\nBEGIN:VTODO\r\n"
    "UID:task-1@lumivane.test\r\nDTSTAMP:20251201T000000Z\r\nSUMMARY:Write the report\r\nEND:VTODO\r\n"
    "END:VCALENDAR\r\n";

// Turns the outcome of a call into a string that one EXPECT_EQ can compare. Only ECalDAV is
// caught; any other exception passes through and fails the test in gtest. The fixed text for a
// call that did not throw makes a missing error show up in the mismatch.
template <typename F>
std::string Failure(F&& f)
{
    try {
        f();
    } catch (const ECalDAV& e) {
        return e.what();
    }
    return "(no failure)";
}

TLocalDateTime Day(int32_t year, int32_t month, int32_t day)
{
    return EncodeLocalDateTime(year, month, day, 0, 0, 0);
}

const TIcalLibrary& Ical()
{
    // The directory is declared before the library because the library's initialiser reads its
    // path. Function statics are destroyed in reverse order, so the directory also outlives the
    // library.
    static testsupport::TempDir native;
    static const TIcalLibrary lib([] {
        // The directory must exist first, because ofstream creates the file but not its parents.
        // The temporary stream closes at the end of its statement, so the empty zones.tab is on
        // disk before the path is returned.
        std::filesystem::create_directories(native.path() + "libical-zoneinfo");
        std::ofstream(native.path() + "libical-zoneinfo/zones.tab") << "";
        return native.path();
    }());
    return lib;
}

class RadicaleServer : public ::testing::Test {
protected:
    // One server and one calendar serve the whole suite, so what a test stores there stays visible
    // to the tests after it. Without the 201 the calendar does not exist and the later tests have
    // nothing to work on, hence the ASSERT.
    static void SetUpTestSuite()
    {
        radicale = new connectorpeers::TRadicale;
        TCalDAVClient alice(radicale->URL("/"), "alice", "alicepw", false, TestTransport());
        int32_t status = 0;
        alice.Request("MKCALENDAR", radicale->URL("/alice/work/"), MakeCalendarBody, "", status);
        ASSERT_EQ(status, 201);
    }
    static void TearDownTestSuite() { delete radicale; }

    // Each call builds a fresh client, so no reply state such as the last URL carries over between
    // tests. The base is where discovery starts; the event and task calls pass absolute addresses.
    static std::unique_ptr<TCalDAVClient> Alice(const std::string& base = "/")
    {
        return std::make_unique<TCalDAVClient>(radicale->URL(base), "alice", "alicepw", false, TestTransport());
    }

    // Valid only between SetUpTestSuite and TearDownTestSuite, which create and delete the server.
    static connectorpeers::TRadicale* radicale;
};
connectorpeers::TRadicale* RadicaleServer::radicale = nullptr;

TEST_F(RadicaleServer, DiscoversCalendarsThroughTheWellKnownAddress)
{
    auto client = Alice("/.well-known/caldav");
    const auto calendars = client->DiscoverCalendars();
    ASSERT_EQ(calendars.size(), 1u);
    EXPECT_EQ(calendars[0].Href, radicale->URL("/alice/work/"));
    EXPECT_EQ(calendars[0].DisplayName, "Work");
    EXPECT_TRUE(calendars[0].IsCalendar);
    EXPECT_TRUE(calendars[0].ComponentSetKnown);
    EXPECT_TRUE(calendars[0].SupportsTasks);
    EXPECT_EQ(client->InvitationSupport(calendars[0].Href), isNotAdvertised);
}

TEST_F(RadicaleServer, RefusedCredentialsAndForeignCalendars)
{
    // The two refusals must stay distinct: a wrong password gets its own message, while bob is
    // turned away from alice's calendar with a 403 that is reported by its status number.
    TCalDAVClient wrong(radicale->URL("/"), "alice", "not-the-password", false, TestTransport());
    EXPECT_EQ(Failure([&] { wrong.DiscoverCalendars(); }), "The calendar server did not accept the username or password.");
    TCalDAVClient bob(radicale->URL("/"), "bob", "bobpw", false, TestTransport());
    EXPECT_EQ(Failure([&] { bob.FetchTasks(radicale->URL("/alice/work/")); }), "Task download failed (HTTP 403).");
}

TEST_F(RadicaleServer, EventLifecycle)
{
    auto client = Alice();
    const std::string url = radicale->URL("/alice/work/weekly.ics");
    const std::string changed = "The event changed on the server. Refresh it and try again.";

    // The empty version with true asks for creation, so repeating it on an address that now holds
    // an event must fail and leave "Planning" in place, which the following read confirms.
    client->PutEvent(url, WeeklyEvent("Planning"), "", true);
    EXPECT_EQ(Failure([&] { client->PutEvent(url, WeeklyEvent("Again"), "", true); }), changed);

    std::string etag;
    const std::string stored = client->GetEvent(url, etag);
    EXPECT_NE(stored.find("SUMMARY:Planning"), std::string::npos);
    ASSERT_FALSE(etag.empty());

    // This put succeeds and gives the event a new version on the server, while the local etag
    // keeps the old one. The next put and the delete both send that outdated value and must be
    // refused, leaving "Planning moved" stored.
    client->PutEvent(url, WeeklyEvent("Planning moved"), etag, false);
    EXPECT_EQ(Failure([&] { client->PutEvent(url, WeeklyEvent("Stale"), etag, false); }), changed);
    EXPECT_EQ(Failure([&] { client->DeleteEvent(url, etag); }), changed);

    // Only the sixth instance (2026-02-09) lies in this range; the server finds the series.
    auto found = client->FetchEvents(radicale->URL("/alice/work/"), Day(2026, 2, 8), Day(2026, 2, 10));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Href, url);
    EXPECT_NE(found[0].CalendarData.find("SUMMARY:Planning moved"), std::string::npos);
    EXPECT_FALSE(found[0].ETag.empty());
    // The data is the whole series; expanding it over the range gives the sixth instance.
    {
        // The event starts at 09:00 UTC but the parser returns local time, so the zone is pinned
        // to make 09:00 the expected value on every machine. The C library caches the zone, so
        // tzset must follow the change.
        testsupport::ScopedEnv utc("TZ", "UTC");
        tzset();
        const auto instances =
            ParseCalendarOccurrences(&Ical(), found[0].CalendarData, Day(2026, 2, 8), Day(2026, 2, 10), "alice");
        ASSERT_EQ(instances.size(), 1u);
        EXPECT_EQ(FormatLocalDateTimeText(instances[0].StartLocal), "2026-02-09T09:00:00");
        EXPECT_TRUE(instances[0].Recurring);
    }
    // This call stands after the block because ScopedEnv puts TZ back only when it is destroyed;
    // calling tzset earlier would keep UTC cached.
    tzset();
    // The last instance is on 9 March, so a range in June must come back empty although the series
    // is still stored.
    EXPECT_TRUE(client->FetchEvents(radicale->URL("/alice/work/"), Day(2026, 6, 1), Day(2026, 7, 1)).empty());

    std::string current;
    client->GetEvent(url, current);
    // The version delivered with a range query equals the one from a direct read, so either can
    // guard a later change. The delete then accepts it, unlike the outdated one above.
    EXPECT_EQ(found[0].ETag, current);
    client->DeleteEvent(url, current);
    EXPECT_EQ(Failure([&] { client->GetEvent(url, current); }), "Unable to load the event (HTTP 404).");
}

TEST_F(RadicaleServer, FetchTasks)
{
    auto client = Alice();
    // PutEvent stores a VTODO as well as a VEVENT. The count of exactly one below relies on no
    // other test leaving a task in the shared calendar.
    client->PutEvent(radicale->URL("/alice/work/task-1.ics"), Task, "", true);
    const auto tasks = client->FetchTasks(radicale->URL("/alice/work/"));
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].Href, radicale->URL("/alice/work/task-1.ics"));
    EXPECT_NE(tasks[0].CalendarData.find("SUMMARY:Write the report"), std::string::npos);
}

// Xandikos 0.2.8 names its scheduling token "calendar-auto-scheduling", not RFC 6638's
// "calendar-auto-schedule", and its default principal has no schedule outbox: the client reports
// what the server actually advertises.
TEST(XandikosServer, DiscoversCalendarsAndScheduling)
{
    connectorpeers::TXandikos xandikos;
    // The final true permits plain http to loopback; the last check passes false for the same
    // address and the constructor itself throws. No transport is given, since there is no test
    // certificate to trust here.
    TCalDAVClient client(xandikos.URL("/"), "alice", "unused", true);
    const auto calendars = client.DiscoverCalendars();
    ASSERT_EQ(calendars.size(), 1u);
    EXPECT_EQ(calendars[0].Href, xandikos.URL("/alice/calendars/calendar/"));
    EXPECT_TRUE(calendars[0].ComponentSetKnown);
    EXPECT_EQ(client.DetectInvitationSupport(calendars[0].Href), isNotAdvertised);
    // The DAV header was received and names calendar-access, so the "not advertised" result does
    // not come from an absent header.
    EXPECT_NE(client.LastDAV().find("calendar-access"), std::string::npos);
    // The scheduling lookup follows the calendar's principal, which lists no outbox.
    TCalDAVClient scheduling(calendars[0].Href, "alice", "unused", true);
    EXPECT_EQ(Failure([&] { scheduling.SchedulingAddresses(); }),
              "This calendar server did not advertise invitation scheduling.");
    // The last URL stays readable after a failed call. It shows that the lookup moved from the
    // calendar address, where this client started, to the principal.
    EXPECT_EQ(scheduling.LastURL(), xandikos.URL("/alice/"));

    // Plain http is only for the loopback host and only when asked for.
    EXPECT_EQ(Failure([&] { TCalDAVClient(xandikos.URL("/"), "alice", "unused", false); }),
              "Enter a valid HTTPS calendar address without credentials.");
}

} // namespace
