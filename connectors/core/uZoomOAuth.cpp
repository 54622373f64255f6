/*
 * Builds the browser address that starts a sign-in and checks the callback that ends it. The
 * caller keeps the verifier and state between the two: the state must match in the callback, and
 * the verifier goes into the later code exchange. Callback parsing is shared with the Google
 * sign-in.
 */
#include "uZoomOAuth.h"

#include "uGoogleCalendarOAuth.h"
#include "uLumivaneError.h"

namespace {

constexpr std::size_t MinClientIdLength = 8;
constexpr std::size_t MaxClientIdLength = 128;

bool ClientIdCharacter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

} // namespace

std::string ZoomAuthorizeEndpoint()
{
    return "https://zoom.us/oauth/authorize";
}

std::string ZoomRedirectURI(std::uint16_t Port)
{
    if (Port == 0)
        throw ELumivaneError("A local sign-in port is required.");
    return "http://127.0.0.1:" + std::to_string(Port) + ZoomRedirectPath;
}

void PrepareZoomAuthorization(const std::string& ClientId, std::uint16_t Port, std::string& Verifier,
                              std::string& State, std::string& AuthorizationURL,
                              const std::string& AuthorizeEndpoint)
{
    // Cleared before the checks, so a rejected client id or port leaves no values from an earlier
    // attempt.
    Verifier.clear();
    State.clear();
    AuthorizationURL.clear();
    if (ClientId.size() < MinClientIdLength || ClientId.size() > MaxClientIdLength)
        throw ELumivaneError("Enter the Zoom public client ID.");
    for (const char c : ClientId)
        if (!ClientIdCharacter(static_cast<unsigned char>(c)))
            throw ELumivaneError("The Zoom public client ID is invalid.");
    const std::string redirect = ZoomRedirectURI(Port);
    Verifier = SecureRandomToken();
    State = SecureRandomToken();
    // Only the challenge derived from the verifier travels through the browser; the verifier
    // itself stays with the caller until the code is exchanged.
    AuthorizationURL = AuthorizeEndpoint + "?response_type=code&client_id=" + GoogleOAuthPercentEncode(ClientId) +
                       "&redirect_uri=" + GoogleOAuthPercentEncode(redirect) +
                       "&code_challenge=" + GoogleOAuthPercentEncode(GooglePKCEChallenge(Verifier)) +
                       "&code_challenge_method=S256&state=" + GoogleOAuthPercentEncode(State);
}

bool ParseZoomCallback(const std::string& Target, const std::string& ExpectedState, std::string& Code,
                       std::string& ErrorMessage)
{
    return ParseGoogleOAuthCallback(Target, ExpectedState, Code, ErrorMessage);
}
