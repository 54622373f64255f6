#pragma once
// Unread counts read from page titles. All functions take UTF-8 text and return -1 when the
// title holds no count.
#include <cstdint>
#include <string>

// The count from the first parenthesised group "<number> unread" (digits with optional
// thousands commas), e.g. "Inbox (1,234 unread)" -> 1234.
int32_t ZohoUnreadFromTitle(const std::string& Title);

// The count from the first parenthesised number, e.g. "Inbox (3) - mail" -> 3.
int32_t GmailUnreadFromTitle(const std::string& Title);

// The count from a leading number followed by a bullet, e.g. "1,024 • Inbox" -> 1024.
int32_t FastmailUnreadFromTitle(const std::string& Title);

// True when the badge shows a dot instead of a number.
bool UnreadIndicatorIsDot(const std::string& Style, bool SupportsCount);

// Where a provider's count comes from (see TitleChange and the page-script bridge).
enum TUnreadProvider : int32_t {
    upNone = 0,
    upZohoTitle = 1,
    upGmailTitle = 2,
    upOutlookScript = 3,
    upYahooTitle = 4,
    upMessagesScript = 5,
    upFastmailTitle = 6,
};

TUnreadProvider UnreadProviderFor(const std::string& Provider);

// The count a title gives for the provider code, or -1; codes that do not read titles give
// `Current` unchanged.
int32_t UnreadFromTitleFor(TUnreadProvider Code, const std::string& Title, int32_t Current);
