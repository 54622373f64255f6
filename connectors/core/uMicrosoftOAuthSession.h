#pragma once
// One Microsoft sign-in in the background: the browser is sent to the identity platform's
// authorization page (OAuth 2.0 authorization code with PKCE, a public client with no secret),
// comes back to a short-lived listener on the loopback address, and the thread exchanges the
// code for the account's tokens and lists the account's calendars.
//
// The owner reads AuthorizationURL right after construction, starts the thread, polls Finished
// and reads the results only then; termination is the only request it sends while the thread
// runs. The verifier and the state never leave the object and are wiped when the thread ends.
#include "uComboCalendarRecords.h"
#include "uMicrosoftCalendarAPI.h"
#include "uOAuthLoopbackListener.h"
#include "uWorkerThread.h"

#include <atomic>
#include <cstdint>
#include <string>

class TMicrosoftOAuthSession {
public:
    struct TOptions {
        // The client id, the addresses and the transport: the build's and Microsoft's own unless
        // a test names its own.
        TMicrosoftConnection Connection;
        // How long the listener waits; tests shorten the deadline.
        TOAuthLoopbackListener::TTimings Timings;
    };

    // Opens the listener and builds AuthorizationURL for a work or school account
    // (`WorkAccount`) or a personal one. Raises "Microsoft sign-in is not set up in this build of
    // Lumivane." without a client id, and the listener's sentences.
    explicit TMicrosoftOAuthSession(bool WorkAccount);
    TMicrosoftOAuthSession(bool WorkAccount, TOptions Options);
    // Requests termination, waits for the thread, then closes the listener.
    ~TMicrosoftOAuthSession();
    TMicrosoftOAuthSession(const TMicrosoftOAuthSession&) = delete;
    TMicrosoftOAuthSession& operator=(const TMicrosoftOAuthSession&) = delete;

    void Start() { FThread.Start(); }
    bool Finished() const { return FThread.Finished(); }
    void Terminate() { FThread.Terminate(); }
    bool Terminated() const { return FThread.Terminated(); }
    void WaitFor() { FThread.WaitFor(); }

    // "http://localhost:PORT/": the same text in the authorization request and the exchange.
    std::string RedirectURI() const;
    // The code exchange: returns the access token and sets RefreshToken.
    std::string ExchangeCode(const std::string& Code);

    // The address to open in the browser.
    std::string AuthorizationURL;
    // Results, read only once Finished is true. On success ErrorMessage is empty; when the
    // thread was told to stop before a callback came, everything is empty.
    std::string RefreshToken;
    std::string ErrorMessage; // "Microsoft sign-in failed: " + the reason, or the time-out sentence
    std::string AccountEmail; // the account's Graph user id (kept as the registrations' user name)
    TNewRemoteCalendars Calendars;

private:
    void Execute(const std::atomic<bool>& Stop);
    void ClearSecrets();

    bool FWorkAccount;
    TOptions FOptions;
    TOAuthLoopbackListener FListener; // FSocket of the sign-in
    std::uint16_t FPort = 0;
    std::string FVerifier;
    std::string FState;
    const std::atomic<bool>* FStop = nullptr; // the thread's stop request, while it runs
    // Last, so that the thread is joined before the members it uses go.
    TWorkerThread FThread;
};
