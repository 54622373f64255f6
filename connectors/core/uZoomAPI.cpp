/*
 * Exchanges a refresh token for an access token and creates meetings, with each reply passing
 * through ReadZoomObject before its members are read. ZoomCreateMeeting checks its input, turns
 * the local start into UTC text, posts the request, and accepts the answer only with an id and a
 * join link that ZoomJoinLinkAccepted approves. The two calls are separate: the caller must store
 * the rotated refresh token itself and pass the access token on. Missing or wrongly typed members
 * read as empty text, which the callers treat as failure.
 */
#include "uZoomAPI.h"

#include "uCalendarText.h"
#include "uCalendarWrite.h"
#include "uGoogleCalendarOAuth.h"
#include "uLumivaneError.h"
#include "uSecretWipe.h"

#include <curl/curl.h>

#include <memory>

namespace {

constexpr std::size_t MaxZoomObjectBytes = 1048576;

[[noreturn]] void Fail(const char* sentence)
{
    throw ELumivaneError(sentence);
}

// A member's text; empty when it is missing or not a string.
std::string TextMember(const nlohmann::json& object, const char* name)
{
    const auto member = object.find(name);
    return member != object.end() && member->is_string() ? member->get<std::string>() : std::string();
}

// The meeting id as text: a number in decimal, a string as it stands.
std::string IdText(const nlohmann::json& object)
{
    const auto id = object.find("id");
    if (id == object.end())
        return {};
    // Unsigned is tested first because is_number_integer is also true for unsigned values, and an
    // id above the signed 64-bit maximum would come out negative through the second branch.
    if (id->is_number_unsigned())
        return std::to_string(id->get<std::uint64_t>());
    if (id->is_number_integer())
        return std::to_string(id->get<std::int64_t>());
    if (id->is_string())
        return id->get<std::string>();
    if (id->is_number())
        return id->dump();
    // Null, booleans, arrays and objects give no id, which makes ZoomCreateMeeting refuse the
    // reply.
    return {};
}

bool EndsWith(const std::string& text, const std::string& suffix)
{
    // The size test comes first, as the unsigned subtraction would wrap for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The host is the domain itself or lies under it ("us02web.zoom.us"), never a look-alike that
// merely ends with the same letters ("evilzoom.us").
bool IsDomainOrSubdomain(const std::string& host, const std::string& domain)
{
    // The extra character demands a label before the dot: for "zoom.us" (7 characters) the host
    // must be longer than 8, so ".zoom.us" fails and "a.zoom.us" passes.
    return host == domain || (host.size() > domain.size() + 1 && EndsWith(host, "." + domain));
}

struct TCurlURLDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TCurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

// One part of a parsed address; false when the address has none.
bool URLPart(CURLU* url, CURLUPart part, std::string& value)
{
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || !raw)
        return false;
    // curl allocates the part for the caller, so it is owned before the copy, which may throw.
    std::unique_ptr<char, TCurlTextDeleter> owned(raw);
    value = raw;
    return true;
}

} // namespace

nlohmann::json ReadZoomObject(const std::string& Text)
{
    if (Text.size() > MaxZoomObjectBytes)
        Fail("Zoom returned an unexpectedly large response.");
    // Parsed without exceptions: the reader's own messages quote the text, which may hold tokens.
    nlohmann::json data = nlohmann::json::parse(Text, nullptr, false);
    if (data.is_discarded() || !data.is_object())
        Fail("Zoom returned invalid data.");
    return data;
}

std::string ZoomRefreshAccessToken(const std::string& ClientId, const std::string& RefreshToken,
                                   std::string& NewRefreshToken, const TProviderService& service)
{
    // Emptied first, so that after a failure the caller cannot mistake an old value for a rotated
    // token.
    NewRefreshToken.clear();
    if (ClientId.empty() || RefreshToken.empty())
        Fail("Connect your Zoom account again.");
    // Both values are percent-encoded, since a raw "&" or "+" in one would change how the form is
    // read.
    std::string body = "grant_type=refresh_token&client_id=" + GoogleOAuthPercentEncode(ClientId) +
                       "&refresh_token=" + GoogleOAuthPercentEncode(RefreshToken);
    const TWipeOnExit wipeBody(body);
    std::string reply = ZoomHTTPRequest("POST", service.TokenEndpoint, body, "", "",
                                        "application/x-www-form-urlencoded", service);
    const TWipeOnExit wipeReply(reply);
    const nlohmann::json data = ReadZoomObject(reply);
    std::string access = TextMember(data, "access_token");
    std::string rotated = TextMember(data, "refresh_token");
    if (access.empty() || rotated.empty()) {
        // One of the two may have arrived; it is wiped because the exception leaves nobody to
        // receive it.
        ClearCalDAVSecret(access);
        ClearCalDAVSecret(rotated);
        Fail("Zoom did not return updated credentials.");
    }
    NewRefreshToken = std::move(rotated);
    return access;
}

std::string UTCStart(TLocalDateTime EventDate, int32_t Minute)
{
    if (Minute < 0 || Minute >= MinutesPerDay)
        Fail("Invalid meeting time.");
    // The iCalendar form "20250301T140000Z" of the same moment, after the same gap check.
    const std::string v = UTCValue(EventDate, Minute);
    // Cut by position: in "20250301T140000Z" the date fills 0 to 7, the "T" sits at 8 and is
    // stepped over, and hour, minute and second start at 9, 11 and 13.
    return v.substr(0, 4) + "-" + v.substr(4, 2) + "-" + v.substr(6, 2) + "T" + v.substr(9, 2) + ":" +
           v.substr(11, 2) + ":" + v.substr(13, 2) + "Z";
}

TZoomMeeting ZoomCreateMeeting(const std::string& AccessToken, const std::string& Title,
                               TLocalDateTime EventDate, int32_t StartMinute, int32_t EndMinute,
                               const TProviderService& service)
{
    // A start below an end of at most 1440 is at most 1439. A negative start passes here, but
    // UTCStart raises "Invalid meeting time." before a request is sent.
    if (TrimText(Title).empty() || AccessToken.empty() || StartMinute >= EndMinute ||
        EndMinute > MinutesPerDay)
        Fail("Enter valid meeting details.");
    nlohmann::ordered_json request;
    request["topic"] = Title;
    request["type"] = 2;
    request["start_time"] = UTCStart(EventDate, StartMinute);
    // Minutes: 14:00 to 15:30 is 930 - 840 = 90.
    request["duration"] = EndMinute - StartMinute;
    std::string body;
    try {
        body = request.dump();
    } catch (const nlohmann::json::exception&) {
        Fail("Enter valid meeting details."); // a title that is not UTF-8
    }

    const nlohmann::json data = ReadZoomObject(ZoomHTTPRequest(
        "POST", service.ApiBase + "users/me/meetings", body, AccessToken, "", "application/json", service));
    // The request has already succeeded here, so a rejected id or link does not mean that no
    // meeting was made.
    TZoomMeeting meeting{IdText(data), TextMember(data, "join_url")};
    if (meeting.Id.empty() || !ZoomJoinLinkAccepted(meeting.JoinURL))
        Fail("Zoom created a meeting but returned an invalid join link. Check your Zoom account before retrying.");
    return meeting;
}

bool ZoomJoinLinkAccepted(const std::string& JoinURL)
{
    // The authority must be written out ("https://host"): the URL parser would also read
    // "https:host" as an address with a host.
    const std::size_t colon = JoinURL.find(':');
    if (colon == std::string::npos || JoinURL.compare(colon, 3, "://") != 0)
        return false;
    std::unique_ptr<CURLU, TCurlURLDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, JoinURL.c_str(), 0) != CURLUE_OK)
        return false;
    std::string scheme, host, ignored;
    if (!URLPart(url.get(), CURLUPART_SCHEME, scheme) || LowerAscii(scheme) != "https")
        return false;
    // The mere presence of a user name or password refuses the link, even on a Zoom host; the
    // value itself is not looked at.
    if (URLPart(url.get(), CURLUPART_USER, ignored) || URLPart(url.get(), CURLUPART_PASSWORD, ignored))
        return false;
    if (!URLPart(url.get(), CURLUPART_HOST, host) || host.empty())
        return false;
    // Lowered because the comparison is exact and the domain constants are in lower case, so
    // "US02web.Zoom.us" is accepted too.
    host = LowerAscii(host);
    return IsDomainOrSubdomain(host, ZoomWebDomain) || IsDomainOrSubdomain(host, ZoomGovernmentDomain);
}
