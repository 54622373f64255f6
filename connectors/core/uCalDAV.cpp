/*
 * Sends authenticated CalDAV requests through libcurl and decides which addresses may receive
 * them. An address must pass ValidURL and then CalDAVOriginAllowed: Request applies both to its
 * first address, and ResolveURL applies both to a redirect target before the next attempt. The
 * callbacks gather the body and three headers of one attempt in a TResponse. FDeadline is shared
 * state: the outermost TOperation sets it and RemainingMS trims the time limits of an attempt to
 * it. FLastURL, FLastETag and FLastDAV change only once a final reply is in, so a request that
 * raises leaves the earlier values.
 */
#include "uCalDAV.h"

#include "uCalendarText.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

struct TCurlURLDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using TCurlURL = std::unique_ptr<CURLU, TCurlURLDeleter>;

// One part of a parsed address; nullopt when the address has no such part.
std::optional<std::string> Part(CURLU* url, CURLUPart part)
{
    // libcurl allocates the text, so it goes back through curl_free. With flags 0 a port is
    // reported only when the address names one; EffectivePort relies on that.
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text)
        return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
}

struct TURLParts {
    std::string Scheme;
    std::string Host;
    std::optional<std::string> Port;
    bool HasCredentials = false;
    bool HasFragment = false;
};

// Parses an absolute http or https address with an authority part.
std::optional<TURLParts> ParseURL(const std::string& text)
{
    if (text.empty() || HasLineBreak(text))
        return std::nullopt;
    // The first colon must start "://", so "host:8080/x" is refused before libcurl could guess a
    // scheme for it.
    const size_t colon = text.find(':');
    if (colon == std::string::npos || text.compare(colon, 3, "://") != 0)
        return std::nullopt;
    TCurlURL url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    TURLParts parts;
    parts.Scheme = LowerAscii(Part(url.get(), CURLUPART_SCHEME).value_or(std::string()));
    parts.Host = Part(url.get(), CURLUPART_HOST).value_or(std::string());
    parts.Port = Part(url.get(), CURLUPART_PORT);
    // The text search also catches an '@' with nothing before it. Only an '@' ahead of the first
    // '/', '?' or '#' counts: in "u@h/x" it is at 1 and the slash at 3, while in "h/a@x" the slash
    // at 1 comes first. Without an '@' the search gives npos, which is less than nothing.
    parts.HasCredentials = Part(url.get(), CURLUPART_USER).has_value() ||
                           Part(url.get(), CURLUPART_PASSWORD).has_value() ||
                           Part(url.get(), CURLUPART_OPTIONS).has_value() ||
                           text.find('@', colon + 3) < text.find_first_of("/?#", colon + 3);
    // The text search makes a bare '#' at the end count too, whether or not an empty fragment is
    // reported.
    parts.HasFragment = Part(url.get(), CURLUPART_FRAGMENT).has_value() ||
                        text.find('#') != std::string::npos;
    if (parts.Scheme.empty() || parts.Host.empty())
        return std::nullopt;
    return parts;
}

// Lets an https address without a port match one that spells out 443.
std::string EffectivePort(const TURLParts& parts)
{
    if (parts.Port)
        return *parts.Port;
    return parts.Scheme == "https" ? "443" : "80";
}

bool ICloudHost(const std::string& host)
{
    const std::string lower = LowerAscii(host);
    const std::string service = ICloudCalDAVHost;
    if (lower == service)
        return true;
    // "p" + one or more digits + "-" + the service host.
    if (lower.size() < service.size() + 3 || lower.compare(lower.size() - service.size(), service.size(), service) != 0)
        return false;
    const std::string prefix = lower.substr(0, lower.size() - service.size());
    if (prefix.front() != 'p' || prefix.back() != '-')
        return false;
    // For "p07-" this checks indexes 1 and 2. The size test above has already refused "p-", so at
    // least one digit is checked.
    for (size_t i = 1; i + 1 < prefix.size(); ++i)
        if (prefix[i] < '0' || prefix[i] > '9')
            return false;
    return true;
}

// The reply of one attempt, filled by the callbacks.
struct TResponse {
    std::string Data;
    bool TooLarge = false;
    std::string Location;
    std::string ETag;
    std::string DAV;
};

size_t ReceiveData(char* data, size_t size, size_t count, void* user) noexcept
{
    auto* response = static_cast<TResponse*>(user);
    return AppendCapped(response->Data, response->TooLarge, data, size, count, MaxResponseSize);
}

size_t ReceiveHeader(char* data, size_t size, size_t count, void* user) noexcept
{
    // An exception must not travel through libcurl's C code. Returning 0 for a non-empty line
    // aborts the transfer instead.
    try {
        if (count != 0 && size > SIZE_MAX / count)
            return 0;
        const size_t n = size * count;
        if (n > MaxHeaderLine)
            return 0;
        auto* response = static_cast<TResponse*>(user);
        const std::string_view line(data, n);
        const auto rest = [&](size_t nameLength) { return TrimText(line.substr(nameLength)); };
        // A status line opens a new header block. An interim reply such as 100 can precede the
        // final one in the same attempt, and its headers must not mix with the final ones.
        if (StartsTextAscii(line, "HTTP/")) {
            response->Location.clear();
            response->ETag.clear();
            response->DAV.clear();
        } else if (StartsTextAscii(line, "location:")) {
            response->Location = rest(9);
        } else if (StartsTextAscii(line, "etag:")) {
            response->ETag = rest(5);
        } else if (StartsTextAscii(line, "dav:")) {
            // The header may come on several lines: "1, 2" and "calendar-access" become "1,
            // 2,calendar-access". A repeated location or etag line replaces the earlier one.
            if (!response->DAV.empty())
                response->DAV += ',';
            response->DAV += rest(4);
        }
        return n;
    } catch (...) {
        return 0;
    }
}

[[noreturn]] void Raise(const std::string& sentence)
{
    throw ECalDAV(sentence);
}

// A 303 is not in the list and reaches the caller as a final status. The listed ones are repeated
// with the same method and body, because Request changes only the address between attempts.
bool IsRedirect(long status)
{
    return status == 301 || status == 302 || status == 307 || status == 308;
}

} // namespace

TCalDAVClient::TOperation::TOperation(TCalDAVClient& client) : client_(client)
{
    // owner_ stays false here, so the end of an inner request does not clear the deadline that the
    // outer operation's later requests still need.
    if (client_.FDeadline)
        return;
    owner_ = true;
    client_.FDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(client_.FTransport.OperationTimeoutMS);
}

TCalDAVClient::TOperation::~TOperation()
{
    if (owner_)
        client_.FDeadline.reset();
}

long TCalDAVClient::RemainingMS(long cap) const
{
    if (TransportStopped(FTransport))
        Raise(CalDAVStoppedMessage);
    if (!FDeadline)
        return cap;
    using namespace std::chrono;
    const auto left = duration_cast<milliseconds>(*FDeadline - steady_clock::now()).count();
    // Zero must not be passed on, since libcurl reads a total timeout of 0 as no limit. Less than
    // one millisecond left is cut to 0 and raises here too.
    if (left <= 0)
        Raise(std::string("Calendar connection failed: ") + curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
    return static_cast<long>(std::min<long long>(cap, left));
}

// The format must take exactly one int. Text beyond 255 characters is cut.
std::string CalDAVStatusSentence(const char* format, int32_t status)
{
    char text[256];
    std::snprintf(text, sizeof text, format, static_cast<int>(status));
    return text;
}

bool ValidURL(const std::string& URL, bool AllowLocalHTTP)
{
    const auto parts = ParseURL(URL);
    if (!parts || parts->HasCredentials || parts->HasFragment)
        return false;
    if (parts->Scheme == "https")
        return true;
    if (!AllowLocalHTTP || parts->Scheme != "http")
        return false;
    // The host is compared as text, without a name lookup. libcurl returns an IPv6 host with its
    // brackets.
    return SameTextAscii(parts->Host, "localhost") || parts->Host == "127.0.0.1" || parts->Host == "[::1]";
}

// An address that cannot be parsed matches nothing, not even itself.
bool SameOrigin(const std::string& A, const std::string& B)
{
    const auto a = ParseURL(A);
    const auto b = ParseURL(B);
    if (!a || !b)
        return false;
    return a->Scheme == b->Scheme && SameTextAscii(a->Host, b->Host) && EffectivePort(*a) == EffectivePort(*b);
}

bool IsICloudCalDAVOrigin(const std::string& URL)
{
    if (!ValidURL(URL, false))
        return false;
    const auto parts = ParseURL(URL);
    if (!parts || parts->Scheme != "https" || (parts->Port && *parts->Port != "443"))
        return false;
    return ICloudHost(parts->Host);
}

// The iCloud exception needs both addresses on iCloud hosts, so a base elsewhere gains nothing
// from it. Neither branch lets an https base lead to an http target.
bool CalDAVOriginAllowed(const std::string& BaseURL, const std::string& TargetURL)
{
    return SameOrigin(BaseURL, TargetURL) || (IsICloudCalDAVOrigin(BaseURL) && IsICloudCalDAVOrigin(TargetURL));
}

TCalDAVClient::TCalDAVClient(const std::string& BaseURL, const std::string& Username,
                             const std::string& Password, bool AllowLocalHTTP,
                             const THTTPTransport& transport)
{
    if (!ValidURL(BaseURL, AllowLocalHTTP))
        Raise("Enter a valid HTTPS calendar address without credentials.");
    // A username of blanks counts as missing, but an accepted one is stored untrimmed.
    if (TrimText(Username).empty() || Password.empty())
        Raise("Enter a username and password.");
    FBaseURL = TrimText(BaseURL);
    FUsername = Username;
    FPassword = Password;
    FAllowLocalHTTP = AllowLocalHTTP;
    FTransport = transport;
}

TCalDAVClient::~TCalDAVClient()
{
    // An ordinary fill just before the memory is released could be optimised away; this call is
    // not.
    if (!FPassword.empty())
        OPENSSL_cleanse(FPassword.data(), FPassword.size());
}

std::string TCalDAVClient::ResolveURL(const std::string& Base, const std::string& Reference) const
{
    TCurlURL url(curl_url());
    // Setting a second address on a filled handle resolves it against the first: "b.ics" on
    // "/cal/a/" gives "/cal/a/b.ics", and an absolute reference replaces everything.
    if (!url || HasLineBreak(Reference) ||
        curl_url_set(url.get(), CURLUPART_URL, Base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, Reference.c_str(), 0) != CURLUE_OK)
        Raise("The calendar server returned an invalid address.");
    const auto resolved = Part(url.get(), CURLUPART_URL);
    if (!resolved)
        Raise("The calendar server returned an invalid address.");
    // The check is made on the resolved result and against FBaseURL, not Base, so a chain of
    // redirects cannot drift away step by step.
    if (!ValidURL(*resolved, FAllowLocalHTTP) || !CalDAVOriginAllowed(FBaseURL, *resolved))
        Raise("The calendar server returned an address on another server.");
    return *resolved;
}

std::string TCalDAVClient::Request(const std::string& Method, const std::string& URL,
                                   const std::string& Body, const std::string& Depth,
                                   int32_t& Status, const std::string& Precondition)
{
    // After an exception, 0 means no status was read; once a redirect was followed, its status may
    // remain here.
    Status = 0;
    if (!ValidURL(URL, FAllowLocalHTTP) || !CalDAVOriginAllowed(FBaseURL, URL))
        Raise("Invalid calendar server address.");
    // This must be a named object: a temporary would end at once and clear the deadline.
    const TOperation operation(*this);

    TCurlEasy curl(curl_easy_init());
    if (!curl)
        Raise("Unable to start the calendar connection.");
    CURL* h = curl.get();

    // libcurl keeps a pointer to this list, not a copy, so it has to outlive the last attempt.
    TCurlHeaders headers;
    const auto add = [&](const std::string& line) {
        if (!headers.Append(line))
            Raise("Unable to prepare the calendar request.");
    };
    add(Method == "PUT" ? "Content-Type: text/calendar; charset=utf-8"
                        : "Content-Type: application/xml; charset=utf-8");
    if (!Precondition.empty()) {
        // A line break would end this header and turn the rest into further header lines.
        if (HasLineBreak(Precondition))
            Raise("Invalid calendar event version.");
        add(Precondition);
    }
    if (!Depth.empty())
        add("Depth: " + Depth);

    TResponse response;
    const auto check = [](CURLcode result) {
        if (result != CURLE_OK)
            Raise("Unable to configure the calendar connection.");
    };
    check(curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, Method.c_str()));
    check(curl_easy_setopt(h, CURLOPT_USERNAME, FUsername.c_str()));
    check(curl_easy_setopt(h, CURLOPT_PASSWORD, FPassword.c_str()));
    check(curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)));
    check(curl_easy_setopt(h, CURLOPT_USERAGENT, "Lumivane/CalDAV"));
    // The loop below follows redirects itself, so that ResolveURL checks each target before the
    // credentials are sent there.
    check(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L));
    check(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, FAllowLocalHTTP ? "https,http" : "https"));
    check(ApplyTransportTrust(h, FTransport) ? CURLE_OK : CURLE_UNKNOWN_OPTION);
    check(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
    check(ApplyTransportStop(h, FTransport) ? CURLE_OK : CURLE_UNKNOWN_OPTION);
    check(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));
    // Setting a body makes a POST, of which CURLOPT_CUSTOMREQUEST replaces only the method word.
    // GET and OPTIONS stay without a body. The body is not copied, so Body must remain unchanged
    // through all attempts.
    if (Method != "GET" && Method != "OPTIONS") {
        check(curl_easy_setopt(h, CURLOPT_POSTFIELDS, Body.c_str()));
        check(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Body.size())));
    }
    check(curl_easy_setopt(h, CURLOPT_WRITEDATA, &response));
    check(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &ReceiveData));
    check(curl_easy_setopt(h, CURLOPT_HEADERDATA, &response));
    check(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &ReceiveHeader));

    std::string current = URL;
    for (int attempt = 1;; ++attempt) {
        // Assigning keeps the object's address, which the callbacks were given above, and drops
        // the redirect's body and headers.
        response = TResponse{};
        check(curl_easy_setopt(h, CURLOPT_URL, current.c_str()));
        // Every attempt, redirects included, gets what is left of the operation's time.
        check(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, RemainingMS(FTransport.TimeoutMS)));
        check(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, RemainingMS(FTransport.ConnectTimeoutMS)));
        const CURLcode performed = curl_easy_perform(h);
        // Tested before the transfer result, so the size limit is named rather than the transfer
        // error that comes with it.
        if (response.TooLarge)
            Raise("The calendar response exceeded the size limit.");
        if (performed == CURLE_ABORTED_BY_CALLBACK && TransportStopped(FTransport))
            Raise(CalDAVStoppedMessage);
        if (performed != CURLE_OK)
            Raise(std::string("Calendar connection failed: ") + curl_easy_strerror(performed));
        long code = 0;
        if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK)
            Raise("Calendar connection failed: the response status could not be read.");
        Status = static_cast<int32_t>(code);
        if (!IsRedirect(code))
            break;
        // With MaxRedirects at 5, attempts 1 to 5 may redirect and a redirect on the sixth raises.
        // A redirect without a location ends with the same sentence.
        if (response.Location.empty() || attempt > MaxRedirects)
            Raise("The calendar server returned too many redirects.");
        current = ResolveURL(current, response.Location);
    }
    FLastURL = current;
    FLastETag = response.ETag;
    FLastDAV = response.DAV;
    // A member of a local object is not moved on return by itself; without std::move a large body
    // would be copied.
    return std::move(response.Data);
}
