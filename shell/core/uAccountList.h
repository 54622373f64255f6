#pragma once
// Rules of the settings' account pages that need no widgets: where the rows of the "Existing
// Accounts" list go, which row a reordering drag points at, and the checks that keep a linked
// service's active switch consistent with its parent's.
#include "uServiceRegistry.h"
#include "uSidebarLayout.h"
#include "uSidebarOrder.h"

#include <functional>
#include <string>

// The first row of the list and the pitch between rows, in the list's content coordinates.
inline constexpr int AccountListFirstRowTop = 142;
inline constexpr int AccountListRowPitch = 64;

// A row's width for the list's client width: half of it less the margins, at least 250, but
// narrow enough that the "Hibernated" box beside it stays in view; at least 1.
int AccountRowWidth(int clientWidth);

// The row and the "Hibernated" box of the account at `position` of the sidebar order.
TSidebarRect AccountRowBounds(int position, int rowWidth);
TSidebarRect HibernateBoxBounds(int position, int rowWidth);

// The sidebar position a row dragged to content height `y` goes to (not clamped; the move clamps).
int AccountRowTarget(int y);

// The parent of linked account `index`: the first account whose id is its parent id; -1 for an
// account without parent or a parent that is missing.
int ParentAccountIndex(const TServiceAccounts& accounts, int index);

inline constexpr const char* ActivateParentFirstMessage = "Activate the parent account first.";
inline constexpr const char* DeactivateLinkedFirstMessage = "Deactivate linked services first.";

// Why account `index`'s "Service active" switch may not change to `value`, or empty when it
// may: a linked service cannot be ticked while its parent is stored inactive, and an account
// cannot be cleared while one of its linked services in the sidebar order is stored active.
// `storedActive(i)` is account i's [id] active option.
std::string ActiveChangeRefusal(const TServiceAccounts& accounts, const TServiceOrder& order, int index, bool value,
                                const std::function<bool(int)>& storedActive);
