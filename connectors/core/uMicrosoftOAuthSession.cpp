/*
 * Signs a user in to Microsoft through the browser. The constructor prepares the listener's port,
 * the secrets and the authorization address; Execute, run by the thread, waits for the browser to
 * return, trades the code for tokens and lists the calendars. Verifier and state are shared by
 * both stages and wiped when Execute ends. The outcome is left in RefreshToken, AccountEmail and
 * Calendars, or in ErrorMessage.
 */
#include "uMicrosoftOAuthSession.h"

#include "uCalendarText.h"
#include "uGoogleCalendarOAuth.h"
#include "uLumivaneError.h"
#include "uSecretText.h"

namespace {

// Sign-in replies are small; a larger one is not what the token endpoint sends.
constexpr size_t MaxSignInReplyBytes = 65536;

// A GUID in its 36-character text form, as the identity platform writes client ids.
bool IsClientIdText(const std::string& Id)
{
    if (Id.size() != 36)
        return false;
    for (size_t I = 0; I < Id.size(); ++I) {
        // The dashes separate groups of 8, 4, 4, 4 and 12 digits; every other position must be a
        // hex digit.
        const bool Dash = I == 8 || I == 13 || I == 18 || I == 23;
        if (Dash ? Id[I] != '-' : HexDigitValue(Id[I]) < 0)
            return false;
    }
    return true;
}

std::string Enc(const std::string& Value)
{
    return GoogleOAuthPercentEncode(Value);
}

// Checked before the listener opens: without a registered client id no sign-in can succeed.
TMicrosoftOAuthSession::TOptions Checked(TMicrosoftOAuthSession::TOptions Options)
{
    if (!IsClientIdText(Options.Connection.ClientId))
        throw ELumivaneError("Microsoft sign-in is not set up in this build of Lumivane.");
    return Options;
}

} // namespace

TMicrosoftOAuthSession::TMicrosoftOAuthSession(bool WorkAccount) : TMicrosoftOAuthSession(WorkAccount, TOptions{}) {}

TMicrosoftOAuthSession::TMicrosoftOAuthSession(bool WorkAccount, TOptions Options)
    : FWorkAccount(WorkAccount),
      FOptions(Checked(std::move(Options))),
      FThread([this](const std::atomic<bool>& Stop) { Execute(Stop); })
{
    // The port has to be stored before the address is built, because RedirectURI() puts it into
    // the text.
    FPort = FListener.Port();
    FVerifier = SecureRandomToken();
    FState = SecureRandomToken();
    // Only the hash of the verifier travels through the browser. The verifier itself is sent later
    // by ExchangeCode, which proves that both requests come from the same session.
    AuthorizationURL = FOptions.Connection.Endpoints.AuthorizeEndpoint(FWorkAccount) +
                       "?client_id=" + Enc(FOptions.Connection.ClientId) +
                       "&response_type=code&response_mode=query&redirect_uri=" + Enc(RedirectURI()) +
                       "&scope=" + Enc(MicrosoftScopes(FWorkAccount)) +
                       "&code_challenge_method=S256&code_challenge=" + Enc(GooglePKCEChallenge(FVerifier)) +
                       "&state=" + Enc(FState);
}

TMicrosoftOAuthSession::~TMicrosoftOAuthSession()
{
    // The thread must have ended before the secrets are wiped, since Execute and ExchangeCode read
    // them.
    FThread.Terminate();
    FThread.WaitFor();
    ClearSecrets();
    WipeSecret(RefreshToken);
}

std::string TMicrosoftOAuthSession::RedirectURI() const
{
    // OAuth requires the same redirect address in the authorization request and in the code
    // exchange, so both take it from here.
    return "http://localhost:" + std::to_string(FPort) + "/";
}

void TMicrosoftOAuthSession::ClearSecrets()
{
    WipeSecret(FVerifier);
    WipeSecret(FState);
}

std::string TMicrosoftOAuthSession::ExchangeCode(const std::string& Code)
{
    TMicrosoftConnection C = FOptions.Connection;
    // Lets a stop request reach the exchange too. FStop is set only while Execute runs, so this
    // method must be called from there.
    C.Endpoints.Transport.Stop = FStop;
    std::string Body = "client_id=" + Enc(C.ClientId) + "&code=" + Enc(Code) + "&code_verifier=" + Enc(FVerifier) +
                       "&scope=" + Enc(MicrosoftScopes(FWorkAccount)) +
                       "&grant_type=authorization_code&redirect_uri=" + Enc(RedirectURI());
    std::string Reply;
    try {
        Reply = MicrosoftHTTPRequest("POST", C.Endpoints.TokenEndpoint(), Body, std::string(), std::string(),
                                     "application/x-www-form-urlencoded", C.Endpoints);
    } catch (...) {
        // The body holds the code and the verifier, so it is wiped on failure as well as after
        // success.
        WipeSecret(Body);
        throw;
    }
    WipeSecret(Body);
    if (Reply.size() > MaxSignInReplyBytes) {
        WipeSecret(Reply);
        throw ELumivaneError("Microsoft returned an unexpected sign-in response.");
    }
    const TProviderJson Tokens = TProviderJson::parse(Reply, nullptr, false);
    WipeSecret(Reply);
    if (Tokens.is_discarded() || !Tokens.is_object())
        throw ELumivaneError("Microsoft returned an invalid sign-in response.");
    RefreshToken = JsonText(Tokens, "refresh_token");
    std::string Access = JsonText(Tokens, "access_token");
    // Both tokens are needed: the access token for listing calendars now, the refresh token for
    // later. If one is missing, the other is wiped.
    if (RefreshToken.empty() || Access.empty()) {
        WipeSecret(RefreshToken);
        WipeSecret(Access);
        throw ELumivaneError("Microsoft did not provide a refresh token. Try connecting again.");
    }
    return Access;
}

void TMicrosoftOAuthSession::Execute(const std::atomic<bool>& Stop)
{
    FStop = &Stop;
    std::string Code, Error, Access;
    try {
        // The browser comes back to the root path; the shared parser knows the callback path.
        const auto Check = [this](const std::string& Target, std::string& OutCode, std::string& OutError) {
            if (!Target.starts_with("/?"))
                return false;
            // Drops the leading "/?" and puts the query behind the path the parser expects:
            // "/?code=x" becomes "/oauth2/callback?code=x". Other targets, such as a browser's
            // request for an icon, are turned away above.
            return ParseGoogleOAuthCallback("/oauth2/callback?" + Target.substr(2), FState, OutCode, OutError);
        };
        const TOAuthWaitResult Result = FListener.WaitForCallback(
            Check, [&Stop] { return Stop.load(std::memory_order_acquire); }, Code, Error, FOptions.Timings);
        // Any other result, such as a requested stop, sets no message and leaves the results
        // empty.
        if (Result == TOAuthWaitResult::TimedOut) {
            ErrorMessage = "Microsoft sign-in timed out. Please try again.";
        } else if (Result == TOAuthWaitResult::Callback) {
            if (!Error.empty())
                throw ELumivaneError("Microsoft sign-in was cancelled or denied.");
            Access = ExchangeCode(Code);
            TMicrosoftConnection C = FOptions.Connection;
            C.Endpoints.Transport.Stop = &Stop;
            AccountEmail.clear();
            Calendars = MicrosoftListCalendars(Access, FWorkAccount, AccountEmail, C);
            if (Calendars.empty())
                throw ELumivaneError("No Microsoft calendars were found.");
        }
    } catch (const std::exception& E) {
        ErrorMessage = std::string("Microsoft sign-in failed: ") + E.what();
    } catch (...) {
        ErrorMessage = "Microsoft sign-in failed: Unknown error.";
    }
    // Results are all or nothing: a refresh token already received is wiped if listing the
    // calendars then fails.
    if (!ErrorMessage.empty()) {
        WipeSecret(RefreshToken);
        AccountEmail.clear();
        Calendars.clear();
    }
    WipeSecret(Code);
    WipeSecret(Access);
    ClearSecrets();
    // The flag belongs to the caller of Execute, so the pointer must not outlive this call.
    FStop = nullptr;
}
