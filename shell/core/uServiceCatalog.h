#pragma once
// The service catalogue: display name, icon file and start page of each of the 32 providers
// (indexed like the registry's provider ids), the cards of the "Add Service" page, and the
// small per-provider tables the main window applies to a service view.
#include <array>
#include <string>
#include <vector>

inline constexpr int ProviderCount = 32;
// Providers below this index form the core catalogue.
inline constexpr int MainProviderCount = 22;

inline constexpr int GmailProviderIndex = 0;
inline constexpr int OutlookProviderIndex = 1;
inline constexpr int ZohoProviderIndex = 2;
inline constexpr int YahooProviderIndex = 3;
inline constexpr int OutlookComProviderIndex = 8;
inline constexpr int FastmailProviderIndex = 12;
inline constexpr int ProtonMailProviderIndex = 13;
inline constexpr int TelegramProviderIndex = 20;
inline constexpr int WhatsAppProviderIndex = 21;
inline constexpr int CustomProviderIndex = 28;
inline constexpr int ICloudMailProviderIndex = 29;

extern const std::array<const char*, ProviderCount> ProviderNames;
extern const std::array<const char*, ProviderCount> ProviderIcons;
extern const std::array<const char*, ProviderCount> ProviderURLs;

// Per-service page themes 0, 1, 2.
extern const std::array<const char*, 3> ThemeNames;

extern const char* const GmailInboxURL;
extern const char* const YahooLoginURL;
extern const char* const YahooInboxURL;

// The linked services a parent can spawn, by kind 0..5: the linked provider and the provider
// its parent must have. False for any other kind.
bool LinkedServiceKind(int kind, std::string& linkedProvider, std::string& parentProvider);

// One card of the catalogue page.
struct TCatalogCard {
    std::string Caption;
    int Tag = 0;            // the provider index handed to AddService
    std::string Icon;       // icon file under the services assets
    bool AlwaysIcon = false;  // set even when the file is missing (the three fixed icons)
    int Left = 0;
    int Top = 0;
};

struct TCatalogGroup {
    std::string Heading;
    int HeadingTop = 0;
    std::vector<TCatalogCard> Cards;
};

// "Business Accounts", "Popular Services" and "Other Services" (sorted by display name, then
// "Custom"), each card placed on the four-column grid of its group.
std::vector<TCatalogGroup> CatalogGroups();

inline constexpr int CatalogCardWidth = 174;
inline constexpr int CatalogCardHeight = 94;
