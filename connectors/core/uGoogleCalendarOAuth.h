#pragma once
// What the Google, Microsoft and Zoom sign-ins share: random tokens, base64url, the PKCE S256
// challenge, percent-encoding, the constant-time state comparison and the parser of the
// loopback callback; and the building of the Google authorization address.
//
// Every routine is pure apart from the random generator and may run on any thread. Failures
// raise ELumivaneError with the user's sentence; the callback parser never raises.
#include <cstdint>
#include <string>
#include <string_view>

// The workspace's registered Google desktop client identifier: a setting of the build
// (LUMIVANE_GOOGLE_CLIENT_ID), empty when the build has none.
extern const std::string LumivaneGoogleClientId;
// The two Google Calendar scopes the sign-in asks for, separated by one space.
extern const std::string GoogleCalendarScopes;

// Standard base64 with "+" -> "-", "/" -> "_" and no "=" padding.
std::string Base64URL(std::string_view Data);
// 32 bytes from the kernel's random generator as Base64URL: 43 characters.
std::string SecureRandomToken();
// Base64URL of the SHA-256 digest of the verifier's bytes (PKCE S256): 43 characters.
std::string GooglePKCEChallenge(const std::string& Verifier);
// Keeps ASCII letters, digits, "-", ".", "_" and "~"; every other byte becomes "%XX" with
// upper-case hexadecimal digits.
std::string GoogleOAuthPercentEncode(const std::string& Value);
// True only when `Expected` is not empty and both texts are equal; the time taken does not
// depend on where they differ.
bool GoogleOAuthStateMatches(const std::string& Expected, const std::string& Received);
// Checks a loopback request target such as "/oauth2/callback?state=...&code=...". True when it
// carries the expected state exactly once and either exactly one non-empty "code" or exactly
// one non-empty "error" (never both); then `Code` or `ErrorMessage` holds it. On false both are
// empty.
bool ParseGoogleOAuthCallback(const std::string& Target, const std::string& ExpectedState,
                              std::string& Code, std::string& ErrorMessage);
// Google's OAuth 2.0 authorization endpoint, the page the browser opens.
std::string GoogleAuthorizationEndpoint();
// Makes a fresh verifier and state and builds the Google authorization address whose redirect
// is the loopback listener on `Port`. `Endpoint` is for tests only.
void PrepareGoogleCalendarAuthorization(const std::string& ClientId, std::uint16_t Port,
                                        std::string& Verifier, std::string& State,
                                        std::string& AuthorizationURL,
                                        const std::string& Endpoint = GoogleAuthorizationEndpoint());
