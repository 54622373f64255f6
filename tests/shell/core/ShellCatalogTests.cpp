/*
 * Pins the values of the service catalog and of the colour theme. CatalogGroups yields three
 * groups of cards, whose tags are provider numbers that also index the parallel tables of names,
 * icons and URLs; moving a provider in those tables would therefore change what a card stands for.
 * LinkedServiceKind maps a choice number to a linked provider and its parent. The last test holds
 * the colours of dark and light mode.
 */
#include "uAppTheme.h"
#include "uServiceCatalog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::vector<std::string> Captions(const TCatalogGroup& group)
{
    std::vector<std::string> captions;
    for (const auto& card : group.Cards)
        captions.push_back(card.Caption);
    return captions;
}

std::vector<int> Tags(const TCatalogGroup& group)
{
    std::vector<int> tags;
    for (const auto& card : group.Cards)
        tags.push_back(card.Tag);
    return tags;
}

TEST(ServiceCatalog, GroupsHoldTheirCardsInOrder)
{
    const auto groups = CatalogGroups();
    // ASSERT stops the test here, because the lines below index three groups and would read past
    // the end if one were missing.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].Heading, "Business Accounts");
    EXPECT_EQ(groups[0].HeadingTop, 110);
    EXPECT_EQ(Tags(groups[0]), (std::vector<int>{0, 1, 2, 12}));
    EXPECT_EQ(Captions(groups[0]),
              (std::vector<std::string>{"Google Workspace", "Office 365", "Zoho Workplace", "Fastmail"}));
    EXPECT_EQ(groups[0].Cards[0].Icon, "google-workspace.png");
    EXPECT_TRUE(groups[0].Cards[1].AlwaysIcon);
    EXPECT_FALSE(groups[0].Cards[2].AlwaysIcon);

    EXPECT_EQ(groups[1].Heading, "Popular Services");
    // Tag 0 also opens the first group: a provider may appear in more than one group, so a tag
    // alone does not identify a card.
    EXPECT_EQ(Tags(groups[1]), (std::vector<int>{0, 8, 29, 3, 13, 4, 20, 21}));

    EXPECT_EQ(groups[2].Heading, "Other Services");
    EXPECT_EQ(groups[2].HeadingTop, 510);
    EXPECT_EQ(Captions(groups[2]),
              (std::vector<std::string>{"AOL Mail", "ChatGPT", "Claude", "Confluence", "GitLab", "GlobalGPT",
                                        "Google Messages", "Jira", "monday.com", "Slack", "Splashtop", "Success.ai",
                                        "Teams", "Zoho Cliq", "Custom"}));
    EXPECT_EQ(groups[2].Cards.back().Tag, CustomProviderIndex);
    EXPECT_EQ(groups[2].Cards.back().Icon, "custom.png");
}

TEST(ServiceCatalog, CardsSitOnTheFourColumnGrid)
{
    const auto groups = CatalogGroups();
    // Card 5 of the second group, for example, is in column 5 % 4 = 1 and row 5 / 4 = 1, so its
    // Left is 190 + 26 = 216 and its Top 110 + 290 = 400.
    const int firstRows[] = {145, 290, 545};
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t k = 0; k < groups[g].Cards.size(); ++k) {
            EXPECT_EQ(groups[g].Cards[k].Left, static_cast<int>(k % 4) * 190 + 26);
            EXPECT_EQ(groups[g].Cards[k].Top, static_cast<int>(k / 4) * 110 + firstRows[g]);
        }
    }
    // Fifteen cards make the last index 14, and 14 / 4 = 3 is its row.
    EXPECT_EQ(groups[2].Cards.back().Top, 545 + 3 * 110);
}

TEST(ServiceCatalog, TablesCoverEveryProvider)
{
    EXPECT_STREQ(ProviderNames[5], "Slack");
    EXPECT_STREQ(ProviderIcons[29], "icloud.svg");
    EXPECT_STREQ(ProviderURLs[28], "about:blank");
    for (std::size_t i = 0; i < ProviderURLs.size(); ++i) {
        const std::string url = ProviderURLs[i];
        // The custom entry holds about:blank, so the https rule has to skip it.
        if (i != CustomProviderIndex) {
            EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
        }
    }
    EXPECT_STREQ(ProviderURLs[16], ProviderURLs[17]);
    EXPECT_NE(std::string(YahooLoginURL).find("/?activity=header-signin"), std::string::npos);
    EXPECT_EQ(std::string(GmailInboxURL).substr(std::string(GmailInboxURL).size() - 6), "/mail/");
}

TEST(ServiceCatalog, LinkedKinds)
{
    std::string linked, parent;
    ASSERT_TRUE(LinkedServiceKind(2, linked, parent));
    EXPECT_EQ(linked, "google-calendar");
    EXPECT_EQ(parent, "gmail");
    ASSERT_TRUE(LinkedServiceKind(5, linked, parent));
    EXPECT_EQ(linked, "fastmail-calendar");
    // Fastmail's 5 is the last kind, so 6 is refused even though menu tags reserve eight numbers
    // per account.
    EXPECT_FALSE(LinkedServiceKind(6, linked, parent));
    EXPECT_FALSE(LinkedServiceKind(-1, linked, parent));
}

TEST(AppTheme, ColoursOfBothModes)
{
    EXPECT_EQ(ShellColor(true), (TRGB{8, 19, 34}));
    // In light mode the shell and the settings background share this colour; in dark mode the two
    // differ.
    EXPECT_EQ(ShellColor(false), (TRGB{242, 239, 231}));
    const auto dark = SettingsPalette(true);
    EXPECT_EQ(dark.Background, (TRGB{12, 25, 42}));
    EXPECT_EQ(dark.Navigation, (TRGB{10, 20, 35}));
    EXPECT_EQ(dark.Text, (TRGB{255, 255, 255}));
    EXPECT_EQ(dark.Link, (TRGB{160, 205, 255}));
    EXPECT_EQ(dark.OptionBox, (TRGB{25, 38, 55}));
    const auto light = SettingsPalette(false);
    EXPECT_EQ(light.Background, (TRGB{242, 239, 231}));
    EXPECT_EQ(light.Navigation, (TRGB{235, 232, 224}));
    EXPECT_EQ(light.Text, (TRGB{30, 43, 59}));
    EXPECT_EQ(light.Link, (TRGB{36, 91, 166}));
    EXPECT_EQ(light.OptionBox, (TRGB{255, 254, 251}));
}

}  // namespace
