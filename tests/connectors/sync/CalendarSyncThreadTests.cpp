// The calendar sync thread against a real Radicale over TLS, with the account passwords in the
// real test keyring (the program runs inside tests/support/with-keyring.sh).
#include "ConnectorPeers.h"
#include "TestSupport.h"
#include "uCalDAV.h"
#include "uCalDAVCredentials.h"
#include "uCalDAVSync.h"
#include "uCalendarIcal.h"
#include "uGoogleClientCredentials.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

using connectorpeers::RunToEnd;
using connectorpeers::TestTransport;

namespace {

// The suite saves a password for the first account only; the second has no entry, so its calendar
// must fail at the keyring.
const char* const AliceAccount = "{0A11CE00-0000-4000-8000-000000000001}";
const char* const NoSecretAccount = "{0A11CE00-0000-4000-8000-0000000000FF}";

const char* const MakeCalendarBody =
    R"(<?xml version="1.0" encoding="utf-8"?><c:mkcalendar xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:set><d:prop><d:displayname>Work</d:displayname></d:prop></d:set></c:mkcalendar>)";

// `extra` lands directly before END:VEVENT, so it must consist of whole lines that each end in
// CRLF, such as "RRULE:FREQ=DAILY;COUNT=3\r\n". The event lasts one hour.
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

// The Google entries of these tests are built here too, with "primary" in place of an address.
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

// One Radicale server and its "work" calendar serve the whole suite. The first test counts that
// calendar's occurrences exactly, so tests that need other resources write them into collections
// of their own.
class CalendarSyncThread : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        radicale = new connectorpeers::TRadicale;
        SaveCalendarPassword(AliceAccount, "alicepw");
        int32_t status = 0;
        // The collection has to exist before the uploads below can go into it; 201 is HTTP's
        // answer for a created resource.
        Alice().Request("MKCALENDAR", radicale->URL("/alice/work/"), MakeCalendarBody, "", status);
        ASSERT_EQ(status, 201);
        // The series gives instances on 2, 3 and 4 March. With the single review on 3 March, the
        // calendar holds the four occurrences that the first test expects.
        Put("/alice/work/standup.ics",
            Event("standup@lumivane.test", "20260302T090000Z", "Standup", "RRULE:FREQ=DAILY;COUNT=3\r\n"));
        Put("/alice/work/review.ics", Event("review@lumivane.test", "20260303T140000Z", "Review"));
    }
    static void TearDownTestSuite()
    {
        // The keyring entry is not part of the server's storage, so it has to be removed
        // separately.
        DeleteCalendarPassword(AliceAccount);
        delete radicale;
    }

    static TCalDAVClient Alice() { return TCalDAVClient(radicale->URL("/"), "alice", "alicepw", false, TestTransport()); }
    static void Put(const std::string& path, const std::string& text)
    {
        TCalDAVClient client = Alice();
        client.PutEvent(radicale->URL(path), text, std::string(), true);
    }

public:
    static connectorpeers::TRadicale* radicale;
};
connectorpeers::TRadicale* CalendarSyncThread::radicale = nullptr;

TEST_F(CalendarSyncThread, FetchesEveryCalendarAndConfinesEachFailureToItsOwn)
{
    // The calendar that fails at the keyring stands first, so the good one behind it shows that
    // the run goes on. The Google entry uses the account with a saved password; otherwise it would
    // fail for that reason before the client secret mattered.
    const TRemoteCalendars calendars = {
        CalDAVCalendar("caldav-{00000000-0000-4000-8000-000000000001}", NoSecretAccount, radicale->URL("/alice/work/")),
        CalDAVCalendar("caldav-{00000000-0000-4000-8000-000000000002}", AliceAccount, radicale->URL("/alice/work/")),
        CalDAVCalendar("google-{00000000-0000-4000-8000-000000000003}", AliceAccount, "primary"),
    };
    TCalDAVSyncThread thread(calendars, NativeFolder(), Day(2026, 3, 1), Day(2026, 3, 8), TestOptions());
    ASSERT_TRUE(RunToEnd(thread));
    ASSERT_EQ(thread.Results.size(), 3u);

    // Results stand in the order of the calendars given to the thread, so the same index serves
    // both lists.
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
        // The bool counts as 0 or 1, so the sum is the number of series instances; the fourth
        // occurrence is the review.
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
    // An empty folder stands in for the native folder, so there is no ical library to load.
    testsupport::TempDir empty;
    TCalDAVSyncThread thread(calendars, empty.path(), Day(2026, 3, 1), Day(2026, 3, 8), TestOptions());
    ASSERT_TRUE(RunToEnd(thread));
    ASSERT_EQ(thread.Results.size(), 2u);
    EXPECT_FALSE(thread.Results[0].ErrorMessage.empty());
    for (const TCalendarSyncResult& r : thread.Results) {
        // The Google calendar must report the library's error too, not the missing client secret
        // that the same entry gives in the test above.
        EXPECT_EQ(r.ErrorMessage, thread.Results[0].ErrorMessage);
        EXPECT_TRUE(r.Occurrences.empty());
    }
    // A failed result still names its calendar.
    EXPECT_EQ(thread.Results[1].CalendarId, calendars[1].Id);

    // Without calendars the run must still finish, and leaves no results.
    TCalDAVSyncThread none(TRemoteCalendars{}, NativeFolder(), Day(2026, 3, 1), Day(2026, 3, 8), TestOptions());
    ASSERT_TRUE(RunToEnd(none));
    EXPECT_TRUE(none.Results.empty());
}

// A calendar of many resources written straight into Radicale's storage (quicker than as many
// uploads); the file names are the resources' names.
void WriteCollection(const std::string& path, const std::vector<std::pair<std::string, std::string>>& items)
{
    // Files already in the collection stay unless one of the same name is written. The tests below
    // rely on this when they add a broken or surplus resource to a calendar that is already
    // filled. Names are appended to the folder as they are, so its path must end in a slash.
    const std::string folder = CalendarSyncThread::radicale->StorageFolder(path);
    std::filesystem::create_directories(folder);
    // The properties file marks the folder as a calendar collection; without it Radicale would see
    // a plain folder.
    std::ofstream(folder + ".Radicale.props") << R"({"C:supported-calendar-component-set": "VEVENT", "tag": "VCALENDAR"})";
    for (const auto& [name, text] : items)
        std::ofstream(folder + name, std::ios::binary) << text;
}

// "uid recurrence-id start end resource" of every occurrence, in order.
std::vector<std::string> Listed(const TCalendarOccurrences& list)
{
    // Turning each occurrence into one line lets EXPECT_EQ compare two whole lists, order
    // included, and print the differing entries readably.
    std::vector<std::string> out;
    for (const TCalendarOccurrence& o : list)
        out.push_back(o.UID + " " + o.RecurrenceId + " " + FormatLocalDateTimeText(o.StartLocal) + " " +
                      FormatLocalDateTimeText(o.EndLocal) + " " + o.ResourceURL);
    return out;
}

// One hour ahead of UTC in winter and two in summer. The change to summer time falls on the last
// Sunday of March, which is 29 March in 2026.
const char* const BerlinZone =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nDTSTART:19810329T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nDTSTART:19961027T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
// A zone of the same name an hour further east, as a careless server might write it.
const char* const ShiftedBerlinZone =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0300\r\nDTSTART:19810329T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:+0300\r\nTZOFFSETTO:+0200\r\nDTSTART:19961027T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

// `start` is a local time without a trailing Z, since the zone is named by TZID.
std::string ZonedEvent(const char* zone, const std::string& uid, const std::string& start, const std::string& extra)
{
    std::string text = Event(uid, start, "Zoned", extra);
    // This must come before the zone is inserted: the zone has DTSTART lines of its own ahead of
    // the event's, and find() would then change the first of those instead. The 8 is the length of
    // "DTSTART:".
    text.replace(text.find("DTSTART:"), 8, "DTSTART;TZID=Europe/Berlin:");
    text.insert(text.find("BEGIN:VEVENT"), zone);
    return text;
}

TEST_F(CalendarSyncThread, ALargeCalendarReadsAsIfOneResourceAfterAnother)
{
    // 150 resources: weekly series across the clock change in two zones of one name, with a
    // moved instance each, and single events in UTC.
    std::vector<std::pair<std::string, std::string>> items;
    for (int i = 0; i < 150; ++i) {
        const std::string uid = "large-" + std::to_string(i) + "@lumivane.test";
        // The hours run from 10 to 19, so they have two digits without padding.
        const std::string hour = std::to_string(10 + i % 10);
        std::string text;
        // The remainder picks the kind: 0 is a series in the Berlin zone, 1 a series in the
        // shifted zone of the same name, 2 a single event. That makes 50 of each. Mixing the zones
        // shows whether one resource's definition leaks into another's times.
        if (i % 3 == 2) {
            // The days run from 10 to 27 March.
            text = Event(uid, "202603" + std::to_string(10 + i % 18) + "T" + hour + "0000Z", "Single");
        } else {
            // The instances fall on 19 and 26 March and on 2 and 9 April, so the clock change of
            // 29 March lies in the middle of each series.
            text = ZonedEvent(i % 3 ? ShiftedBerlinZone : BerlinZone, uid, "20260319T" + hour + "3000",
                              "RRULE:FREQ=WEEKLY;COUNT=4\r\n");
            // RECURRENCE-ID has to name the original start of the third instance, 2 April at the
            // series' own time. That instance is then replaced by one on 3 April at 08:00, so the
            // series still gives four occurrences, not five.
            const std::string moved = "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\n"
                                      "RECURRENCE-ID;TZID=Europe/Berlin:20260402T" + hour + "3000\r\n"
                                      "DTSTART;TZID=Europe/Berlin:20260403T080000\r\nDURATION:PT30M\r\n"
                                      "SUMMARY:Moved\r\nEND:VEVENT\r\n";
            // The moved instance is a second VEVENT with the same UID beside the series, so it
            // goes in before the calendar's end line.
            text.insert(text.find("END:VCALENDAR"), moved);
        }
        items.push_back({"item-" + std::to_string(i) + ".ics", text});
    }
    WriteCollection("/alice/large/", items);
    const TRemoteCalendars calendars = {
        CalDAVCalendar("caldav-{00000000-0000-4000-8000-000000000021}", AliceAccount, radicale->URL("/alice/large/"))};
    const TLocalDateTime from = Day(2026, 3, 1), to = Day(2026, 5, 1);

    // The reference: the server's resources in its order, each read on its own.
    const auto reference = [&] {
        TCalDAVClient client = Alice();
        // The range is widened by a day at each end. The events lie well within 1 March to 1 May,
        // so this adds none to the expected list.
        const TLocalDateTime start{from.Seconds - SecondsPerDay}, end{to.Seconds + SecondsPerDay};
        const TIcalLibrary lib(NativeFolder());
        TCalendarOccurrences all;
        std::vector<std::string> errors;
        for (const TCalDAVResource& r : client.FetchEvents(radicale->URL("/alice/large/"), start, end)) {
            try {
                // One try per resource keeps a refused one from hiding the rest, and `errors` gets
                // the messages in the server's order.
                for (TCalendarOccurrence& o : ParseCalendarOccurrences(&lib, r.CalendarData, start, end, "alice")) {
                    o.ResourceURL = r.Href;
                    all.push_back(o);
                }
            } catch (const std::exception& e) {
                errors.push_back(e.what());
            }
        }
        return std::make_pair(all, errors);
    };
    {
        const auto [expected, errors] = reference();
        ASSERT_TRUE(errors.empty());
        // 50 single events and 100 series of four instances make 450. The check keeps the
        // comparison below from passing on two short or empty lists.
        ASSERT_EQ(expected.size(), 50u * 1 + 100u * 4);
        TCalDAVSyncThread thread(calendars, NativeFolder(), from, to, TestOptions());
        ASSERT_TRUE(RunToEnd(thread));
        EXPECT_EQ(thread.Results[0].ErrorMessage, "");
        // The order must match as well, however the resources were shared among threads.
        EXPECT_EQ(Listed(thread.Results[0].Occurrences), Listed(expected));
    }

    // Two resources the reader refuses: the calendar fails with the first of them in the
    // server's order, whichever thread read it.
    const auto unsupported = [](const std::string& uid, const std::string& zone) {
        // The event names a zone that its text does not define. The zone's name differs between
        // the two resources, which lets the test tell their errors apart.
        std::string text = Event(uid, "20260320T090000", "Broken");
        return text.replace(text.find("DTSTART:"), 8, "DTSTART;TZID=" + zone + ":");
    };
    // These join the 150 readable resources from above.
    WriteCollection("/alice/large/", {{"broken-a.ics", unsupported("broken-a@lumivane.test", "Nowhere/A")},
                                      {"broken-b.ics", unsupported("broken-b@lumivane.test", "Nowhere/B")}});
    // The server decides which broken resource comes first, so the expected message is taken from
    // a fresh reference run and not assumed to be that of "broken-a".
    const auto [expected, errors] = reference();
    ASSERT_EQ(errors.size(), 2u);
    TCalDAVSyncThread thread(calendars, NativeFolder(), from, to, TestOptions());
    ASSERT_TRUE(RunToEnd(thread));
    EXPECT_EQ(thread.Results[0].ErrorMessage, errors[0]);
    // One refused resource fails the whole calendar, so the occurrences of the readable ones are
    // not handed over either.
    EXPECT_TRUE(thread.Results[0].Occurrences.empty());
}

TEST_F(CalendarSyncThread, FiftyThousandOccurrencesPassAndOneMoreFails)
{
    // Minutely series giving 50,000 instances within the range: three resources (read on the
    // sync thread alone) and a hundred (shared among threads); then one instance more.
    const auto series = [](int i, int minute, int second, int count) {
        char start[32];
        // The start is 00:mm:ss UTC on 1 April; minute 13 and second 35 give "20260401T001335Z".
        std::snprintf(start, sizeof start, "20260401T00%02d%02dZ", minute, second);
        return std::make_pair("tick-" + std::to_string(i) + ".ics",
                              Event("tick-" + std::to_string(i) + "@lumivane.test", start, "Tick",
                                    "RRULE:FREQ=MINUTELY;COUNT=" + std::to_string(count) + "\r\n"));
    };
    // 20,000 + 20,000 + 10,000 instances make 50,000. The longest series runs for just under 14
    // days, so it ends on 14 April, inside the range that closes on 20 April. The seconds 0, 30
    // and 15 keep the starts distinct.
    std::vector<std::pair<std::string, std::string>> few = {series(0, 0, 0, 20000), series(1, 0, 30, 20000),
                                                            series(2, 0, 15, 10000)};
    std::vector<std::pair<std::string, std::string>> many;
    // 100 series of 500 instances make 50,000 again. Each starts at its own time: number 37 at
    // minute 13, second 35.
    for (int i = 0; i < 100; ++i)
        many.push_back(series(i, 10 + i / 10, i % 10 * 5, 500));
    int n = 0;
    for (const auto& items : {few, many}) {
        // Each round needs a folder of its own, since WriteCollection() would add the second
        // round's resources to those of the first.
        const std::string path = "/alice/limit-" + std::to_string(++n) + "/";
        WriteCollection(path, items);
        const TRemoteCalendars calendars = {
            CalDAVCalendar("caldav-{00000000-0000-4000-8000-00000000002" + std::to_string(n) + "}", AliceAccount,
                           radicale->URL(path))};
        {
            TCalDAVSyncThread thread(calendars, NativeFolder(), Day(2026, 4, 1), Day(2026, 4, 20), TestOptions());
            ASSERT_TRUE(RunToEnd(thread));
            EXPECT_EQ(thread.Results[0].ErrorMessage, "") << items.size();
            // Reaching the limit exactly is still allowed.
            EXPECT_EQ(thread.Results[0].Occurrences.size(), MaxCalendarOccurrences) << items.size();
        }
        // The single event joins the collection just read, which makes 50,001 occurrences.
        WriteCollection(path, {{"one-more.ics", Event("one-more@lumivane.test", "20260405T120000Z", "One more")}});
        TCalDAVSyncThread thread(calendars, NativeFolder(), Day(2026, 4, 1), Day(2026, 4, 20), TestOptions());
        ASSERT_TRUE(RunToEnd(thread));
        // Beyond the limit the calendar fails as a whole; it is not cut down to the first 50,000.
        EXPECT_EQ(thread.Results[0].ErrorMessage, TooManyEventsMessage) << items.size();
        EXPECT_TRUE(thread.Results[0].Occurrences.empty()) << items.size();
    }
}

TEST_F(CalendarSyncThread, TerminationEndsARunOfStalledServersAtOnce)
{
    connectorpeers::TStalledServer stalled;
    TRemoteCalendars calendars;
    // The five calendars share the stalled server, so the run cannot get past the first of them by
    // itself.
    for (int i = 0; i < 5; ++i)
        calendars.push_back(CalDAVCalendar("caldav-{00000000-0000-4000-8000-00000000001" + std::to_string(i) + "}",
                                           AliceAccount, stalled.URL("/cal" + std::to_string(i) + "/")));
    // Only the stop request can end this run: its time limits would take ten minutes.
    TCalDAVSyncThread::TOptions options;
    options.Transport = connectorpeers::StopOnlyTransport();
    auto thread = std::make_unique<TCalDAVSyncThread>(calendars, NativeFolder(), Day(2026, 3, 1), Day(2026, 3, 8),
                                                      options);
    thread->Start();
    // The stop must come after the first calendar has connected. An earlier one could end the run
    // before any calendar was begun, and the first result would then lack its error.
    ASSERT_TRUE(stalled.WaitForConnection(60000));
    EXPECT_FALSE(thread->Finished());
    // What the window's destructor does: request termination, wait, free.
    thread->Terminate();
    // The thread fills Results while it runs, so they are read only after this wait.
    thread->WaitFor();
    // The calendar under way ends with the stop; those not reached keep no id and no error.
    EXPECT_EQ(thread->Results[0].ErrorMessage, CalDAVStoppedMessage);
    for (size_t i = 1; i < thread->Results.size(); ++i) {
        // The empty id tells a calendar that was never reached from one that succeeded without
        // events, since both have an empty error.
        EXPECT_EQ(thread->Results[i].CalendarId, "");
        EXPECT_EQ(thread->Results[i].ErrorMessage, "");
    }
    thread.reset();
}

} // namespace
