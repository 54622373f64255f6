#pragma once
// The Zoom step of saving a new event with the connected Zoom account: a fresh access token from
// the stored refresh token, then the meeting, whose join link goes into the event's description.
//
// Usage by the event editor (on the UI thread), with its own bookkeeping of an uncertain meeting:
//     bool requested = false;
//     try {
//         meeting = CreateZoomMeetingForEvent(clientId, trimmedTitle, date, start, end, requested);
//     } catch (...) { /* requested: Zoom may have created the meeting */ }
//     extraDescription = ZoomMeetingDescription(meeting);  // handed to the remote write
#include "uZoomAPI.h"

#include <cstdint>
#include <string>

// "Join Zoom Meeting: " followed by the meeting's join link: the text a new event's description
// gets for its meeting.
std::string ZoomMeetingDescription(const TZoomMeeting& Meeting);

// Creates a meeting for a new event:
// 1. the refresh token stored under ZoomCredentialId is refreshed with `ClientId` ([zoom]
//    client_id), and the rotated token is stored in its place at once, before the meeting is
//    asked for (a Zoom refresh token works only once);
// 2. `MeetingRequested` is set, ZoomCreateMeeting runs, and the flag is cleared when it returns.
// An exception with `MeetingRequested` set means Zoom may have created a meeting. An empty client
// id or no stored token raise "Connect your Zoom account again.". Every copy of a token made here
// is wiped on every path.
TZoomMeeting CreateZoomMeetingForEvent(const std::string& ClientId, const std::string& Title,
                                       TLocalDateTime EventDate, int32_t StartMinute, int32_t EndMinute,
                                       bool& MeetingRequested, const TProviderService& service = ZoomService());
