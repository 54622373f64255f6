#include "uHibernationRules.h"

TWakeStep WakeStep(const TWakeCheck& c)
{
    if (!c.ServicesStarted || c.WindowClosing || c.Hibernated || !c.ActiveAtStartup || c.HibernateClosing)
        return TWakeStep::None;
    if (!c.BrowserStarted)
        return TWakeStep::Start;
    return c.CloseCompleted ? TWakeStep::Rebuild : TWakeStep::None;
}

std::vector<int> ParkedServices(const TServiceOrder& order, const std::vector<bool>& hibernated,
                                const std::vector<bool>& hasButton, const std::vector<bool>& knownProvider)
{
    auto flag = [](const std::vector<bool>& flags, int i) {
        return i >= 0 && static_cast<std::size_t>(i) < flags.size() && flags[static_cast<std::size_t>(i)];
    };
    std::vector<int> parked;
    for (const auto i : order)
        if (flag(hibernated, i) && flag(hasButton, i) && flag(knownProvider, i))
            parked.push_back(i);
    return parked;
}

TMenuAnchor ParkedMenuAnchor(int barPosition, int width, int height)
{
    switch (barPosition) {
    case 1: return {0, 0, true};        // bar on the right: the menu opens to the button's left
    case 0: return {width, 0, false};   // bar on the left: to its right
    case 2: return {0, height, false};  // bar at the top: below it
    default: return {0, 0, false};      // bar at the bottom: from its corner (the menu keeps on screen)
    }
}
