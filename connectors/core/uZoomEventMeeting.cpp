/*
 * Runs token refresh, token storage and meeting creation in that fixed order. The access token
 * lives only for the one call, and the refresh tokens only for the inner block. MeetingRequested
 * tells the caller on which side of the meeting request an exception arose.
 */
#include "uZoomEventMeeting.h"

#include "uCalDAVCredentials.h"
#include "uLumivaneError.h"
#include "uSecretWipe.h"
#include "uZoomOAuth.h"

namespace {

const char* const ConnectAgain = "Connect your Zoom account again.";

// The stored refresh token; a missing one means Zoom is no longer connected here.
std::string StoredRefreshToken()
{
    try {
        return LoadCalendarPassword(ZoomCredentialId);
    } catch (const ECalendarCredentials& e) {
        // Only the wording separates a missing entry from other credential failures, so this
        // prefix must match the store's message. The others pass on unchanged.
        if (std::string_view(e.what()).starts_with("The calendar password was not found"))
            throw ELumivaneError(ConnectAgain);
        throw;
    }
}

} // namespace

std::string ZoomMeetingDescription(const TZoomMeeting& Meeting)
{
    return "Join Zoom Meeting: " + Meeting.JoinURL;
}

TZoomMeeting CreateZoomMeetingForEvent(const std::string& ClientId, const std::string& Title,
                                       TLocalDateTime EventDate, int32_t StartMinute, int32_t EndMinute,
                                       bool& MeetingRequested, const TProviderService& service)
{
    MeetingRequested = false;
    if (ClientId.empty())
        throw ELumivaneError(ConnectAgain);
    std::string access;
    const TWipeOnExit wipeAccess(access);
    {
        std::string stored = StoredRefreshToken();
        const TWipeOnExit wipeStored(stored);
        std::string rotated;
        const TWipeOnExit wipeRotated(rotated);
        access = ZoomRefreshAccessToken(ClientId, stored, rotated, service);
        // Saved before the meeting is requested: if saving throws, the flag is still false and no
        // meeting was asked for.
        SaveCalendarPassword(ZoomCredentialId, rotated);
    }
    MeetingRequested = true;
    TZoomMeeting meeting = ZoomCreateMeeting(access, Title, EventDate, StartMinute, EndMinute, service);
    MeetingRequested = false;
    return meeting;
}
