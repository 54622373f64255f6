#pragma once
// The HTTP library as every connector uses it: process-wide set-up, owning handles for easy
// handles and header lists, and the trust and time-out settings of a transfer.
#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <string>

// Process-wide set-up of the XML library, made once in main before any thread starts and torn
// down when main returns: a loader that refuses every external entity, so no XML read anywhere
// in the process can reach a file or the network. The HTTP library sets itself up when the first
// transfer opens it (uCurlLibrary.cpp).
class TConnectorLibraries {
public:
    TConnectorLibraries();
    ~TConnectorLibraries();
    TConnectorLibraries(const TConnectorLibraries&) = delete;
    TConnectorLibraries& operator=(const TConnectorLibraries&) = delete;
};

// How a transfer reaches its peer. The defaults are the production values: the system's
// certificate store and the fixed time-outs. Verification of the peer and of its host name is
// always on; nothing here can turn it off. Tests name a certificate file of their own test CA.
struct THTTPTransport {
    std::string CAFile;             // empty: the system's certificate store
    long ConnectTimeoutMS = 10000;
    long TimeoutMS = 30000;         // one request
    // One whole operation made of several requests (a discovery with its probes, a fetch with
    // its follow-up downloads), so that slow answers cannot add up without end.
    long OperationTimeoutMS = 180000;
    // The caller's stop request: once it reads true, the transfer in progress is aborted from
    // the library's progress callback and no further request starts. Null: never stopped.
    const std::atomic<bool>* Stop = nullptr;
};

// What a request ends with when the caller's stop request ends it.
inline constexpr const char* TransferStoppedMessage = "The calendar operation was stopped.";

// True when `transport` names a stop request that has been made.
bool TransportStopped(const THTTPTransport& transport);

// Makes the library abort a transfer of `handle` soon after `transport`'s stop request is made
// (its progress callback runs at least about once a second, also while nothing arrives).
// False when an option is refused; nothing is set without a stop request.
bool ApplyTransportStop(CURL* handle, const THTTPTransport& transport);

struct TCurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct TCurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TCurlEasy = std::unique_ptr<CURL, TCurlEasyDeleter>;

// A header list that owns its nodes. Append keeps the list intact when the library refuses.
class TCurlHeaders {
public:
    bool Append(const std::string& line);
    curl_slist* get() const { return list_.get(); }
    bool empty() const { return !list_; }

private:
    std::unique_ptr<curl_slist, TCurlListDeleter> list_;
};

// Applies the trust part of `transport` to `handle`: peer and host verification on and, when a
// certificate file is named, that file as the only trust anchors. False when an option is refused.
bool ApplyTransportTrust(CURL* handle, const THTTPTransport& transport);

// True when `value` contains a carriage return or a line feed.
bool HasLineBreak(const std::string& value);

// The body of one reply as the write callbacks collect it: never more than `cap` bytes.
// Returns the bytes taken (all of them) or 0, which makes the library abort the transfer; sets
// `tooLarge` when the chunk would pass the cap. A product of `size` and `count` that does not
// fit is refused the same way, without touching `tooLarge`.
size_t AppendCapped(std::string& data, bool& tooLarge, const char* chunk, size_t size,
                    size_t count, size_t cap) noexcept;
