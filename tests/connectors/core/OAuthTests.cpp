// The pure OAuth helpers shared by the sign-ins.
#include "uGoogleCalendarOAuth.h"
#include "uLumivaneError.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// These tests feed fixed inputs to the OAuth helpers and compare the results exactly: the text
// encodings, the random token, the PKCE challenge, the state check, the callback parser and the
// Google authorization address. No socket or server is involved. The alphabet check below serves
// the tests whose output is random, where shape and length can be checked but not a fixed value.
// Later tests build on the earlier helpers: the expected authorization address is assembled with
// the challenge helper from the verifier that the call itself returned. Helpers with output
// parameters are called with stale text in them, so a refusal has to clear them as well as report
// itself.
bool IsBase64URLText(const std::string& text)
{
    for (const char c : text) {
        // '+', '/' and the padding sign '=' are left out, so ordinary Base64 text containing them
        // fails here. Empty text passes the loop, which is why callers check the length as well.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

TEST(OAuthHelpers, Base64URL)
{
    // Input lengths of one, two and three bytes give two, three and four characters, with no '='
    // padding. The bytes FB FF BF split into the six-bit values 62, 63, 62, 63 and so cover both
    // characters that differ from plain Base64. The explicit lengths matter for the zero bytes: a
    // string built from the bare literal would end at the first one.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg"},
        {"fo", "Zm8"},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg"},
        {std::string("\xFB\xFF\xBF", 3), "-_-_"},
        {std::string("\0\0", 2), "AAA"},
    };
    for (const auto& [data, expected] : cases)
        EXPECT_EQ(Base64URL(data), expected) << expected;
}

TEST(OAuthHelpers, SecureRandomTokenIs43Base64URLCharacters)
{
    // A set drops duplicates, so a repeated token would leave fewer than 20 entries at the end.
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string token = SecureRandomToken();
        // 43 characters is what 32 bytes take without padding: 256 bits at six bits a character is
        // 42.67, rounded up.
        EXPECT_EQ(token.size(), 43u);
        EXPECT_TRUE(IsBase64URLText(token)) << token;
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 20u);
}

TEST(OAuthHelpers, PKCEChallengeMatchesTheRFC7636Example)
{
    // The verifier is hashed as text with SHA-256 and the 32-byte digest is Base64URL encoded;
    // decoding the verifier first would give a different challenge.
    EXPECT_EQ(GooglePKCEChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const std::string challenge = GooglePKCEChallenge(SecureRandomToken());
    EXPECT_EQ(challenge.size(), 43u);
    EXPECT_TRUE(IsBase64URLText(challenge));
}

TEST(OAuthHelpers, PercentEncode)
{
    // Letters, digits and "-._~" pass unchanged and other bytes become '%' with two uppercase hex
    // digits. Encoding is by byte, so the two-byte UTF-8 letter gives two escapes. A space must
    // become %20 rather than '+', and a real '+' must be escaped, or a form decoder would read it
    // as a space.
    const std::pair<std::string, std::string> cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"a+b", "a%2Bb"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"/?&=#%", "%2F%3F%26%3D%23%25"},
        {std::string("\0\x7F\xFF", 3), "%00%7F%FF"},
        {"http://127.0.0.1:4711/oauth2/callback", "http%3A%2F%2F127.0.0.1%3A4711%2Foauth2%2Fcallback"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(GoogleOAuthPercentEncode(value), expected);
}

TEST(OAuthHelpers, StateMatches)
{
    struct Case {
        const char* expected;
        const char* received;
        bool matches;
    };
    // Two empty strings must not match, otherwise a missing expected state would accept a callback
    // without one. A prefix is refused in both directions, so neither string's length alone may
    // decide how much is compared.
    const Case cases[] = {
        {"abc", "abc", true},   {"", "", false},     {"abc", "abd", false},
        {"abc", "ab", false},   {"abc", "", false},  {"abc", "abcd", false},
        {"abc", "ABC", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GoogleOAuthStateMatches(c.expected, c.received), c.matches)
            << c.expected << " / " << c.received;
}

TEST(OAuthHelpers, CallbackParser)
{
    const std::string state = "Xy3_state-of-exactly-forty-three-characters";
    ASSERT_EQ(state.size(), 43u);
    std::string offByOne = state;
    // Flips the lowest bit of one character, turning '-' into ','. The length stays 43, so the
    // refusal has to come from comparing the contents.
    offByOne[20] ^= 1;
    const std::string p = "/oauth2/callback?";
    struct Case {
        std::string target;
        bool accepted;
        std::string code;
        std::string error;
    };
    // Parameter names are decoded before they are compared, so "%73tate" counts as state. Unknown
    // parameters and a bare "flag" are ignored. In values '+' stays a plus, and a '%' without two
    // hex digits after it is dropped while the following text stays: "a+b%zz%4" becomes "a+bzz4".
    // A repeated state or code is refused even when the values agree, as is a callback with both
    // code and error.
    const Case cases[] = {
        {p + "state=" + state + "&code=4%2F0Abc", true, "4/0Abc", ""},
        {p + "code=C&scope=a%20b&state=" + state + "&authuser=0&flag", true, "C", ""},
        {p + "state=" + state + "&error=access_denied", true, "", "access_denied"},
        {p + "state=" + state + "&code=a+b%zz%4", true, "a+bzz4", ""},
        {p + "%73tate=" + state + "&c%6Fde=C", true, "C", ""},
        {p + "state=" + state + "&code=C&state=" + state, false, "", ""},
        {p + "state=" + state + "&code=C&error=denied", false, "", ""},
        {p + "state=" + state + "&code=", false, "", ""},
        {p + "state=" + state + "&error=", false, "", ""},
        {p + "state=" + state + "&code=A&code=B", false, "", ""},
        {p + "state=" + state, false, "", ""},
        {p + "code=C", false, "", ""},
        {p + "state=" + state.substr(1) + "&code=C", false, "", ""},
        {p + "state=" + offByOne + "&code=C", false, "", ""},
        {p + "state=&code=C", false, "", ""},
        {"/oauth2/callback?state" + state + "&code=C", false, "", ""},
        {"/OAUTH2/callback?state=" + state + "&code=C", false, "", ""},
        {"/oauth2/callbackx?state=" + state + "&code=C", false, "", ""},
        {"/oauth2/callback", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // The stale text shows that a refusal clears both outputs, and that an accepted callback
        // clears the one it does not fill.
        std::string code = "left over", error = "left over";
        EXPECT_EQ(ParseGoogleOAuthCallback(c.target, state, code, error), c.accepted);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(error, c.error);
    }

    // An empty expected state never matches, not even an empty received one.
    std::string code, error;
    EXPECT_FALSE(ParseGoogleOAuthCallback(p + "state=&code=C", "", code, error));

    // The target may be 8,192 bytes long, not one more.
    const std::string base = p + "state=" + state + "&code=C&pad=";
    // The padding fills whatever the prefix leaves, so the whole target is exactly 8,192 bytes and
    // one more character crosses the limit.
    const std::string longest = base + std::string(8192 - base.size(), 'x');
    EXPECT_TRUE(ParseGoogleOAuthCallback(longest, state, code, error));
    EXPECT_EQ(code, "C");
    EXPECT_FALSE(ParseGoogleOAuthCallback(longest + "x", state, code, error));
    // The previous call left "C" here, so this also proves that the length refusal clears the
    // output.
    EXPECT_EQ(code, "");
}

TEST(OAuthHelpers, GoogleAuthorizationAddress)
{
    const std::string clientId =
        "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";
    ASSERT_EQ(clientId.size(), 72u);
    std::string verifier, state, url;
    PrepareGoogleCalendarAuthorization(clientId, 4711, verifier, state, url);
    EXPECT_EQ(verifier.size(), 43u);
    EXPECT_EQ(state.size(), 43u);
    EXPECT_NE(verifier, state);
    // State and challenge are appended unescaped because Base64URL text has no character that
    // needs escaping in a query.
    EXPECT_EQ(url,
              "https://accounts.google.com/o/oauth2/v2/auth?client_id=" + clientId +
                  "&redirect_uri=http%3A%2F%2F127.0.0.1%3A4711%2Foauth2%2Fcallback"
                  "&response_type=code&scope="
                  "https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fcalendar.calendarlist.readonly"
                  "%20https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fcalendar.events"
                  "&access_type=offline&prompt=consent&code_challenge_method=S256"
                  "&code_challenge=" +
                  GooglePKCEChallenge(verifier) + "&state=" + state);
    // Two scopes joined by one space: 62 + 1 + 47 characters.
    EXPECT_EQ(GoogleCalendarScopes.size(), 110u);

    // The domain is compared without regard to case.
    EXPECT_NO_THROW(PrepareGoogleCalendarAuthorization("1-x.APPS.GoogleUserContent.COM", 1,
                                                       verifier, state, url));

    struct Refusal {
        std::string clientId;
        std::uint16_t port;
        const char* sentence;
    };
    // The second pair ends in the right domain but holds a space or an '&', which could otherwise
    // add a parameter to the address. The last pair has valid characters but the wrong domain, or
    // the domain with nothing in front of it.
    const Refusal refusals[] = {
        {"", 4711, "A Google desktop client ID and loopback port are required."},
        {clientId, 0, "A Google desktop client ID and loopback port are required."},
        {"123-abc def.apps.googleusercontent.com", 4711, "Invalid Google client ID."},
        {"123-abc&x=1.apps.googleusercontent.com", 4711, "Invalid Google client ID."},
        {"123-abc.example.com", 4711, "Invalid Google desktop client ID."},
        {"apps.googleusercontent.com", 4711, "Invalid Google desktop client ID."},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.clientId);
        verifier = state = url = "left over";
        try {
            PrepareGoogleCalendarAuthorization(r.clientId, r.port, verifier, state, url);
            // Records the failure without leaving the loop, so the remaining refusals still run.
            ADD_FAILURE() << "accepted";
        } catch (const ELumivaneError& e) {
            EXPECT_STREQ(e.what(), r.sentence);
        }
        // Joining the three strings checks in one step that each was cleared.
        EXPECT_EQ(verifier + state + url, "");
    }
}

} // namespace
