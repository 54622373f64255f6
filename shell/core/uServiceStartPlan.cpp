#include "uServiceStartPlan.h"

std::vector<TServiceStart> ServiceStartPlan(const std::vector<std::string>& ids,
                                            const std::vector<std::string>& parentIds,
                                            const TServiceOrder& order, const std::vector<bool>& startable)
{
    std::vector<TServiceStart> plan;
    const auto count = ids.size();
    auto valid = [&](int i) {
        return i >= 0 && static_cast<std::size_t>(i) < count && static_cast<std::size_t>(i) < parentIds.size() &&
               static_cast<std::size_t>(i) < startable.size() && startable[static_cast<std::size_t>(i)];
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto i : order) {
            if (!valid(i))
                continue;
            const std::string& parentId = parentIds[static_cast<std::size_t>(i)];
            if (pass == 0) {
                if (parentId.empty())
                    plan.push_back({i, -1});
                continue;
            }
            if (parentId.empty())
                continue;
            for (std::size_t p = 0; p < count; ++p) {
                if (ids[p] == parentId) {
                    plan.push_back({i, static_cast<int>(p)});
                    break;
                }
            }
        }
    }
    return plan;
}
