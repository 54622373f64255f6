#include "uAccountList.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(AccountList, RowWidthKeepsTheHibernationBoxInView)
{
    const struct {
        int client, width;
    } cases[] = {{600, 274}, {800, 374}, {441, 250}, {440, 249}, {300, 109}, {100, 1}, {0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(AccountRowWidth(c.client), c.width) << c.client;
}

TEST(AccountList, RowsAndBoxesFollowThePosition)
{
    EXPECT_EQ(AccountRowBounds(0, 274), (TSidebarRect{26, 142, 274, 56}));
    EXPECT_EQ(AccountRowBounds(2, 274), (TSidebarRect{26, 270, 274, 56}));
    EXPECT_EQ(HibernateBoxBounds(2, 274), (TSidebarRect{314, 286, 125, 24}));
    // A drag above the first row points at a place before it (the move clamps to the first).
    const struct {
        int y, target;
    } drags[] = {{142, 0}, {205, 0}, {206, 1}, {335, 3}, {100, 0}, {20, -1}};
    for (const auto& d : drags)
        EXPECT_EQ(AccountRowTarget(d.y), d.target) << d.y;
}

// gmail with a linked calendar and chat, a slack account; the chat is not in the sidebar order.
class ActiveSwitch : public ::testing::Test {
protected:
    TServiceAccounts accounts{{"gmail-a", "gmail", ""},
                              {"google-calendar-b", "google-calendar", "gmail-a"},
                              {"slack-c", "slack", ""},
                              {"google-chat-d", "google-chat", "gmail-a"}};
    TServiceOrder order{2, 0, 1};
    std::map<int, bool> active{{0, true}, {1, true}, {2, true}, {3, true}};
    std::string Refusal(int index, bool value)
    {
        return ActiveChangeRefusal(accounts, order, index, value, [&](int i) { return active.at(i); });
    }
};

TEST_F(ActiveSwitch, AParentWaitsForItsActiveLinkedServices)
{
    EXPECT_EQ(Refusal(0, false), DeactivateLinkedFirstMessage);
    active[1] = false;
    // The chat is active but has left the sidebar: it no longer holds the parent back.
    EXPECT_EQ(Refusal(0, false), "");
    EXPECT_EQ(Refusal(2, false), "");
}

TEST_F(ActiveSwitch, ALinkedServiceWaitsForItsParent)
{
    active[0] = false;
    EXPECT_EQ(Refusal(1, true), ActivateParentFirstMessage);
    EXPECT_EQ(Refusal(1, false), "");
    EXPECT_EQ(Refusal(2, true), "");
    active[0] = true;
    EXPECT_EQ(Refusal(1, true), "");
    // A linked service whose parent is gone has nothing to wait for.
    accounts[1].ParentId = "gmail-x";
    active[0] = false;
    EXPECT_EQ(Refusal(1, true), "");
    EXPECT_EQ(ParentAccountIndex(accounts, 1), -1);
    EXPECT_EQ(ParentAccountIndex(accounts, 3), 0);
    EXPECT_EQ(ParentAccountIndex(accounts, 2), -1);
    EXPECT_EQ(ParentAccountIndex(accounts, 9), -1);
}

}  // namespace
