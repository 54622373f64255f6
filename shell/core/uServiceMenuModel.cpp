/*
 * Builds a service button's popup menu as a tree of plain items from a snapshot of one account.
 * ServiceMenuItems appends entries in display order, using helpers that build on each other: Item
 * sets the basics, Toggle adds a tick and Radio adds exclusivity. Single actions and submenu
 * headings carry the bare account index as Tag, while choices carry a packed one, so a handler
 * must unpack with the same choice count that was used for packing.
 */
#include "uServiceMenuModel.h"

#include "uServiceCatalog.h"

#include <array>

namespace {

// The captions of the linked kinds 0..5.
const std::array<const char*, 6> LinkedServiceCaptions = {
    "Add Zoho Calendar", "Add Zoho Cliq", "Add Google Calendar", "Add Google Chat", "Add Google Messages for Web",
    "Add Fastmail Calendar",
};

TServiceMenuItem Item(const char* caption, TServiceMenuCommand command, int tag)
{
    TServiceMenuItem item;
    item.Caption = caption;
    item.Command = command;
    item.Tag = tag;
    return item;
}

TServiceMenuItem Toggle(const char* caption, TServiceMenuCommand command, int tag, bool checked)
{
    TServiceMenuItem item = Item(caption, command, tag);
    item.AutoCheck = true;
    item.Checked = checked;
    return item;
}

TServiceMenuItem Radio(const char* caption, TServiceMenuCommand command, int tag, bool checked)
{
    TServiceMenuItem item = Toggle(caption, command, tag, checked);
    item.Radio = true;
    return item;
}

}  // namespace

std::string AdBlockCaption(int blocked)
{
    // For 0 this equals the literal caption that ServiceMenuItems starts with, so both texts must
    // change together.
    return "Enable Ad Blocking (" + std::to_string(blocked) + ")";
}

std::vector<TServiceMenuItem> ServiceMenuItems(const TServiceMenuAccount& a)
{
    using C = TServiceMenuCommand;
    const int i = a.Index;
    std::vector<TServiceMenuItem> menu;
    menu.push_back(Item("Account Settings", C::AccountSettings, i));
    if (!a.Linked)
        menu.push_back(Toggle("Hibernate", C::Hibernate, i, a.Hibernated));

    // Ticked only when rules are loaded as well, so a disabled item never shows a tick even if the
    // saved option is on.
    TServiceMenuItem adBlock = Toggle("Enable Ad Blocking (0)", C::AdBlock, i, a.AdBlockReady && a.AdBlock);
    adBlock.Enabled = a.AdBlockReady;
    menu.push_back(adBlock);
    menu.push_back(Toggle("Show Unread Indicator", C::ShowUnread, i, a.ShowUnread));

    TServiceMenuItem style = Item("Unread Indicator Style", C::UnreadStyleMenu, i);
    // For account 3 the two styles carry Tags 6 and 7; unpacking 7 with 2 choices gives account 3,
    // choice 1.
    TServiceMenuItem number = Radio(a.CountAvailable ? "Number" : "Number (not available)", C::UnreadStyle,
                                    PackMenuTag(i, UnreadStyleChoices, 0), !a.Dot);
    number.Enabled = a.CountAvailable;
    style.Items.push_back(number);
    style.Items.push_back(Radio("Dot", C::UnreadStyle, PackMenuTag(i, UnreadStyleChoices, 1), a.Dot));
    menu.push_back(style);

    menu.push_back(Toggle("Mute Notifications", C::MuteNotifications, i, a.MuteNotifications));
    menu.push_back(Item("Clear Cache and Reload", C::ClearCache, i));
    menu.push_back(Item("Zoom In", C::Zoom, PackMenuTag(i, ZoomChoices, 0)));
    menu.push_back(Item("Zoom Out", C::Zoom, PackMenuTag(i, ZoomChoices, 1)));
    menu.push_back(Item("Reset Zoom", C::Zoom, PackMenuTag(i, ZoomChoices, 2)));

    if (!a.Linked) {
        TServiceMenuItem spawn = Item("Spawn Service", C::SpawnMenu, i);
        for (int kind = 0; kind < static_cast<int>(LinkedServiceCaptions.size()); ++kind) {
            std::string linked, parent;
            // The lookup must run first, since it fills the parent that is compared. A "gmail"
            // account gets kinds 2, 3 and 4. With 8 choices per account, kind 3 of account 2 is
            // Tag 19.
            if (LinkedServiceKind(kind, linked, parent) && parent == a.Provider)
                spawn.Items.push_back(Item(LinkedServiceCaptions[static_cast<std::size_t>(kind)], C::AddLinkedService,
                                           PackMenuTag(i, LinkedServiceChoices, kind)));
        }
        // Providers without linked services, such as "outlook", get no empty submenu.
        if (!spawn.Items.empty())
            menu.push_back(spawn);
    }

    menu.push_back(Item(a.Linked ? "Remove spawned service" : "Remove Service", C::RemoveService, i));

    TServiceMenuItem theme = Item("Theme", C::ThemeMenu, i);
    // A theme outside 0..2 leaves all three items unticked.
    for (int k = 0; k < ThemeChoices; ++k)
        theme.Items.push_back(Radio(ThemeNames[static_cast<std::size_t>(k)], C::Theme, PackMenuTag(i, ThemeChoices, k),
                                    a.Theme == k));
    menu.push_back(theme);
    return menu;
}
