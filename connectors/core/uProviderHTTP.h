#pragma once
// The request pattern shared by the Google, Microsoft and Zoom connectors: one HTTPS request to
// an allow-listed address, headers only for non-empty values, no redirects, verified TLS, fixed
// time-outs, a 32 MiB reply cap, and a fixed order of reply checks whose sentences name the
// provider. A provider module supplies its rules and its service addresses.
#include "uCurlRuntime.h"

#include <string>

// Reply cap of every provider request: 32 MiB of body.
inline constexpr size_t ProviderReplyCap = 33554432;

// What differs between providers.
struct TProviderRules {
    std::string Provider;   // the word in every sentence: "Google"
    std::string UserAgent;  // "Lumivane/GoogleCalendar"
    // The safe extractions from an error body; SafeErrorDetail may be null (no detail step).
    std::string (*SafeErrorDetail)(const std::string& body) = nullptr;
    std::string (*SafeErrorCode)(const std::string& body) = nullptr;
    // Raised for HTTP 412; empty when 412 is treated as any other failure status.
    std::string ChangedSentence;
};

// Where a provider's requests may go: its token endpoint (matched exactly), its API base (every
// other address must begin with it) and the transport. Production values come from the provider
// module; tests pass loopback addresses and their own CA.
struct TProviderService {
    std::string TokenEndpoint;
    std::string ApiBase;
    THTTPTransport Transport;
};

// The body collected by the write callback of a provider request.
struct TReply {
    std::string Data;
    bool TooLarge = false;
};

// The write callback of a provider request (`user` is a TReply).
size_t Receive(char* data, size_t size, size_t count, void* user) noexcept;

// One request: returns the body of a 2xx reply, raises ELumivaneError with a sentence otherwise.
// `Body` is sent only with "POST" and "PATCH"; empty `Bearer`, `ETag` or `ContentType` send no header.
std::string ProviderHTTPRequest(const TProviderRules& rules, const TProviderService& service,
                                const std::string& Method, const std::string& URL,
                                const std::string& Body, const std::string& Bearer,
                                const std::string& ETag, const std::string& ContentType);

// The shared core of the providers' SafeErrorCode: from a JSON error body of at most 64 KiB, the
// "error" member when it is a string, else the `objectMember` text of an "error" object; accepted
// only as 1 to 64 ASCII letters, digits or underscores. Empty otherwise; never raises.
std::string SafeErrorCodeOf(const std::string& body, const char* objectMember) noexcept;

// Error bodies larger than this are never parsed.
inline constexpr size_t SafeErrorBodyLimit = 65536;
