// The Zoom step of saving a new event, with the refresh token in the real test keyring and the
// Zoom fake: the rotated token stored before the meeting is asked for, and the join link in the
// new event's description.
#include "KeyringItems.h"
#include "TestSupport.h"
#include "ZoomFake.h"
#include "uCalDAVCredentials.h"
#include "uCalendarWrite.h"
#include "uZoomEventMeeting.h"
#include "uZoomOAuth.h"

#include <gtest/gtest.h>

using connectorpeers::TZoomFake;
using connectorpeers::ZoomTestClientId;
using nlohmann::json;

namespace {

const TLocalDateTime EventDay = EncodeLocalDateTime(2026, 5, 4, 0, 0, 0);

std::string StoredToken()
{
    const auto items = keyringitems::FindRaw(CalendarCredentialSchemaName, keyringitems::Target(ZoomCredentialId));
    return items.size() == 1 ? items[0].secret : "<" + std::to_string(items.size()) + " items>";
}

// The refresh token the fake issued last.
std::string IssuedRefreshToken(const TZoomFake& fake)
{
    const auto requests = fake.RequestsTo("/oauth/token");
    if (requests.empty())
        return "";
    const json reply = json::parse(requests.back().at("reply").get<std::string>(), nullptr, false);
    return reply.is_object() ? reply.value("refresh_token", "") : "";
}

// iCalendar text with its folded lines joined again.
std::string Unfolded(std::string text)
{
    for (std::size_t at; (at = text.find("\r\n ")) != std::string::npos;)
        text.erase(at, 3);
    return text;
}

std::string Outcome(const TZoomFake& fake, const std::string& clientId, bool& requested)
{
    try {
        const TZoomMeeting m = CreateZoomMeetingForEvent(clientId, "Planning", EventDay, 600, 660, requested,
                                                         fake.Service());
        return "ok:" + m.Id;
    } catch (const std::exception& e) {
        return e.what();
    }
}

class ZoomEventMeeting : public ::testing::Test {
protected:
    void SetUp() override { SaveCalendarPassword(ZoomCredentialId, "R1"); }
    void TearDown() override { DeleteCalendarPassword(ZoomCredentialId); }
};

TEST_F(ZoomEventMeeting, StoresTheRotatedTokenAndPutsTheLinkIntoTheDescription)
{
    TZoomFake fake(json{{"refresh_tokens", {{"R1", ZoomTestClientId}}}});
    bool requested = true;
    const TZoomMeeting meeting =
        CreateZoomMeetingForEvent(ZoomTestClientId, "Planning", EventDay, 600, 660, requested, fake.Service());
    EXPECT_FALSE(requested);
    EXPECT_EQ(meeting.Id, "85746065432");
    EXPECT_EQ(StoredToken(), IssuedRefreshToken(fake));
    EXPECT_NE(StoredToken(), "R1");

    const std::string line = ZoomMeetingDescription(meeting);
    EXPECT_EQ(line, "Join Zoom Meeting: " + meeting.JoinURL);
    const std::string event =
        AddNewEventDescription(NewCalendarEvent("zoom-test-uid", "Planning", EventDay, 600, 660), line);
    EXPECT_NE(Unfolded(event).find("\r\nDESCRIPTION:Join Zoom Meeting: " + meeting.JoinURL + "\r\n"),
              std::string::npos)
        << event;

    // The next meeting refreshes with the stored token, which Zoom still accepts.
    EXPECT_EQ(CreateZoomMeetingForEvent(ZoomTestClientId, "Review", EventDay, 700, 730, requested, fake.Service()).Id,
              "85746065433");
    EXPECT_EQ(StoredToken(), IssuedRefreshToken(fake));
}

TEST_F(ZoomEventMeeting, AFailedMeetingKeepsTheRotatedTokenAndSaysItMayExist)
{
    TZoomFake fake(json{{"refresh_tokens", {{"R1", ZoomTestClientId}}}, {"rate_limited", true}});
    bool requested = false;
    EXPECT_EQ(Outcome(fake, ZoomTestClientId, requested), "Zoom returned HTTP 429.");
    EXPECT_TRUE(requested);
    EXPECT_EQ(StoredToken(), IssuedRefreshToken(fake));
}

TEST_F(ZoomEventMeeting, NoConnectionOrARefusedRefresh)
{
    TZoomFake fake(json{{"refresh_tokens", {{"R9", ZoomTestClientId}}}});
    bool requested = true;
    EXPECT_EQ(Outcome(fake, "", requested), "Connect your Zoom account again.");
    EXPECT_FALSE(requested);

    // Zoom no longer knows the stored token: nothing is stored, no meeting is asked for.
    EXPECT_EQ(Outcome(fake, ZoomTestClientId, requested), "Zoom returned HTTP 400 (invalid_request).");
    EXPECT_FALSE(requested);
    EXPECT_EQ(StoredToken(), "R1");
    EXPECT_TRUE(fake.RequestsTo("/v2/users/me/meetings").empty());

    DeleteCalendarPassword(ZoomCredentialId);
    EXPECT_EQ(Outcome(fake, ZoomTestClientId, requested), "Connect your Zoom account again.");
    EXPECT_EQ(fake.RequestsTo("/oauth/token").size(), 1u);
}

} // namespace
