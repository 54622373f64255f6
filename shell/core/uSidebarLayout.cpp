#include "uSidebarLayout.h"

#include "uPreferences.h"

#include <algorithm>

namespace {

TSidebarRect Square(bool horizontal, int along, int cross, int size)
{
    return horizontal ? TSidebarRect{along, cross, size, size} : TSidebarRect{cross, along, size, size};
}

bool Flag(const std::vector<bool>& flags, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < flags.size() && flags[static_cast<std::size_t>(index)];
}

}  // namespace

std::vector<TButtonPlace> SidebarButtonPlaces(const TSidebarFrame& frame, const TServiceOrder& order,
                                              const std::vector<bool>& hasButton, const std::vector<bool>& hibernated,
                                              bool hasCalendarButton)
{
    const bool horizontal = BarIsHorizontal(frame.BarPosition);
    const int s = SidebarButtonSize(frame.BarSize);
    // Integer division truncates toward zero, as the cross offset is specified.
    const int cross = horizontal ? (frame.ClientHeight - s) / 2 - frame.ServicesBarTop
                                 : (frame.ClientWidth - s) / 2 - frame.ServicesBarLeft;
    std::vector<TButtonPlace> places;
    int k = 0;
    auto next = [&] {
        const int along = k * SidebarButtonPitch(frame.BarSize) + SidebarFirstButtonOffset;
        ++k;
        return Square(horizontal, along, cross, s);
    };
    for (const auto index : order) {
        if (!Flag(hasButton, index))
            continue;
        TButtonPlace place;
        place.Index = index;
        place.Visible = !Flag(hibernated, index);
        if (place.Visible)
            place.Bounds = next();
        places.push_back(place);
    }
    if (hasCalendarButton)
        places.push_back({-1, true, next()});
    return places;
}

std::array<TSidebarRect, 4> BottomBarPlaces(const TSidebarFrame& frame, int bottomBarLeft, int bottomBarTop)
{
    const bool horizontal = BarIsHorizontal(frame.BarPosition);
    const int s = SidebarButtonSize(frame.BarSize);
    const int cross = horizontal ? (frame.ClientHeight - s) / 2 - bottomBarTop : (frame.ClientWidth - s) / 2 - bottomBarLeft;
    std::array<TSidebarRect, 4> places;
    for (int j = 0; j < 4; ++j)
        places[static_cast<std::size_t>(j)] = Square(horizontal, j * s, cross, s);
    return places;
}

int ResizedBarSize(int barPosition, int barSize, int startCoord, int coord)
{
    int d = coord - startCoord;
    if (barPosition == 1 || barPosition == 3)
        d = -d;
    return std::clamp(barSize + d, MinSidebarWidth, MaxSidebarWidth);
}

int SidebarSlotAt(int coord, int barSize)
{
    return (coord - SidebarFirstButtonOffset) / SidebarButtonPitch(barSize);
}
