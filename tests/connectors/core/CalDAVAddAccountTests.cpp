// Connecting a CalDAV account without widgets: input checks, the discovery the add dialog's
// thread runs (against Radicale and the scripted fake) and the summary shown afterwards.
#include "ConnectorPeers.h"
#include "uCalDAVAddAccount.h"

#include <gtest/gtest.h>

using connectorpeers::Header;
using connectorpeers::MethodRoute;
using connectorpeers::TestTransport;
using nlohmann::json;

namespace {

// Walks through adding a calendar account as plain function calls. Ordinals and fixed texts per
// provider come first, then the refusal of incomplete input, then discovery over HTTP, and last
// the summary text. DiscoverCalDAVAccount ties the later steps together: it returns resources
// whose InvitationSupport value is the same kind of value that CalDAVConnectedSummary counts. The
// tests share only the request body constant. The two discovery tests each hold their own local
// server, so their order does not matter.
TEST(CalDAVAddAccount, ProvidersByOrdinal)
{
    // Starts at a value other than the expected cpICloud, so the later comparison proves that the
    // function wrote its output.
    TCalendarProvider provider = cpGeneric;
    // Ordinal 3 is accepted below and 4 is refused here, so 3 is the upper bound. Negative numbers
    // must be refused as well, because the parameter is a signed integer.
    for (int32_t ordinal : {-1, 4})
        EXPECT_FALSE(CalendarProviderFromOrdinal(ordinal, provider)) << ordinal;
    ASSERT_TRUE(CalendarProviderFromOrdinal(3, provider));
    EXPECT_EQ(provider, cpICloud);

    // One row of expected values per provider. hasServer is false only for the generic provider,
    // where the user types the address, and an empty string in the texts or addresses stands for
    // "none".
    struct Case {
        TCalendarProvider provider;
        const char* caption;
        const char* defaultName;
        TCalDAVProviderKind kind;
        bool probes;
        bool hasServer;
        bool hasGuide;
    };
    const Case cases[] = {
        {cpZoho, "Add Zoho calendar", "Zoho Calendar", ckZoho, false, true, true},
        {cpFastmail, "Add Fastmail calendar", "Fastmail Calendar", ckFastmail, false, true, true},
        {cpGeneric, "Add CalDAV calendar", "CalDAV Calendar", ckGeneric, true, false, false},
        {cpICloud, "Add iCloud calendar", "iCloud Calendar", ckICloud, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        const TCalDAVProviderTexts& texts = CalDAVProviderTexts(c.provider);
        EXPECT_STREQ(texts.Caption, c.caption);
        EXPECT_STREQ(texts.DefaultName, c.defaultName);
        EXPECT_EQ(texts.Kind, c.kind);
        EXPECT_EQ(texts.ProbesInvitations, c.probes);
        // The caption is dereferenced for every provider, so a provider without a guide needs an
        // empty string here and not a null pointer.
        EXPECT_EQ(*texts.GuideCaption != '\0', c.hasGuide);
        const TCalDAVProviderAddresses addresses = DefaultCalDAVProviderAddresses(c.provider);
        EXPECT_EQ(!addresses.ServerURL.empty(), c.hasServer);
        EXPECT_EQ(!addresses.GuideURL.empty(), c.hasGuide);
        // The fixed servers are https roots, as the client requires.
        if (c.hasServer) {
            // The false argument means that plain http is refused even for loopback hosts.
            EXPECT_TRUE(ValidURL(addresses.ServerURL, false)) << addresses.ServerURL;
            EXPECT_EQ(addresses.ServerURL.back(), '/');
        }
    }
    // Cutting at "/hc/" compares the path and fragment without the host. If that part were absent,
    // find would return npos and substr would throw, which also fails the test.
    EXPECT_EQ(DefaultCalDAVProviderAddresses(cpFastmail).GuideURL.substr(
                  DefaultCalDAVProviderAddresses(cpFastmail).GuideURL.find("/hc/")),
              "/hc/en-us/articles/1500000278342-Server-names-and-ports#calendar");
}

TEST(CalDAVAddAccount, IncompleteInput)
{
    // Only the generic form asks for a server URL, so only its sentence mentions one. The other
    // providers share the second sentence.
    const std::string generic = "Enter the server URL, username and password.";
    const std::string fixed = "Enter your username and app-specific password.";
    struct Case {
        TCalendarProvider provider;
        const char* address;
        const char* username;
        const char* password;
        // Empty when the input is accepted, as in the last two rows.
        std::string refusal;
    };
    const Case cases[] = {
        {cpGeneric, "", "alice", "pw", generic},
        {cpGeneric, "https://dav.example/", "", "pw", generic},
        {cpGeneric, "https://dav.example/", "alice", "", generic},
        {cpZoho, "https://calendar.example/", "", "pw", fixed},
        {cpICloud, "https://calendar.example/", "alice", "", fixed},
        // A password of spaces is a password.
        {cpFastmail, "https://calendar.example/", "alice", "   ", ""},
        {cpGeneric, "https://dav.example/", "alice", "pw", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalDAVAddInputError(c.provider, c.address, c.username, c.password), c.refusal)
            << c.provider << " '" << c.address << "' '" << c.username << "' '" << c.password << "'";
}

TEST(CalDAVAddAccount, SummaryListsOnlyTheValuesThatOccurInOrder)
{
    // Two values alternate over four calendars, so each must be counted as 2. "Not advertised" is
    // printed first although the first calendar is incomplete, which shows that the order is fixed
    // and does not follow the list.
    TNewRemoteCalendars calendars(4);
    calendars[0].InvitationSupport = isIncomplete;
    calendars[1].InvitationSupport = isNotAdvertised;
    calendars[2].InvitationSupport = isIncomplete;
    calendars[3].InvitationSupport = isNotAdvertised;
    EXPECT_EQ(CalDAVConnectedSummary(calendars),
              "Calendars connected.\r\n\r\nAutomatic CalDAV invitations:"
              "\r\n2 \xE2\x80\x94 Invitations not advertised"
              "\r\n2 \xE2\x80\x94 Organizer details unavailable"
              "\r\n\r\nInvitations are available only when scheduling and organizer details are confirmed. "
              "Test delivery with your provider.");
    // Leaves one calendar. The text searched for runs from the heading's colon to the blank line,
    // so it matches only when the unknown count is the sole entry.
    calendars.resize(1);
    calendars[0].InvitationSupport = isUnknown;
    EXPECT_NE(CalDAVConnectedSummary(calendars).find(":\r\n1 \xE2\x80\x94 Invitation support unknown\r\n\r\n"),
              std::string::npos);
}

// The display name set here is what discovery must later return as DisplayName.
const char* const MakeCalendarBody =
    R"(<?xml version="1.0" encoding="utf-8"?><c:mkcalendar xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:set><d:prop><d:displayname>Work</d:displayname></d:prop></d:set></c:mkcalendar>)";

// Radicale advertises no automatic scheduling: the probe says so for generic and iCloud
// servers; Zoho and Fastmail are not probed and keep "unknown".
TEST(CalDAVAddAccount, DiscoversAndProbesPerProvider)
{
    connectorpeers::TRadicale radicale;
    {
        // The calendar has to exist before the loop below, because discovery only reads. This
        // client is needed for that one request and ends with the block.
        TCalDAVClient alice(radicale.URL("/"), "alice", "alicepw", false, TestTransport());
        int32_t status = 0;
        alice.Request("MKCALENDAR", radicale.URL("/alice/work/"), MakeCalendarBody, "", status);
        // 201 is HTTP's "Created". Going on without the calendar would only make every later check
        // fail for the wrong reason.
        ASSERT_EQ(status, 201);
    }
    struct Case {
        TCalendarProvider provider;
        TInvitationSupport expected;
    };
    for (const Case c : {Case{cpZoho, isUnknown}, Case{cpFastmail, isUnknown}, Case{cpGeneric, isNotAdvertised},
                         Case{cpICloud, isNotAdvertised}}) {
        SCOPED_TRACE(c.provider);
        // All four providers are pointed at the same local root, so the only difference between
        // rows is whether the provider is probed.
        const TCalDAVResources found =
            DiscoverCalDAVAccount(c.provider, radicale.URL("/"), "alice", "alicepw", TestTransport());
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].Href, radicale.URL("/alice/work/"));
        EXPECT_EQ(found[0].DisplayName, "Work");
        EXPECT_EQ(found[0].InvitationSupport, c.expected);
    }
    // Wrong credentials must end in an ECalDAV with this sentence and not in an empty list of
    // calendars.
    try {
        DiscoverCalDAVAccount(cpGeneric, radicale.URL("/"), "alice", "wrong", TestTransport());
        ADD_FAILURE() << "a wrong password was accepted";
    } catch (const ECalDAV& e) {
        EXPECT_STREQ(e.what(), "The calendar server did not accept the username or password.");
    }
}

// One calendar whose probe fails at the transport keeps discovery's value; the other is probed.
TEST(CalDAVAddAccount, AFailedProbeKeepsTheDiscoveredValue)
{
    const std::string calendar = "<d:resourcetype><d:collection/><c:calendar/></d:resourcetype>";
    // The d: and c: prefixes used here are bound by the multistatus element that encloses the
    // result, so the fragment cannot be parsed alone.
    auto response = [&](const std::string& href) {
        return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>" + calendar +
               "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
    };
    // Discovery follows these routes in turn: the root names /home/, the home lists two calendars,
    // and each calendar then gets an OPTIONS probe.
    json routes = json::array();
    routes.push_back(MethodRoute(
        "PROPFIND", "/", 207,
        R"(<d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:response><d:href>/</d:href><d:propstat><d:prop><c:calendar-home-set><d:href>/home/</d:href></c:calendar-home-set></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>)"));
    routes.push_back(MethodRoute("PROPFIND", "/home/", 207,
                                 R"(<d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav">)" +
                                     response("/home/broken/") + response("/home/plain/") + "</d:multistatus>"));
    // A redirect without a Location makes the probe raise.
    routes.push_back(MethodRoute("OPTIONS", "/home/broken/", 302));
    // The DAV header is present but lacks calendar-auto-schedule, which gives "not advertised" and
    // not "unknown".
    routes.push_back(MethodRoute("OPTIONS", "/home/plain/", 200, "", json::array({Header("DAV", "1, calendar-access")})));
    connectorpeers::TFakeHTTPS fake(routes);
    const TCalDAVResources found = DiscoverCalDAVAccount(cpGeneric, fake.URL("/"), "alice", "pw", TestTransport());
    ASSERT_EQ(found.size(), 2u);
    // Results keep the order of the server's listing, so index 0 is the calendar whose probe
    // fails. Its failure must neither end the discovery nor drop the entry.
    EXPECT_EQ(found[0].InvitationSupport, isUnknown);
    EXPECT_EQ(found[1].InvitationSupport, isNotAdvertised);
}

} // namespace
