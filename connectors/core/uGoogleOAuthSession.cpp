/*
 * Runs one Google sign-in from the browser's redirect to the list of calendars. The constructor
 * opens the listener and builds the authorization address from its port; the thread then runs
 * Execute, which waits for the code, trades it for a refresh token and lists the calendars with an
 * access token. Results go into public fields without a lock, so the owner must leave them alone
 * until the thread has finished. Execute clears the session's secrets at its end, so another
 * attempt needs a new session.
 */
#include "uGoogleOAuthSession.h"

#include "uLumivaneError.h"

namespace {

constexpr size_t MaxSignInReplyBytes = 65536;

// OAuth requires the exchange to repeat the redirect address of the authorization request, so this
// must stay equal to the one PrepareGoogleCalendarAuthorization uses for the same port.
std::string RedirectAddress(std::uint16_t Port)
{
    return "http://127.0.0.1:" + std::to_string(Port) + "/oauth2/callback";
}

} // namespace

TGoogleOAuthSession::TGoogleOAuthSession(const std::string& ClientId, const std::string& ClientSecret)
    : TGoogleOAuthSession(ClientId, ClientSecret, TOptions{})
{
}

TGoogleOAuthSession::TGoogleOAuthSession(const std::string& ClientId, const std::string& ClientSecret,
                                         TOptions Options)
    : FOptions(std::move(Options)), FClientId(ClientId), FClientSecret(ClientSecret),
      FThread([this](const std::atomic<bool>& Stop) { Execute(Stop); })
{
    FOptions.Connection.ClientId = ClientId;
    // The secret is passed to GoogleAccessToken separately from FClientSecret, so the connection
    // need not hold a second copy.
    FOptions.Connection.ClientSecret.clear();
    FPort = FListener.Port();
    PrepareGoogleCalendarAuthorization(FClientId, FPort, FVerifier.Text(), FState.Text(), AuthorizationURL,
                                       FOptions.AuthorizationEndpoint);
}

TGoogleOAuthSession::~TGoogleOAuthSession()
{
    // The stop request comes first, or the wait could last until the sign-in times out. The token
    // is wiped after the wait because the thread may still be writing it.
    FThread.Terminate();
    FThread.WaitFor();
    WipeSecret(RefreshToken);
}

void TGoogleOAuthSession::ExchangeCode(std::string& ARefreshToken, const std::string& Code)
{
    const TProviderService& service = FOptions.Connection.Service;
    TSecretText body("client_id=" + GoogleOAuthPercentEncode(FClientId) +
                     "&client_secret=" + GoogleOAuthPercentEncode(FClientSecret.Text()) +
                     "&code=" + GoogleOAuthPercentEncode(Code) +
                     "&code_verifier=" + GoogleOAuthPercentEncode(FVerifier.Text()) +
                     "&grant_type=authorization_code&redirect_uri=" + GoogleOAuthPercentEncode(RedirectAddress(FPort)));
    TSecretText reply(GoogleHTTPRequest("POST", service.TokenEndpoint, body.Text(), "", "",
                                        "application/x-www-form-urlencoded", service));
    body.Clear();
    if (reply.Text().size() > MaxSignInReplyBytes)
        throw ELumivaneError("Google returned an unexpected sign-in response.");
    TProviderJson json = ParseJsonObject(reply.Text(), "Google returned an invalid sign-in response.");
    reply.Clear();
    ARefreshToken = JsonText(json, "refresh_token");
    // The refresh token has been copied out by now; the tree's own copies are overwritten before
    // the check below can throw.
    for (const char* member : {"access_token", "refresh_token", "id_token"})
        if (auto found = json.find(member); found != json.end() && found->is_string())
            WipeSecret(found->get_ref<std::string&>());
    if (ARefreshToken.empty())
        throw ELumivaneError("Google did not provide a refresh token. Try connecting again.");
}

void TGoogleOAuthSession::Execute(const std::atomic<bool>& Stop)
{
    // The run's stop request also ends an exchange or a listing under way.
    FOptions.Connection.Service.Transport.Stop = &Stop;
    TSecretText code;
    try {
        std::string error;
        const TOAuthWaitResult result = FListener.WaitForCallback(
            [this](const std::string& Target, std::string& Code, std::string& Error) {
                return ParseGoogleOAuthCallback(Target, FState.Text(), Code, Error);
            },
            [&Stop] { return Stop.load(std::memory_order_acquire); }, code.Text(), error, FOptions.Timings);
        // A time-out sets its sentence directly instead of throwing, so it does not get the
        // failure prefix. A stopped wait matches neither branch and leaves no message.
        if (result == TOAuthWaitResult::TimedOut)
            ErrorMessage = GoogleSignInTimedOutMessage;
        if (result == TOAuthWaitResult::Callback) {
            if (!error.empty())
                throw ELumivaneError("Google sign-in was cancelled or denied.");
            ExchangeCode(RefreshToken, code.Text());
            code.Clear();
            // The exchange reply's access token is not kept. Fetching one with the new refresh
            // token also proves that this token works before the sign-in counts as successful.
            TSecretText access(GoogleAccessToken(RefreshToken, FClientSecret.Text(), FOptions.Connection));
            Calendars = GoogleListCalendars(access.Text(), AccountEmail, FOptions.Connection);
            if (Calendars.empty())
                throw ELumivaneError("No Google calendars were found.");
        }
    } catch (const std::exception& e) {
        ErrorMessage = std::string(GoogleSignInFailedPrefix) + e.what();
    } catch (...) {
        ErrorMessage = std::string(GoogleSignInFailedPrefix) + "Unknown error.";
    }
    // A failed or stopped sign-in hands nothing over.
    if (Stop.load(std::memory_order_acquire))
        ErrorMessage.clear();
    // Stop is tested again because a stopped run has just lost its message; without this, a stop
    // after the listing would leave the token and calendars in place.
    if (!ErrorMessage.empty() || Stop.load(std::memory_order_acquire)) {
        WipeSecret(RefreshToken);
        AccountEmail.clear();
        Calendars.clear();
    }
    FVerifier.Clear();
    FState.Clear();
    FClientSecret.Clear();
}
