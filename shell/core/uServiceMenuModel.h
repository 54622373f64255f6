#pragma once
// The popup menu of a sidebar service button as plain data: its items in order, the Tag each
// item carries (the account index, packed with the item's choice where an item has several),
// and how a handler reads a Tag back. The main window turns the model into a menu and decodes
// the Tags in its handlers.
#include <string>
#include <vector>

enum class TServiceMenuCommand {
    AccountSettings,
    Hibernate,
    AdBlock,
    ShowUnread,
    UnreadStyleMenu,  // submenu of the two styles
    UnreadStyle,
    MuteNotifications,
    ClearCache,
    Zoom,
    SpawnMenu,        // submenu of the linked services
    AddLinkedService,
    RemoveService,
    ThemeMenu,        // submenu of the three page themes
    Theme,
};

struct TServiceMenuItem {
    std::string Caption;
    TServiceMenuCommand Command = TServiceMenuCommand::AccountSettings;
    int Tag = 0;
    // Ticks itself before its handler runs; a radio item shares one exclusive group with the
    // other radio items of its submenu.
    bool AutoCheck = false;
    bool Radio = false;
    bool Checked = false;
    bool Enabled = true;
    std::vector<TServiceMenuItem> Items;
};

// What the menu of one account shows when it is built.
struct TServiceMenuAccount {
    int Index = 0;
    std::string Provider;
    bool Linked = false;        // a linked service (it has a parent)
    bool Hibernated = false;
    bool AdBlockReady = false;  // filter rules are loaded and hold at least one rule
    bool AdBlock = false;       // [id] adblock
    bool ShowUnread = true;
    bool Dot = false;           // the button shows a dot instead of a number
    bool CountAvailable = true; // the unread provider can count (Google Messages cannot)
    bool MuteNotifications = false;
    int Theme = 0;              // 0..2
};

// The items in menu order: account settings, hibernate (not for linked services), ad blocking,
// unread badge and its style, mute, clear cache, the three zoom items, the linked services a
// parent of this provider may spawn, remove, and the page theme.
std::vector<TServiceMenuItem> ServiceMenuItems(const TServiceMenuAccount& account);

// Tag packing: an item with `choices` choices carries choices x account + choice.
inline constexpr int UnreadStyleChoices = 2;  // 0 number, 1 dot
inline constexpr int ZoomChoices = 3;         // 0 in, 1 out, 2 reset
inline constexpr int ThemeChoices = 3;        // 0 follow the system, 1 light, 2 dark
inline constexpr int LinkedServiceChoices = 8; // the linked kinds 0..5

inline int PackMenuTag(int account, int choices, int choice) { return choices * account + choice; }

struct TMenuTag {
    int Account = -1;
    int Choice = 0;
};
// A negative Tag names no account.
inline TMenuTag UnpackMenuTag(int tag, int choices)
{
    return tag < 0 ? TMenuTag{} : TMenuTag{tag / choices, tag % choices};
}

// The zoom step of a zoom item's choice: +1 in, -1 out, 0 reset.
inline int ZoomDirection(int choice) { return choice == 0 ? 1 : choice == 1 ? -1 : 0; }

// A dot for the dot item, and always where the unread provider cannot count.
inline bool UnreadStyleIsDot(int choice, bool countAvailable) { return choice == 1 || !countAvailable; }

// "Enable Ad Blocking (<blocked>)".
std::string AdBlockCaption(int blocked);
