#pragma once
// The addresses and checks of the Zoom sign-in: the loopback redirect, the authorization
// address with PKCE, and the callback the browser brings back.
#include <cstdint>
#include <string>

// The credential-store key of the Zoom refresh token; one Zoom connection exists at a time.
inline constexpr const char* ZoomCredentialId = "zoom-oauth";
// The path of the loopback redirect.
inline constexpr const char* ZoomRedirectPath = "/oauth2/callback";

// Zoom's OAuth authorization endpoint.
std::string ZoomAuthorizeEndpoint();

// "http://127.0.0.1:<Port>/oauth2/callback"; a port of 0 raises "A local sign-in port is
// required.". It must be registered in the user's Zoom app.
std::string ZoomRedirectURI(std::uint16_t Port);

// Checks the client id (8 to 128 ASCII letters, digits, "-" or "_": "Enter the Zoom public
// client ID." for a wrong length, "The Zoom public client ID is invalid." for another
// character), makes a fresh verifier and state and builds the authorization address whose
// redirect is the listener on `Port`. `AuthorizeEndpoint` is for tests only.
void PrepareZoomAuthorization(const std::string& ClientId, std::uint16_t Port, std::string& Verifier,
                              std::string& State, std::string& AuthorizationURL,
                              const std::string& AuthorizeEndpoint = ZoomAuthorizeEndpoint());

// The shared callback check (ParseGoogleOAuthCallback): true for a target on the redirect path
// with the expected state once and exactly one non-empty "code" or "error".
bool ParseZoomCallback(const std::string& Target, const std::string& ExpectedState, std::string& Code,
                       std::string& ErrorMessage);
