/*
 * Turns the raw text of the preferences into settings structures, with a default for what is
 * missing. Sizes outside their limits are moved to the nearest limit, while a choice outside its
 * set falls back to a fixed value. Nothing is written back, so a corrected value stays in the
 * returned structure and the file keeps the old text.
 */
#include "uPreferences.h"

#include "uCalendarText.h"

#include <algorithm>
#include <array>

namespace {

// Absent when the key is missing or not a number.
std::optional<int> ReadOptionalInteger(const TIniFile& Prefs, const char* Section, const char* Key)
{
    // An empty result keeps a missing coordinate apart from a stored 0, which is a real position.
    if (!Prefs.ValueExists(Section, Key))
        return std::nullopt;
    return ParseIniInteger(Prefs.ReadString(Section, Key, ""));
}

} // namespace

TWindowSettings ReadWindowSettings(const TIniFile& Prefs)
{
    TWindowSettings s;
    s.Bounds.Saved = Prefs.ReadBool(WindowSection, "saved", false);
    // Only the lower bound is enforced here; a width larger than the screen passes through.
    s.Bounds.Width = std::max(MinWindowWidth, Prefs.ReadInteger(WindowSection, "width", 1100));
    s.Bounds.Height = std::max(MinWindowHeight, Prefs.ReadInteger(WindowSection, "height", 750));
    s.Bounds.Left = ReadOptionalInteger(Prefs, WindowSection, "left");
    s.Bounds.Top = ReadOptionalInteger(Prefs, WindowSection, "top");
    s.Maximized = Prefs.ReadBool(WindowSection, "maximized", false);
    s.AgendaOpen = Prefs.ReadBool(WindowSection, "agenda_open", false);
    return s;
}

TSidebarSettings ReadSidebarSettings(const TIniFile& Prefs)
{
    TSidebarSettings s;
    // A missing or non-numeric width starts at the maximum, while a number outside the limits goes
    // to the nearer one.
    s.Width = std::clamp(Prefs.ReadInteger(SidebarSection, "width", MaxSidebarWidth), MinSidebarWidth, MaxSidebarWidth);
    const int position = Prefs.ReadInteger(SidebarSection, "position", 0);
    // The range test must come before the cast, which would accept any integer; a stored 4 or -1
    // becomes Left.
    s.Position = position >= 0 && position <= 3 ? static_cast<TSidebarPosition>(position) : TSidebarPosition::Left;
    s.Order = Prefs.ReadString(SidebarSection, "order", "");
    return s;
}

TComboCalendarSettings ReadComboCalendarSettings(const TIniFile& Prefs, int Today)
{
    static constexpr std::array<int, 6> Retentions{0, 30, 60, 90, 180, 365};
    TComboCalendarSettings s;
    s.Enabled = Prefs.ReadBool(ComboCalendarSection, "enabled", false);
    s.Overlay = Prefs.ReadBool(ComboCalendarSection, "overlay", true);
    s.DarkMode = Prefs.ReadBool(ComboCalendarSection, "dark_mode", false);
    const int retention = Prefs.ReadInteger(ComboCalendarSection, "cache_retention_days", 30);
    // Only the listed periods count, and there is no rounding to the nearest: 45 and 100 both
    // become 30.
    s.CacheRetentionDays = std::find(Retentions.begin(), Retentions.end(), retention) != Retentions.end() ? retention : 30;
    const int mode = Prefs.ReadInteger(ComboCalendarSection, "view_mode", 1);
    s.ViewMode = mode >= 0 && mode <= MaxCalendarViewMode ? mode : 1;
    const int days = Prefs.ReadInteger(ComboCalendarSection, "custom_days", 7);
    // An out-of-range count is replaced, not clamped: 400 gives 7, not 366.
    s.CustomDays = days >= 1 && days <= 366 ? days : 7;
    const int start = Prefs.ReadInteger(ComboCalendarSection, "custom_start", Today);
    // Today is both the default and the replacement, and it is returned without a range check of
    // its own.
    s.CustomStart = start >= MinCustomStartDay && start <= MaxCustomStartDay ? start : Today;
    return s;
}

bool ReadNotificationsMuted(const TIniFile& Prefs)
{
    return Prefs.ReadBool(NotificationsSection, "muted", false);
}

TZoomSettings ReadZoomSettings(const TIniFile& Prefs)
{
    TZoomSettings s;
    s.ClientId = Prefs.ReadString(ZoomSection, "client_id", "");
    s.Connected = Prefs.ReadBool(ZoomSection, "connected", false);
    return s;
}

TAccountOptions ReadAccountOptions(const TIniFile& Prefs, const std::string& AccountId,
                                   const std::string& ProviderDisplayName)
{
    TAccountOptions o;
    // The account id is itself the section name, so each account's options live in their own
    // section.
    const std::string& id = AccountId;
    // The reader keeps blanks in values, so trimming here makes a name of blanks alone count as
    // empty and take the provider's name.
    o.Name = TrimText(Prefs.ReadString(id, "name", ""));
    if (o.Name.empty())
        o.Name = ProviderDisplayName;
    o.Active = Prefs.ReadBool(id, "active", true);
    o.Hibernated = Prefs.ReadBool(id, "hibernated", false);
    o.StartupURL = Prefs.ReadString(id, "startup_url", "");
    o.AdBlock = Prefs.ReadBool(id, "adblock", false);
    const int theme = Prefs.ReadInteger(id, "theme", 0);
    o.Theme = theme >= 0 && theme <= 2 ? static_cast<TPageTheme>(theme) : TPageTheme::MatchSystem;
    // Any text other than "dot", in whatever ASCII case, gives false, and so does a missing key.
    o.UnreadDot = SameTextAscii(Prefs.ReadString(id, "unread_style", ""), "dot");
    o.ShowUnread = Prefs.ReadBool(id, "show_unread", true);
    o.MuteNotifications = Prefs.ReadBool(id, "mute_notifications", false);
    o.Audio = Prefs.ReadBool(id, "audio", true);
    return o;
}

bool ReadContactSuggestions(const TIniFile& Prefs, const std::string& Section, const std::string& CalendarId)
{
    // The calendar id is the key, so each calendar is switched by its own line and stays off until
    // one is stored.
    return Prefs.ReadBool(Section, CalendarId, false);
}
