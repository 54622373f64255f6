/*
 * Builds the browser address that starts a Google sign-in and checks the loopback request that
 * ends it. PrepareGoogleCalendarAuthorization validates the client ID, draws a verifier and a
 * state, and puts only the verifier's SHA-256 challenge into the address, so the verifier itself
 * stays with the caller. The caller must keep that state and hand it to ParseGoogleOAuthCallback,
 * which accepts a redirect only when the same state comes back. Both routines clear their outputs
 * before they check anything.
 */
#include "uGoogleCalendarOAuth.h"

#include "uCalendarText.h"
#include "uLumivaneError.h"
#include "uSecureRandom.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <vector>

#ifndef LUMIVANE_GOOGLE_CLIENT_ID
#define LUMIVANE_GOOGLE_CLIENT_ID ""
#endif

const std::string LumivaneGoogleClientId = LUMIVANE_GOOGLE_CLIENT_ID;
// The two literals join into one string, so the blank that ends the first is the separator between
// the scopes.
const std::string GoogleCalendarScopes =
    "https://www.googleapis.com/auth/calendar.calendarlist.readonly "
    "https://www.googleapis.com/auth/calendar.events";

namespace {

// The "?" belongs to the prefix, so a target without a query is refused. The path must stay the
// same as the redirect built in PrepareGoogleCalendarAuthorization.
const char* const CallbackPrefix = "/oauth2/callback?";
constexpr std::size_t MaxCallbackTargetBytes = 8192;
const char* const GoogleUserContentDomain = ".apps.googleusercontent.com";

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_' || c == '~';
}

// "%" and two hexadecimal digits become that byte; a "%" that is not followed by two is
// dropped; "+" stays a plus sign.
std::string PercentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A digit beyond the end counts as invalid. "%41" gives 4 * 16 + 1 = 65, "A"; a final "%4"
        // loses its "%" and the "4" is copied on the next round.
        const int high = i + 1 < text.size() ? HexDigitValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigitValue(text[i + 2]) : -1;
        if (high >= 0 && low >= 0) {
            out += char(high * 16 + low);
            i += 2;
        }
    }
    return out;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix)
{
    // The size test must come first, because the subtraction would wrap around for a text shorter
    // than the suffix.
    return text.size() >= suffix.size() && SameTextAscii(text.substr(text.size() - suffix.size()), suffix);
}

} // namespace

std::string Base64URL(std::string_view Data)
{
    // Each started group of three bytes gives four characters, and EVP_EncodeBlock adds a
    // terminating zero, hence the + 1. For 32 bytes the buffer is 4 * 11 + 1 = 45, the length 44,
    // and dropping one "=" leaves 43.
    std::vector<unsigned char> encoded(4 * ((Data.size() + 2) / 3) + 1);
    const int length =
        EVP_EncodeBlock(encoded.data(), reinterpret_cast<const unsigned char*>(Data.data()),
                        int(Data.size()));
    std::string out;
    out.reserve(std::size_t(length));
    for (int i = 0; i < length; ++i) {
        const char c = char(encoded[std::size_t(i)]);
        if (c == '+')
            out += '-';
        else if (c == '/')
            out += '_';
        else if (c != '=')
            out += c;
    }
    return out;
}

std::string SecureRandomToken()
{
    unsigned char bytes[32];
    if (!FillSecureRandom(bytes, sizeof bytes)) {
        OPENSSL_cleanse(bytes, sizeof bytes);
        throw ELumivaneError("Unable to generate secure sign-in data.");
    }
    std::string token = Base64URL(std::string_view(reinterpret_cast<char*>(bytes), sizeof bytes));
    // OPENSSL_cleanse is used because a plain memset of an array that is not read again may be
    // optimized away.
    OPENSSL_cleanse(bytes, sizeof bytes);
    return token;
}

std::string GooglePKCEChallenge(const std::string& Verifier)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(Verifier.data(), Verifier.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw ELumivaneError("Unable to generate secure sign-in data.");
    return Base64URL(std::string_view(reinterpret_cast<char*>(digest), length));
}

std::string GoogleOAuthPercentEncode(const std::string& Value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(Value.size() * 3);
    for (const char ch : Value) {
        // Without the unsigned cast a byte above 127 could be negative, and c >> 4 would index
        // before the table.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

bool GoogleOAuthStateMatches(const std::string& Expected, const std::string& Received)
{
    // An empty expected state would otherwise match an empty received one, and CRYPTO_memcmp needs
    // two buffers of the same length.
    if (Expected.empty() || Expected.size() != Received.size())
        return false;
    return CRYPTO_memcmp(Expected.data(), Received.data(), Expected.size()) == 0;
}

bool ParseGoogleOAuthCallback(const std::string& Target, const std::string& ExpectedState,
                              std::string& Code, std::string& ErrorMessage)
{
    Code.clear();
    ErrorMessage.clear();
    const std::size_t prefixLength = std::strlen(CallbackPrefix);
    // compare() shortens its range for a short target, so such a target simply differs; past this
    // line the prefix is present and substr cannot throw.
    if (Target.size() > MaxCallbackTargetBytes || Target.compare(0, prefixLength, CallbackPrefix) != 0)
        return false;

    int states = 0, codes = 0, errors = 0;
    std::string receivedState;
    const std::string_view query = std::string_view(Target).substr(prefixLength);
    std::size_t start = 0;
    // With "<=" a trailing "&" gives one last empty part, which is skipped for lack of "="; after
    // the last part start is size + 1 and the loop ends.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view part = query.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = part.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string name = PercentDecode(part.substr(0, equals));
        std::string value = PercentDecode(part.substr(equals + 1));
        // Names are compared after decoding, and repeats are counted, not ignored: a later value
        // overwrites the earlier one, but a count of 2 makes the whole callback fail below.
        if (name == "state") {
            ++states;
            receivedState = std::move(value);
        } else if (name == "code") {
            ++codes;
            Code = std::move(value);
        } else if (name == "error") {
            ++errors;
            ErrorMessage = std::move(value);
        }
    }

    const bool accepted =
        states == 1 && GoogleOAuthStateMatches(ExpectedState, receivedState) &&
        ((codes == 1 && !Code.empty() && errors == 0) ||
         (errors == 1 && !ErrorMessage.empty() && codes == 0));
    if (!accepted) {
        Code.clear();
        ErrorMessage.clear();
    }
    return accepted;
}

std::string GoogleAuthorizationEndpoint()
{
    return "https://accounts.google.com/o/oauth2/v2/auth";
}

void PrepareGoogleCalendarAuthorization(const std::string& ClientId, std::uint16_t Port,
                                        std::string& Verifier, std::string& State,
                                        std::string& AuthorizationURL, const std::string& Endpoint)
{
    Verifier.clear();
    State.clear();
    AuthorizationURL.clear();
    if (ClientId.empty() || Port == 0)
        throw ELumivaneError("A Google desktop client ID and loopback port are required.");
    for (const char ch : ClientId) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        if (!allowed)
            throw ELumivaneError("Invalid Google client ID.");
    }
    if (!EndsWithIgnoringCase(ClientId, GoogleUserContentDomain))
        throw ELumivaneError("Invalid Google desktop client ID.");

    Verifier = SecureRandomToken();
    State = SecureRandomToken();
    const std::string redirect = "http://127.0.0.1:" + std::to_string(Port) + "/oauth2/callback";
    // The verifier must already be drawn here, since the challenge is computed from it. The
    // redirect is encoded whole, so its ":" and "/" become "%3A" and "%2F".
    AuthorizationURL = Endpoint +
                       "?client_id=" + GoogleOAuthPercentEncode(ClientId) +
                       "&redirect_uri=" + GoogleOAuthPercentEncode(redirect) +
                       "&response_type=code&scope=" + GoogleOAuthPercentEncode(GoogleCalendarScopes) +
                       "&access_type=offline&prompt=consent&code_challenge_method=S256"
                       "&code_challenge=" + GoogleOAuthPercentEncode(GooglePKCEChallenge(Verifier)) +
                       "&state=" + GoogleOAuthPercentEncode(State);
}
