/*
 * Computes panel widths from the numbers passed in, keeping no state or timer.
 */
#include "uPanelAnimation.h"

#include <algorithm>
#include <cmath>

int WorkspacePanelWidth(int WorkspaceWidth)
{
    // The outer min lets a narrow workspace win over the 150 floor: 100 gives 100.
    return std::min(std::clamp(WorkspaceWidth - 170, 150, PanelFullWidth), std::max(WorkspaceWidth, 0));
}

int AnimatedPanelWidth(int FromWidth, int ToWidth, std::uint64_t Elapsed, std::uint64_t Duration)
{
    if (Duration == 0 || Elapsed >= Duration)
        return ToWidth;
    const double p = static_cast<double>(Elapsed) / static_cast<double>(Duration);
    // Halfway from 0 to 334, eased is 0.875 and the width 292.
    const double eased = 1.0 - std::pow(1.0 - p, 3);
    // nearbyint rounds in the default mode: to nearest, ties to even.
    return static_cast<int>(std::nearbyint(FromWidth + eased * (ToWidth - FromWidth)));
}
