#pragma once
// One CalDAV session: a base address, an account name and an app password, the request primitive
// every CalDAV operation travels through, and the operations built on it (discovery, scheduling
// lookups, fetching events and tasks, reading, writing and deleting one event).
//
// Every address a request goes to, the first one, every redirect and every href a caller
// resolves, must keep to the origin of the base address (the one exception: the iCloud CalDAV
// service host and its partition hosts), so no request and no credential leaves that server.
#include "uCalendarCapabilities.h"
#include "uCalendarDateTime.h"
#include "uCurlRuntime.h"
#include "uLumivaneError.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ECalDAV : public ELumivaneError {
public:
    using ELumivaneError::ELumivaneError;
};

// A sentence with one "%d" filled with an HTTP status: "Calendar download failed (HTTP %d).".
std::string CalDAVStatusSentence(const char* format, int32_t status);

using TCalDAVAddresses = std::vector<std::string>;

// One response element of a WebDAV multistatus.
struct TCalDAVResource {
    std::string Href;                 // absolute once an operation has resolved it
    std::string DisplayName;
    std::string CalendarData;         // calendar-data, or the body fetched by GET
    std::string ETag;                 // getetag as sent, quotes included
    std::string PrincipalHref;        // current-user-principal
    std::string HomeHref;             // calendar-home-set
    std::string ScheduleOutboxHref;   // schedule-outbox-URL
    TCalDAVAddresses CalendarAddresses; // calendar-user-address-set, in order
    bool IsCalendar = false;
    bool ComponentSetKnown = false;
    bool SupportsTasks = false;
    TInvitationSupport InvitationSupport = isUnknown; // filled by the add dialog
};

using TCalDAVResources = std::vector<TCalDAVResource>;

// Reply cap of one CalDAV request, and of the calendar data one fetch keeps in total.
inline constexpr size_t MaxResponseSize = 33554432;
// A header line longer than this aborts the transfer.
inline constexpr size_t MaxHeaderLine = 16384;
// Redirects followed per request.
inline constexpr int MaxRedirects = 5;

// What a request or an operation ends with when the caller's stop request ends it. One that runs
// out of time ends with the transport's own time-out sentence ("Calendar connection failed: "
// and the library's text), whichever of the two limits was reached.
inline constexpr const char* CalDAVStoppedMessage = TransferStoppedMessage;

// The iCloud CalDAV service host; its partition hosts are "p" + digits + "-" + this name.
inline constexpr const char* ICloudCalDAVHost = "caldav.icloud.com";

bool ValidURL(const std::string& URL, bool AllowLocalHTTP);
bool SameOrigin(const std::string& A, const std::string& B);
bool IsICloudCalDAVOrigin(const std::string& URL);
bool CalDAVOriginAllowed(const std::string& BaseURL, const std::string& TargetURL);

class TCalDAVClient {
public:
    // `AllowLocalHTTP` also accepts plain http on the loopback host (every production caller
    // passes false). `transport` carries the time limits and the caller's stop request; its
    // certificate file is for tests only.
    //
    // Every operation below, and a Request made on its own, runs under one overall deadline
    // (THTTPTransport::OperationTimeoutMS) shared by all its requests; each request gets at most
    // what is left of it.
    TCalDAVClient(const std::string& BaseURL, const std::string& Username,
                  const std::string& Password, bool AllowLocalHTTP,
                  const THTTPTransport& transport = THTTPTransport{});
    ~TCalDAVClient();
    TCalDAVClient(const TCalDAVClient&) = delete;
    TCalDAVClient& operator=(const TCalDAVClient&) = delete;

    // One request with its redirects. Any final HTTP status is returned in `Status`, not judged.
    // `Depth` is empty or the header value; `Precondition` is empty or a whole header line
    // ("If-Match: <tag>" or "If-None-Match: *").
    std::string Request(const std::string& Method, const std::string& URL, const std::string& Body,
                        const std::string& Depth, int32_t& Status,
                        const std::string& Precondition = std::string());

    // An address the server sent, made absolute against `Base` and checked against the origin rule.
    std::string ResolveURL(const std::string& Base, const std::string& Reference) const;

    TCalDAVResources DiscoverCalendars();
    TCalDAVAddresses SchedulingAddresses();
    // From the DAV header of an OPTIONS reply; refined by a scheduling lookup in the second.
    TInvitationSupport InvitationSupport(const std::string& URL);
    TInvitationSupport DetectInvitationSupport(const std::string& URL);
    std::string GetEvent(const std::string& URL, std::string& ETag);
    void PutEvent(const std::string& URL, const std::string& Data, const std::string& ETag, bool IsNew);
    void DeleteEvent(const std::string& URL, const std::string& ETag);
    // The events overlapping a range given as UTC date-times, with their calendar data; the
    // caller expands them (ParseCalendarOccurrences).
    TCalDAVResources FetchEvents(const std::string& URL, TLocalDateTime RangeStartUTC, TLocalDateTime RangeEndUTC);
    TCalDAVResources FetchTasks(const std::string& URL);

    // The responses of a multistatus text, in document order. Refuses any document type or
    // entity declaration and anything that is not a well-formed UTF-8 multistatus.
    static TCalDAVResources Resources(const std::string& XML);

    const std::string& BaseURL() const { return FBaseURL; }
    const std::string& LastURL() const { return FLastURL; }
    const std::string& LastETag() const { return FLastETag; }
    const std::string& LastDAV() const { return FLastDAV; }

private:
    struct TFetchTexts;
    // Starts the deadline of an operation unless one is already running (an operation made of
    // others shares the outer one), and ends it with the scope that started it.
    class TOperation {
    public:
        explicit TOperation(TCalDAVClient& client);
        ~TOperation();
        TOperation(const TOperation&) = delete;
        TOperation& operator=(const TOperation&) = delete;

    private:
        TCalDAVClient& client_;
        bool owner_ = false;
    };
    // Milliseconds left for the next attempt, never more than `cap`; raises when the operation
    // is out of time or stopped.
    long RemainingMS(long cap) const;
    TCalDAVResources ReadProperties(const std::string& Address, const std::string& Depth, bool TryWellKnown);
    TCalDAVResource SchedulingResource(const std::string& Address);
    TCalDAVResources Fetch(const std::string& URL, const std::string& Body, const TFetchTexts& texts);

    std::string FBaseURL;
    std::string FUsername;
    std::string FPassword;
    std::string FLastURL;
    std::string FLastETag;
    std::string FLastDAV;
    bool FAllowLocalHTTP = false;
    THTTPTransport FTransport;
    std::optional<std::chrono::steady_clock::time_point> FDeadline;
};
