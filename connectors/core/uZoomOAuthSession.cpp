/*
 * Carries one sign-in from the authorization address to a refresh token. The constructor takes the
 * listener's port and prepares the address; the worker then waits for the browser's callback,
 * checks it against the state, and exchanges its code. The outcome is left in RefreshToken or
 * ErrorMessage. The verifier and state serve this single attempt and are wiped when the worker
 * ends, so another attempt needs a new session.
 */
#include "uZoomOAuthSession.h"

#include "uGoogleCalendarOAuth.h"
#include "uLumivaneError.h"
#include "uSecretWipe.h"

#include <nlohmann/json.hpp>

namespace {

constexpr std::size_t MaxSignInReplyBytes = 65536;

std::string TokenMember(const nlohmann::json& object, const char* name)
{
    const auto member = object.find(name);
    return member != object.end() && member->is_string() ? member->get<std::string>() : std::string();
}

} // namespace

// The port is read from the listener once, and both the authorization address and the code
// exchange build their redirect from it.
TZoomOAuthSession::TZoomOAuthSession(const std::string& ClientId, TZoomSignInService Service)
    : FClientId(ClientId),
      FPort(FListener.Port()),
      FService(std::move(Service)),
      FThread([this](const std::atomic<bool>& Stop) { Execute(Stop); })
{
    // A stop request also aborts a token exchange in flight.
    FService.Service.Transport.Stop = &FThread.StopFlag();
    // An invalid client id throws from here, so the caller gets no session at all.
    PrepareZoomAuthorization(FClientId, FPort, FVerifier, FState, AuthorizationURL, FService.AuthorizeEndpoint);
}

TZoomOAuthSession::~TZoomOAuthSession()
{
    // The worker is stopped and joined before the wiping, because Execute still reads the verifier
    // and state and may write RefreshToken.
    FThread.Terminate();
    FThread.WaitFor();
    ClearCalDAVSecret(FVerifier);
    ClearCalDAVSecret(FState);
    ClearCalDAVSecret(RefreshToken);
}

std::string TZoomOAuthSession::ExchangeCode(const std::string& Code)
{
    RefreshToken.clear();
    // OAuth requires the redirect address to equal the one sent with the authorization request, so
    // it is rebuilt from the same port.
    std::string body = "client_id=" + GoogleOAuthPercentEncode(FClientId) + "&code=" + GoogleOAuthPercentEncode(Code) +
                       "&code_verifier=" + GoogleOAuthPercentEncode(FVerifier) +
                       "&grant_type=authorization_code&redirect_uri=" +
                       GoogleOAuthPercentEncode(ZoomRedirectURI(FPort));
    const TWipeOnExit wipeBody(body);
    std::string reply = ZoomHTTPRequest("POST", FService.Service.TokenEndpoint, body, "", "",
                                        "application/x-www-form-urlencoded", FService.Service);
    const TWipeOnExit wipeReply(reply);
    if (reply.size() > MaxSignInReplyBytes)
        throw ELumivaneError("Zoom returned an unexpected sign-in response.");
    // Parsed without exceptions: the reader's own messages would quote the reply's tokens.
    const nlohmann::json data = nlohmann::json::parse(reply, nullptr, false);
    if (data.is_discarded() || !data.is_object())
        throw ELumivaneError("Zoom returned an invalid sign-in response.");
    std::string refresh = TokenMember(data, "refresh_token");
    std::string access = TokenMember(data, "access_token");
    // Both tokens are required although only the refresh token is kept; a lone one is wiped before
    // the throw.
    if (refresh.empty() || access.empty()) {
        ClearCalDAVSecret(refresh);
        ClearCalDAVSecret(access);
        throw ELumivaneError("Zoom did not provide a refresh token. Try connecting again.");
    }
    RefreshToken = std::move(refresh);
    return access;
}

void TZoomOAuthSession::Execute(const std::atomic<bool>& Stop)
{
    try {
        std::string code, error;
        const TWipeOnExit wipeCode(code);
        // Blocks until a callback, a timeout or a stop. A stopped wait enters neither branch
        // below, so it leaves both the token and the message untouched.
        const TOAuthWaitResult result = FListener.WaitForCallback(
            [this](const std::string& Target, std::string& Code, std::string& Error) {
                return ParseZoomCallback(Target, FState, Code, Error);
            },
            [&Stop] { return Stop.load(std::memory_order_acquire); }, code, error, FService.Timings);
        if (result == TOAuthWaitResult::TimedOut) {
            ErrorMessage = "Zoom sign-in timed out. Please try again.";
        } else if (result == TOAuthWaitResult::Callback) {
            // The callback's own error text is not shown. The handler adds its prefix, giving
            // "Zoom sign-in failed: Zoom sign-in was cancelled or denied."
            if (!error.empty())
                throw ELumivaneError("Zoom sign-in was cancelled or denied.");
            // Only the refresh token is kept: every meeting asks for a fresh access token.
            std::string access = ExchangeCode(code);
            ClearCalDAVSecret(access);
        }
    } catch (const std::exception& e) {
        ClearCalDAVSecret(RefreshToken);
        ErrorMessage = std::string("Zoom sign-in failed: ") + e.what();
    } catch (...) {
        ClearCalDAVSecret(RefreshToken);
        ErrorMessage = "Zoom sign-in failed: Unknown error.";
    }
    // Reached after success, timeout, stop and failure alike, since both handlers above swallow
    // the exception.
    ClearCalDAVSecret(FVerifier);
    ClearCalDAVSecret(FState);
}
