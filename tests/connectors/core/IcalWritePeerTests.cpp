// Every kind of resource the iCalendar writer makes, stored on real servers: Radicale over TLS and
// Xandikos over loopback http. Each edit is made on the text the server gives back (as the
// calendar does), written with If-Match on its ETag (a new event with If-None-Match), fetched
// again and expanded: the server must take it and give back the same instances.
#include "ConnectorPeers.h"
#include "IcalTestSupport.h"
#include "IcalWriteFixtures.h"
#include "uCalDAV.h"
#include "uCalendarWrite.h"

#include <gtest/gtest.h>

#include <functional>

using namespace icaltest;
using namespace icalfixtures;

namespace {

// Sent as the MKCALENDAR body for each scenario's collection. The only property it sets limits the
// calendar to VEVENT components, so a resource written there has to be an event.
const char* const MakeCalendarBody =
    R"(<?xml version="1.0" encoding="utf-8"?><c:mkcalendar xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:set><d:prop><c:supported-calendar-component-set><c:comp name="VEVENT"/></c:supported-calendar-component-set></d:prop></d:set></c:mkcalendar>)";

// One row of the table that RunScenarios works through: what is stored first, the edit, and the
// instances that must come back. The name also becomes a path segment of the calendar's URL, so it
// must be unique and need no URL escaping.
struct Scenario {
    const char* name;
    std::string original; // stored first; empty for a new event
    // Gets the text as the server returned it, which may differ from `original` in line ends,
    // folding or component order. For a new event it is called with an empty string and ignores
    // it.
    std::function<std::string(const std::string& fetched)> write;
    // Compared as a whole vector with the result of Instances(), which sorts, so these entries
    // must be in text order too.
    std::vector<std::string> expected; // instances of 2026 in Berlin
};

// Builds expected instances from "YYYY-MM-DDTHH:MM" starts by cutting fixed positions. The dates
// come from the caller, so it serves daily series as well. Example: "2026-06-02T10:00" with 60
// minutes gives "2026-06-02T10:00:00 2026-06-02T11:00:00 Planning".
std::vector<std::string> Weekly(const std::string& title, const std::vector<std::string>& starts, int minutes = 30)
{
    std::vector<std::string> out;
    for (const std::string& start : starts) {
        const TLocalDateTime s = EncodeLocalDateTime(std::stoi(start.substr(0, 4)), std::stoi(start.substr(5, 2)),
                                                     std::stoi(start.substr(8, 2)), std::stoi(start.substr(11, 2)),
                                                     std::stoi(start.substr(14, 2)), 0);
        // The end is reckoned on local wall-clock seconds, with no zone involved.
        out.push_back(FormatLocalDateTimeText(s) + " " + FormatLocalDateTimeText(TLocalDateTime{s.Seconds + minutes * 60}) +
                      " " + title);
    }
    return out;
}

// Looks the occurrence up in the fetched text first, so the identity and times handed to the
// writer are those the server gave back. `start` is the local start to the second. When no
// instance matches, At() records a failure and returns empty ids, which the writer refuses. A
// cancellation passes an empty title and 0 for both minutes.
std::string Change(const std::string& data, const std::string& start, const std::string& title, TLocalDateTime date,
                   int32_t from, int32_t to, bool cancelled)
{
    const Shown s = At(data, start);
    return ChangeRecurringOccurrence(Lib(), data, s.SeriesId, s.RecurrenceId, s.Date, s.Start, s.End, title, date, from,
                                     to, cancelled, true);
}

std::vector<Scenario> Scenarios()
{
    // The plain instances of BerlinWeeklySeries: six weekly starts from 4 May, less 25 May, which
    // is excluded, and 11 May, which the exception moves and withMoved adds.
    const std::vector<std::string> berlinWeekly = {"2026-05-04T09:00", "2026-05-18T09:00", "2026-06-01T09:00",
                                                   "2026-06-08T09:00"};
    // Adds the instance the fixture's exception moved to 10:00, then sorts so that the list has
    // the order of Instances().
    const auto withMoved = [&](std::vector<std::string> list) {
        list.push_back("2026-05-11T10:00:00 2026-05-11T10:30:00 Team sync (moved)");
        std::sort(list.begin(), list.end());
        return list;
    };
    // The write lambdas that need this capture it by value, because they run after Scenarios() has
    // returned. The lambdas that capture by reference are called at once, while the locals still
    // exist.
    const std::vector<std::string> organizer = {"mailto:alice@example.org"};
    return {
        {"new-single", "",
         [](const std::string&) {
             // The semicolon and comma in the title need escaping, and the long description with
             // multi-byte letters needs folding, so both have to survive the server's own parser.
             // Minutes 540 to 630 are 09:00 to 10:30.
             return AddNewEventDescription(NewCalendarEvent("new-single@lumivane.test", "Budget; Q3, draft", Day(2026, 6, 2),
                                                            540, 630),
                                           "Zweite Überprüfung der Zahlen — bitte die Tabelle mitbringen, "
                                           "die im letzten Termin verteilt wurde.\nDanke!");
         },
         {"2026-06-02T09:00:00 2026-06-02T10:30:00 Budget; Q3, draft"}},
        {"new-recurring-with-guests", "",
         [organizer](const std::string&) {
             // UNTIL is the last second of 16 June in Berlin, 21:59:59 UTC, so the 10:00 instance
             // of that day still belongs to the series and three instances result.
             const std::string rule = "RRULE:FREQ=WEEKLY;INTERVAL=1;UNTIL=" + RecurrenceUntilUTC(Day(2026, 6, 16));
             const std::string text = NewRecurringCalendarEvent("new-series@lumivane.test", "Planning", Day(2026, 6, 2),
                                                                600, 660, rule, "Europe/Berlin", NativeFolder());
             return AddCalendarGuests(Lib(), text, "alice@example.org", organizer,
                                      {"bob@example.org", "carol@example.org"}, true);
         },
         Weekly("Planning", {"2026-06-02T10:00", "2026-06-09T10:00", "2026-06-16T10:00"}, 60)},
        {"update-desktop-berlin", DesktopBerlinEvent(),
         [](const std::string& fetched) {
             return UpdateSimpleCalendarEvent(Lib(), fetched, "Lunch, later", Day(2026, 5, 19), 750, 840);
         },
         {"2026-05-19T12:30:00 2026-05-19T14:00:00 Lunch, later"}},
        {"update-mail-program", MailProgramEvent(),
         [](const std::string& fetched) {
             return UpdateSimpleCalendarEvent(Lib(), fetched, "Draft review", Day(2026, 5, 22), 540, 600);
         },
         {"2026-05-22T09:00:00 2026-05-22T10:00:00 Draft review"}},
        {"move-duration", DurationEvent(),
         [](const std::string& fetched) {
             // The displayed 840 to 885 (14:00 to 14:45) must match the stored event. The 45
             // minutes are kept, so a start at 480 gives 08:00 to 08:45 although the resource has
             // DURATION and no DTEND.
             return MoveSimpleCalendarEvent(Lib(), fetched, Day(2026, 5, 28), 840, 885, Day(2026, 5, 29), 480);
         },
         {"2026-05-29T08:00:00 2026-05-29T08:45:00 Call with the bank"}},
        {"move-floating", FloatingLFEvent(),
         [](const std::string& fetched) {
             // Floating times count as local, so 08:30 to 09:15 in Berlin is minutes 510 to 555.
             // This resource is also sent with bare LF line ends.
             return MoveSimpleCalendarEvent(Lib(), fetched, Day(2026, 5, 27), 510, 555, Day(2026, 5, 27), 600);
         },
         {"2026-05-27T10:00:00 2026-05-27T10:45:00 Dentist"}},
        {"answer-single", DesktopBerlinEvent(),
         [](const std::string& fetched) { return SetCalendarResponse(Lib(), fetched, "alice@example.org", "ACCEPTED"); },
         {"2026-05-19T10:30:00 2026-05-19T11:30:00 Lunch with Carol"}},
        {"guests-existing", HostedUTCEvent(),
         [organizer](const std::string& fetched) {
             return AddCalendarGuests(Lib(), fetched, "alice@example.org", organizer, {"dave@example.org"}, false);
         },
         {"2026-05-12T09:00:00 2026-05-12T10:00:00 Quarterly review"}},
        {"change-occurrence", BerlinWeeklySeries(),
         [](const std::string& fetched) {
             return Change(fetched, "2026-05-18T09:00:00", "Team sync, longer", Day(2026, 5, 19), 660, 690, false);
         },
         [&] {
             auto list = withMoved(Weekly("Team sync", {"2026-05-04T09:00", "2026-06-01T09:00", "2026-06-08T09:00"}));
             // Index 2 is the sorted place of the changed instance: after 4 May and the moved 11
             // May, before 1 June.
             list.insert(list.begin() + 2, "2026-05-19T11:00:00 2026-05-19T11:30:00 Team sync, longer");
             return list;
         }()},
        {"cancel-occurrence", BerlinWeeklySeries(),
         [](const std::string& fetched) { return Change(fetched, "2026-06-01T09:00:00", "", Day(2026, 6, 1), 0, 0, true); },
         withMoved(Weekly("Team sync", {"2026-05-04T09:00", "2026-05-18T09:00", "2026-06-08T09:00"}))},
        {"answer-occurrence", BerlinWeeklySeries(),
         [](const std::string& fetched) {
             // Declining changes only the participant's status, so the expected list still holds
             // the declined 8 June instance.
             const Shown s = At(fetched, "2026-06-08T09:00:00");
             return SetRecurringCalendarResponse(Lib(), fetched, s.SeriesId, s.RecurrenceId, s.Date, s.Start, s.End,
                                                 "Team sync", "alice@example.org", "DECLINED");
         },
         withMoved(Weekly("Team sync", berlinWeekly))},
        {"series-later-with-until", BerlinDailyUntilSeries(),
         [](const std::string& fetched) {
             // Any instance can stand for the series; the new minutes apply to all five. UNTIL is
             // 07:00 UTC on 5 June, the old start of the last one. At 10:00 Berlin it starts at
             // 08:00 UTC, so UNTIL has to move along or 5 June would drop out.
             const Shown s = At(fetched, "2026-06-02T09:00:00");
             return UpdateRecurringCalendarSeries(Lib(), fetched, s.SeriesId, s.RecurrenceId, s.Date, s.Start, s.End,
                                                  "Morning round", 600, 630, "Europe/Berlin");
         },
         Weekly("Morning round", {"2026-06-01T10:00", "2026-06-02T10:00", "2026-06-03T10:00", "2026-06-04T10:00",
                                  "2026-06-05T10:00"})},
        {"duration-occurrence", DurationDailySeries(),
         [](const std::string& fetched) {
             // The new two hours differ from the master's DURATION of one hour, which shows that
             // the exception gets an end of its own.
             return Change(fetched, "2026-06-03T09:00:00", "Office hour", Day(2026, 6, 3), 600, 720, false);
         },
         [] {
             auto list = Weekly("Office hour", {"2026-06-01T09:00", "2026-06-02T09:00", "2026-06-04T09:00",
                                                "2026-06-05T09:00"}, 60);
             list.push_back("2026-06-03T10:00:00 2026-06-03T12:00:00 Office hour");
             std::sort(list.begin(), list.end());
             return list;
         }()},
        {"floating-occurrence", FloatingWeeklySeries(),
         [](const std::string& fetched) {
             return Change(fetched, "2026-05-13T08:30:00", "Yoga", Day(2026, 5, 13), 570, 600, false);
         },
         Weekly("Yoga", {"2026-05-06T08:30", "2026-05-13T09:30", "2026-05-20T08:30", "2026-05-27T08:30"})},
    };
}

// Runs every scenario in a calendar of its own (servers refuse a UID twice in one calendar).
void RunScenarios(const std::function<std::unique_ptr<TCalDAVClient>()>& connect,
                  const std::function<std::string(const std::string&)>& calendarURL)
{
    // Held for the whole run, since the writer and the expansion both use the local zone and the
    // expected texts are in Berlin time.
    ScopedTZ berlin("Europe/Berlin");
    for (const Scenario& s : Scenarios()) {
        SCOPED_TRACE(s.name);
        auto client = connect();
        const std::string calendar = calendarURL(s.name);
        int32_t status = 0;
        client->Request("MKCALENDAR", calendar, MakeCalendarBody, "", status);
        // A fatal check returns from this function, so a calendar that cannot be made ends the run
        // for the remaining scenarios. The EXPECT checks further down let the next scenario go on.
        ASSERT_EQ(status, 201);
        const std::string url = calendar + "event.ics";
        std::string written;
        if (s.original.empty()) {
            written = s.write("");
            client->PutEvent(url, written, "", true);
        } else {
            client->PutEvent(url, s.original, "", true);
            std::string etag;
            // The text and its ETag come from the same answer. The edit starts from that text and
            // the PUT below names that ETag, so the write can replace only the version that was
            // read.
            const std::string fetched = client->GetEvent(url, etag);
            written = s.write(fetched);
            client->PutEvent(url, written, etag, false);
            // The write replaced that version: its ETag no longer matches.
            std::string current;
            client->GetEvent(url, current);
            EXPECT_NE(current, etag);
        }
        std::string etag;
        const std::string stored = client->GetEvent(url, etag);
        // The writer's own output is checked apart from the server's copy. If only the second
        // check fails, the server changed the event's meaning; if both fail, the edit itself is
        // wrong.
        EXPECT_EQ(Instances(written), s.expected);
        EXPECT_EQ(Instances(stored), s.expected) << stored;
    }
}

} // namespace

TEST(IcalWritePeers, RadicaleTakesEveryWriteAndReadsItBack)
{
    // The server object lives to the end of the test; both lambdas refer to it and are called only
    // inside RunScenarios.
    connectorpeers::TRadicale radicale;
    RunScenarios(
        [&] {
            return std::make_unique<TCalDAVClient>(radicale.URL("/"), "alice", "alicepw", false,
                                                   connectorpeers::TestTransport());
        },
        [&](const std::string& name) { return radicale.URL("/alice/" + name + "/"); });
}

TEST(IcalWritePeers, XandikosTakesEveryWriteAndReadsItBack)
{
    connectorpeers::TXandikos xandikos;
    // New calendars go below /alice/calendars/ here and directly below /alice/ on Radicale. Either
    // URL must end in a slash, because RunScenarios appends "event.ics" to it.
    RunScenarios([&] { return std::make_unique<TCalDAVClient>(xandikos.URL("/"), "alice", "unused", true); },
                 [&](const std::string& name) { return xandikos.URL("/alice/calendars/" + name + "/"); });
}
