#include "uUnreadCounts.h"

#include <gtest/gtest.h>

struct TitleCase {
    const char* title;
    int32_t expected;
};

TEST(UnreadCounts, ZohoTitles)
{
    const TitleCase cases[] = {
        {"Inbox (12 unread) - Zoho Mail", 12},
        {"(1,234 unread)", 1234},
        {"(1,23 unread)", -1},
        {"(12,345,678 unread)", 12345678},
        {"(1234 unread)", 1234},
        {"(2147483647 unread)", 2147483647},
        {"(2147483648 unread)", -1},
        {"(sent) (5 unread)", 5},           // a group without the word is skipped
        {"(abc unread) (5 unread)", -1},    // the first qualifying group decides
        {"(5 UNREAD)", 5},
        {"(1234,567 unread)", -1},          // at most three digits before the first comma
        {"(,123 unread)", -1},
        {"(5unread)", -1},
        {"Inbox (5 unread", -1},
        {"Inbox", -1},
        {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZohoUnreadFromTitle(c.title), c.expected) << c.title;
}

TEST(UnreadCounts, GmailTitles)
{
    const TitleCase cases[] = {
        {"Inbox (3) - mail", 3},
        {"Inbox - mail", -1},
        {"Inbox (1,234) - mail", 1234},
        {"Label (work) (7) - mail", 7},
        {"Inbox (3 - mail", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GmailUnreadFromTitle(c.title), c.expected) << c.title;
}

TEST(UnreadCounts, FastmailTitles)
{
    const TitleCase cases[] = {
        {"1,024\xE2\x80\x89\xE2\x80\xA2 Inbox", 1024},      // thin space
        {"1,024\xC2\xA0\xE2\x80\xA2 Inbox", 1024},          // no-break space
        {"  7 \xE2\x80\xAF \xE2\x80\xA2 Inbox", 7},         // mixed separators
        {"12\xE2\x80\xA2Inbox", 12},
        {"Inbox \xE2\x80\xA2 7", -1},
        {"1,02 \xE2\x80\xA2 Inbox", -1},
        {"7 Inbox", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FastmailUnreadFromTitle(c.title), c.expected) << c.title;
}

TEST(UnreadCounts, IndicatorStyleAndProviderCodes)
{
    EXPECT_TRUE(UnreadIndicatorIsDot("DOT", true));
    EXPECT_TRUE(UnreadIndicatorIsDot("number", false));
    EXPECT_FALSE(UnreadIndicatorIsDot("number", true));
    EXPECT_FALSE(UnreadIndicatorIsDot("", true));
    EXPECT_FALSE(UnreadIndicatorIsDot("dots", true));

    EXPECT_EQ(UnreadProviderFor("gmail"), upGmailTitle);
    EXPECT_EQ(UnreadProviderFor("outlookcom"), upOutlookScript);
    EXPECT_EQ(UnreadProviderFor("google-linked-messages"), upMessagesScript);
    EXPECT_EQ(UnreadProviderFor("slack"), upNone);

    // A title without a count resets a title-reading provider; others keep their value.
    EXPECT_EQ(UnreadFromTitleFor(upGmailTitle, "Inbox - mail", 5), -1);
    EXPECT_EQ(UnreadFromTitleFor(upYahooTitle, "(4 unread)", -1), 4);
    EXPECT_EQ(UnreadFromTitleFor(upOutlookScript, "(4 unread)", 9), 9);
}
