// The Google Calendar client's requests, its token refresh and its two listings.
#include "uGoogleCalendarAPI.h"

#include "uCalendarIdentifiers.h"
#include "uCalendarText.h"
#include "uCalendarWrite.h"
#include "uGoogleCalendarRequests.h"
#include "uGoogleClientCredentials.h"
#include "uLumivaneError.h"
#include "uSecretText.h"

namespace googleapi {

TProviderJson ReadObject(const std::string& Text)
{
    // The size is tested before parsing, so an oversized reply never costs the time and memory of
    // building its JSON tree.
    if (Text.size() > ProviderReplyCap)
        throw ELumivaneError("Google returned too much calendar data.");
    return ParseJsonObject(Text, "Google returned invalid calendar data.");
}

TProviderJson APIGet(const TGoogleConnection& Connection, const std::string& AccessToken, const std::string& Path)
{
    return ReadObject(
        GoogleHTTPRequest("GET", Connection.Service.ApiBase + Path, "", AccessToken, "", "", Connection.Service));
}

// The reply body is dropped, so a failed write can reach the caller only as an exception from
// GoogleHTTPRequest.
void APIWrite(const TGoogleConnection& Connection, const std::string& AccessToken, const std::string& Method,
              const std::string& Path, const std::string& ETag, const std::string& Body)
{
    GoogleHTTPRequest(Method, Connection.Service.ApiBase + Path, Body, AccessToken, ETag, JsonContentType,
                      Connection.Service);
}

// An empty EventId gives the path of the calendar's whole event collection, which the listing
// uses; otherwise the path names one event. Encoding matters because an ID may hold characters
// with a meaning in a URL: "team#1" would otherwise be cut at the "#".
std::string GoogleEventPath(const std::string& CalendarId, const std::string& EventId)
{
    if (CalendarId.empty())
        throw ELumivaneError("The Google calendar ID is missing.");
    std::string path = "calendars/" + GoogleOAuthPercentEncode(CalendarId) + "/events";
    if (!EventId.empty())
        path += "/" + GoogleOAuthPercentEncode(EventId);
    return path;
}

} // namespace googleapi

using namespace googleapi;

namespace {

// Follows "nextPageToken" through at most MaxGooglePages pages of `Path` (which has a query),
// handing each page to `Page`.
template <typename F>
void ForEachPage(const TGoogleConnection& Connection, const std::string& AccessToken, const std::string& Path,
                 const char* TooManyPages, F&& Page)
{
    std::string token;
    int pages = 0;
    do {
        // The count rises before the request, so page 100 is still fetched and the exception comes
        // only when a 101st is asked for. This also ends a listing whose tokens never run out.
        if (++pages > MaxGooglePages)
            throw ELumivaneError(TooManyPages);
        // A stopped run need not wait for the remaining pages.
        if (TransportStopped(Connection.Service.Transport))
            throw ELumivaneError(TransferStoppedMessage);
        // Each further page repeats the full query and adds only the token, so the filters stay
        // the same across pages.
        const TProviderJson reply = APIGet(
            Connection, AccessToken, token.empty() ? Path : Path + "&pageToken=" + GoogleOAuthPercentEncode(token));
        Page(reply);
        token = JsonText(reply, "nextPageToken");
    } while (!token.empty());
}

// The "UTC" text of a local date-time as it stands ("2026-03-01T00:00:00Z").
std::string RangeText(TLocalDateTime Value)
{
    return FormatLocalDateTimeText(Value) + "Z";
}

} // namespace

std::string GoogleAccessToken(const std::string& RefreshToken, const std::string& ClientSecret,
                              const TGoogleConnection& Connection)
{
    if (RefreshToken.empty())
        throw ELumivaneError("The Google account needs to be connected again.");
    TSecretText secret(ClientSecret.empty() ? LoadGoogleClientSecret(Connection.ClientId) : ClientSecret);
    // Each buffer is cleared as soon as the next step holds what it needs: the secret once it is
    // in the form body, the body once the reply has arrived, and the reply text once it is parsed.
    // Clearing any of them earlier would send or parse empty text.
    TSecretText body("client_id=" + GoogleOAuthPercentEncode(Connection.ClientId) +
                     "&client_secret=" + GoogleOAuthPercentEncode(secret.Text()) +
                     "&refresh_token=" + GoogleOAuthPercentEncode(RefreshToken) + "&grant_type=refresh_token");
    secret.Clear();
    TSecretText reply(GoogleHTTPRequest("POST", Connection.Service.TokenEndpoint, body.Text(), "", "",
                                        "application/x-www-form-urlencoded", Connection.Service));
    body.Clear();
    TProviderJson json = ReadObject(reply.Text());
    reply.Clear();
    // The token is copied out before the loop wipes the parsed members. The loop takes references
    // into the JSON tree, so the wipe reaches the stored strings themselves and not copies of
    // them.
    std::string token = JsonText(json, "access_token");
    for (const char* member : {"access_token", "refresh_token", "id_token"})
        if (auto found = json.find(member); found != json.end() && found->is_string())
            WipeSecret(found->get_ref<std::string&>());
    // Tested after the wipe, so the other tokens in the reply are erased on this failing path too.
    if (token.empty())
        throw ELumivaneError("Google did not return a calendar access token.");
    return token;
}

TNewRemoteCalendars GoogleListCalendars(const std::string& AccessToken, std::string& AccountEmail,
                                        const TGoogleConnection& Connection)
{
    TNewRemoteCalendars result;
    // Cleared first because the check after the listing takes an empty value to mean that no
    // primary calendar was seen; an address left from an earlier call would defeat it.
    AccountEmail.clear();
    ForEachPage(Connection, AccessToken, "users/me/calendarList?maxResults=250&showHidden=true",
                "Google returned too many calendar pages.", [&](const TProviderJson& reply) {
                    const TProviderJson* items = JsonArrayMember(reply, "items", "Invalid Google calendar data.");
                    // Leaves only this page; ForEachPage still follows its token, so a page
                    // without items does not end the listing.
                    if (!items)
                        return;
                    for (const TProviderJson& item : *items) {
                        if (!item.is_object())
                            throw ELumivaneError("Invalid Google calendar data.");
                        TNewRemoteCalendar calendar;
                        calendar.URL = JsonText(item, "id");
                        if (calendar.URL.empty())
                            throw ELumivaneError("Google returned a calendar without an ID.");
                        if (JsonFlag(item, "primary"))
                            AccountEmail = calendar.URL;
                        std::string guid;
                        if (!TryNewBracedGuid(guid))
                            throw ELumivaneError("Could not create a calendar identifier.");
                        calendar.Id = std::string(GoogleCalendarIdPrefix) + guid;
                        // The account's own name for the calendar comes before the calendar's
                        // general name. Trimming serves only the test for a blank name; a name
                        // that has text keeps its spaces.
                        calendar.Name = JsonText(item, "summaryOverride");
                        if (calendar.Name.empty())
                            calendar.Name = JsonText(item, "summary");
                        if (TrimText(calendar.Name).empty())
                            calendar.Name = "Google Calendar";
                        result.push_back(std::move(calendar));
                    }
                });
    // An account without calendars is for the caller to judge; one with calendars must say
    // which of them is its own.
    if (AccountEmail.empty() && !result.empty())
        throw ELumivaneError("Google did not identify the primary calendar for this account.");
    return result;
}

// Builds one query widened by a day at each end and gathers the pages into one list. A range from
// 2026-03-01 to 2026-04-01, both at midnight, asks for 2026-02-28T00:00:00Z up to
// 2026-04-02T00:00:00Z, so events from the added days can be in the result too.
TCalendarOccurrences GoogleListEvents(const std::string& AccessToken, const std::string& CalendarId,
                                      TLocalDateTime RangeStart, TLocalDateTime RangeEnd,
                                      const TGoogleConnection& Connection)
{
    // The local clock reading goes out as if it were UTC; the day added on each side covers
    // every zone's difference.
    const std::string path =
        GoogleEventPath(CalendarId, "") + "?singleEvents=true&maxResults=2500&timeMin=" +
        GoogleOAuthPercentEncode(RangeText(TLocalDateTime{RangeStart.Seconds - SecondsPerDay})) +
        "&timeMax=" + GoogleOAuthPercentEncode(RangeText(TLocalDateTime{RangeEnd.Seconds + SecondsPerDay}));
    TCalendarOccurrences result;
    ForEachPage(Connection, AccessToken, path, "Google returned too many event pages.", [&](const TProviderJson& reply) {
        const TProviderJson* items = JsonArrayMember(reply, "items", "Invalid Google event data.");
        // An event that uses the calendar's default reminders does not list them itself, so the
        // page's defaults go along to the parser.
        const TProviderJson* defaults = JsonArrayIfAny(reply, "defaultReminders");
        if (!items)
            return;
        for (const TProviderJson& item : *items) {
            if (!item.is_object())
                throw ELumivaneError("Invalid Google event data.");
            // Skipped before parsing, so a cancelled item that lacks an ID or dates cannot fail
            // the listing; it does not count towards the limit either.
            if (JsonText(item, "status") == "cancelled")
                continue;
            // The limit counts events kept over all pages. Going past it raises an error, so the
            // caller never takes a shortened list for a complete one.
            if (result.size() >= MaxGoogleEvents)
                throw ELumivaneError("Google returned too many events.");
            // Only EGoogleEventDates is caught. Other parsing errors, such as an event without an
            // ID, still end the whole listing.
            try {
                result.push_back(ParseGoogleEventObject(item, defaults));
            } catch (const EGoogleEventDates&) {
                // One event with dates the calendar cannot hold is left out; the others are kept.
            }
        }
    });
    return result;
}

// Goes from local day and minute to Unix seconds and from there to UTC text. On a clock one hour
// ahead of UTC, minute 90 of 2026-03-01 is 01:30 and becomes "2026-03-01T00:30:00Z".
std::string LocalRFC3339(TDayNumber EventDate, int32_t Minute)
{
    const int64_t unix = LocalEventUnix(TLocalDateTime::FromDay(EventDate), Minute);
    return FormatLocalDateTimeText(UTCDateTimeOfUnix(unix)) + "Z";
}
