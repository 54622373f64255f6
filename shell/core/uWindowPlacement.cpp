#include "uWindowPlacement.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

bool WaylandSession()
{
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (display && *display)
        return true;
    const char* session = std::getenv("XDG_SESSION_TYPE");
    return session && std::strcmp(session, "wayland") == 0;
}

TWindowPlacement ComputeWindowPlacement(const TSavedWindow& saved, bool wayland, bool hasMonitor,
                                        const TScreenRect& desktop, const TScreenRect& primary,
                                        const TScreenRect& available)
{
    TWindowPlacement placement;
    if (!saved.Saved)
        return placement;
    const int maxWidth = hasMonitor && available.Width > 0 ? std::min(available.Width, MaxWindowExtent) : MaxWindowExtent;
    const int maxHeight = hasMonitor && available.Height > 0 ? std::min(available.Height, MaxWindowExtent) : MaxWindowExtent;
    placement.Width = std::max(std::min(saved.Width, maxWidth), 400);
    placement.Height = std::max(std::min(saved.Height, maxHeight), 300);
    if (wayland || !hasMonitor)
        return placement;
    const int left = saved.Left.value_or(primary.Left);
    if (left < desktop.Left - placement.Width + 100 || left >= desktop.Left + desktop.Width - 100)
        return placement;
    placement.ApplyLeft = true;
    placement.Left = left;
    const int top = saved.Top.value_or(primary.Top);
    if (top < desktop.Top || top >= desktop.Top + desktop.Height - 50)
        return placement;
    placement.Top = top;
    placement.DesignedPosition = true;
    return placement;
}
