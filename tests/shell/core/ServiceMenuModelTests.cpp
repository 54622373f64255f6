/*
 * Checks the menu that ServiceMenuItems builds from one account's state: the order of its entries,
 * which of them a provider or a linked account gets, and their ticks and enabled flags. A menu tag
 * is a single integer, the account index times the number of choices plus the choice, and
 * UnpackMenuTag takes it apart again. Entries are looked up by their visible caption, so a
 * reworded caption breaks the lookups as well as the order test.
 */
#include "uServiceMenuModel.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Captions(const std::vector<TServiceMenuItem>& items)
{
    std::vector<std::string> captions;
    for (const auto& item : items)
        captions.push_back(item.Caption);
    return captions;
}

// Returns a reference into the caller's vector, so the menu must be a named variable that outlives
// the result. Submenus are not searched.
const TServiceMenuItem& Find(const std::vector<TServiceMenuItem>& items, const std::string& caption)
{
    for (const auto& item : items)
        if (item.Caption == caption)
            return item;
    // ADD_FAILURE records the failure without leaving the function, so something must still be
    // returned; the static item outlives the call.
    static const TServiceMenuItem none;
    ADD_FAILURE() << "no item " << caption;
    return none;
}

TServiceMenuAccount Account(int index, const std::string& provider, bool linked = false)
{
    TServiceMenuAccount a;
    a.Index = index;
    a.Provider = provider;
    a.Linked = linked;
    a.AdBlockReady = true;
    return a;
}

TEST(ServiceMenuModel, ItemsComeInMenuOrderWithTheSpawnMenuOfTheProvider)
{
    const auto gmail = ServiceMenuItems(Account(1, "gmail"));
    EXPECT_EQ(Captions(gmail), (std::vector<std::string>{"Account Settings", "Hibernate", "Enable Ad Blocking (0)",
                                                         "Show Unread Indicator", "Unread Indicator Style",
                                                         "Mute Notifications", "Clear Cache and Reload", "Zoom In",
                                                         "Zoom Out", "Reset Zoom", "Spawn Service", "Remove Service",
                                                         "Theme"}));
    const auto& spawn = Find(gmail, "Spawn Service");
    EXPECT_EQ(Captions(spawn.Items),
              (std::vector<std::string>{"Add Google Calendar", "Add Google Chat", "Add Google Messages for Web"}));
    // Linked services take eight tags per account: account 1 starts at 8, and the calendar, choice
    // 2, gets 10. Choices are numbered across providers, so Zoho has 8 and 9 below and Fastmail
    // 13.
    EXPECT_EQ(spawn.Items[0].Tag, 8 + 2);
    EXPECT_EQ(spawn.Items[2].Tag, 8 + 4);

    const struct {
        const char* provider;
        std::vector<std::string> spawn;
        std::vector<int> tags;
    } parents[] = {{"zoho", {"Add Zoho Calendar", "Add Zoho Cliq"}, {8, 9}}, {"fastmail", {"Add Fastmail Calendar"}, {13}}};
    for (const auto& p : parents) {
        const auto menu = ServiceMenuItems(Account(1, p.provider));
        const auto& items = Find(menu, "Spawn Service").Items;
        EXPECT_EQ(Captions(items), p.spawn) << p.provider;
        for (std::size_t k = 0; k < items.size(); ++k)
            EXPECT_EQ(items[k].Tag, p.tags[k]) << p.provider;
    }
    EXPECT_EQ(Captions(ServiceMenuItems(Account(0, "slack"))).size(), gmail.size() - 1);  // no spawn menu
}

TEST(ServiceMenuModel, ALinkedServiceHasNoHibernateAndNoSpawnMenu)
{
    const auto items = ServiceMenuItems(Account(2, "google-calendar", true));
    const auto captions = Captions(items);
    EXPECT_EQ(std::count(captions.begin(), captions.end(), "Hibernate"), 0);
    EXPECT_EQ(std::count(captions.begin(), captions.end(), "Spawn Service"), 0);
    EXPECT_EQ(captions[captions.size() - 2], "Remove spawned service");
}

TEST(ServiceMenuModel, TagsPackTheAccountWithTheChoice)
{
    // Account 4 shows the factors: 4 * 3 = 12 starts both the zoom and the theme tags, 4 * 2 = 8
    // the indicator styles, and entries without choices carry the bare 4. Since zoom and theme
    // tags overlap, a tag can be decoded only by knowing its menu.
    TServiceMenuAccount a = Account(4, "slack");
    a.Theme = 2;
    const auto items = ServiceMenuItems(a);
    EXPECT_EQ(Find(items, "Zoom In").Tag, 12);
    EXPECT_EQ(Find(items, "Zoom Out").Tag, 13);
    EXPECT_EQ(Find(items, "Reset Zoom").Tag, 14);
    const auto& theme = Find(items, "Theme");
    EXPECT_EQ(Captions(theme.Items), (std::vector<std::string>{"Match System", "Light", "Dark"}));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(theme.Items[static_cast<std::size_t>(k)].Tag, 12 + k);
        EXPECT_EQ(theme.Items[static_cast<std::size_t>(k)].Checked, k == 2);
        EXPECT_TRUE(theme.Items[static_cast<std::size_t>(k)].Radio);
    }
    const auto& style = Find(items, "Unread Indicator Style");
    EXPECT_EQ(style.Items[0].Tag, 8);
    EXPECT_EQ(style.Items[1].Tag, 9);
    for (const char* plain : {"Account Settings", "Hibernate", "Mute Notifications", "Remove Service"})
        EXPECT_EQ(Find(items, plain).Tag, 4) << plain;

    // Decoding: integer division and remainder.
    const TMenuTag zoom = UnpackMenuTag(13, ZoomChoices);
    EXPECT_EQ(zoom.Account, 4);
    EXPECT_EQ(zoom.Choice, 1);
    EXPECT_EQ(UnpackMenuTag(8 * 3 + 5, LinkedServiceChoices).Account, 3);
    // Integer division truncates toward zero, so -1 / 3 would name account 0; a negative tag needs
    // its own handling to stay -1.
    EXPECT_EQ(UnpackMenuTag(-1, ZoomChoices).Account, -1);
    EXPECT_EQ(ZoomDirection(0), 1);
    EXPECT_EQ(ZoomDirection(1), -1);
    EXPECT_EQ(ZoomDirection(2), 0);
}

TEST(ServiceMenuModel, TicksAndEnablingFollowTheAccount)
{
    TServiceMenuAccount a = Account(0, "google-messages");
    a.CountAvailable = false;
    a.Dot = true;
    a.Hibernated = true;
    a.AdBlock = true;
    a.ShowUnread = false;
    a.MuteNotifications = true;
    auto items = ServiceMenuItems(a);
    // This reference points into items, so it must not be read after items is reassigned below.
    const auto& style = Find(items, "Unread Indicator Style").Items;
    EXPECT_EQ(style[0].Caption, "Number (not available)");
    EXPECT_FALSE(style[0].Enabled);
    EXPECT_FALSE(style[0].Checked);
    EXPECT_TRUE(style[1].Checked);
    EXPECT_TRUE(Find(items, "Hibernate").Checked);
    EXPECT_TRUE(Find(items, "Enable Ad Blocking (0)").Checked);
    EXPECT_FALSE(Find(items, "Show Unread Indicator").Checked);
    EXPECT_TRUE(Find(items, "Mute Notifications").Checked);
    // Choice 0 is the number style, yet with false as the second argument it yields the dot, in
    // line with the disabled number entry above.
    EXPECT_TRUE(UnreadStyleIsDot(0, false));
    EXPECT_FALSE(UnreadStyleIsDot(0, true));

    // Without filter rules the ad-block item is off and cannot be ticked.
    a.AdBlockReady = false;
    // AdBlock is still true here, so the missing tick comes from AdBlockReady alone.
    items = ServiceMenuItems(a);
    EXPECT_FALSE(Find(items, "Enable Ad Blocking (0)").Enabled);
    EXPECT_FALSE(Find(items, "Enable Ad Blocking (0)").Checked);
    EXPECT_EQ(AdBlockCaption(37), "Enable Ad Blocking (37)");
}

}  // namespace
