#pragma once
// The calendar sync thread: fetches the events of every connected calendar for one date range
// in the background, one result per calendar (its occurrences, or the sentence saying why
// fetching them failed). The main window starts it, polls Finished and merges the results into
// the calendar store on its own thread.
//
// The provider is picked by the calendar id's prefix and reached through one fetch function per
// provider (TCalendarFetchers): CalDAV over the CalDAV client and the iCalendar expansion; the
// Google and Microsoft functions are filled in by their clients.
#include "uCalendarOccurrence.h"
#include "uComboCalendarRecords.h"
#include "uCurlRuntime.h"
#include "uGoogleCalendarAPI.h"
#include "uLibIcal.h"
#include "uMicrosoftCalendarAPI.h"
#include "uWorkerThread.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

struct TCalendarSyncResult {
    std::string CalendarId;     // empty only for a calendar a stopped run did not reach
    std::string ErrorMessage;   // empty on success; else the failure's own sentence
    std::string MicrosoftEmail; // a fetched Microsoft calendar's account address, else empty
    TCalendarOccurrences Occurrences; // empty when ErrorMessage is set
};
using TCalendarSyncResults = std::vector<TCalendarSyncResult>;

// What one provider's fetch of one calendar gets.
struct TCalendarFetch {
    const TRemoteCalendar& Calendar;
    TLocalDateTime RangeStart; // the requested range, local, unchanged
    TLocalDateTime RangeEnd;
    // The account's secret from the keyring (the CalDAV app password, the Google refresh
    // token); empty for Microsoft, whose branch reads and rotates its own token.
    const std::string& Secret;
    const TIcalLibrary& Library;
    // Trust, time limits and the run's stop request, for every request the fetch makes.
    const THTTPTransport& Transport;
    // Microsoft: the account's address is wanted (no earlier calendar of the run gave it).
    bool WantAccountEmail = false;
};

struct TCalendarFetchResult {
    TCalendarOccurrences Occurrences;
    // Microsoft: the account's address when it was wanted and found; a failed lookup leaves it
    // empty and is no failure of the calendar.
    std::string AccountEmail;
};

using TCalendarFetcher = std::function<TCalendarFetchResult(const TCalendarFetch&)>;

struct TCalendarFetchers {
    TCalendarFetcher CalDAV;
    TCalendarFetcher Google;
    TCalendarFetcher Microsoft;
};

// The fetchers of this build: CalDAV, Google and Microsoft at their providers' own addresses.
TCalendarFetchers DefaultCalendarFetchers();

// The Google branch: an access token from the account's refresh token (the fetch's secret) and
// the desktop client secret of `Connection`, then the calendar's events over the range. The
// requests use the fetch's transport (trust, time limits and the run's stop request) with the
// connection's addresses.
TCalendarFetcher GoogleCalendarFetcher(TGoogleConnection Connection = {});
// The Microsoft branch: a fresh access token for the calendar's account (which may store a
// rotated refresh token from this thread), the calendar's events over the range and, when
// wanted, the account's address (a failed lookup leaves it empty). The requests use the fetch's
// transport with the connection's client id and addresses.
TCalendarFetcher MicrosoftCalendarFetcher(TMicrosoftConnection Connection = {});
inline constexpr const char* IncompleteEventMessage = "The calendar server returned an incomplete event.";
inline constexpr const char* TooManyEventsMessage = "The calendar contains too many events in this range.";

// Most occurrences one calendar may give a run; exactly this many pass.
inline constexpr size_t MaxCalendarOccurrences = 50000;

// The CalDAV branch: the events of the collection over the range widened by a day on each
// side, expanded, each occurrence carrying the address of the resource it came from.
TCalendarFetchResult FetchCalDAVCalendar(const TCalendarFetch& Fetch);

class TCalDAVSyncThread {
public:
    struct TOptions {
        // Trust and time limits of every request; the thread adds its own stop request.
        THTTPTransport Transport;
        // Empty entries fall back to DefaultCalendarFetchers().
        TCalendarFetchers Fetchers;
        // Reads an account's secret; empty: LoadCalendarPassword (the keyring).
        std::function<std::string(const std::string& AccountId)> LoadSecret;
    };

    // Created idle; keeps its own copy of `Calendars`. `AssetDirectory` is the native-library
    // folder handed to the libical binding.
    TCalDAVSyncThread(const TRemoteCalendars& Calendars, const std::string& AssetDirectory,
                      TLocalDateTime ARangeStart, TLocalDateTime ARangeEnd, TOptions Options);
    TCalDAVSyncThread(const TRemoteCalendars& Calendars, const std::string& AssetDirectory,
                      TLocalDateTime ARangeStart, TLocalDateTime ARangeEnd);
    // Requests termination and waits for the thread.
    ~TCalDAVSyncThread() = default;
    TCalDAVSyncThread(const TCalDAVSyncThread&) = delete;
    TCalDAVSyncThread& operator=(const TCalDAVSyncThread&) = delete;

    void Start() { FThread.Start(); }
    bool Finished() const { return FThread.Finished(); }
    // Ends the run early: between calendars and resources, and within a transfer under way.
    // The results of a terminated run are incomplete and are never merged.
    void Terminate() { FThread.Terminate(); }
    bool Terminated() const { return FThread.Terminated(); }
    void WaitFor() { FThread.WaitFor(); }

    // The calendars the run fetches, in the order of Results.
    const TRemoteCalendars& Calendars() const { return FCalendars; }

    // Read by the owner only once Finished is true.
    TLocalDateTime RangeStart;
    TLocalDateTime RangeEnd;
    TCalendarSyncResults Results;

private:
    void Execute(const std::atomic<bool>& Stop);

    TRemoteCalendars FCalendars;
    std::string FAssetDirectory;
    TOptions FOptions;
    // Last, so that the thread is joined before the fields it uses go.
    TWorkerThread FThread;
};
