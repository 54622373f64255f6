#include "uCalDAVSync.h"

#include "uCalDAV.h"
#include "uCalDAVCredentials.h"
#include "uCalendarIcal.h"
#include "uSecretText.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>

namespace {

// The address an earlier calendar of the same Microsoft account already gave this run.
bool EarlierAccountEmail(const TRemoteCalendars& Calendars, const TCalendarSyncResults& Results, size_t Index,
                         std::string& Email)
{
    for (size_t j = 0; j < Index; ++j)
        if (Calendars[j].AccountId == Calendars[Index].AccountId && Results[j].ErrorMessage.empty() &&
            IsMicrosoftCalendar(Calendars[j].Id)) {
            Email = Results[j].MicrosoftEmail;
            return true;
        }
    return false;
}

// One resource read into occurrences, or the failure that reading it raised.
struct TExpandedResource {
    bool Done = false;
    std::exception_ptr Failure;
    TCalendarOccurrences Occurrences;
};

void ExpandResource(const TIcalLibrary& Library, const TCalDAVResource& Resource, TLocalDateTime Start,
                    TLocalDateTime End, const std::string& Username, TIcalZoneCache& Zones, TExpandedResource& Out)
{
    Out.Done = true;
    try {
        if (Resource.CalendarData.empty())
            throw ELumivaneError(IncompleteEventMessage);
        Out.Occurrences = ParseCalendarOccurrences(&Library, Resource.CalendarData, Start, End, Username, &Zones);
    } catch (...) {
        Out.Failure = std::current_exception();
        Out.Occurrences.clear();
    }
}

// Below this many resources a calendar is read on the sync thread alone.
constexpr size_t SharedExpansionMinimum = 64;
// Threads that read one calendar's resources, the sync thread among them.
constexpr unsigned MaxExpansionThreads = 4;

// Reads a calendar's resources. Reading is nearly all of a sync's own work (libical parses each
// resource and works out its instances), so a large calendar is shared among a few threads,
// each with its own zone cache (libical keeps its error state and buffers per thread). Each
// thread takes the next resource in order; once a resource failed or the occurrences read pass
// the calendar's limit, no further ones are started, for the caller raises at the first of
// those in order anyway. Resources left unread are Done = false. Stopped runs raise.
std::vector<TExpandedResource> ExpandResources(const TIcalLibrary& Library, const TCalDAVResources& Resources,
                                               TLocalDateTime Start, TLocalDateTime End, const std::string& Username,
                                               const THTTPTransport& Transport)
{
    std::vector<TExpandedResource> Expanded(Resources.size());
    std::atomic<size_t> Next{0};
    std::atomic<size_t> Read{0};
    std::atomic<bool> Enough{false};
    const auto Work = [&] {
        TIcalZoneCache Zones(Library);
        while (!Enough.load(std::memory_order_relaxed) && !TransportStopped(Transport)) {
            const size_t K = Next.fetch_add(1);
            if (K >= Resources.size())
                return;
            TExpandedResource& Out = Expanded[K];
            ExpandResource(Library, Resources[K], Start, End, Username, Zones, Out);
            if (Out.Failure || Read.fetch_add(Out.Occurrences.size()) + Out.Occurrences.size() > MaxCalendarOccurrences)
                Enough.store(true, std::memory_order_relaxed);
        }
    };
    std::vector<std::unique_ptr<TWorkerThread>> Helpers;
    if (Resources.size() >= SharedExpansionMinimum) {
        const unsigned Threads = std::min(std::max(std::thread::hardware_concurrency(), 1u), MaxExpansionThreads);
        for (unsigned T = 1; T < Threads; ++T) {
            auto Helper = std::make_unique<TWorkerThread>([&](const std::atomic<bool>&) { Work(); });
            try {
                Helper->Start();
            } catch (const std::exception&) {
                break; // fewer threads read it, or this one alone
            }
            Helpers.push_back(std::move(Helper));
        }
    }
    Work();
    for (std::unique_ptr<TWorkerThread>& Helper : Helpers)
        Helper->WaitFor();
    // A long expansion is stopped between resources.
    if (TransportStopped(Transport))
        throw ECalDAV(CalDAVStoppedMessage);
    return Expanded;
}

} // namespace

TCalendarFetchers DefaultCalendarFetchers()
{
    return TCalendarFetchers{&FetchCalDAVCalendar, GoogleCalendarFetcher(), MicrosoftCalendarFetcher()};
}

TCalendarFetcher GoogleCalendarFetcher(TGoogleConnection Connection)
{
    return [Connection = std::move(Connection)](const TCalendarFetch& Fetch) {
        TGoogleConnection connection = Connection;
        connection.Service.Transport = Fetch.Transport;
        TSecretText token(GoogleAccessToken(Fetch.Secret, connection.ClientSecret, connection));
        TCalendarFetchResult result;
        result.Occurrences =
            GoogleListEvents(token.Text(), Fetch.Calendar.URL, Fetch.RangeStart, Fetch.RangeEnd, connection);
        return result;
    };
}

TCalendarFetcher MicrosoftCalendarFetcher(TMicrosoftConnection Connection)
{
    return [Connection = std::move(Connection)](const TCalendarFetch& Fetch) {
        TMicrosoftConnection connection = Connection;
        connection.Endpoints.Transport = Fetch.Transport;
        TSecretText token(MicrosoftAccessToken(Fetch.Calendar.AccountId, IsMicrosoftWorkCalendar(Fetch.Calendar.Id),
                                               connection));
        TCalendarFetchResult result;
        result.Occurrences =
            MicrosoftListEvents(token.Text(), Fetch.Calendar.URL, Fetch.RangeStart, Fetch.RangeEnd, connection);
        if (Fetch.WantAccountEmail) {
            try {
                result.AccountEmail = MicrosoftAccountEmail(token.Text(), Fetch.Calendar.Username, connection);
            } catch (...) {
                // No address is no failure of the calendar.
                result.AccountEmail.clear();
            }
        }
        return result;
    };
}

TCalendarFetchResult FetchCalDAVCalendar(const TCalendarFetch& Fetch)
{
    const TLocalDateTime Start{Fetch.RangeStart.Seconds - SecondsPerDay};
    const TLocalDateTime End{Fetch.RangeEnd.Seconds + SecondsPerDay};
    TCalDAVResources Resources;
    {
        TCalDAVClient Client(Fetch.Calendar.URL, Fetch.Calendar.Username, Fetch.Secret, false, Fetch.Transport);
        Resources = Client.FetchEvents(Fetch.Calendar.URL, Start, End);
    }
    std::vector<TExpandedResource> Expanded =
        ExpandResources(Fetch.Library, Resources, Start, End, Fetch.Calendar.Username, Fetch.Transport);
    // The resources in their order, as if read one after another: the first failure is the
    // calendar's, also when later resources were read meanwhile.
    TCalendarFetchResult Result;
    TIcalZoneCache Zones(Fetch.Library);
    for (size_t K = 0; K < Resources.size(); ++K) {
        if (!Expanded[K].Done)
            ExpandResource(Fetch.Library, Resources[K], Start, End, Fetch.Calendar.Username, Zones, Expanded[K]);
        if (Expanded[K].Failure)
            std::rethrow_exception(Expanded[K].Failure);
        TCalendarOccurrences& Found = Expanded[K].Occurrences;
        if (Result.Occurrences.size() + Found.size() > MaxCalendarOccurrences)
            throw ELumivaneError(TooManyEventsMessage);
        for (TCalendarOccurrence& O : Found) {
            O.ResourceURL = Resources[K].Href;
            Result.Occurrences.push_back(std::move(O));
        }
        Found = TCalendarOccurrences{};
    }
    return Result;
}

TCalDAVSyncThread::TCalDAVSyncThread(const TRemoteCalendars& Calendars, const std::string& AssetDirectory,
                                     TLocalDateTime ARangeStart, TLocalDateTime ARangeEnd)
    : TCalDAVSyncThread(Calendars, AssetDirectory, ARangeStart, ARangeEnd, TOptions{})
{
}

TCalDAVSyncThread::TCalDAVSyncThread(const TRemoteCalendars& Calendars, const std::string& AssetDirectory,
                                     TLocalDateTime ARangeStart, TLocalDateTime ARangeEnd, TOptions Options)
    : RangeStart(ARangeStart), RangeEnd(ARangeEnd), FCalendars(Calendars), FAssetDirectory(AssetDirectory),
      FOptions(std::move(Options)), FThread([this](const std::atomic<bool>& Stop) { Execute(Stop); })
{
    const TCalendarFetchers Defaults = DefaultCalendarFetchers();
    if (!FOptions.Fetchers.CalDAV)
        FOptions.Fetchers.CalDAV = Defaults.CalDAV;
    if (!FOptions.Fetchers.Google)
        FOptions.Fetchers.Google = Defaults.Google;
    if (!FOptions.Fetchers.Microsoft)
        FOptions.Fetchers.Microsoft = Defaults.Microsoft;
    if (!FOptions.LoadSecret)
        FOptions.LoadSecret = LoadCalendarPassword;
}

void TCalDAVSyncThread::Execute(const std::atomic<bool>& Stop)
{
    Results.assign(FCalendars.size(), TCalendarSyncResult{});
    std::unique_ptr<TIcalLibrary> Library;
    try {
        Library = std::make_unique<TIcalLibrary>(FAssetDirectory);
    } catch (const std::exception& E) {
        for (size_t I = 0; I < FCalendars.size(); ++I) {
            Results[I].CalendarId = FCalendars[I].Id;
            Results[I].ErrorMessage = E.what();
        }
        return;
    }
    THTTPTransport Transport = FOptions.Transport;
    Transport.Stop = &Stop;

    for (size_t I = 0; I < FCalendars.size(); ++I) {
        if (Stop.load(std::memory_order_acquire))
            break;
        const TRemoteCalendar& Calendar = FCalendars[I];
        TCalendarSyncResult& Result = Results[I];
        Result.CalendarId = Calendar.Id;
        // The secret read for this calendar, wiped when it is done whichever way it ended.
        TSecretText Secret;
        try {
            if (IsMicrosoftCalendar(Calendar.Id)) {
                std::string Email;
                const bool Known = EarlierAccountEmail(FCalendars, Results, I, Email);
                TCalendarFetchResult Fetched = FOptions.Fetchers.Microsoft(
                    TCalendarFetch{Calendar, RangeStart, RangeEnd, Secret.Text(), *Library, Transport, !Known});
                Result.Occurrences = std::move(Fetched.Occurrences);
                Result.MicrosoftEmail = Known ? Email : Fetched.AccountEmail;
            } else {
                Secret.Text() = FOptions.LoadSecret(Calendar.AccountId);
                const TCalendarFetcher& Fetcher =
                    IsGoogleCalendar(Calendar.Id) ? FOptions.Fetchers.Google : FOptions.Fetchers.CalDAV;
                Result.Occurrences =
                    Fetcher(TCalendarFetch{Calendar, RangeStart, RangeEnd, Secret.Text(), *Library, Transport, false})
                        .Occurrences;
            }
        } catch (const std::exception& E) {
            // A calendar that failed half-way keeps nothing.
            Result.Occurrences.clear();
            Result.MicrosoftEmail.clear();
            Result.ErrorMessage = E.what();
        } catch (...) {
            Result.Occurrences.clear();
            Result.MicrosoftEmail.clear();
            Result.ErrorMessage = "The calendar could not be refreshed.";
        }
    }
}
