// The calendar sync thread against a real Radicale over TLS, with the account passwords in the
// real test keyring (the program runs inside tests/support/with-keyring.sh).
#include "ConnectorPeers.h"
#include "TestSupport.h"
#include "uCalDAV.h"
#include "uCalDAVCredentials.h"
#include "uCalDAVSync.h"
#include "uGoogleClientCredentials.h"

#include <gtest/gtest.h>

#include <memory>

using connectorpeers::RunToEnd;
using connectorpeers::TestTransport;

namespace {

const char* const AliceAccount = "{0A11CE00-0000-4000-8000-000000000001}";
const char* const NoSecretAccount = "{0A11CE00-0000-4000-8000-0000000000FF}";

const char* const MakeCalendarBody =
    R"(<?xml version="1.0" encoding="utf-8"?><c:mkcalendar xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:set><d:prop><d:displayname>Work</d:displayname></d:prop></d:set></c:mkcalendar>)";

std::string Event(const std::string& uid, const std::string& start, const std::string& summary,
                  const std::string& extra = std::string())
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Lumivane//Tests//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:" + start + "\r\nDURATION:PT1H\r\nSUMMARY:" + summary + "\r\n" +
           extra + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

TLocalDateTime Day(int32_t year, int32_t month, int32_t day)
{
    return EncodeLocalDateTime(year, month, day, 0, 0, 0);
}

std::string NativeFolder()
{
    return testsupport::BuildDir() + "/assets/native/";
}

TRemoteCalendar CalDAVCalendar(const std::string& id, const std::string& account, const std::string& url)
{
    TRemoteCalendar c;
    c.Id = id;
    c.AccountId = account;
    c.URL = url;
    c.Username = "alice";
    return c;
}

TCalDAVSyncThread::TOptions TestOptions()
{
    TCalDAVSyncThread::TOptions options;
    options.Transport = TestTransport();
    return options;
}

class CalendarSyncThread : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        radicale = new connectorpeers::TRadicale;
        SaveCalendarPassword(AliceAccount, "alicepw");
        for (const char* path : {"/alice/work/", "/alice/big/"}) {
            int32_t status = 0;
            Alice().Request("MKCALENDAR", radicale->URL(path), MakeCalendarBody, "", status);
            ASSERT_EQ(status, 201);
        }
        Put("/alice/work/standup.ics",
            Event("standup@lumivane.test", "20260302T090000Z", "Standup", "RRULE:FREQ=DAILY;COUNT=3\r\n"));
        Put("/alice/work/review.ics", Event("review@lumivane.test", "20260303T140000Z", "Review"));
    }
    static void TearDownTestSuite()
    {
        DeleteCalendarPassword(AliceAccount);
        delete radicale;
    }

    static TCalDAVClient Alice() { return TCalDAVClient(radicale->URL("/"), "alice", "alicepw", false, TestTransport()); }
    static void Put(const std::string& path, const std::string& text)
    {
        TCalDAVClient client = Alice();
        client.PutEvent(radicale->URL(path), text, std::string(), true);
    }

    static connectorpeers::TRadicale* radicale;
};
connectorpeers::TRadicale* CalendarSyncThread::radicale = nullptr;

TEST_F(CalendarSyncThread, FetchesEveryCalendarAndConfinesEachFailureToItsOwn)
{
    const TRemoteCalendars calendars = {
        CalDAVCalendar("caldav-{00000000-0000-4000-8000-000000000001}", NoSecretAccount, radicale->URL("/alice/work/")),
        CalDAVCalendar("caldav-{00000000-0000-4000-8000-000000000002}", AliceAccount, radicale->URL("/alice/work/")),
        CalDAVCalendar("google-{00000000-0000-4000-8000-000000000003}", AliceAccount, "primary"),
    };
    TCalDAVSyncThread thread(calendars, NativeFolder(), Day(2026, 3, 1), Day(2026, 3, 8), TestOptions());
    ASSERT_TRUE(RunToEnd(thread));
    ASSERT_EQ(thread.Results.size(), 3u);

    EXPECT_EQ(thread.Results[0].CalendarId, calendars[0].Id);
    EXPECT_EQ(thread.Results[0].ErrorMessage, "The calendar password was not found in the Secret Service keyring.");
    EXPECT_TRUE(thread.Results[0].Occurrences.empty());

    const TCalendarSyncResult& work = thread.Results[1];
    EXPECT_EQ(work.CalendarId, calendars[1].Id);
    EXPECT_EQ(work.ErrorMessage, "");
    ASSERT_EQ(work.Occurrences.size(), 4u);
    int standups = 0;
    for (const TCalendarOccurrence& o : work.Occurrences) {
        const bool standup = o.Title == "Standup";
        standups += standup;
        // Every occurrence carries the address of the resource it came from.
        EXPECT_EQ(o.ResourceURL, radicale->URL(standup ? "/alice/work/standup.ics" : "/alice/work/review.ics"));
    }
    EXPECT_EQ(standups, 3);

    // Google needs the desktop client secret, which this keyring does not hold. No crash, and
    // nothing reaches the network. (Microsoft calendars: MicrosoftSyncTests.)
    EXPECT_EQ(thread.Results[2].ErrorMessage, GoogleClientCredentialsMissingMessage);
}

TEST_F(CalendarSyncThread, AMissingIcalFolderFailsEveryCalendarAlike)
{
    const TRemoteCalendars calendars = {
        CalDAVCalendar("caldav-{00000000-0000-4000-8000-000000000002}", AliceAccount, radicale->URL("/alice/work/")),
        CalDAVCalendar("google-{00000000-0000-4000-8000-000000000003}", AliceAccount, "primary"),
    };
    testsupport::TempDir empty;
    TCalDAVSyncThread thread(calendars, empty.path(), Day(2026, 3, 1), Day(2026, 3, 8), TestOptions());
    ASSERT_TRUE(RunToEnd(thread));
    ASSERT_EQ(thread.Results.size(), 2u);
    EXPECT_FALSE(thread.Results[0].ErrorMessage.empty());
    for (const TCalendarSyncResult& r : thread.Results) {
        EXPECT_EQ(r.ErrorMessage, thread.Results[0].ErrorMessage);
        EXPECT_TRUE(r.Occurrences.empty());
    }
    EXPECT_EQ(thread.Results[1].CalendarId, calendars[1].Id);

    TCalDAVSyncThread none(TRemoteCalendars{}, NativeFolder(), Day(2026, 3, 1), Day(2026, 3, 8), TestOptions());
    ASSERT_TRUE(RunToEnd(none));
    EXPECT_TRUE(none.Results.empty());
}

TEST_F(CalendarSyncThread, FiftyThousandOccurrencesPassAndOneMoreFails)
{
    // Three series of a minute each: 20,000 + 20,000 + 10,000 instances within the range.
    const auto series = [](const std::string& uid, const std::string& start, int count) {
        return Event(uid, start, "Tick", "RRULE:FREQ=MINUTELY;COUNT=" + std::to_string(count) + "\r\n");
    };
    Put("/alice/big/a.ics", series("a@lumivane.test", "20260401T000000Z", 20000));
    Put("/alice/big/b.ics", series("b@lumivane.test", "20260401T000030Z", 20000));
    Put("/alice/big/c.ics", series("c@lumivane.test", "20260401T000015Z", 10000));
    const TRemoteCalendars calendars = {
        CalDAVCalendar("caldav-{00000000-0000-4000-8000-000000000005}", AliceAccount, radicale->URL("/alice/big/"))};
    {
        TCalDAVSyncThread thread(calendars, NativeFolder(), Day(2026, 4, 1), Day(2026, 4, 20), TestOptions());
        ASSERT_TRUE(RunToEnd(thread));
        EXPECT_EQ(thread.Results[0].ErrorMessage, "");
        EXPECT_EQ(thread.Results[0].Occurrences.size(), MaxCalendarOccurrences);
    }
    Put("/alice/big/d.ics", Event("d@lumivane.test", "20260405T120000Z", "One more"));
    TCalDAVSyncThread thread(calendars, NativeFolder(), Day(2026, 4, 1), Day(2026, 4, 20), TestOptions());
    ASSERT_TRUE(RunToEnd(thread));
    EXPECT_EQ(thread.Results[0].ErrorMessage, TooManyEventsMessage);
    EXPECT_TRUE(thread.Results[0].Occurrences.empty());
}

TEST_F(CalendarSyncThread, TerminationEndsARunOfStalledServersAtOnce)
{
    connectorpeers::TStalledServer stalled;
    TRemoteCalendars calendars;
    for (int i = 0; i < 5; ++i)
        calendars.push_back(CalDAVCalendar("caldav-{00000000-0000-4000-8000-00000000001" + std::to_string(i) + "}",
                                           AliceAccount, stalled.URL("/cal" + std::to_string(i) + "/")));
    // Only the stop request can end this run: its time limits would take ten minutes.
    TCalDAVSyncThread::TOptions options;
    options.Transport = connectorpeers::StopOnlyTransport();
    auto thread = std::make_unique<TCalDAVSyncThread>(calendars, NativeFolder(), Day(2026, 3, 1), Day(2026, 3, 8),
                                                      options);
    thread->Start();
    ASSERT_TRUE(stalled.WaitForConnection(60000));
    EXPECT_FALSE(thread->Finished());
    // What the window's destructor does: request termination, wait, free.
    thread->Terminate();
    thread->WaitFor();
    // The calendar under way ends with the stop; those not reached keep no id and no error.
    EXPECT_EQ(thread->Results[0].ErrorMessage, CalDAVStoppedMessage);
    for (size_t i = 1; i < thread->Results.size(); ++i) {
        EXPECT_EQ(thread->Results[i].CalendarId, "");
        EXPECT_EQ(thread->Results[i].ErrorMessage, "");
    }
    thread.reset();
}

} // namespace
