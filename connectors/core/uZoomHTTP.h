#pragma once
// HTTPS requests to Zoom: the OAuth token endpoint and the REST API v2.
#include "uProviderHTTP.h"

#include <string>

// Zoom's OAuth token endpoint and the base of every REST API v2 address.
std::string ZoomTokenEndpoint();
std::string ZoomAPIEndpoint();

// The production service: the two addresses above and the system's certificate store.
TProviderService ZoomService();

// One request to Zoom (see ProviderHTTPRequest): the body of a 2xx reply, else ELumivaneError
// with a sentence such as "Zoom returned HTTP 401.". A 412 reply is a failure like any other.
// `service` is for tests only.
std::string ZoomHTTPRequest(const std::string& Method, const std::string& URL,
                            const std::string& Body, const std::string& Bearer,
                            const std::string& ETag, const std::string& ContentType,
                            const TProviderService& service = ZoomService());

namespace zoom {

// The short safe indication of a Zoom error body: an "error" code string, or the "status" of
// an "error" object; empty when there is none. Never raises.
std::string SafeErrorCode(const std::string& Body) noexcept;

} // namespace zoom
