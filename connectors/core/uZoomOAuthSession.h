#pragma once
// The Zoom sign-in thread: a loopback listener for the browser's redirect, then the exchange of
// the authorization code (with the PKCE verifier, no client secret) for a refresh token.
//
// The UI thread makes the session, starts it, opens AuthorizationURL in the browser, may ask it
// to terminate, and reads RefreshToken and ErrorMessage only once Finished() holds. Destroying
// the session asks it to terminate and waits for it, and closes the listener.
#include "uOAuthLoopbackListener.h"
#include "uWorkerThread.h"
#include "uZoomHTTP.h"
#include "uZoomOAuth.h"

#include <cstdint>
#include <string>

// Where a sign-in goes: Zoom's published addresses and the system's certificate store unless a
// test names its own, and the listener's timings (the whole sign-in may take 300 s).
struct TZoomSignInService {
    std::string AuthorizeEndpoint = ZoomAuthorizeEndpoint();
    TProviderService Service = ZoomService();
    TOAuthLoopbackListener::TTimings Timings;
};

class TZoomOAuthSession {
public:
    // Opens the listener and prepares the authorization address; raises the listener's
    // sentences and those of PrepareZoomAuthorization (the listener is closed again then).
    explicit TZoomOAuthSession(const std::string& ClientId, TZoomSignInService Service = {});
    ~TZoomOAuthSession();
    TZoomOAuthSession(const TZoomOAuthSession&) = delete;
    TZoomOAuthSession& operator=(const TZoomOAuthSession&) = delete;

    void Start() { FThread.Start(); }
    bool Finished() const { return FThread.Finished(); }
    void Terminate() { FThread.Terminate(); }
    void WaitFor() { FThread.WaitFor(); }
    std::uint16_t Port() const { return FPort; }
    const std::string& ClientId() const { return FClientId; }

    // Exchanges an authorization code: returns the access token and sets RefreshToken. Raises
    // "Zoom returned an unexpected sign-in response." (over 64 KiB), "Zoom returned an invalid
    // sign-in response." (not a JSON object), "Zoom did not provide a refresh token. Try
    // connecting again." (either token missing) and the request sentences.
    std::string ExchangeCode(const std::string& Code);

    std::string AuthorizationURL;
    std::string RefreshToken;  // the result
    std::string ErrorMessage;  // empty on success (and when told to stop)

private:
    void Execute(const std::atomic<bool>& Stop);

    TOAuthLoopbackListener FListener;
    std::string FVerifier;
    std::string FState;
    std::string FClientId;
    std::uint16_t FPort = 0;
    TZoomSignInService FService;
    TWorkerThread FThread;  // last: joined before the members it uses go
};
