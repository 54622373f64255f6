#pragma once
// The requests the Google Calendar client is made of, shared by its listing and its writes.
#include "uGoogleCalendarAPI.h"

#include <string>

namespace googleapi {

inline constexpr const char* JsonContentType = "application/json; charset=utf-8";

// A reply as a JSON object: "Google returned too much calendar data." over 32 MiB,
// "Google returned invalid calendar data." for text that is not a JSON object.
TProviderJson ReadObject(const std::string& Text);

// GET of the Calendar API path (relative to the API base) with the access token.
TProviderJson APIGet(const TGoogleConnection& Connection, const std::string& AccessToken, const std::string& Path);

// A write (POST, PATCH, DELETE) of `Body` with "If-Match" on `ETag` (none when empty); the
// reply is not used.
void APIWrite(const TGoogleConnection& Connection, const std::string& AccessToken, const std::string& Method,
              const std::string& Path, const std::string& ETag, const std::string& Body);

// "calendars/{calendar}/events", plus "/{event}" when `EventId` is not empty; raises "The Google
// calendar ID is missing." for an empty calendar id.
std::string GoogleEventPath(const std::string& CalendarId, const std::string& EventId);

} // namespace googleapi
