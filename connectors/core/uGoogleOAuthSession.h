#pragma once
// One Google sign-in, on a thread of its own: the loopback listener waits for the browser's
// redirect, the code is exchanged (with PKCE) for the account's refresh token, and the
// account's calendars are listed. The add dialog starts it, opens AuthorizationURL in the
// browser, polls Finished and reads the results once it is true.
#include "uGoogleCalendarAPI.h"
#include "uOAuthLoopbackListener.h"
#include "uSecretText.h"
#include "uWorkerThread.h"

#include <cstdint>
#include <string>

class TGoogleOAuthSession {
public:
    struct TOptions {
        // The page the browser is sent to.
        std::string AuthorizationEndpoint = GoogleAuthorizationEndpoint();
        // Where the exchange and the listing go; its client id and secret are not used (the
        // session's own are).
        TGoogleConnection Connection;
        TOAuthLoopbackListener::TTimings Timings;
    };

    // Create: opens the listener and prepares the authorization address; raises the listener's
    // sentences and those of the client-id checks ("Invalid Google desktop client ID." ...).
    TGoogleOAuthSession(const std::string& ClientId, const std::string& ClientSecret, TOptions Options);
    TGoogleOAuthSession(const std::string& ClientId, const std::string& ClientSecret);
    // Requests termination, waits for the thread, then closes the listener.
    ~TGoogleOAuthSession();
    TGoogleOAuthSession(const TGoogleOAuthSession&) = delete;
    TGoogleOAuthSession& operator=(const TGoogleOAuthSession&) = delete;

    void Start() { FThread.Start(); }
    bool Finished() const { return FThread.Finished(); }
    // Ends the wait within one poll interval, and an exchange or listing under way at once;
    // a stopped session reports nothing.
    void Terminate() { FThread.Terminate(); }
    void WaitFor() { FThread.WaitFor(); }

    // The token exchange of a received code; sets RefreshToken.
    void ExchangeCode(std::string& ARefreshToken, const std::string& Code);

    // Read right after construction.
    std::string AuthorizationURL;
    // Read only once Finished is true. On success ErrorMessage is empty; on failure it holds
    // "Google sign-in failed: " + the reason, or the time-out sentence, and RefreshToken is empty.
    std::string RefreshToken;
    std::string ErrorMessage;
    std::string AccountEmail;
    TNewRemoteCalendars Calendars;

private:
    void Execute(const std::atomic<bool>& Stop);

    TOptions FOptions;
    TOAuthLoopbackListener FListener;
    std::uint16_t FPort = 0;
    std::string FClientId;
    TSecretText FClientSecret;
    TSecretText FVerifier;
    TSecretText FState;
    // Last, so that the thread is joined before the fields it uses go.
    TWorkerThread FThread;
};

inline constexpr const char* GoogleSignInFailedPrefix = "Google sign-in failed: ";
inline constexpr const char* GoogleSignInTimedOutMessage = "Google sign-in timed out. Please try again.";
