#pragma once
// Which services the first tick starts, and in what order: first the accounts without a parent
// in sidebar order, then the linked services in sidebar order, each beside its parent.
#include "uSidebarOrder.h"

#include <string>
#include <vector>

struct TServiceStart {
    int Index = -1;
    int ParentIndex = -1;  // -1 for an account without parent
    friend bool operator==(const TServiceStart&, const TServiceStart&) = default;
};

// `ids` and `parentIds` are indexed by account index; `startable[i]` says whether account i is
// active at start-up and not hibernated. A linked service's parent is the first account whose
// id equals its parent id; a linked service without one is left out.
std::vector<TServiceStart> ServiceStartPlan(const std::vector<std::string>& ids,
                                            const std::vector<std::string>& parentIds,
                                            const TServiceOrder& order, const std::vector<bool>& startable);
