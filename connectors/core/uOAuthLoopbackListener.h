#pragma once
// The short-lived listener on the IPv4 loopback address that receives the browser's redirect
// at the end of an OAuth sign-in. Every sign-in thread (Google, Microsoft, Zoom) owns one: it is
// bound when the thread object is made, so the authorization address can name its port, and
// closed when the object goes.
#include "uOAuthSockets.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Time allowed for the whole sign-in, the wait between checks for termination, the time one
// connection may take to send its request, and the most of a request that is read.
inline constexpr int OAuthSignInTimeoutMs = 300000;
inline constexpr int OAuthPollIntervalMs = 250;
inline constexpr int OAuthReceiveTimeoutMs = 2000;
inline constexpr std::size_t OAuthMaxRequestBytes = 8192;

// The body of the reply to an accepted callback.
inline constexpr const char* OAuthSuccessBody =
    "Sign-in received. Return to Lumivane to finish connecting.";

enum class TOAuthWaitResult {
    Callback,   // a callback was accepted and answered
    TimedOut,   // the deadline passed without one
    Terminated, // termination was requested
};

class TOAuthLoopbackListener {
public:
    // The provider's callback check: true when `Target` is an acceptable callback, with the code
    // or the provider's error code filled in (ParseGoogleOAuthCallback with the expected state).
    using TCallbackCheck = std::function<bool(const std::string& Target, std::string& Code,
                                              std::string& ErrorMessage)>;
    using TTerminationCheck = std::function<bool()>;

    struct TTimings {
        int SignInTimeoutMs = OAuthSignInTimeoutMs;
        int PollIntervalMs = OAuthPollIntervalMs;
        int ReceiveTimeoutMs = OAuthReceiveTimeoutMs;
    };

    // Binds 127.0.0.1 on a port the system picks. Raises ELumivaneError with "Could not open the
    // local sign-in listener.", "Could not start the local sign-in listener." or "Could not
    // identify the local sign-in port.".
    TOAuthLoopbackListener();

    std::uint16_t Port() const { return BoundPort; }

    // Serves one connection at a time until a request's target passes `Check` (answered with the
    // success reply; `Code` or `ErrorMessage` is then filled), termination is requested or the
    // deadline passes. Requests whose target `Check` refuses, and requests that are not a GET,
    // get "400 Bad Request" and the wait goes on; a connection that sends no complete request
    // line within the receive time-out is closed without a reply.
    TOAuthWaitResult WaitForCallback(const TCallbackCheck& Check,
                                     const TTerminationCheck& TerminationRequested,
                                     std::string& Code, std::string& ErrorMessage,
                                     const TTimings& Timings);
    TOAuthWaitResult WaitForCallback(const TCallbackCheck& Check,
                                     const TTerminationCheck& TerminationRequested,
                                     std::string& Code, std::string& ErrorMessage)
    {
        return WaitForCallback(Check, TerminationRequested, Code, ErrorMessage, TTimings{});
    }

private:
    // Reads, accepts or refuses one request of an accepted connection; true when it was an
    // accepted callback.
    bool ServeConnection(int Connection, const TCallbackCheck& Check, std::string& Code,
                         std::string& ErrorMessage, int ReceiveTimeoutMs);

    TOAuthSocket Listener;
    std::uint16_t BoundPort = 0;
};
