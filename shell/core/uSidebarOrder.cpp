#include "uSidebarOrder.h"

#include <algorithm>

std::vector<std::string> ServiceIds;

void ParseOrder(const std::string& value, TServiceOrder& order)
{
    order.clear();
    std::vector<bool> seen(ServiceIds.size(), false);
    if (!value.empty()) {
        std::string::size_type start = 0;
        for (;;) {
            const auto comma = value.find(',', start);
            const std::string part = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            for (std::size_t j = 0; j < ServiceIds.size(); ++j) {
                if (!seen[j] && ServiceIds[j] == part) {
                    order.push_back(static_cast<std::int32_t>(j));
                    seen[j] = true;
                    break;
                }
            }
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    for (std::size_t j = 0; j < ServiceIds.size(); ++j)
        if (!seen[j])
            order.push_back(static_cast<std::int32_t>(j));
}

std::string OrderToString(const TServiceOrder& order)
{
    std::string result;
    for (std::size_t p = 0; p < order.size(); ++p) {
        if (p > 0)
            result += ',';
        const auto index = order[p];
        if (index >= 0 && static_cast<std::size_t>(index) < ServiceIds.size())
            result += ServiceIds[static_cast<std::size_t>(index)];
    }
    return result;
}

int VisibleOrderPosition(const TServiceOrder& order, const std::vector<bool>& hidden, int visiblePosition)
{
    const int wanted = std::max(visiblePosition, 0);
    int passed = 0;
    int lastVisible = 0;
    for (std::size_t p = 0; p < order.size(); ++p) {
        const auto index = order[p];
        if (index >= 0 && static_cast<std::size_t>(index) < hidden.size() && hidden[static_cast<std::size_t>(index)])
            continue;
        if (passed >= wanted)
            return static_cast<int>(p);
        ++passed;
        lastVisible = static_cast<int>(p);
    }
    return lastVisible;
}

void MoveService(TServiceOrder& order, int serviceIndex, int targetPosition)
{
    if (order.empty())
        return;
    const int last = static_cast<int>(order.size()) - 1;
    const int target = std::clamp(targetPosition, 0, last);
    const auto found = std::find(order.begin(), order.end(), serviceIndex);
    if (found == order.end())
        return;
    const int from = static_cast<int>(found - order.begin());
    if (from < target)
        std::rotate(order.begin() + from, order.begin() + from + 1, order.begin() + target + 1);
    else if (from > target)
        std::rotate(order.begin() + target, order.begin() + from, order.begin() + from + 1);
}

void RemoveFromOrder(TServiceOrder& order, int serviceIndex)
{
    order.erase(std::remove(order.begin(), order.end(), serviceIndex), order.end());
}
