#pragma once
// HTTPS requests to Google: the OAuth 2.0 token endpoint and the Calendar API v3.
#include "uProviderHTTP.h"

#include <string>

// Google's OAuth 2.0 token endpoint and the base of every Calendar API v3 address.
std::string GoogleTokenEndpoint();
std::string GoogleCalendarEndpoint();

// The production service: the two addresses above and the system's certificate store.
TProviderService GoogleService();

// One request to Google (see ProviderHTTPRequest): the body of a 2xx reply, else ELumivaneError
// with a sentence such as "Google returned HTTP 404.". `service` is for tests only.
std::string GoogleHTTPRequest(const std::string& Method, const std::string& URL,
                              const std::string& Body, const std::string& Bearer,
                              const std::string& ETag, const std::string& ContentType,
                              const TProviderService& service = GoogleService());

namespace google {

// The short safe indication of a Google error body: an "error" code string, or the "status" of
// an "error" object; empty when there is none. Never raises.
std::string SafeErrorCode(const std::string& Body) noexcept;

// "Google requires the desktop client secret." when the body's error description says the client
// secret is missing; empty for anything else. Nothing else of a description is ever shown.
std::string SafeErrorDetail(const std::string& Body) noexcept;

} // namespace google
