// Discovery, scheduling, event reads and writes and fetching against the scripted HTTPS fake:
// the cases real servers will not produce on request.
#include "ConnectorPeers.h"
#include "uCalDAV.h"

#include <gtest/gtest.h>

using connectorpeers::Header;
using connectorpeers::HeaderValues;
using connectorpeers::MethodRoute;
using connectorpeers::Route;
using connectorpeers::TestTransport;
using connectorpeers::TFakeHTTPS;
using nlohmann::json;

namespace {

// Runs the client against one scripted HTTPS server that all tests of the fixture share. Its
// routes are set up once, and each test picks its scenario by path. The server also logs every
// request, so tests note the log's length, act, and then look at what was added. The body
// constants are compared with logged requests character by character, so a change to the client's
// XML, even in property order, has to be made here too.
const char* const DiscoveryBody =
    R"(<?xml version="1.0" encoding="utf-8"?><d:propfind xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:prop><d:displayname/><d:resourcetype/><d:current-user-principal/><c:calendar-home-set/><c:supported-calendar-component-set/></d:prop></d:propfind>)";
// Sent when looking up scheduling addresses. Unlike the discovery body it asks for the outbox and
// the user's addresses.
const char* const SchedulingBody =
    R"(<?xml version="1.0" encoding="utf-8"?><d:propfind xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:prop><d:current-user-principal/><c:calendar-user-address-set/><c:schedule-outbox-URL/></d:prop></d:propfind>)";
// The task query has no time range, unlike the event query, so FetchTasks takes no dates.
const char* const TaskBody =
    R"(<?xml version="1.0" encoding="utf-8"?><c:calendar-query xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:prop><d:getetag/><c:calendar-data/></d:prop><c:filter><c:comp-filter name="VCALENDAR"><c:comp-filter name="VTODO"/></c:comp-filter></c:filter></c:calendar-query>)";

// A multistatus of the given <response> elements.
std::string Multistatus(const std::string& responses)
{
    // Both prefixes are bound here, which lets the fragments below use d: and c: without declaring
    // them.
    return R"(<?xml version="1.0" encoding="utf-8"?><d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav">)" +
           responses + "</d:multistatus>";
}

// Wraps the properties in one successful propstat block. Address and properties are inserted as
// raw XML, so they must already be escaped. A response without an address has to be written out by
// hand, as for /nohref/.
std::string Response(const std::string& href, const std::string& props)
{
    return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>" + props +
           "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
}

// Differs from the plain collection by the c:calendar element, which is what makes discovery list
// an entry.
const std::string Calendar = "<d:resourcetype><d:collection/><c:calendar/></d:resourcetype>";
const std::string Collection = "<d:resourcetype><d:collection/></d:resourcetype>";
const std::string VCalendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n";

// The text goes in unescaped, so it must not contain "<" or "&".
std::string Data(const std::string& text)
{
    return "<d:getetag>\"e\"</d:getetag><c:calendar-data>" + text + "</c:calendar-data>";
}

// Holds the shared server and the helpers around it. The request log grows across tests, so a test
// must never assume that it starts empty.
class CalDAVOperations : public ::testing::Test {
protected:
    // Runs once before the first test. The server receives the complete route table when it is
    // created at the end, so new routes belong above that line.
    static void SetUpTestSuite()
    {
        json r = json::array();
        // Discovery: 404 at the root, served at the well-known address; principal, home, calendars.
        r.push_back(Route("/", 404));
        // The address given here leads to the principal, which leads to the home, which lists the
        // calendars. A broken link in this chain stops discovery at that step.
        r.push_back(Route("/.well-known/caldav", 207,
                          Multistatus(Response("/", Collection + "<d:current-user-principal><d:href>/p/alice/</d:href></d:current-user-principal>"))));
        r.push_back(Route("/p/alice/", 207,
                          Multistatus(Response("/p/alice/", "<c:calendar-home-set><d:href>/home/alice/</d:href></c:calendar-home-set>"))));
        // Of the four entries only the two calendars may be returned. The home itself and the
        // inbox are plain collections. "tasks/" is relative and must resolve against the home to
        // /home/alice/tasks/.
        r.push_back(Route("/home/alice/", 207,
                          Multistatus(Response("/home/alice/", Collection) +
                                      Response("/home/alice/work/", Calendar + "<d:displayname>Work</d:displayname>"
                                               "<c:supported-calendar-component-set><c:comp name=\"VEVENT\"/></c:supported-calendar-component-set>") +
                                      Response("/home/alice/inbox/", Collection) +
                                      Response("tasks/", Calendar + "<c:supported-calendar-component-set><c:comp name=\"VTODO\"/></c:supported-calendar-component-set>"))));
        // The well-known address is served on this same host, so the expected 404 failure shows
        // that it is tried for a root address and not for a path like this one.
        r.push_back(Route("/notroot/", 404));
        r.push_back(Route("/direct/", 207, Multistatus(Response("/direct/", Calendar + "<d:displayname>Direct</d:displayname>"))));
        // The content after the declaration is a valid calendar, so only the document type can
        // cause the refusal.
        r.push_back(Route("/doctype/", 207, "<!DOCTYPE multistatus>" + Multistatus(Response("/doctype/", Calendar))));
        r.push_back(Route("/auth/", 401));
        r.push_back(Route("/nohome/", 207, Multistatus(Response("/nohome/", Collection))));
        // A home is named and answers, but it holds no calendar. This must be told apart from
        // /nohome/, where no home is named at all.
        r.push_back(Route("/nocal/", 207, Multistatus(Response("/nocal/", "<c:calendar-home-set><d:href>/nocal/home/</d:href></c:calendar-home-set>"))));
        r.push_back(Route("/nocal/home/", 207, Multistatus(Response("/nocal/home/", Collection))));
        r.push_back(Route("/nohref/", 207, Multistatus("<d:response><d:propstat><d:prop/><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>")));
        r.push_back(Route("/elsewhere/", 207, Multistatus(Response("https://other.example/x/", Calendar))));
        // Single events.
        r.push_back(Route("/ev/good.ics", 200, "  " + VCalendar, json::array({Header("ETag", "\"s1\"")})));
        // A weak tag in lower case, which must be recognised as weak all the same.
        r.push_back(Route("/ev/weak.ics", 200, VCalendar, json::array({Header("ETag", "w/\"s1\"")})));
        r.push_back(Route("/ev/noetag.ics", 200, VCalendar));
        // The tag is strong here, so the refusal can only come from the body.
        r.push_back(Route("/ev/bad.ics", 200, "<html/>", json::array({Header("ETag", "\"s1\"")})));
        r.push_back(Route("/ev/gone.ics", 404));
        r.push_back(Route("/ev/new.ics", 201));
        r.push_back(Route("/ev/changed.ics", 412));
        r.push_back(Route("/ev/broken.ics", 500));
        // Fetching.
        r.push_back(MethodRoute("REPORT", "/cal/", 207,
                                Multistatus(Response("/cal", Collection) + Response("/cal/a.ics", Data("BEGIN:VCALENDAR a")) +
                                            Response("b.ics", "<d:getetag>\"eb\"</d:getetag>"))));
        // This tag differs from the "eb" that the report gives for b.ics, so the test can tell
        // which of the two ends up in the event.
        r.push_back(Route("/cal/b.ics", 200, "BEGIN:VCALENDAR b", json::array({Header("ETag", "\"other\"")})));
        // Some server stacks begin their replies with a UTF-8 byte order mark.
        const std::string bom = "\xEF\xBB\xBF";
        // The mark stands before the XML declaration, exactly as the first bytes of the reply.
        r.push_back(MethodRoute("REPORT", "/bom/", 207, bom + Multistatus(Response("/bom/a.ics", Data("BEGIN:VCALENDAR a")))));
        // Same path as the line above but another method, so one address serves both fetching and
        // discovery.
        r.push_back(MethodRoute("PROPFIND", "/bom/", 207, bom + Multistatus(Response("/bom/", Calendar + "<d:displayname>Marked</d:displayname>"))));
        r.push_back(MethodRoute("REPORT", "/bomdoctype/", 207, bom + "<!DOCTYPE multistatus>" + Multistatus("")));
        r.push_back(MethodRoute("REPORT", "/bom2/", 207, bom + bom + Multistatus("")));
        // The report gives a tag but no data, which makes the client download the resource. That
        // download then returns something other than calendar data.
        r.push_back(MethodRoute("REPORT", "/bad/", 207, Multistatus(Response("/bad/x.ics", "<d:getetag>\"e\"</d:getetag>"))));
        r.push_back(Route("/bad/x.ics", 200, "<html/>"));
        // Lists a resource that has no route of its own, and the follow-up download is expected to
        // end in HTTP 404.
        r.push_back(MethodRoute("REPORT", "/lost/", 207, Multistatus(Response("/lost/x.ics", ""))));
        r.push_back(MethodRoute("REPORT", "/denied/", 401));
        r.push_back(MethodRoute("REPORT", "/failing/", 500));
        json big = json::array();
        std::string listed;
        for (int i = 0; i < 3; ++i) {
            const std::string path = "/big/" + std::to_string(i) + ".ics";
            listed += Response(path, "<d:getetag>\"e\"</d:getetag>");
            json item = Route(path, 200, "BEGIN:VCALENDAR\r\n");
            // Two such bodies make 24 MiB and still fit under the 32 MiB total, and the third
            // brings it to 36 MiB. No single download exceeds the total, so only adding them up
            // can trigger the refusal.
            item["body_size"] = 12 * 1024 * 1024;
            r.push_back(item);
        }
        r.push_back(MethodRoute("REPORT", "/big/", 207, Multistatus(listed)));
        // Scheduling.
        r.push_back(MethodRoute("OPTIONS", "/opt/plain/", 200));
        // A refused OPTIONS says nothing about scheduling, so the expected value is "unknown" and
        // not "not advertised".
        r.push_back(MethodRoute("OPTIONS", "/opt/refused/", 405));
        // The token stands in the second DAV header, after a comma and in mixed case. Reading only
        // the first header, or comparing by exact case, would miss it.
        r.push_back(MethodRoute("OPTIONS", "/opt/sched/", 200, "", json::array({Header("DAV", "1, 2, access-control"), Header("DAV", "calendar-access, Calendar-Auto-Schedule")})));
        // The calendar names only its principal, so outbox and addresses take a second request.
        r.push_back(MethodRoute("PROPFIND", "/opt/sched/", 207,
                                Multistatus(Response("/opt/sched/", "<d:current-user-principal><d:href>/opt/principal/</d:href></d:current-user-principal>"))));
        // An outbox is present, but the sole address is a path. Without a mailto address the
        // organizer details count as incomplete.
        r.push_back(MethodRoute("PROPFIND", "/opt/principal/", 207,
                                Multistatus(Response("/opt/principal/", "<c:schedule-outbox-URL><d:href>/opt/outbox/</d:href></c:schedule-outbox-URL>"
                                                     "<c:calendar-user-address-set><d:href>/opt/principal/</d:href></c:calendar-user-address-set>"))));
        r.push_back(MethodRoute("OPTIONS", "/opt/full/", 200, "", json::array({Header("DAV", "calendar-auto-schedule")})));
        // Outbox and addresses come directly from the calendar, with no principal named, and one
        // address is a mailto. This is the complete case.
        r.push_back(MethodRoute("PROPFIND", "/opt/full/", 207,
                                Multistatus(Response("/opt/full/", "<c:schedule-outbox-URL><d:href>/opt/outbox/</d:href></c:schedule-outbox-URL>"
                                                     "<c:calendar-user-address-set><d:href>/opt/full/</d:href><d:href>mailto:alice@example.com</d:href></c:calendar-user-address-set>"))));
        fake = new TFakeHTTPS(r);
    }
    // The fixture owns the server through a raw pointer, so it is released here, once, after the
    // last test.
    static void TearDownTestSuite() { delete fake; }

    // Every call makes a new client, so no client state passes from one check to the next. The
    // base path selects the scenario, as discovery starts there.
    static std::unique_ptr<TCalDAVClient> Client(const std::string& base = "/")
    {
        return std::make_unique<TCalDAVClient>(fake->URL(base), "alice", "pw", false, TestTransport());
    }

    // Returns the sentence of an ECalDAV, or a fixed text when nothing was thrown, so that a
    // missing failure shows up as a readable mismatch. Other exception types are not caught.
    template <typename F>
    static std::string Failure(F&& f)
    {
        try {
            f();
        } catch (const ECalDAV& e) {
            return e.what();
        }
        return "(no failure)";
    }

    // Requests logged from here on.
    static std::vector<json> Since(size_t mark)
    {
        // Works on a copy of the log. The mark must be a length read earlier from the same log.
        // That works because the log only gets longer while the tests run.
        auto all = fake->Requests();
        return std::vector<json>(all.begin() + static_cast<long>(mark), all.end());
    }

    static TFakeHTTPS* fake;
};
TFakeHTTPS* CalDAVOperations::fake = nullptr;

TEST_F(CalDAVOperations, DiscoversThroughTheWellKnownAddress)
{
    // Taken before the client acts, so requests of earlier tests are left out.
    const size_t mark = fake->Requests().size();
    const auto calendars = Client()->DiscoverCalendars();
    ASSERT_EQ(calendars.size(), 2u);
    EXPECT_EQ(calendars[0].Href, fake->URL("/home/alice/work/"));
    EXPECT_EQ(calendars[0].DisplayName, "Work");
    EXPECT_TRUE(calendars[0].ComponentSetKnown);
    // The calendar lists VEVENT only. Together with the known component set this is a definite "no
    // tasks".
    EXPECT_FALSE(calendars[0].SupportsTasks);
    EXPECT_EQ(calendars[1].Href, fake->URL("/home/alice/tasks/"));
    EXPECT_TRUE(calendars[1].SupportsTasks);

    const auto sent = Since(mark);
    std::vector<std::string> paths;
    for (const auto& s : sent) {
        EXPECT_EQ(s.at("method"), "PROPFIND");
        // Each step of discovery asks the same question, whichever address it has reached.
        EXPECT_EQ(s.at("body"), DiscoveryBody);
        paths.push_back(s.at("path").get<std::string>() + " " + HeaderValues(s, "Depth").at(0));
    }
    // Depth 0 asks about the address itself. Only the home is asked with depth 1, because its
    // members are what is wanted. The full list also proves that no step is repeated.
    EXPECT_EQ(paths, (std::vector<std::string>{"/ 0", "/.well-known/caldav 0", "/p/alice/ 0", "/home/alice/ 1"}));
}

TEST_F(CalDAVOperations, DiscoveryOutcomes)
{
    const size_t mark = fake->Requests().size();
    const auto direct = Client("/direct/")->DiscoverCalendars();
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(direct[0].DisplayName, "Direct");
    // The base address is itself a calendar, so one request suffices and neither principal nor
    // home is looked up.
    EXPECT_EQ(Since(mark).size(), 1u);

    // Each base breaks discovery at a different point, and each must give its own sentence,
    // because that text tells the user what to correct.
    const std::pair<std::string, std::string> cases[] = {
        {"/notroot/", "Calendar discovery failed (HTTP 404)."},
        {"/doctype/", "The calendar server returned unsupported XML."},
        {"/auth/", "The calendar server did not accept the username or password."},
        {"/nohome/", "The server did not provide a calendar home. Try an individual calendar URL."},
        {"/nocal/", "No calendars were found. Check that CalDAV sync is enabled."},
        {"/nohref/", "The calendar server returned an incomplete response."},
        {"/elsewhere/", "The calendar server returned an address on another server."},
    };
    for (const auto& [base, sentence] : cases)
        EXPECT_EQ(Failure([&] { Client(base)->DiscoverCalendars(); }), sentence) << base;
}

TEST_F(CalDAVOperations, SingleEvents)
{
    auto client = Client();
    std::string etag;
    // The leading spaces come back untouched. The check for calendar data tolerates them, but the
    // text is returned as received.
    EXPECT_EQ(client->GetEvent(fake->URL("/ev/good.ics"), etag), "  " + VCalendar);
    EXPECT_EQ(etag, "\"s1\"");

    // A missing tag and a weak tag give the same sentence, since neither can guard a later write.
    const std::pair<std::string, std::string> reads[] = {
        {"/ev/weak.ics", "The server did not provide a version for safe editing."},
        {"/ev/noetag.ics", "The server did not provide a version for safe editing."},
        {"/ev/bad.ics", "The server returned invalid calendar data."},
        {"/ev/gone.ics", "Unable to load the event (HTTP 404)."},
    };
    for (const auto& [path, sentence] : reads)
        EXPECT_EQ(Failure([&] { client->GetEvent(fake->URL(path), etag); }), sentence) << path;

    const size_t mark = fake->Requests().size();
    // The last argument asks for a new event, so the tag passed in must be ignored.
    // "If-None-Match: *" makes the server refuse when something already exists at the address,
    // which prevents overwriting it.
    client->PutEvent(fake->URL("/ev/new.ics"), VCalendar, "W/\"ignored\"", true);
    auto sent = Since(mark);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].at("method"), "PUT");
    EXPECT_EQ(sent[0].at("body"), VCalendar);
    EXPECT_EQ(HeaderValues(sent[0], "If-None-Match"), std::vector<std::string>{"*"});
    EXPECT_TRUE(HeaderValues(sent[0], "If-Match").empty());

    // With false the write replaces an event and has to carry the tag it was read with, so a
    // change made in between is noticed.
    client->PutEvent(fake->URL("/ev/new.ics"), VCalendar, "\"s1\"", false);
    EXPECT_EQ(HeaderValues(fake->Requests().back(), "If-Match"), std::vector<std::string>{"\"s1\""});

    const std::string changed = "The event changed on the server. Refresh it and try again.";
    // The three calls below must fail before anything is sent, which the unchanged log length
    // confirms. If-Match compares strongly in HTTP, so an empty or weak tag cannot protect a write
    // or a deletion.
    const size_t beforeRefusals = fake->Requests().size();
    EXPECT_EQ(Failure([&] { client->PutEvent(fake->URL("/ev/new.ics"), VCalendar, "", false); }),
              "The event cannot be saved without its version.");
    EXPECT_EQ(Failure([&] { client->PutEvent(fake->URL("/ev/new.ics"), VCalendar, "W/\"1\"", false); }),
              "The event cannot be saved without its version.");
    EXPECT_EQ(Failure([&] { client->DeleteEvent(fake->URL("/ev/new.ics"), "w/\"1\""); }),
              "The event cannot be deleted without its version.");
    EXPECT_EQ(fake->Requests().size(), beforeRefusals);
    // Status 412 means that the precondition failed. Update, creation and deletion all report it
    // with the same sentence.
    EXPECT_EQ(Failure([&] { client->PutEvent(fake->URL("/ev/changed.ics"), VCalendar, "\"s1\"", false); }), changed);
    EXPECT_EQ(Failure([&] { client->PutEvent(fake->URL("/ev/changed.ics"), VCalendar, "", true); }), changed);
    EXPECT_EQ(Failure([&] { client->DeleteEvent(fake->URL("/ev/changed.ics"), "\"s1\""); }), changed);
    EXPECT_EQ(Failure([&] { client->PutEvent(fake->URL("/ev/broken.ics"), VCalendar, "", true); }),
              "The server could not save the event (HTTP 500).");
    EXPECT_EQ(Failure([&] { client->DeleteEvent(fake->URL("/ev/broken.ics"), "\"s1\""); }),
              "The server could not delete the event (HTTP 500).");

    // Deleting uses the same guard as updating, with the tag in If-Match.
    client->DeleteEvent(fake->URL("/ev/good.ics"), "\"s1\"");
    const json del = fake->Requests().back();
    EXPECT_EQ(del.at("method"), "DELETE");
    EXPECT_EQ(HeaderValues(del, "If-Match"), std::vector<std::string>{"\"s1\""});
}

TEST_F(CalDAVOperations, FetchEventsGetsWhatTheReportLeftOut)
{
    const size_t mark = fake->Requests().size();
    const TLocalDateTime start = EncodeLocalDateTime(2026, 12, 19, 0, 0, 0);
    // The end time has hours, minutes and seconds that all differ, so a mix-up would show in the
    // body: 13:05:09 must appear as T130509Z. The fields are written as they are with a "Z", so
    // the range is in effect given in UTC.
    const auto events = Client()->FetchEvents(fake->URL("/cal/"), start, EncodeLocalDateTime(2026, 12, 26, 13, 5, 9));
    // The report has three entries. The first is the collection itself, written "/cal" without the
    // final slash, and it must not turn into an event.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Href, fake->URL("/cal/a.ics"));
    EXPECT_EQ(events[0].CalendarData, "BEGIN:VCALENDAR a");
    EXPECT_EQ(events[1].Href, fake->URL("/cal/b.ics"));
    EXPECT_EQ(events[1].CalendarData, "BEGIN:VCALENDAR b");
    // The tag comes from the report even though the download sent a different one.
    EXPECT_EQ(events[1].ETag, "\"eb\"");

    const auto sent = Since(mark);
    // One report and one download: a.ics came with its data and must not be requested again.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].at("method"), "REPORT");
    EXPECT_EQ(HeaderValues(sent[0], "Depth"), std::vector<std::string>{"1"});
    EXPECT_EQ(sent[0].at("body"),
              R"(<?xml version="1.0" encoding="utf-8"?><c:calendar-query xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:prop><d:getetag/><c:calendar-data/></d:prop><c:filter><c:comp-filter name="VCALENDAR"><c:comp-filter name="VEVENT"><c:time-range start="20261219T000000Z" end="20261226T130509Z"/></c:comp-filter></c:comp-filter></c:filter></c:calendar-query>)");
    EXPECT_EQ(sent[1].at("method"), "GET");
    EXPECT_EQ(sent[1].at("path"), "/cal/b.ics");

    // Start and end are equal, so an empty range is refused.
    EXPECT_EQ(Failure([&] { Client()->FetchEvents(fake->URL("/cal/"), start, start); }), "Invalid calendar date range.");

    // The collection's entry is recognised however the caller spelled its address.
    EXPECT_EQ(Client()->FetchEvents(fake->URL("/x/../cal/"), start, EncodeLocalDateTime(2026, 12, 20, 0, 0, 0)).size(), 2u);
}

TEST_F(CalDAVOperations, RepliesThatBeginWithAByteOrderMark)
{
    const TLocalDateTime start = EncodeLocalDateTime(2026, 1, 1, 0, 0, 0);
    const TLocalDateTime end = EncodeLocalDateTime(2026, 2, 1, 0, 0, 0);
    const auto events = Client()->FetchEvents(fake->URL("/bom/"), start, end);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].CalendarData, "BEGIN:VCALENDAR a");
    // The base is itself a calendar, so the marked PROPFIND reply is the only one that discovery
    // reads.
    const auto calendars = Client("/bom/")->DiscoverCalendars();
    ASSERT_EQ(calendars.size(), 1u);
    EXPECT_EQ(calendars[0].DisplayName, "Marked");
    // The mark is a signature, not a licence: a declaration after it is refused as before, and a
    // second mark is text before the document element.
    EXPECT_EQ(Failure([&] { Client()->FetchEvents(fake->URL("/bomdoctype/"), start, end); }),
              "The calendar server returned unsupported XML.");
    EXPECT_EQ(Failure([&] { Client()->FetchEvents(fake->URL("/bom2/"), start, end); }),
              "The calendar server returned invalid XML.");
}

TEST_F(CalDAVOperations, FetchFailures)
{
    // The scripted replies do not depend on the range, so it only has to be valid.
    const TLocalDateTime start = EncodeLocalDateTime(2026, 1, 1, 0, 0, 0);
    const TLocalDateTime end = EncodeLocalDateTime(2026, 2, 1, 0, 0, 0);
    // The failures come from different stages: /denied/ and /failing/ fail in the report, the
    // others in the downloads that follow it.
    const std::pair<std::string, std::string> events[] = {
        {"/bad/", "The calendar server returned an event without usable calendar data."},
        {"/lost/", "Could not download a calendar event (HTTP 404)."},
        {"/denied/", "The calendar server did not accept the username or password."},
        {"/failing/", "Calendar download failed (HTTP 500)."},
        // Three follow-up GETs of 12 MiB each: one fetch never keeps more than 32 MiB in total.
        {"/big/", "The calendar response exceeded the size limit."},
    };
    for (const auto& [path, sentence] : events)
        EXPECT_EQ(Failure([&] { Client()->FetchEvents(fake->URL(path), start, end); }), sentence) << path;

    // The same paths are used with FetchTasks. The sentences name tasks instead of events, except
    // for the refused login, which is the same for both.
    const std::pair<std::string, std::string> tasks[] = {
        {"/bad/", "The calendar server returned a task without usable calendar data."},
        {"/lost/", "Could not download a task (HTTP 404)."},
        {"/denied/", "The calendar server did not accept the username or password."},
        {"/failing/", "Task download failed (HTTP 500)."},
    };
    for (const auto& [path, sentence] : tasks)
        EXPECT_EQ(Failure([&] { Client()->FetchTasks(fake->URL(path)); }), sentence) << path;
    // The last task case fails in its report, so no download follows and the newest log entry is
    // that report. Adding a case after it could change this.
    EXPECT_EQ(fake->Requests().back().at("method"), "REPORT");
    EXPECT_EQ(fake->Requests().back().at("body"), TaskBody);
}

TEST_F(CalDAVOperations, InvitationSupport)
{
    auto client = Client();
    // InvitationSupport reports what the OPTIONS reply advertises. DetectInvitationSupport goes
    // further and also requires usable organizer details, so /opt/sched/ is "advertised" for the
    // first and "incomplete" for the second.
    EXPECT_EQ(client->InvitationSupport(fake->URL("/opt/plain/")), isNotAdvertised);
    EXPECT_EQ(client->InvitationSupport(fake->URL("/opt/refused/")), isUnknown);
    EXPECT_EQ(client->InvitationSupport(fake->URL("/opt/sched/")), isAdvertised);
    EXPECT_EQ(client->DetectInvitationSupport(fake->URL("/opt/plain/")), isNotAdvertised);
    // Advertised, but the principal lists no mailto address.
    EXPECT_EQ(client->DetectInvitationSupport(fake->URL("/opt/sched/")), isIncomplete);
    EXPECT_EQ(client->DetectInvitationSupport(fake->URL("/opt/full/")), isAdvertised);

    // Read after the checks above, so that only the requests of the address lookup are compared.
    const size_t mark = fake->Requests().size();
    TCalDAVClient scheduling(fake->URL("/opt/sched/"), "alice", "pw", false, TestTransport());
    EXPECT_EQ(Failure([&] { scheduling.SchedulingAddresses(); }), "(no failure)");
    // The calendar and then its principal are asked with the same body, and each only about
    // itself.
    for (const auto& s : Since(mark)) {
        EXPECT_EQ(s.at("body"), SchedulingBody);
        EXPECT_EQ(HeaderValues(s, "Depth"), std::vector<std::string>{"0"});
    }
    TCalDAVClient full(fake->URL("/opt/full/"), "alice", "pw", false, TestTransport());
    // The list is returned complete and in the server's order. Picking out the mailto address is
    // left to the code that uses it.
    EXPECT_EQ(full.SchedulingAddresses(), (TCalDAVAddresses{"/opt/full/", "mailto:alice@example.com"}));
}

} // namespace
