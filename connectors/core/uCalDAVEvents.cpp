// Reading, writing and deleting one event resource, and fetching the events and tasks of a calendar.
#include "uCalDAV.h"

#include "uCalendarText.h"

#include <cstdio>
#include <ctime>

namespace {

// Talks to a CalDAV server about one event resource (GET, PUT, DELETE) or a whole calendar
// (REPORT), and turns each status it does not expect into an ECalDAV carrying a sentence for the
// user. Requests go through Request, and the address and version tag of the latest reply are then
// read from FLastURL and FLastETag. GetEvent hands out the strong tag that PutEvent and
// DeleteEvent need to change an existing event. FetchEvents and FetchTasks differ only in their
// report body and error sentences, and share Fetch.
const char* const EventReportHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><c:calendar-query xmlns:d=\"DAV:\" "
    "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop><d:getetag/><c:calendar-data/></d:prop>"
    "<c:filter><c:comp-filter name=\"VCALENDAR\"><c:comp-filter name=\"VEVENT\"><c:time-range start=\"";
const char* const EventReportTail = "\"/></c:comp-filter></c:comp-filter></c:filter></c:calendar-query>";

// Without a time-range, the filter matches every resource holding a VTODO, whatever its dates.
const char* const TaskReport =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><c:calendar-query xmlns:d=\"DAV:\" "
    "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop><d:getetag/><c:calendar-data/></d:prop>"
    "<c:filter><c:comp-filter name=\"VCALENDAR\"><c:comp-filter name=\"VTODO\"/></c:comp-filter>"
    "</c:filter></c:calendar-query>";

[[noreturn]] void Raise(const std::string& sentence)
{
    throw ECalDAV(sentence);
}

// 20261219T000000Z
std::string UTCText(TLocalDateTime t)
{
    const std::time_t seconds = static_cast<std::time_t>(UnixSecondsOfUTC(t));
    std::tm tm{};
    // gmtime_r returns null when the year does not fit the tm field, so tm is read only after this
    // check.
    if (!gmtime_r(&seconds, &tm))
        Raise("Invalid calendar date range.");
    // Six ints of at most 11 characters, the T, the Z and the terminator need 69 bytes, so the
    // text is never cut.
    char text[80];
    // tm_year counts from 1900 and tm_mon from 0: December 2026 is held as 126 and 11.
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// Looks only at how the trimmed text begins; a body cut off later still passes.
bool IsCalendarText(const std::string& body)
{
    return StartsTextAscii(TrimText(body), "BEGIN:VCALENDAR");
}

// A strong version tag: present and not marked weak.
bool StrongTag(const std::string& tag)
{
    // If-Match compares tags strongly, so a W/ tag could never match and the server would refuse
    // the change.
    return !tag.empty() && !StartsTextAscii(tag, "W/");
}

// Lets /cal/ and /cal compare as equal.
std::string WithoutTrailingSlash(std::string address)
{
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    return address;
}

} // namespace

// The sentences in which an event fetch and a task fetch differ. They are filled by position, so
// the order of the fields matters; Download and ItemFailed need their %d for the status.
struct TCalDAVClient::TFetchTexts {
    const char* Download;   // "Calendar download failed (HTTP %d)."
    const char* NoAddress;
    const char* ItemFailed; // "Could not download a calendar event (HTTP %d)."
    const char* NoData;
};

std::string TCalDAVClient::GetEvent(const std::string& URL, std::string& ETag)
{
    const TOperation operation(*this);
    int32_t status = 0;
    std::string body = Request("GET", URL, std::string(), std::string(), status);
    if (status != 200)
        Raise(CalDAVStatusSentence("Unable to load the event (HTTP %d).", status));
    if (!IsCalendarText(body))
        Raise("The server returned invalid calendar data.");
    if (!StrongTag(FLastETag))
        Raise("The server did not provide a version for safe editing.");
    // Set only once every check has passed, so a failed load leaves the caller's tag as it was.
    ETag = FLastETag;
    return body;
}

// A new event is sent with If-None-Match: *, which makes the server refuse if the address is
// already taken, and ETag is ignored. An existing event is replaced only while its tag still
// matches. The call does not return the tag of the saved version.
void TCalDAVClient::PutEvent(const std::string& URL, const std::string& Data, const std::string& ETag, bool IsNew)
{
    const TOperation operation(*this);
    std::string precondition = "If-None-Match: *";
    if (!IsNew) {
        if (!StrongTag(ETag))
            Raise("The event cannot be saved without its version.");
        precondition = "If-Match: " + ETag;
    }
    int32_t status = 0;
    Request("PUT", URL, Data, std::string(), status, precondition);
    if (status == 412)
        Raise("The event changed on the server. Refresh it and try again.");
    if (status != 200 && status != 201 && status != 204)
        Raise(CalDAVStatusSentence("The server could not save the event (HTTP %d).", status));
}

void TCalDAVClient::DeleteEvent(const std::string& URL, const std::string& ETag)
{
    const TOperation operation(*this);
    // Checked before the request, so nothing is deleted unconditionally.
    if (!StrongTag(ETag))
        Raise("The event cannot be deleted without its version.");
    int32_t status = 0;
    Request("DELETE", URL, std::string(), std::string(), status, "If-Match: " + ETag);
    if (status == 412)
        Raise("The event changed on the server. Refresh it and try again.");
    if (status != 200 && status != 204)
        Raise(CalDAVStatusSentence("The server could not delete the event (HTTP %d).", status));
}

TCalDAVResources TCalDAVClient::FetchEvents(const std::string& URL, TLocalDateTime RangeStartUTC,
                                            TLocalDateTime RangeEndUTC)
{
    // An empty range is refused too, as a CalDAV time-range must end after it starts.
    if (RangeEndUTC.Seconds <= RangeStartUTC.Seconds)
        Raise("Invalid calendar date range.");
    static const TFetchTexts texts{"Calendar download failed (HTTP %d).",
                                   "The calendar server returned an event without an address.",
                                   "Could not download a calendar event (HTTP %d).",
                                   "The calendar server returned an event without usable calendar data."};
    // The head stops inside the start attribute and the tail closes the end attribute, giving
    // start="20261219T000000Z" end="20261220T000000Z" for one day.
    const std::string body = std::string(EventReportHead) + UTCText(RangeStartUTC) + "\" end=\"" +
                             UTCText(RangeEndUTC) + EventReportTail;
    return Fetch(URL, body, texts);
}

TCalDAVResources TCalDAVClient::FetchTasks(const std::string& URL)
{
    static const TFetchTexts texts{"Task download failed (HTTP %d).",
                                   "The calendar server returned a task without an address.",
                                   "Could not download a task (HTTP %d).",
                                   "The calendar server returned a task without usable calendar data."};
    return Fetch(URL, TaskReport, texts);
}

// The REPORT, then a GET for every resource it listed without calendar data, all under one
// deadline, so that a server answering each GET slowly cannot stretch the fetch with the number
// of its resources; a stop request ends it between the GETs too. The calendar data
// one fetch keeps is bounded in total by MaxResponseSize, as a single reply is, so a server that
// lists many resources without data cannot make one fetch hold unbounded memory.
TCalDAVResources TCalDAVClient::Fetch(const std::string& URL, const std::string& Body, const TFetchTexts& texts)
{
    const TOperation operation(*this);
    int32_t status = 0;
    const std::string xml = Request("REPORT", URL, Body, "1", status);
    if (status == 401)
        Raise("The calendar server did not accept the username or password.");
    if (status != 207)
        Raise(CalDAVStatusSentence(texts.Download, status));
    // Copied before the GETs below, because hrefs are relative to the address that answered the
    // REPORT.
    const std::string base = FLastURL;
    // The collection's own entry, compared in the normal form that resolved hrefs have.
    const std::string collection = WithoutTrailingSlash(ResolveURL(base, base));
    TCalDAVResources listed = Resources(xml);
    TCalDAVResources kept;
    size_t total = 0;
    const auto count = [&](size_t bytes) {
        // Subtracting avoids overflow, and total never exceeds the limit, so the difference cannot
        // wrap. With a limit of 100 and 70 kept, 30 more bytes pass and 31 raise.
        if (bytes > MaxResponseSize - total)
            Raise("The calendar response exceeded the size limit.");
        total += bytes;
    };
    for (auto& r : listed) {
        // Must precede resolving: an empty reference resolves to the base address and would pass
        // for the collection itself.
        if (r.Href.empty())
            Raise(texts.NoAddress);
        r.Href = ResolveURL(base, r.Href);
        if (r.CalendarData.empty()) {
            // Some servers list the collection among its members; it has no calendar data to
            // download.
            if (WithoutTrailingSlash(r.Href) == collection)
                continue;
            std::string data = Request("GET", r.Href, std::string(), std::string(), status);
            if (status != 200)
                Raise(CalDAVStatusSentence(texts.ItemFailed, status));
            if (!IsCalendarText(data))
                Raise(texts.NoData);
            r.CalendarData = std::move(data);
        }
        // Counts inline and downloaded data alike, and has to run before r is moved away.
        count(r.CalendarData.size());
        kept.push_back(std::move(r));
    }
    return kept;
}
