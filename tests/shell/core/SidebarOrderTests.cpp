#include "uSidebarOrder.h"

#include <gtest/gtest.h>

namespace {

class SidebarOrder : public ::testing::Test {
protected:
    void SetUp() override { ServiceIds = {"a", "b", "c"}; }
    void TearDown() override { ServiceIds.clear(); }
};

struct ParseCase {
    const char* stored;
    TServiceOrder expected;
};

TEST_F(SidebarOrder, ParseKeepsKnownIdsOnceAndAppendsTheRest)
{
    const ParseCase cases[] = {
        {"b,a,x,a", {1, 0, 2}},  // foreign id and repeat dropped, c appended
        {"c, a,b", {2, 1, 0}},   // " a" names nothing: a goes to the end
        {"", {0, 1, 2}},
        {",,", {0, 1, 2}},
        {"c,b,a", {2, 1, 0}},
        {"A,b", {1, 0, 2}},      // ids compare exactly
    };
    for (const auto& c : cases) {
        TServiceOrder order{7, 7};
        ParseOrder(c.stored, order);
        EXPECT_EQ(order, c.expected) << "stored: \"" << c.stored << "\"";
    }
}

TEST_F(SidebarOrder, ParseWithDuplicateIdsPlacesEachIndexOnce)
{
    ServiceIds = {"a", "a"};
    TServiceOrder order;
    ParseOrder("a,a", order);
    EXPECT_EQ(order, (TServiceOrder{0, 1}));
}

TEST_F(SidebarOrder, StoredFormRoundTrips)
{
    EXPECT_EQ(OrderToString({2, 0, 1}), "c,a,b");
    EXPECT_EQ(OrderToString({}), "");
    TServiceOrder order;
    ParseOrder(OrderToString({1, 2, 0}), order);
    EXPECT_EQ(order, (TServiceOrder{1, 2, 0}));
}

TEST_F(SidebarOrder, VisiblePositionSkipsHiddenEntries)
{
    const TServiceOrder order{0, 1, 2, 3};
    const std::vector<bool> hidden{false, true, false, true};  // 1 and 3 hibernated
    struct Case {
        int slot;
        int expected;
    } cases[] = {
        {-3, 0}, {0, 0}, {1, 2}, {2, 2}, {9, 2},  // past the end: after the last visible one
    };
    for (const auto& c : cases)
        EXPECT_EQ(VisibleOrderPosition(order, hidden, c.slot), c.expected) << "slot " << c.slot;
    EXPECT_EQ(VisibleOrderPosition(order, {true, true, true, true}, 1), 0);
    EXPECT_EQ(VisibleOrderPosition(order, {}, 3), 3);  // indexes outside `hidden` are visible
    EXPECT_EQ(VisibleOrderPosition({}, {}, 0), 0);
}

TEST_F(SidebarOrder, MoveShiftsTheEntriesBetween)
{
    struct Case {
        int index;
        int target;
        TServiceOrder expected;
    } cases[] = {
        {0, 2, {1, 2, 0, 3}},   // forward
        {3, 1, {0, 3, 1, 2}},   // backward
        {1, 99, {0, 2, 3, 1}},  // clamped to the end
        {2, -5, {2, 0, 1, 3}},  // clamped to the start
        {9, 0, {0, 1, 2, 3}},   // absent: nothing
        {1, 1, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        TServiceOrder order{0, 1, 2, 3};
        MoveService(order, c.index, c.target);
        EXPECT_EQ(order, c.expected) << c.index << " -> " << c.target;
    }
    TServiceOrder empty;
    MoveService(empty, 0, 0);
    EXPECT_TRUE(empty.empty());
}

TEST_F(SidebarOrder, DraggingPastTheEndLandsAheadOfHibernatedButtons)
{
    TServiceOrder order{0, 1, 2, 3};
    const std::vector<bool> hidden{false, false, false, true};
    MoveService(order, 0, VisibleOrderPosition(order, hidden, 10));
    EXPECT_EQ(order, (TServiceOrder{1, 2, 0, 3}));
}

TEST_F(SidebarOrder, RemoveClosesTheGap)
{
    TServiceOrder order{2, 0, 1};
    RemoveFromOrder(order, 0);
    EXPECT_EQ(order, (TServiceOrder{2, 1}));
    RemoveFromOrder(order, 5);
    EXPECT_EQ(order, (TServiceOrder{2, 1}));
}

}  // namespace
