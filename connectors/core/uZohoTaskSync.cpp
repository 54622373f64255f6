/*
 * Collects tasks on a worker thread, account by account, into Tasks, which the owner reads after
 * the thread has finished. Execute reduces the first task registration of an account to its server
 * root, loads the password, discovers the collections, and parses each fetched resource into
 * tasks. The thread's stop flag is checked between steps and also handed to the transport. An
 * exception at any point discards what earlier accounts gave, so the owner never sees a partial
 * list beside an error.
 */
#include "uZohoTaskSync.h"

#include "uCalDAV.h"
#include "uCalDAVCredentials.h"
#include "uCalendarProviderIcons.h"
#include "uIcalTasks.h"
#include "uLibIcal.h"
#include "uSecretWipe.h"

#include <algorithm>
#include <memory>

std::string ZohoTaskServerBase(const std::string& URL)
{
    const std::size_t sep = URL.find("://");
    if (sep == std::string::npos || sep == 0)
        return {};
    const std::string scheme = URL.substr(0, sep);
    // With no path, query or fragment the count becomes huge and substr stops at the end of the
    // text.
    std::string authority = URL.substr(sep + 3, URL.find_first_of("/?#", sep + 3) - (sep + 3));
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    std::string host = authority, port;
    // The port colon is looked for after a closing bracket, because an IPv6 host contains colons
    // itself: "[::1]:8443" splits into "[::1]" and "8443".
    const std::size_t close = authority.find(']');
    const std::size_t colon = authority.find(':', close == std::string::npos ? 0 : close);
    if (colon != std::string::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty())
        return {};
    return scheme + "://" + host + (port.empty() || port == "443" ? std::string() : ":" + port) + "/";
}

bool IsZohoTaskSource(const TRemoteCalendar& Calendar)
{
    return CalendarProviderIcon(Calendar.Id, Calendar.URL) == "zoho.png";
}

TZohoTaskSync::TZohoTaskSync(const TRemoteCalendars& Calendars, const std::string& AssetDirectory)
    : TZohoTaskSync(Calendars, AssetDirectory, TOptions{})
{
}

TZohoTaskSync::TZohoTaskSync(const TRemoteCalendars& Calendars, const std::string& AssetDirectory, TOptions Options)
    : FCalendars(Calendars), FAssetDirectory(AssetDirectory), FOptions(std::move(Options)),
      FThread([this](const std::atomic<bool>& Stop) { Execute(Stop); })
{
    // Filling the defaults here is early enough, as Execute runs only after Start.
    if (!FOptions.LoadSecret)
        FOptions.LoadSecret = LoadCalendarPassword;
    if (!FOptions.IsTaskSource)
        FOptions.IsTaskSource = IsZohoTaskSource;
}

void TZohoTaskSync::Execute(const std::atomic<bool>& Stop)
{
    try {
        const TIcalLibrary library(FAssetDirectory);
        THTTPTransport transport = FOptions.Transport;
        transport.Stop = &Stop;
        std::vector<std::string> accounts;
        for (const TRemoteCalendar& calendar : FCalendars) {
            if (Stop.load())
                break;
            if (!FOptions.IsTaskSource(calendar))
                continue;
            // One discovery per account, from its first registration.
            if (std::find(accounts.begin(), accounts.end(), calendar.AccountId) != accounts.end())
                continue;
            // Noted and counted before any request, so an account whose discovery fails is still
            // included in AccountCount.
            accounts.push_back(calendar.AccountId);
            ++AccountCount;
            const std::string base = ZohoTaskServerBase(calendar.URL);
            std::string password = FOptions.LoadSecret(calendar.AccountId);
            std::unique_ptr<TCalDAVClient> client;
            {
                // The local password is wiped once the client is built, or when building it
                // throws, and so before discovery begins.
                TWipeOnExit wipe(password);
                client = std::make_unique<TCalDAVClient>(base, calendar.Username, password, false, transport);
            }
            const TCalDAVResources collections = client->DiscoverCalendars();
            for (const TCalDAVResource& collection : collections) {
                if (Stop.load())
                    break;
                // A collection is skipped only when the server named its component types and tasks
                // are not among them; with no such list it is queried anyway.
                if (collection.ComponentSetKnown && !collection.SupportsTasks)
                    continue;
                for (const TCalDAVResource& resource : client->FetchTasks(collection.Href)) {
                    TTaskItems found = ParseICalTasks(resource.CalendarData, collection.Href, collection.DisplayName,
                                                      calendar.Username, &library);
                    // Checked before appending: 49,990 tasks plus 10 pass, plus 11 throw, and the
                    // handler below then empties Tasks.
                    if (Tasks.size() + found.size() > MaxTasksPerRun)
                        throw ELumivaneError("The account has too many tasks.");
                    for (TTaskItem& task : found)
                        Tasks.push_back(std::move(task));
                }
            }
        }
    } catch (const std::exception& e) {
        Tasks.clear();
        ErrorMessage = e.what();
    } catch (...) {
        Tasks.clear();
        ErrorMessage = "Unable to refresh the tasks.";
    }
}
