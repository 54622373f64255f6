#include "uUnreadCounts.h"

#include "uCalendarText.h"

#include <cstddef>
#include <string_view>

namespace {

bool EndsWithUnread(const std::string& s)
{
    constexpr std::string_view kWord = "unread";
    return s.size() >= kWord.size() && SameTextAscii(std::string_view(s).substr(s.size() - kWord.size()), kWord);
}

// Digits with optional thousands commas: at most three digits before the first comma, exactly
// three in every later group, the whole value within a 32-bit signed integer.
int32_t ParseGroupedCount(const std::string& digits)
{
    int64_t value = 0;
    int total = 0, group = 0;
    bool sawComma = false;
    for (char ch : digits) {
        if (ch == ',') {
            if (total == 0)
                return -1;
            if (!sawComma ? group > 3 : group != 3)
                return -1;
            sawComma = true;
            group = 0;
        } else if (ch >= '0' && ch <= '9') {
            value = value * 10 + (ch - '0');
            if (value > 2147483647)
                return -1;
            ++total;
            ++group;
        } else {
            return -1;
        }
    }
    if (total == 0)
        return -1;
    if (sawComma && group != 3)
        return -1;
    return static_cast<int32_t>(value);
}

} // namespace

int32_t ZohoUnreadFromTitle(const std::string& Title)
{
    size_t pos = 0;
    while ((pos = Title.find('(', pos)) != std::string::npos) {
        const size_t close = Title.find(')', pos + 1);
        if (close == std::string::npos)
            return -1;
        const std::string inner = TrimText(Title.substr(pos + 1, close - pos - 1));
        if (inner.size() > 7 && EndsWithUnread(inner) && inner[inner.size() - 7] == ' ')
            return ParseGroupedCount(TrimText(inner.substr(0, inner.size() - 7)));
        pos = close + 1;
    }
    return -1;
}

int32_t GmailUnreadFromTitle(const std::string& Title)
{
    size_t pos = 0;
    while ((pos = Title.find('(', pos)) != std::string::npos) {
        const size_t close = Title.find(')', pos + 1);
        if (close == std::string::npos)
            return -1;
        const int32_t n = ZohoUnreadFromTitle("(" + Title.substr(pos + 1, close - pos - 1) + " unread)");
        if (n >= 0)
            return n;
        pos = close + 1;
    }
    return -1;
}

int32_t FastmailUnreadFromTitle(const std::string& Title)
{
    size_t i = 0;
    while (i < Title.size() && Title[i] == ' ')
        ++i;
    const size_t runStart = i;
    while (i < Title.size() && ((Title[i] >= '0' && Title[i] <= '9') || Title[i] == ','))
        ++i;
    if (i == runStart)
        return -1;
    const std::string run = Title.substr(runStart, i - runStart);

    // Separators: space, U+2009 thin space, U+202F narrow no-break space, U+00A0 no-break space.
    static const std::string kSeparators[] = {" ", "\xE2\x80\x89", "\xE2\x80\xAF", "\xC2\xA0"};
    for (bool more = true; more;) {
        more = false;
        for (const auto& sep : kSeparators) {
            if (Title.compare(i, sep.size(), sep) == 0) {
                i += sep.size();
                more = true;
            }
        }
    }
    static const std::string kBullet = "\xE2\x80\xA2"; // U+2022
    if (Title.compare(i, kBullet.size(), kBullet) != 0)
        return -1;
    return ZohoUnreadFromTitle("(" + run + " unread)");
}

bool UnreadIndicatorIsDot(const std::string& Style, bool SupportsCount)
{
    if (!SupportsCount)
        return true;
    return SameTextAscii(Style, "dot");
}

TUnreadProvider UnreadProviderFor(const std::string& Provider)
{
    if (Provider == "zoho")
        return upZohoTitle;
    if (Provider == "gmail")
        return upGmailTitle;
    if (Provider == "outlook" || Provider == "outlookcom")
        return upOutlookScript;
    if (Provider == "yahoo")
        return upYahooTitle;
    if (Provider == "google-messages" || Provider == "google-linked-messages")
        return upMessagesScript;
    if (Provider == "fastmail")
        return upFastmailTitle;
    return upNone;
}

int32_t UnreadFromTitleFor(TUnreadProvider Code, const std::string& Title, int32_t Current)
{
    switch (Code) {
    case upZohoTitle:
    case upYahooTitle:
        return ZohoUnreadFromTitle(Title);
    case upGmailTitle:
        return GmailUnreadFromTitle(Title);
    case upFastmailTitle:
        return FastmailUnreadFromTitle(Title);
    default:
        return Current;
    }
}
