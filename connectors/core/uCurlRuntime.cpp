/*
 * Sets up the XML parser for the process and supplies the parts a libcurl transfer is built from:
 * header lists, certificate checks, a stop flag and a size-limited reply buffer. The option
 * setters return false at the first option refused, which leaves the handle only partly
 * configured. A stop request is polled from libcurl's progress callback, while callers can test
 * the same flag between requests.
 */
#include "uCurlRuntime.h"

#include <libxml/parser.h>

#include <cstdint>

namespace {

xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr)
{
    return nullptr;
}

int AbortWhenStopped(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept
{
    // A nonzero return makes libcurl abandon the transfer.
    return static_cast<const std::atomic<bool>*>(stop)->load(std::memory_order_acquire) ? 1 : 0;
}

} // namespace

TConnectorLibraries::TConnectorLibraries()
{
    xmlInitParser();
    xmlSetExternalEntityLoader(RefuseExternalEntity);
}

TConnectorLibraries::~TConnectorLibraries()
{
    xmlCleanupParser();
}

bool TCurlHeaders::Append(const std::string& line)
{
    curl_slist* grown = curl_slist_append(list_.get(), line.c_str());
    if (!grown)
        return false;
    // Appending returns the head, which changes only for the first line; resetting to the same
    // pointer later would free the list still in use.
    if (!list_)
        list_.reset(grown);
    return true;
}

bool ApplyTransportTrust(CURL* handle, const THTTPTransport& transport)
{
    if (curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) != CURLE_OK)
        return false;
    if (curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) != CURLE_OK)
        return false;
    if (transport.CAFile.empty())
        return true;
    // The named file replaces the compiled-in store and folder rather than adding to them.
    if (curl_easy_setopt(handle, CURLOPT_CAINFO, transport.CAFile.c_str()) != CURLE_OK)
        return false;
    return curl_easy_setopt(handle, CURLOPT_CAPATH, static_cast<char*>(nullptr)) == CURLE_OK;
}

bool TransportStopped(const THTTPTransport& transport)
{
    return transport.Stop && transport.Stop->load(std::memory_order_acquire);
}

bool ApplyTransportStop(CURL* handle, const THTTPTransport& transport)
{
    if (!transport.Stop)
        return true;
    // The callback only reads the flag; the library never writes through the pointer.
    void* stop = const_cast<std::atomic<bool>*>(transport.Stop);
    // The callback stays silent until CURLOPT_NOPROGRESS is 0.
    return curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &AbortWhenStopped) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_XFERINFODATA, stop) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
}

bool HasLineBreak(const std::string& value)
{
    return value.find_first_of("\r\n") != std::string::npos;
}

size_t AppendCapped(std::string& data, bool& tooLarge, const char* chunk, size_t size,
                    size_t count, size_t cap) noexcept
{
    if (count != 0 && size > SIZE_MAX / count)
        return 0;
    const size_t n = size * count;
    // Testing n first keeps cap - n from wrapping: with a cap of 100 and a chunk of 30, 70 bytes
    // held pass and 71 do not.
    if (n > cap || data.size() > cap - n) {
        tooLarge = true;
        return 0;
    }
    // An exception must not unwind through libcurl's C frames, so failed growth becomes a refusal.
    try {
        data.append(chunk, n);
    } catch (...) {
        return 0;
    }
    return n;
}
