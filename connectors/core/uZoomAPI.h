#pragma once
// Zoom meetings for calendar events: the meeting record, the token refresh and the creation of
// a scheduled meeting. Zoom is used through the user's own OAuth app, a public client without a
// secret; its refresh tokens are single-use, so every refresh returns the one to keep.
//
// No state between calls. Failures raise ELumivaneError with the user's sentence; no sentence
// ever carries a reply's text or a token.
#include "uCalendarDateTime.h"
#include "uZoomHTTP.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

// A meeting as Zoom created it: its id as text (a JSON number written in decimal) and the
// join link, which has passed ZoomJoinLinkAccepted.
struct TZoomMeeting {
    std::string Id;
    std::string JoinURL;
};

// Zoom's public web domain and its government-cloud domain, the only homes of a join link.
inline constexpr const char* ZoomWebDomain = "zoom.us";
inline constexpr const char* ZoomGovernmentDomain = "zoomgov.com";

// A reply that must be a JSON object: "Zoom returned an unexpectedly large response." over
// 1 MiB, "Zoom returned invalid data." for anything else that is not one.
nlohmann::json ReadZoomObject(const std::string& Text);

// Turns a refresh token into an access token (the result). The rotated refresh token goes to
// `NewRefreshToken`, and the caller stores it in place of the one it passed in. Sends the client
// id but no client secret and no Authorization header.
std::string ZoomRefreshAccessToken(const std::string& ClientId, const std::string& RefreshToken,
                                   std::string& NewRefreshToken,
                                   const TProviderService& service = ZoomService());

// The local start (the day of EventDate, Minute 0..1439) as UTC text "2025-03-01T14:00:00Z".
// Raises "Invalid meeting time." outside 0..1439 and "That local time does not exist. Choose
// another time." inside a daylight-saving gap.
std::string UTCStart(TLocalDateTime EventDate, int32_t Minute);

// Creates a scheduled meeting for the title and the time (EndMinute up to 1440, the next
// midnight). A meeting whose join link fails the check raises "Zoom created a meeting but
// returned an invalid join link. Check your Zoom account before retrying.": it may exist at Zoom.
TZoomMeeting ZoomCreateMeeting(const std::string& AccessToken, const std::string& Title,
                               TLocalDateTime EventDate, int32_t StartMinute, int32_t EndMinute,
                               const TProviderService& service = ZoomService());

// True for an https address with a host and no user information whose host is one of the two
// Zoom domains or a subdomain of either.
bool ZoomJoinLinkAccepted(const std::string& JoinURL);
