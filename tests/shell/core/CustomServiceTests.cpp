#include "uCustomService.h"

#include <gtest/gtest.h>

TEST(CustomService, Normalisation)
{
    struct Row {
        const char* input;
        const char* expected; // "" = rejected
    } rows[] = {
        {"example.com", "https://example.com"},
        {"  Example.com/Path?q=1#f  ", "https://Example.com/Path?q=1#f"},
        {"http://intranet.example:8080/app", "http://intranet.example:8080/app"},
        {"HTTPS://example.com", "HTTPS://example.com"},
        {"https://[2001:db8::1]:8443/", "https://[2001:db8::1]:8443/"},
        {"https://[::1]/", "https://[::1]/"},
        {"https://2001:db8::1/", ""},              // unbracketed IPv6
        {"https://[]/", ""},
        {"https://[::1]x/", ""},
        {"https://user:pw@example.com/", ""},
        {"https://exa mple.com/", ""},
        {"https://example.com\\path", ""},
        {"https://example.com:0/", ""},
        {"https://example.com:70000/", ""},
        {"https://example.com:/", ""},
        {"https://example.com:8a/", ""},
        {"https://exa\"mple.com/", ""},
        {"https://exa\x01mple.com/", ""},
        {"https://example.com/\t\r\n", "https://example.com/"}, // trailing control characters are trimmed
        {"ftp://example.com/", ""},
        {"javascript://example.com/", ""},
        {"https:///path", ""},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(NormalizeCustomServiceURL(r.input), r.expected) << r.input;
    EXPECT_EQ(NormalizeCustomServiceURL("https://example.com/" + std::string(4080, 'a')), "");
    EXPECT_EQ(NormalizeCustomServiceURL(std::string(4090, 'a')), ""); // too long once the scheme is added
}

TEST(CustomService, SameOriginAndFavicon)
{
    // Host names compare without case, and a port left out counts as the default of its scheme:
    // 443 for https, 80 for http.
    EXPECT_TRUE(CustomServiceSameOrigin("https://example.com/a", "https://EXAMPLE.com:443/b"));
    EXPECT_TRUE(CustomServiceSameOrigin("http://example.com/", "http://example.com:80/x"));
    EXPECT_FALSE(CustomServiceSameOrigin("http://example.com/", "https://example.com/"));
    EXPECT_FALSE(CustomServiceSameOrigin("https://example.com/", "https://example.com:8443/"));
    EXPECT_FALSE(CustomServiceSameOrigin("https://a.example.com/", "https://b.example.com/"));
    EXPECT_FALSE(CustomServiceSameOrigin(" https://example.com/", "https://example.com/")); // not normalised

    EXPECT_EQ(CustomServiceDefaultFavicon("https://example.com/app/page?x=1"), "https://example.com/favicon.ico");
    EXPECT_EQ(CustomServiceDefaultFavicon("http://[::1]:8080/app"), "http://[::1]:8080/favicon.ico");
    // Unlike normalisation, this supplies no scheme, so callers must pass a full URL.
    EXPECT_EQ(CustomServiceDefaultFavicon("example.com"), "");
}

TEST(CustomService, IconPath)
{
    EXPECT_EQ(CustomServiceIconPath("/home/u/.config/Lumivane/", "mail-1"),
              "/home/u/.config/Lumivane/custom-icons/mail-1.png");
    EXPECT_EQ(CustomServiceIconPath("/cfg", "custom-0f8fad5b"), "/cfg/custom-icons/custom-0f8fad5b.png");
    EXPECT_EQ(CustomServiceIconPath("/cfg/", "Mail-1"), "");
    // The id becomes a file name, so this one would lead out of custom-icons.
    EXPECT_EQ(CustomServiceIconPath("/cfg/", "../x"), "");
    EXPECT_EQ(CustomServiceIconPath("/cfg/", ""), "");
    // 100 characters are still accepted, 101 are not.
    EXPECT_EQ(CustomServiceIconPath("/cfg/", std::string(101, 'a')), "");
    EXPECT_NE(CustomServiceIconPath("/cfg/", std::string(100, 'a')), "");
}
