/*
 * Holds the provider tables and builds the cards of the "Add Service" page from them. One provider
 * index selects the name, icon and start page from three parallel arrays, so a row added or moved
 * in one must move in the others and in the index constants. CatalogGroups fills each group and
 * then calls Place, which turns list positions into coordinates, so sorting and appending must be
 * finished before placement. LinkedServiceKind is a separate lookup from a kind number to a
 * provider and its required parent.
 */
#include "uServiceCatalog.h"

#include "uCalendarText.h"

#include <algorithm>

// Captions are not unique: rows 7 and 23 are both "Zoho Cliq", so a provider is identified by its
// index, not its name. An entry left out would still compile and leave a null pointer in the last
// row.
const std::array<const char*, ProviderCount> ProviderNames = {
    "Gmail", "Outlook", "Zoho Mail", "Yahoo Mail", "Discord", "Slack", "Teams", "Zoho Cliq",
    "Outlook.com", "Google Messages", "Splashtop", "ChatGPT", "Fastmail", "Proton Mail",
    "monday.com", "GlobalGPT", "Jira", "Confluence", "GitLab", "Success.ai", "Telegram",
    "WhatsApp", "Zoho Calendar", "Zoho Cliq", "Google Calendar", "Google Chat", "Google Messages",
    "Fastmail Calendar", "Custom", "iCloud Mail", "AOL Mail", "Claude",
};

const std::array<const char*, ProviderCount> ProviderIcons = {
    "gmail.png", "outlook.png", "zoho.png", "yahoo.png", "discord.png", "slack.png", "teams.png",
    "cliq.png", "outlook.png", "messages.png", "splashtop.png", "chatgpt.png", "fastmail.png",
    "protonmail.png", "monday.png", "globalgpt.png", "jira.png", "confluence.png", "gitlab.png",
    "success-ai.png", "telegram.png", "whatsapp.png", "calendar.png", "cliq.png",
    "google-calendar.png", "google-chat.png", "messages.png", "fastmail-calendar.png", "custom.png",
    "icloud.svg", "aol.svg", "claude.svg",
};

// Each start page is the service's own web application; the hosts are this build's choice.
const std::array<const char*, ProviderCount> ProviderURLs = {
    "https://accounts.google.com/ServiceLogin?continue=https%3A%2F%2Fmail.google.com%2Fmail%2F",
    "https://outlook.office.com/mail/",
    "https://mail.zoho.com/",
    "https://mail.yahoo.com/",
    "https://discord.com/app",
    "https://app.slack.com/client/",
    "https://teams.microsoft.com/",
    "https://cliq.zoho.com/",
    "https://outlook.live.com/mail/",
    "https://messages.google.com/web/",
    "https://my.splashtop.com/",
    "https://chatgpt.com/",
    "https://app.fastmail.com/mail/",
    "https://mail.proton.me/",
    "https://auth.monday.com/login/",
    "https://www.glbgpt.com/",
    "https://start.atlassian.com/",
    "https://start.atlassian.com/",
    "https://gitlab.com/",
    "https://app.success.ai/",
    "https://web.telegram.org/k/",
    "https://web.whatsapp.com/",
    "https://calendar.zoho.com/",
    "https://cliq.zoho.com/",
    "https://calendar.google.com/calendar/",
    "https://chat.google.com/",
    "https://messages.google.com/web/",
    "https://app.fastmail.com/calendar",
    "about:blank",
    "https://www.icloud.com/mail/",
    "https://mail.aol.com/",
    "https://claude.ai/",
};

const std::array<const char*, 3> ThemeNames = {"Match System", "Light", "Dark"};

const char* const GmailInboxURL = "https://mail.google.com/mail/";
const char* const YahooLoginURL = "https://login.yahoo.com/?activity=header-signin";
const char* const YahooInboxURL = "https://mail.yahoo.com/";

// Leaves both strings untouched when it returns false. Kind 3 gives "google-chat" with parent
// "gmail". Callers may count up from 0 until it fails, so the kinds must stay without gaps.
bool LinkedServiceKind(int kind, std::string& linkedProvider, std::string& parentProvider)
{
    static const char* const linked[] = {"zoho-calendar", "zoho-linked-cliq", "google-calendar",
                                         "google-chat", "google-linked-messages", "fastmail-calendar"};
    static const char* const parents[] = {"zoho", "zoho", "gmail", "gmail", "gmail", "fastmail"};
    // 5 is the last row of both arrays and must grow with them.
    if (kind < 0 || kind > 5)
        return false;
    linkedProvider = linked[kind];
    parentProvider = parents[kind];
    return true;
}

namespace {

// Without lower-casing, "monday.com" would sort after every caption that starts with a capital.
bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    return LowerAscii(a) < LowerAscii(b);
}

void Place(TCatalogGroup& group, int firstRow)
{
    // Card 5 of a group whose first row is 290 gets column 1 and row 1: Left 216, Top 400. With
    // cards of 174 by 94 this leaves gaps of 16 both ways.
    for (std::size_t k = 0; k < group.Cards.size(); ++k) {
        group.Cards[k].Left = static_cast<int>(k % 4) * 190 + 26;
        group.Cards[k].Top = static_cast<int>(k / 4) * 110 + firstRow;
    }
}

TCatalogCard ProviderCard(int index)
{
    return {ProviderNames[static_cast<std::size_t>(index)], index, ProviderIcons[static_cast<std::size_t>(index)], false, 0, 0};
}

}  // namespace

std::vector<TCatalogGroup> CatalogGroups()
{
    TCatalogGroup business{"Business Accounts", 110, {}};
    business.Cards = {{"Google Workspace", GmailProviderIndex, "google-workspace.png", true, 0, 0},
                      {"Office 365", OutlookProviderIndex, "office365.png", true, 0, 0},
                      {"Zoho Workplace", ZohoProviderIndex, ProviderIcons[ZohoProviderIndex], false, 0, 0},
                      {"Fastmail", FastmailProviderIndex, ProviderIcons[FastmailProviderIndex], false, 0, 0}};
    Place(business, 145);

    // Headings have fixed positions, so group sizes matter. Eight cards fill rows 290 and 400 and
    // end at 494, above the next heading at 510; a ninth would start at 510 and overlap it.
    TCatalogGroup popular{"Popular Services", 255, {}};
    for (int index : {GmailProviderIndex, OutlookComProviderIndex, ICloudMailProviderIndex, YahooProviderIndex,
                      ProtonMailProviderIndex, 4 /* discord */, TelegramProviderIndex, WhatsAppProviderIndex})
        popular.Cards.push_back(ProviderCard(index));
    Place(popular, 290);

    TCatalogGroup other{"Other Services", 510, {}};
    for (int index = 0; index < ProviderCount; ++index) {
        // Skips 22 to 29: the linked services, which need a parent account, "Custom", which is
        // added below, and iCloud, which is already in the popular group. AOL and Claude at 30 and
        // 31 stay in.
        if (index >= MainProviderCount && index <= ICloudMailProviderIndex)
            continue;
        // These already have a card in one of the groups above; 0 to 4 covers Gmail to Discord.
        if (index <= 4 || index == OutlookComProviderIndex || index == FastmailProviderIndex ||
            index == ProtonMailProviderIndex || index == TelegramProviderIndex || index == WhatsAppProviderIndex)
            continue;
        other.Cards.push_back(ProviderCard(index));
    }
    std::stable_sort(other.Cards.begin(), other.Cards.end(),
                     [](const TCatalogCard& a, const TCatalogCard& b) { return LessIgnoringCase(a.Caption, b.Caption); });
    // Appended after the sort so that it stays last whatever the other captions are.
    other.Cards.push_back({"Custom", CustomProviderIndex, "custom.png", true, 0, 0});
    Place(other, 545);

    return {business, popular, other};
}
