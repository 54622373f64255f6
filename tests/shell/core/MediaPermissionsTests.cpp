#include "uMediaPermissions.h"

#include <gtest/gtest.h>

#include <string>

TEST(MediaPermissions, OnlyCameraAndMicrophoneMayBeAsked)
{
    for (std::uint32_t bits : {1u, 2u, 3u})
        EXPECT_TRUE(ValidMediaRequest(bits)) << bits;
    // Screen capture (4, 8), combinations with it, and nothing at all.
    for (std::uint32_t bits : {0u, 4u, 8u, 5u, 12u, 15u, 0xFFFFFFFFu})
        EXPECT_FALSE(ValidMediaRequest(bits)) << bits;
    EXPECT_EQ(MediaRequestDescription(1), "microphone");
    EXPECT_EQ(MediaRequestDescription(2), "camera");
    EXPECT_EQ(MediaRequestDescription(3), "camera and microphone");
    EXPECT_EQ(MediaRequestDescription(4), "");
    EXPECT_EQ(MediaRequestDescription(0), "");
}

TEST(MediaPermissions, OriginOfAnAddressThatMayAsk)
{
    struct Row {
        std::string url;
        std::string origin;   // "" = may not ask
    } rows[] = {
        {"https://meet.example/room/1?x=y#z", "https://meet.example"},
        {"https://a.example:8443", "https://a.example:8443"},
        {"https://a.example?q", "https://a.example"},
        {"HTTPS://Meet.Example/x", "HTTPS://Meet.Example"},
        {"http://localhost:3000/call", "http://localhost:3000"},
        {"http://LOCALHOST/", "http://LOCALHOST"},
        {"http://127.0.0.1:43210/", "http://127.0.0.1:43210"},
        {"http://[::1]:8080/a", "http://[::1]:8080"},
        {"http://example.com/", ""},            // plain http elsewhere
        {"http://127.0.0.2/", ""},
        {"http://localhost.example/", ""},
        {"file:///home/user/x.html", ""},
        {"data:text/html,hi", ""},
        {"https://user:pw@meet.example/", ""},
        {" https://meet.example/", ""},          // not as the rules would write it
        {"https://meet example/", ""},
        {"meet.example", ""},
        {"", ""},
        {"https://" + std::string(600, 'a') + ".example/", ""},   // origin over 512 bytes
        {"https://a.example/" + std::string(4090, 'p'), ""},      // address over 4,096 bytes
    };
    for (const auto& r : rows)
        EXPECT_EQ(MediaOrigin(r.url), r.origin) << r.url.substr(0, 60);
}

TEST(MediaPermissions, StillValidOnlyWhenNothingChanged)
{
    const auto valid = [](bool closing, bool browser, bool frame, int g1, int g2, const char* f1, const char* f2,
                          const char* t1, const char* t2) {
        return MediaRequestStillValid(closing, browser, frame, g1, g2, f1, f2, t1, t2);
    };
    EXPECT_TRUE(valid(false, true, true, 4, 4, "https://f/", "https://f/", "https://t/", "https://t/"));
    EXPECT_FALSE(valid(true, true, true, 4, 4, "https://f/", "https://f/", "https://t/", "https://t/"));
    EXPECT_FALSE(valid(false, false, true, 4, 4, "https://f/", "https://f/", "https://t/", "https://t/"));
    EXPECT_FALSE(valid(false, true, false, 4, 4, "https://f/", "https://f/", "https://t/", "https://t/"));
    EXPECT_FALSE(valid(false, true, true, 4, 5, "https://f/", "https://f/", "https://t/", "https://t/"));
    EXPECT_FALSE(valid(false, true, true, 4, 4, "https://f/", "https://f/x", "https://t/", "https://t/"));
    EXPECT_FALSE(valid(false, true, true, 4, 4, "https://f/", "https://f/", "https://t/", "https://T/"));
}

TEST(MediaPermissions, PromptTexts)
{
    TMediaPromptText t = MediaPromptText(2, "Team chat", "https://meet.example", "https://meet.example/room");
    EXPECT_EQ(t.Caption, "Camera and microphone access");
    EXPECT_EQ(t.Heading, "Allow access to your camera?");
    EXPECT_EQ(t.Service, "Service: Team chat");
    EXPECT_EQ(t.Site, "Requesting site: https://meet.example");
    EXPECT_EQ(t.Embedding, "This choice applies to this request.");

    // A frame of another origin: the page that embeds it is named. Letter case alone is no
    // other origin.
    t = MediaPromptText(3, "", "https://video.example", "https://mail.example/inbox");
    EXPECT_EQ(t.Heading, "Allow access to your camera and microphone?");
    EXPECT_EQ(t.Service, "Service: Service");
    EXPECT_EQ(t.Embedding, "The request is embedded in https://mail.example.");
    EXPECT_EQ(MediaPromptText(1, "x", "https://A.example", "https://a.example/").Embedding,
              "This choice applies to this request.");
    // A top page that may not ask is not named.
    EXPECT_EQ(MediaPromptText(1, "x", "https://a.example", "http://b.example/").Embedding,
              "This choice applies to this request.");
    EXPECT_EQ(MediaPromptText(4, "x", "https://a.example", "https://a.example/").Heading, "");
}
