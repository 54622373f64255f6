#pragma once
// Typed readers of "preferences.ini": every key with its default, range and clamp, so that the
// rest of the program asks here and never re-states a rule. The readers only read; nothing is
// written back for an invalid value (the caller writes where a rule says so).
//
// Usage:
//     TLumivanePrefs Prefs;                         // opens ConfigFolder() + "preferences.ini"
//     const TSidebarSettings Bar = ReadSidebarSettings(Prefs);
//     Prefs.WriteInteger(SidebarSection, "width", 60);  // a write replaces the file at once
#include "uIniFile.h"
#include "uWindowPlacement.h"

#include <string>

inline constexpr const char* WindowSection = "window";
inline constexpr const char* SidebarSection = "sidebar";
inline constexpr const char* ComboCalendarSection = "combo-calendar";
inline constexpr const char* NotificationsSection = "notifications";
inline constexpr const char* ZoomSection = "zoom";
inline constexpr const char* GmailContactsSection = "calendar-gmail-contacts";
inline constexpr const char* OutlookContactsSection = "calendar-outlook-contacts";
inline constexpr const char* ZohoContactsSection = "calendar-zoho-contacts";

// [window]
inline constexpr int MinWindowWidth = 400;
inline constexpr int MinWindowHeight = 300;

struct TWindowSettings {
    // saved, width (default 1100, at least 400), height (default 750, at least 300), left and
    // top (absent when missing or not a number: the primary monitor's edge is the default).
    TSavedWindow Bounds;
    bool Maximized = false;
    bool AgendaOpen = false;
};
TWindowSettings ReadWindowSettings(const TIniFile& Prefs);

// [sidebar]
inline constexpr int MinSidebarWidth = 55;
inline constexpr int MaxSidebarWidth = 75;

enum class TSidebarPosition { Left = 0, Right = 1, Top = 2, Bottom = 3 };

struct TSidebarSettings {
    int Width = MaxSidebarWidth;  // clamped to 55..75
    TSidebarPosition Position = TSidebarPosition::Left;  // 0..3, anything else reads as left
    std::string Order;  // account ids joined by ","
};
TSidebarSettings ReadSidebarSettings(const TIniFile& Prefs);

// [combo-calendar]
inline constexpr int CustomRangeViewMode = 8;
inline constexpr int MaxCalendarViewMode = 8;
// 1 January 0001 and 1 January 9998 as days since 30 December 1899.
inline constexpr int MinCustomStartDay = -693593;
inline constexpr int MaxCustomStartDay = 2957736;

struct TComboCalendarSettings {
    bool Enabled = false;
    bool Overlay = true;
    bool DarkMode = false;
    int CacheRetentionDays = 30;  // 0 (forever), 30, 60, 90, 180 or 365
    int ViewMode = 1;             // ordinal of the view mode, 0..8
    int CustomDays = 7;           // 1..366
    int CustomStart = 0;          // a day number; `Today` when missing or out of range
};
// `Today` is today's day number (days since 30 December 1899), the default of custom_start.
TComboCalendarSettings ReadComboCalendarSettings(const TIniFile& Prefs, int Today);

// [notifications] muted: all page notifications are muted.
bool ReadNotificationsMuted(const TIniFile& Prefs);

// [zoom]
struct TZoomSettings {
    std::string ClientId;
    bool Connected = false;
};
TZoomSettings ReadZoomSettings(const TIniFile& Prefs);

// [<account id>]: the options section of one account, named by the bare account id.
enum class TPageTheme { MatchSystem = 0, Light = 1, Dark = 2 };

struct TAccountOptions {
    std::string Name;  // trimmed; the provider's display name when missing or blank
    bool Active = true;
    bool Hibernated = false;
    std::string StartupURL;
    bool AdBlock = false;
    TPageTheme Theme = TPageTheme::MatchSystem;  // 0..2, anything else reads as 0
    bool UnreadDot = false;  // unread_style is "dot" in any letter case
    bool ShowUnread = true;
    bool MuteNotifications = false;
    bool Audio = true;
};
TAccountOptions ReadAccountOptions(const TIniFile& Prefs, const std::string& AccountId,
                                   const std::string& ProviderDisplayName);

// The stored form of unread_style.
inline const char* UnreadStyleText(bool Dot) { return Dot ? "dot" : "number"; }

// [calendar-*-contacts] <calendar id>: guest suggestions for that calendar (default off).
bool ReadContactSuggestions(const TIniFile& Prefs, const std::string& Section, const std::string& CalendarId);
