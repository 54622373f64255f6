#pragma once
// The task sync thread: collects the to-do items of every connected Zoho account over CalDAV
// for the Tasks list. The main window starts it while that list shows, polls Finished and takes
// the results over on its own thread.
//
// One discovery per Zoho account (its first registration; the others of the account add
// nothing), then the task report of each collection that can hold to-dos. Any failure fails the
// whole run: no tasks and that failure's own sentence.
#include "uCurlRuntime.h"
#include "uComboCalendarRecords.h"
#include "uTaskData.h"
#include "uWorkerThread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Most tasks one run collects; exactly this many pass.
inline constexpr std::size_t MaxTasksPerRun = 50000;

// The server an account's tasks are discovered on: the scheme and host of the registered
// address, its port unless it is 443, and "/" (path, query and user information dropped).
// Empty for an address that names no host.
std::string ZohoTaskServerBase(const std::string& URL);

// A registration whose account keeps Zoho tasks: a calendar on one of Zoho's CalDAV hosts.
bool IsZohoTaskSource(const TRemoteCalendar& Calendar);

class TZohoTaskSync {
public:
    struct TOptions {
        // Trust and time limits of every request; the thread adds its own stop request.
        THTTPTransport Transport;
        // An account's password; empty: the keyring (LoadCalendarPassword).
        std::function<std::string(const std::string& AccountId)> LoadSecret;
        // Which registrations are task sources; empty: IsZohoTaskSource.
        std::function<bool(const TRemoteCalendar&)> IsTaskSource;
    };

    // Created idle with its own copy of `Calendars`; `AssetDirectory` is the native-library
    // folder handed to the libical binding.
    TZohoTaskSync(const TRemoteCalendars& Calendars, const std::string& AssetDirectory, TOptions Options);
    TZohoTaskSync(const TRemoteCalendars& Calendars, const std::string& AssetDirectory);
    // Requests termination and waits for the thread.
    ~TZohoTaskSync() = default;
    TZohoTaskSync(const TZohoTaskSync&) = delete;
    TZohoTaskSync& operator=(const TZohoTaskSync&) = delete;

    void Start() { FThread.Start(); }
    bool Finished() const { return FThread.Finished(); }
    // Stops the run between accounts and task lists (and within a transfer); what was collected
    // before stays.
    void Terminate() { FThread.Terminate(); }
    void WaitFor() { FThread.WaitFor(); }

    // Read by the owner only once Finished is true.
    TTaskItems Tasks;
    std::string ErrorMessage;   // empty on success; else the first failure's sentence
    int32_t AccountCount = 0;   // Zoho accounts visited

private:
    void Execute(const std::atomic<bool>& Stop);

    TRemoteCalendars FCalendars;
    std::string FAssetDirectory;
    TOptions FOptions;
    // Last, so that the thread is joined before the fields it uses go.
    TWorkerThread FThread;
};
