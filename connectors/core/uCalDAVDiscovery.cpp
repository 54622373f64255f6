// Finding an account's calendars and its scheduling addresses.
#include "uCalDAV.h"

#include "uCalendarText.h"

#include <algorithm>
#include <cstdio>

namespace {

// One body serves all discovery steps, because the first address may already be a calendar, name
// the calendar home, or only name the principal.
const char* const DiscoveryBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\" "
    "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop><d:displayname/><d:resourcetype/>"
    "<d:current-user-principal/><c:calendar-home-set/><c:supported-calendar-component-set/>"
    "</d:prop></d:propfind>";

const char* const SchedulingBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\" "
    "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop><d:current-user-principal/>"
    "<c:calendar-user-address-set/><c:schedule-outbox-URL/></d:prop></d:propfind>";

[[noreturn]] void Raise(const std::string& sentence)
{
    throw ECalDAV(sentence);
}

// A server root: the path is empty or "/", with no query.
bool IsServerRoot(const std::string& address)
{
    const size_t scheme = address.find("://");
    if (scheme == std::string::npos)
        return false;
    const size_t path = address.find_first_of("/?#", scheme + 3);
    if (path == std::string::npos)
        return true;
    return address.compare(path, std::string::npos, "/") == 0;
}

} // namespace

TCalDAVResources TCalDAVClient::ReadProperties(const std::string& Address, const std::string& Depth,
                                               bool TryWellKnown)
{
    int32_t status = 0;
    std::string xml = Request("PROPFIND", Address, DiscoveryBody, Depth, status);
    // The second answer replaces both xml and status, so the checks below judge whichever request
    // came last. An address with a path of its own is not retried.
    if (TryWellKnown && (status == 404 || status == 405 || status == 501) && IsServerRoot(Address))
        xml = Request("PROPFIND", ResolveURL(Address, "/.well-known/caldav"), DiscoveryBody, Depth, status);
    if (status == 401)
        Raise("The calendar server did not accept the username or password.");
    if (status == 501)
        Raise("The server does not support calendar discovery at this address (HTTP 501). Check your "
              "provider's CalDAV server address.");
    // Only 207 Multi-Status carries the property list; even a plain 200 is refused.
    if (status != 207)
        Raise(CalDAVStatusSentence("Calendar discovery failed (HTTP %d).", status));
    TCalDAVResources resources = Resources(xml);
    for (auto& r : resources) {
        if (r.Href.empty())
            Raise("The calendar server returned an incomplete response.");
        // Resolved against FLastURL and not Address, since the answer may have come from the
        // well-known address. PrincipalHref and HomeHref are not resolved here; DiscoverCalendars
        // does that.
        r.Href = ResolveURL(FLastURL, r.Href);
    }
    return resources;
}

TCalDAVResources TCalDAVClient::DiscoverCalendars()
{
    const TOperation operation(*this);
    TCalDAVResources r = ReadProperties(FBaseURL, "0", true);
    std::string base = FLastURL;
    if (r.empty())
        Raise("The server returned no calendar information.");
    // The user may have entered the address of a single calendar; no home is needed then.
    if (r.front().IsCalendar)
        return r;
    std::string home = r.front().HomeHref;
    if (home.empty() && !r.front().PrincipalHref.empty()) {
        r = ReadProperties(ResolveURL(base, r.front().PrincipalHref), "0", false);
        if (!r.empty())
            home = r.front().HomeHref;
        base = FLastURL;
    }
    if (home.empty())
        Raise("The server did not provide a calendar home. Try an individual calendar URL.");
    // Depth 1 returns the home itself along with its direct members, so the loop below keeps
    // calendars only.
    r = ReadProperties(ResolveURL(base, home), "1", false);
    TCalDAVResources calendars;
    for (auto& resource : r)
        if (resource.IsCalendar)
            calendars.push_back(std::move(resource));
    if (calendars.empty())
        Raise("No calendars were found. Check that CalDAV sync is enabled.");
    return calendars;
}

TCalDAVResource TCalDAVClient::SchedulingResource(const std::string& Address)
{
    int32_t status = 0;
    const std::string xml = Request("PROPFIND", Address, SchedulingBody, "0", status);
    if (status != 207)
        Raise(CalDAVStatusSentence("Could not check calendar invitation support (HTTP %d).", status));
    TCalDAVResources r = Resources(xml);
    // Depth 0 asks about one resource, so no answer or several leave the account unclear.
    if (r.size() != 1)
        Raise("The calendar server did not identify the scheduling account.");
    return std::move(r.front());
}

TCalDAVAddresses TCalDAVClient::SchedulingAddresses()
{
    const TOperation operation(*this);
    TCalDAVResource r = SchedulingResource(FBaseURL);
    std::string principal = r.PrincipalHref;
    // The well-known address is asked only if the first answer names no principal and also lacks
    // the outbox or the addresses.
    if (principal.empty() && (r.ScheduleOutboxHref.empty() || r.CalendarAddresses.empty())) {
        r = SchedulingResource(ResolveURL(FBaseURL, "/.well-known/caldav"));
        principal = r.PrincipalHref;
    }
    // A named principal is followed even when the earlier answer was complete, and its answer
    // replaces that one.
    if (!principal.empty())
        r = SchedulingResource(ResolveURL(FLastURL, principal));
    if (r.ScheduleOutboxHref.empty())
        Raise("This calendar server did not advertise invitation scheduling.");
    // The resolved address is dropped; an exception from ResolveURL would end the lookup here.
    ResolveURL(FLastURL, r.ScheduleOutboxHref);
    if (r.CalendarAddresses.empty())
        Raise("The calendar server did not provide an organizer email address.");
    return r.CalendarAddresses;
}

TInvitationSupport TCalDAVClient::InvitationSupport(const std::string& URL)
{
    const TOperation operation(*this);
    int32_t status = 0;
    Request("OPTIONS", URL, std::string(), std::string(), status);
    // A refused OPTIONS request says nothing about scheduling, so the result is unknown and not
    // "not advertised".
    if (status < 200 || status > 299)
        return isUnknown;
    size_t start = 0;
    while (start <= FLastDAV.size()) {
        // The clamp to the size ends the loop after the last entry; npos + 1 would wrap to 0 and
        // start over. With "1, calendar-access" (18 bytes) the entries end at 1 and 18, and start
        // becomes 2, then 19.
        const size_t comma = std::min(FLastDAV.find(',', start), FLastDAV.size());
        // Compares the whole trimmed entry, so a longer token that merely contains this word does
        // not count.
        if (SameTextAscii(TrimText(std::string_view(FLastDAV).substr(start, comma - start)), "calendar-auto-schedule"))
            return isAdvertised;
        start = comma + 1;
    }
    return isNotAdvertised;
}

TInvitationSupport TCalDAVClient::DetectInvitationSupport(const std::string& URL)
{
    const TOperation operation(*this);
    // Runs outside the try below, so an exception from the OPTIONS request reaches the caller
    // instead of becoming isIncomplete.
    const TInvitationSupport support = InvitationSupport(URL);
    if (support != isAdvertised)
        return support;
    try {
        // SchedulingAddresses starts from its client's own base address, so a second client is
        // made for this calendar's URL with the same credentials and transport.
        TCalDAVClient scheduling(URL, FUsername, FPassword, FAllowLocalHTTP, FTransport);
        // The scheduling lookup is part of this operation and shares its deadline.
        scheduling.FDeadline = FDeadline;
        if (!HasOrganizerAddress(scheduling.SchedulingAddresses()))
            return isIncomplete;
    } catch (const ELumivaneError&) {
        // The server advertised scheduling but the organizer lookup failed, which is reported as a
        // result and not as an error.
        return isIncomplete;
    }
    return isAdvertised;
}
