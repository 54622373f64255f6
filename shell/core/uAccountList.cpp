/*
 * Places the rows of a fixed-pitch list, maps a drag height back to a position, and decides
 * whether an account may be switched on or off. The geometry needs only a position and a width;
 * the switch rules work on account indices and ask storedActive for the saved state. Nothing is
 * kept between calls.
 */
#include "uAccountList.h"

#include <algorithm>

int AccountRowWidth(int clientWidth)
{
    // A width of 800 gives 748 / 2 = 374; a width of 400 gives 174, raised to 250 and then cut to
    // 209 below.
    int width = std::max((clientWidth - 52) / 2, 250);
    // Room for the box (125 wide, 14 after the row) and the margins on a narrow list.
    if (clientWidth - 191 < width)
        width = clientWidth - 191;
    return std::max(width, 1);
}

TSidebarRect AccountRowBounds(int position, int rowWidth)
{
    return {26, AccountListFirstRowTop + AccountListRowPitch * position, rowWidth, 56};
}

TSidebarRect HibernateBoxBounds(int position, int rowWidth)
{
    // 158 is the first row's top plus 16, which centres the 24-high box in the 56-high row.
    return {rowWidth + 40, 158 + AccountListRowPitch * position, 125, 24};
}

int AccountRowTarget(int y)
{
    // Truncating toward zero: a little above the first row still means the first place.
    return (y - AccountListFirstRowTop) / AccountListRowPitch;
}

int ParentAccountIndex(const TServiceAccounts& accounts, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= accounts.size())
        return -1;
    const std::string& parentId = accounts[static_cast<std::size_t>(index)].ParentId;
    if (parentId.empty())
        return -1;
    for (std::size_t i = 0; i < accounts.size(); ++i)
        if (accounts[i].Id == parentId)
            return static_cast<int>(i);
    return -1;
}

std::string ActiveChangeRefusal(const TServiceAccounts& accounts, const TServiceOrder& order, int index, bool value,
                                const std::function<bool(int)>& storedActive)
{
    if (index < 0 || static_cast<std::size_t>(index) >= accounts.size())
        return std::string();
    const TServiceAccount& account = accounts[static_cast<std::size_t>(index)];
    if (value) {
        if (account.ParentId.empty())
            return std::string();
        const int parent = ParentAccountIndex(accounts, index);
        // A parent id that matches no account does not block activation.
        return parent >= 0 && !storedActive(parent) ? ActivateParentFirstMessage : std::string();
    }
    for (const auto i : order) {
        // Skipping the account itself keeps one that names itself as parent from blocking its own
        // clearing.
        if (i < 0 || static_cast<std::size_t>(i) >= accounts.size() || i == index)
            continue;
        if (accounts[static_cast<std::size_t>(i)].ParentId == account.Id && storedActive(i))
            return DeactivateLinkedFirstMessage;
    }
    return std::string();
}
