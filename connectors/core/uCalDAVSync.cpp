#include "uCalDAVSync.h"

#include "uCalDAV.h"
#include "uCalDAVCredentials.h"
#include "uCalendarIcal.h"
#include "uSecretText.h"

#include <memory>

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
    TCalendarFetchResult Result;
    for (const TCalDAVResource& Resource : Resources) {
        // Expanding a large calendar takes a while: a stop request is honoured between resources.
        if (TransportStopped(Fetch.Transport))
            throw ECalDAV(CalDAVStoppedMessage);
        if (Resource.CalendarData.empty())
            throw ELumivaneError(IncompleteEventMessage);
        TCalendarOccurrences Found =
            ParseCalendarOccurrences(&Fetch.Library, Resource.CalendarData, Start, End, Fetch.Calendar.Username);
        if (Result.Occurrences.size() + Found.size() > MaxCalendarOccurrences)
            throw ELumivaneError(TooManyEventsMessage);
        for (TCalendarOccurrence& O : Found) {
            O.ResourceURL = Resource.Href;
            Result.Occurrences.push_back(std::move(O));
        }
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
