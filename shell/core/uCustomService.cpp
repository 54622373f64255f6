/*
 * Turns a typed address into an accepted http or https one and answers questions about accepted
 * addresses. Normalising trims, adds a missing scheme and then runs the shared parser as its last
 * structural check. The other address functions first require that normalising returns their input
 * unchanged, so callers must pass the normalised result and not the raw typing. The icon path is
 * built from a folder and an id and involves no address.
 */
#include "uCustomService.h"

#include "uCalendarText.h"
#include <algorithm>
#include <cctype>

namespace {

constexpr size_t kMaxAddress = 4096;

bool AllDigits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ValidPort(const std::string& port)
{
    // At most five digits keeps std::stol far from overflow; leading zeros pass, so "00080" is
    // port 80.
    if (!AllDigits(port) || port.size() > 5)
        return false;
    const long n = std::stol(port);
    return n >= 1 && n <= 65535;
}

struct TParsedURL {
    std::string scheme, host, port, rest; // rest: path, query and fragment as written
};

// Splits an address that has already passed the normalisation checks.
bool Parse(const std::string& url, TParsedURL& out)
{
    const size_t sep = url.find("://");
    if (sep == std::string::npos || sep == 0)
        return false;
    out.scheme = url.substr(0, sep);
    if (!std::all_of(out.scheme.begin(), out.scheme.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        }))
        return false;
    const size_t start = sep + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos)
        end = url.size();
    const std::string authority = url.substr(start, end - start);
    out.rest = url.substr(end);
    if (authority.empty() || authority.find('@') != std::string::npos)
        return false;
    if (authority.front() == '[') {
        const size_t close = authority.find(']');
        // At least two characters must stand between the brackets: "[::]" closes at index 3 and
        // passes, "[:]" closes at 2 and fails.
        if (close == std::string::npos || close < 3)
            return false;
        out.host = authority.substr(0, close + 1);
        const std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return false;
            out.port = after.substr(1);
            if (!ValidPort(out.port))
                return false;
        }
    } else {
        if (authority.find_first_of("[]") != std::string::npos)
            return false;
        // Only the first colon splits, so "host:80:90" leaves "80:90" as the port, which fails the
        // digit test.
        const size_t colon = authority.find(':');
        out.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            out.port = authority.substr(colon + 1);
            if (!ValidPort(out.port))
                return false;
        }
    }
    return !out.host.empty();
}

// Only http and https addresses reach this, so whatever is not https gets 80.
int EffectivePort(const TParsedURL& u)
{
    if (!u.port.empty())
        return std::stoi(u.port);
    return LowerAscii(u.scheme) == "https" ? 443 : 80;
}

} // namespace

std::string NormalizeCustomServiceURL(const std::string& Value)
{
    size_t b = 0, e = Value.size();
    while (b < e && static_cast<unsigned char>(Value[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(Value[e - 1]) <= ' ')
        --e;
    std::string text = Value.substr(b, e - b);
    if (text.empty() || text.size() > kMaxAddress || text.find('\\') != std::string::npos)
        return {};
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 33; }))
        return {};
    if (text.find("://") == std::string::npos)
        text = "https://" + text;
    // Checked again because the prefix adds eight characters: 4090 typed become 4098, over the
    // limit.
    if (text.size() > kMaxAddress)
        return {};

    const size_t start = text.find("://") + 3;
    size_t end = text.find_first_of("/?#", start);
    if (end == std::string::npos)
        end = text.size();
    const std::string authority = text.substr(start, end - start);
    if (authority.empty() || authority.find_first_of("@\"'<>^`{|}") != std::string::npos)
        return {};

    TParsedURL u;
    if (!Parse(text, u))
        return {};
    const std::string scheme = LowerAscii(u.scheme);
    if (scheme != "http" && scheme != "https")
        return {};
    // The scheme was lowered only for the test; the result keeps its typed letter case, so
    // comparisons must fold case themselves.
    return text;
}

bool CustomServiceSameOrigin(const std::string& A, const std::string& B)
{
    if (A.empty() || B.empty() || NormalizeCustomServiceURL(A) != A || NormalizeCustomServiceURL(B) != B)
        return false;
    TParsedURL a, b;
    if (!Parse(A, a) || !Parse(B, b))
        return false;
    return LowerAscii(a.scheme) == LowerAscii(b.scheme) && LowerAscii(a.host) == LowerAscii(b.host) && EffectivePort(a) == EffectivePort(b);
}

bool CustomServiceSchemeAndHost(const std::string& URL, std::string& Scheme, std::string& Host)
{
    TParsedURL u;
    if (URL.empty() || NormalizeCustomServiceURL(URL) != URL || !Parse(URL, u))
        return false;
    // Written only on success: a failed call leaves both outputs as the caller had them. The port
    // is not reported.
    Scheme = u.scheme;
    Host = u.host;
    return true;
}

std::string CustomServiceDefaultFavicon(const std::string& URL)
{
    if (URL.empty() || NormalizeCustomServiceURL(URL) != URL)
        return {};
    TParsedURL u;
    if (!Parse(URL, u))
        return {};
    return u.scheme + "://" + u.host + (u.port.empty() ? "" : ":" + u.port) + "/favicon.ico";
}

std::string CustomServiceIconPath(const std::string& ConfigDir, const std::string& Id)
{
    if (Id.empty() || Id.size() > 100)
        return {};
    // With no slash or dot in the alphabet, the id stays a single file name inside custom-icons.
    if (!std::all_of(Id.begin(), Id.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }))
        return {};
    std::string dir = ConfigDir;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir + "custom-icons/" + Id + ".png";
}
