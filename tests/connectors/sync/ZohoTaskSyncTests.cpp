// The task sync thread against a real Radicale over TLS, with the account password in the real
// test keyring: task collections are discovered per account and their to-dos read.
#include "ConnectorPeers.h"
#include "TestSupport.h"
#include "uCalDAV.h"
#include "uCalDAVCredentials.h"
#include "uZohoTaskSync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

using connectorpeers::RunToEnd;
using connectorpeers::TestTransport;

namespace {

const char* const TaskAccount = "{7A5C0000-0000-4000-8000-000000000001}";
const char* const NoSecretAccount = "{7A5C0000-0000-4000-8000-0000000000FF}";

// Builds the body of an MKCALENDAR request. Component names are found by substring, so "VTODO"
// yields one entry and "VEVENT,VTODO" would yield both. An empty string leaves the whole property
// out, which differs from announcing an empty set. The name is inserted as it is and must not
// contain characters special to XML.
std::string MakeCollection(const std::string& name, const std::string& components)
{
    std::string set;
    if (!components.empty()) {
        set = "<c:supported-calendar-component-set>";
        for (const char* c : {"VEVENT", "VTODO"})
            if (components.find(c) != std::string::npos)
                set += std::string("<c:comp name=\"") + c + "\"/>";
        set += "</c:supported-calendar-component-set>";
    }
    return R"(<?xml version="1.0" encoding="utf-8"?><c:mkcalendar xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:set><d:prop><d:displayname>)" +
           name + "</d:displayname>" + set + "</d:prop></d:set></c:mkcalendar>";
}

// The extra text goes directly in front of END:VTODO, so each of its lines has to end with CRLF,
// the last one included; an empty string is fine.
std::string Todo(const std::string& uid, const std::string& extra)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Lumivane//Tests//EN\r\nBEGIN:VTODO\r\nUID:" + uid +
           "\r\nDTSTAMP:20250101T000000Z\r\n" + extra + "END:VTODO\r\nEND:VCALENDAR\r\n";
}

// The user name is fixed to alice; tests that need bob overwrite it on the returned value.
TRemoteCalendar Registration(const std::string& id, const std::string& account, const std::string& url)
{
    TRemoteCalendar c;
    c.Id = id;
    c.AccountId = account;
    c.URL = url;
    c.Username = "alice";
    return c;
}

// 2025-01-01 00:00 UTC plus `minutes` (less than 30 days of them), as iCalendar writes it.
std::string FormatUTC(int minutes)
{
    char text[32];
    // Integer division splits the minutes into day, hour and minute. For 4999: 4999 / 1440 = 3
    // gives day 4, 4999 / 60 = 83 and 83 % 24 = 11 gives the hour, 4999 % 60 = 19 the minute, so
    // the text is 20250104T111900Z. The month is fixed, so larger values would run past its last
    // day.
    std::snprintf(text, sizeof text, "202501%02dT%02d%02d00Z", 1 + minutes / 1440, minutes / 60 % 24, minutes % 60);
    return text;
}

std::string NativeFolder() { return testsupport::BuildDir() + "/assets/native/"; }

// The Radicale registrations stand in for Zoho ones (the real rule wants Zoho's hosts).
TZohoTaskSync::TOptions EveryCalendarIsASource()
{
    TZohoTaskSync::TOptions options;
    options.Transport = TestTransport();
    // Replaces the rule that picks the registrations to visit. A test that wants the default rule
    // builds its options without this member.
    options.IsTaskSource = [](const TRemoteCalendar&) { return true; };
    return options;
}

// One server serves the whole suite. What alice owns is created once and then only read, because
// tests count her tasks exactly; tests that need other content create it under bob and remove it
// again.
class ZohoTaskSync : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        radicale = new connectorpeers::TRadicale;
        SaveCalendarPassword(TaskAccount, "alicepw");
        TCalDAVClient alice(radicale->URL("/"), "alice", "alicepw", false, TestTransport());
        // The three collections cover the cases discovery has to tell apart: tasks only, events
        // only, and no statement about components at all. The last one must still be asked for
        // tasks.
        const std::pair<const char*, std::string> collections[] = {
            {"/alice/tasks/", MakeCollection("Errands", "VTODO")},
            {"/alice/events/", MakeCollection("Meetings", "VEVENT")},
            {"/alice/chores/", MakeCollection("Chores", "")},
        };
        for (const auto& [path, body] : collections) {
            int32_t status = 0;
            // The status is an output of the call. Creation has to succeed before the to-dos are
            // stored below, since they go into these collections.
            alice.Request("MKCALENDAR", radicale->URL(path), body, "", status);
            ASSERT_EQ(status, 201) << path;
        }
        alice.PutEvent(radicale->URL("/alice/tasks/rent.ics"),
                       Todo("rent@lumivane.test", "SUMMARY:Pay rent\r\nDUE;VALUE=DATE:20250301\r\nPRIORITY:1\r\n"), "", true);
        // This to-do has a zoned due time and is completed, so one item is enough to check the due
        // text, the time zone and the completion flag. The one before it has a plain date and a
        // priority instead.
        alice.PutEvent(radicale->URL("/alice/tasks/call.ics"),
                       Todo("call@lumivane.test",
                            "SUMMARY:Call the bank\r\nDUE;TZID=Europe/Berlin:20250301T170000\r\nSTATUS:COMPLETED\r\n"),
                       "", true);
        alice.PutEvent(radicale->URL("/alice/chores/bins.ics"), Todo("bins@lumivane.test", "SUMMARY:Bins\r\n"), "", true);
        // A collection that announces only events is never asked for tasks, even when it has one.
        alice.PutEvent(radicale->URL("/alice/events/stray.ics"), Todo("stray@lumivane.test", "SUMMARY:Stray\r\n"), "",
                       true);
    }
    static void TearDownTestSuite()
    {
        DeleteCalendarPassword(TaskAccount);
        delete radicale;
    }

    // The password is derived from the user name by a fixed suffix, so this works only for server
    // users set up by that pattern, such as alice and bob.
    static TCalDAVClient Client(const std::string& user)
    {
        return TCalDAVClient(radicale->URL("/"), user, user + "pw", false, TestTransport());
    }
    // A collection of bob's, made for one test and deleted with the object.
    class TBobCollection {
    public:
        // The path ends in a slash so that Put can append a resource name directly. A failure is
        // reported with EXPECT because the fatal ASSERT macros return from the function, which a
        // constructor cannot do.
        explicit TBobCollection(const std::string& name) : path_("/bob/" + name + "/")
        {
            int32_t status = 0;
            Client("bob").Request("MKCALENDAR", radicale->URL(path_), MakeCollection(name, "VTODO"), "", status);
            EXPECT_EQ(status, 201) << path_;
        }
        // Runs at the end of the scope, also when an assertion leaves the test early, so the
        // shared server does not keep the collection. It needs a collection the server can still
        // read.
        ~TBobCollection()
        {
            int32_t status = 0;
            Client("bob").Request("DELETE", radicale->URL(path_), "", "", status);
            EXPECT_TRUE(status == 200 || status == 204) << path_ << " " << status;
        }
        // Stores one resource, for example fine.ics under /bob/broken/, through a new client each
        // time; the object itself keeps only the path.
        void Put(const std::string& name, const std::string& text)
        {
            Client("bob").PutEvent(radicale->URL(path_ + name), text, "", true);
        }

    private:
        std::string path_;
    };

    static connectorpeers::TRadicale* radicale;
};
connectorpeers::TRadicale* ZohoTaskSync::radicale = nullptr;

} // namespace

TEST_F(ZohoTaskSync, ReadsTheTasksOfEveryTaskCollectionOfAnAccountOnce)
{
    // Two calendars of one account: one discovery, one set of task lists.
    const TRemoteCalendars calendars = {
        Registration("caldav-{00000000-0000-4000-8000-000000000011}", TaskAccount, radicale->URL("/alice/events/")),
        Registration("caldav-{00000000-0000-4000-8000-000000000012}", TaskAccount, radicale->URL("/alice/tasks/")),
    };
    TZohoTaskSync sync(calendars, NativeFolder(), EveryCalendarIsASource());
    ASSERT_TRUE(RunToEnd(sync));
    EXPECT_EQ(sync.ErrorMessage, "");
    // Both registrations carry the same account id, so they count as one account. Its collections
    // are found by discovery and not taken from the registered URLs: Chores is registered nowhere
    // and is still read.
    EXPECT_EQ(sync.AccountCount, 1);
    // Two tasks come from Errands and one from Chores; the stray to-do in Meetings would make it
    // four, and a second pass over the account would double it.
    ASSERT_EQ(sync.Tasks.size(), 3u);
    std::vector<std::string> seen;
    for (const TTaskItem& t : sync.Tasks) {
        seen.push_back(t.ListName + ": " + t.Title);
        EXPECT_EQ(t.AccountName, "alice");
        // The id of a list is the full URL of its collection, while its name is the display name
        // given at creation.
        EXPECT_EQ(t.ListId, radicale->URL(t.ListName == "Errands" ? "/alice/tasks/" : "/alice/chores/"));
    }
    // Sorting keeps the check independent of the order in which the server lists collections and
    // resources.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"Chores: Bins", "Errands: Call the bank", "Errands: Pay rent"}))
        << "the events-only collection is not asked for its task";
    const auto call = std::find_if(sync.Tasks.begin(), sync.Tasks.end(), [](const TTaskItem& t) { return t.Title == "Call the bank"; });
    ASSERT_NE(call, sync.Tasks.end());
    EXPECT_TRUE(call->Completed);
    // The due time stays the wall-clock time of the to-do, 17:00, with its zone kept beside it;
    // converting it to UTC would have given 16:00.
    EXPECT_EQ(call->DueRaw, "2025-03-01T17:00:00");
    EXPECT_EQ(call->DueTimeZone, "Europe/Berlin");
}

TEST_F(ZohoTaskSync, OnlyZohoAccountsAreVisitedByDefault)
{
    // The registrations of this Radicale are on no Zoho host: no request, no tasks, no error.
    TZohoTaskSync::TOptions options;
    options.Transport = TestTransport();
    TZohoTaskSync sync({Registration("caldav-{00000000-0000-4000-8000-000000000013}", TaskAccount,
                                     radicale->URL("/alice/tasks/"))},
                       NativeFolder(), options);
    ASSERT_TRUE(RunToEnd(sync));
    EXPECT_EQ(sync.AccountCount, 0);
    EXPECT_TRUE(sync.Tasks.empty());
    EXPECT_EQ(sync.ErrorMessage, "");

    // With no registrations at all the outcome is the same as with none that qualify: no accounts,
    // no error.
    TZohoTaskSync none(TRemoteCalendars{}, NativeFolder(), options);
    ASSERT_TRUE(RunToEnd(none));
    EXPECT_EQ(none.AccountCount, 0);
    EXPECT_EQ(none.ErrorMessage, "");
}

TEST_F(ZohoTaskSync, ASecondAccountThatFailsFailsTheWholeRun)
{
    // The good account comes first, so its tasks have been read by the time the second one fails.
    // The run must then drop them, because a partial list would look like tasks that were deleted.
    const TRemoteCalendars calendars = {
        Registration("caldav-{00000000-0000-4000-8000-000000000014}", TaskAccount, radicale->URL("/alice/tasks/")),
        Registration("caldav-{00000000-0000-4000-8000-000000000015}", NoSecretAccount, radicale->URL("/alice/tasks/")),
    };
    TZohoTaskSync sync(calendars, NativeFolder(), EveryCalendarIsASource());
    ASSERT_TRUE(RunToEnd(sync));
    // The count is of accounts visited, so the one that failed is included.
    EXPECT_EQ(sync.AccountCount, 2);
    EXPECT_TRUE(sync.Tasks.empty()) << "no partial list";
    EXPECT_EQ(sync.ErrorMessage, "The calendar password was not found in the Secret Service keyring.");
}

TEST(ZohoTaskRules, ServerBaseAndTaskSources)
{
    // The base keeps scheme, host and port and ends in one slash. Port 443 is dropped as the
    // default for https, so equal servers get equal bases, while 8443 stays. User information,
    // path and query are removed, and text without a scheme or a host gives an empty string.
    EXPECT_EQ(ZohoTaskServerBase("https://calendar.zoho.com/caldav/abc/events/"), "https://calendar.zoho.com/");
    EXPECT_EQ(ZohoTaskServerBase("https://calendar.zoho.eu:443/caldav/x/"), "https://calendar.zoho.eu/");
    EXPECT_EQ(ZohoTaskServerBase("https://calendar.zoho.in:8443/caldav/x/?q=1"), "https://calendar.zoho.in:8443/");
    EXPECT_EQ(ZohoTaskServerBase("https://user:pw@calendar.zoho.com/x"), "https://calendar.zoho.com/");
    EXPECT_EQ(ZohoTaskServerBase("https://calendar.zoho.com"), "https://calendar.zoho.com/");
    EXPECT_EQ(ZohoTaskServerBase("no address"), "");
    EXPECT_EQ(ZohoTaskServerBase("https:///path"), "");

    // A source needs an https address on a Zoho host, whichever of the tested top-level domains it
    // uses. Another host, an id of another kind with no address, and plain http on the right host
    // are each refused.
    EXPECT_TRUE(IsZohoTaskSource(Registration("caldav-{1}", "a", "https://calendar.zoho.com/caldav/abc/events/")));
    EXPECT_TRUE(IsZohoTaskSource(Registration("caldav-{1}", "a", "https://calendar.zoho.eu/caldav/abc/events/")));
    EXPECT_FALSE(IsZohoTaskSource(Registration("caldav-{1}", "a", "https://caldav.fastmail.com/dav/calendars/")));
    EXPECT_FALSE(IsZohoTaskSource(Registration("google-{1}", "a", "primary")));
    EXPECT_FALSE(IsZohoTaskSource(Registration("caldav-{1}", "a", "http://calendar.zoho.com/caldav/")));
}

TEST_F(ZohoTaskSync, AStopRequestEndsTheRunBetweenAccountsAndWithinARequest)
{
    // Asked before it starts: no account is visited.
    const TRemoteCalendars calendars = {
        Registration("caldav-{00000000-0000-4000-8000-000000000021}", TaskAccount, radicale->URL("/alice/tasks/"))};
    TZohoTaskSync early(calendars, NativeFolder(), EveryCalendarIsASource());
    early.Terminate();
    ASSERT_TRUE(RunToEnd(early));
    // A stop before the first account leaves the count at zero and no error text; a stop during a
    // request, tested next, counts the account and reports the stop message.
    EXPECT_EQ(early.AccountCount, 0);
    EXPECT_TRUE(early.Tasks.empty());
    EXPECT_EQ(early.ErrorMessage, "");

    // Asked while discovery waits on a server that never answers: only the stop can end the
    // run, whose time limits would take ten minutes.
    connectorpeers::TStalledServer stalled;
    TZohoTaskSync::TOptions options = EveryCalendarIsASource();
    // Overrides the transport set by the helper, which would otherwise let a time limit end the
    // run and hide a stop that does nothing.
    options.Transport = connectorpeers::StopOnlyTransport();
    TZohoTaskSync sync({Registration("caldav-{00000000-0000-4000-8000-000000000022}", TaskAccount,
                                     stalled.URL("/caldav/tasks/"))},
                       NativeFolder(), options);
    sync.Start();
    // Once the server has seen the connection, the run is inside its request; only then does the
    // stop test the interruption of a transfer and not the check between accounts.
    ASSERT_TRUE(stalled.WaitForConnection(60000));
    EXPECT_FALSE(sync.Finished());
    sync.Terminate();
    sync.WaitFor();
    EXPECT_TRUE(sync.Finished());
    // The account was counted when its visit began, although discovery never completed.
    EXPECT_EQ(sync.AccountCount, 1);
    EXPECT_TRUE(sync.Tasks.empty());
    EXPECT_EQ(sync.ErrorMessage, CalDAVStoppedMessage);
}

TEST_F(ZohoTaskSync, ARefusedAccountOrAFailedTaskReportFailsTheRun)
{
    // Both accounts log in as bob and differ only in the stored password. The second has an entry
    // in the keyring, so its failure comes from the server and not from a failed lookup.
    const char* const bobAccount = "{7A5C0000-0000-4000-8000-0000000000B0}";
    const char* const wrongAccount = "{7A5C0000-0000-4000-8000-0000000000B1}";
    SaveCalendarPassword(bobAccount, "bobpw");
    SaveCalendarPassword(wrongAccount, "not-bobs-password");
    const auto bob = [](const std::string& id, const std::string& account) {
        TRemoteCalendar c = Registration(id, account, radicale->URL("/bob/"));
        c.Username = "bob";
        return c;
    };
    {
        // The server refuses the second account after the first one gave its tasks.
        TZohoTaskSync sync({Registration("caldav-{00000000-0000-4000-8000-000000000031}", TaskAccount,
                                         radicale->URL("/alice/tasks/")),
                            bob("caldav-{00000000-0000-4000-8000-000000000032}", wrongAccount)},
                           NativeFolder(), EveryCalendarIsASource());
        ASSERT_TRUE(RunToEnd(sync));
        EXPECT_EQ(sync.AccountCount, 2);
        EXPECT_TRUE(sync.Tasks.empty());
        EXPECT_EQ(sync.ErrorMessage, "The calendar server did not accept the username or password.");
    }
    {
        // A task report the server cannot answer: one of its stored to-dos names a day that
        // does not exist (put into its storage directly, since it refuses to store one).
        TBobCollection broken("broken");
        // A valid to-do beside the broken one shows that the failed report costs the whole run and
        // not just the unreadable item.
        broken.Put("fine.ics", Todo("fine@lumivane.test", "SUMMARY:Fine\r\n"));
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the sync reads the collection.
        std::ofstream(radicale->StorageFolder("/bob/broken/") + "leap.ics", std::ios::binary)
            << Todo("leap@lumivane.test", "SUMMARY:Leap\r\nDUE;VALUE=DATE:20250230\r\n");
        TZohoTaskSync sync({bob("caldav-{00000000-0000-4000-8000-000000000033}", bobAccount)}, NativeFolder(),
                           EveryCalendarIsASource());
        ASSERT_TRUE(RunToEnd(sync));
        EXPECT_EQ(sync.AccountCount, 1);
        EXPECT_TRUE(sync.Tasks.empty());
        EXPECT_EQ(sync.ErrorMessage, "Task download failed (HTTP 500).");
        // Gone again before the collection is deleted, which the server would refuse as well.
        std::remove((radicale->StorageFolder("/bob/broken/") + "leap.ics").c_str());
    }
    // The keyring is shared with the other tests and is not reset by the fixture, so entries added
    // here are removed here.
    DeleteCalendarPassword(bobAccount);
    DeleteCalendarPassword(wrongAccount);
}

TEST_F(ZohoTaskSync, FiftyThousandTasksARunPassAndOneMoreFailsIt)
{
    // One resource of 5,000 to-dos (a repeating to-do and its changed instances), read by ten
    // accounts of the same server user: 50,000 tasks in the run.
    TBobCollection big("big");
    // The master repeats each minute for 5000 occurrences, at minutes 0 to 4999 from its start.
    // The loop adds a changed instance for minutes 1 to 4999, each falling on a real occurrence,
    // so the resource holds 1 + 4999 = 5000 to-dos.
    std::string todos = "BEGIN:VTODO\r\nUID:series@lumivane.test\r\nDTSTAMP:20250101T000000Z\r\n"
                        "DTSTART:20250101T000000Z\r\nRRULE:FREQ=MINUTELY;COUNT=5000\r\nSUMMARY:Water\r\nEND:VTODO\r\n";
    for (int i = 1; i < 5000; ++i)
        todos += "BEGIN:VTODO\r\nUID:series@lumivane.test\r\nDTSTAMP:20250101T000000Z\r\nRECURRENCE-ID:" +
                 FormatUTC(i) + "\r\nSUMMARY:Water\r\nEND:VTODO\r\n";
    // All components share one UID, which is what lets them live in a single CalDAV resource and
    // be written with one request.
    big.Put("series.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Lumivane//Tests//EN\r\n" + todos +
                              "END:VCALENDAR\r\n");
    TRemoteCalendars calendars;
    for (int i = 0; i < 10; ++i) {
        // The account ids must differ, since an account is visited only once however many
        // calendars it has. Starting at 10 keeps the suffix at two digits, so the ids run from
        // ...110 to ...119 with equal length.
        const std::string account = "{7A5C0000-0000-4000-8000-0000000001" + std::to_string(10 + i) + "}";
        SaveCalendarPassword(account, "bobpw");
        TRemoteCalendar c = Registration("caldav-{00000000-0000-4000-8000-0000000000" + std::to_string(40 + i) + "}",
                                         account, radicale->URL("/bob/"));
        c.Username = "bob";
        calendars.push_back(c);
    }
    {
        // The inner scope releases the 50,000 tasks of the first run before the second one
        // collects its own.
        TZohoTaskSync sync(calendars, NativeFolder(), EveryCalendarIsASource());
        ASSERT_TRUE(RunToEnd(sync));
        EXPECT_EQ(sync.ErrorMessage, "");
        EXPECT_EQ(sync.AccountCount, 10);
        // Ten accounts with 5000 tasks each reach the limit exactly, and exactly the limit must
        // still pass.
        EXPECT_EQ(sync.Tasks.size(), MaxTasksPerRun);
    }
    // All ten accounts read the same collection, so one stored to-do adds ten: 5001 * 10 = 50,010.
    // After nine accounts the sum is 45,009, still below the limit, so it is the tenth that fails
    // the run.
    big.Put("one-more.ics", Todo("one-more@lumivane.test", "SUMMARY:One more\r\n"));
    TZohoTaskSync sync(calendars, NativeFolder(), EveryCalendarIsASource());
    ASSERT_TRUE(RunToEnd(sync));
    EXPECT_EQ(sync.ErrorMessage, "The account has too many tasks.");
    EXPECT_TRUE(sync.Tasks.empty());
    for (const TRemoteCalendar& c : calendars)
        DeleteCalendarPassword(c.AccountId);
}
