#pragma once
// Where the main window opens: the saved normal size, and the saved place only when it keeps
// the window reachable on the desktop and the session lets a program place its windows.
#include <optional>

struct TScreenRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

struct TSavedWindow {
    bool Saved = false;
    int Width = 1100;
    int Height = 750;
    std::optional<int> Left;  // absent: the key is missing or not a number
    std::optional<int> Top;
};

struct TWindowPlacement {
    int Width = 1100;
    int Height = 750;
    bool ApplyLeft = false;
    int Left = 0;
    // Both edges were applied: the saved place stays instead of the centred one.
    bool DesignedPosition = false;
    int Top = 0;
};

// True when WAYLAND_DISPLAY is non-empty or XDG_SESSION_TYPE is "wayland".
bool WaylandSession();

// `desktop` is the whole virtual desktop, `primary` the primary monitor; `hasMonitor` false when
// no screen is known. Sizes below 400 by 300 are raised to that.
TWindowPlacement ComputeWindowPlacement(const TSavedWindow& saved, bool wayland, bool hasMonitor,
                                        const TScreenRect& desktop, const TScreenRect& primary);
