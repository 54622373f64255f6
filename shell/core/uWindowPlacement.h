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

// The largest window side the toolkit and the browser engine take safely; far larger sizes make
// the engine fail at its first frame.
inline constexpr int MaxWindowExtent = 16384;

// `desktop` is the whole virtual desktop, `primary` the primary monitor and `available` its area
// free of panels; `hasMonitor` false when no screen is known. Sizes below 400 by 300 are raised to
// that; larger ones are bounded by the available area (a hand-edited or stale file must not keep
// the program from opening) and always by MaxWindowExtent.
TWindowPlacement ComputeWindowPlacement(const TSavedWindow& saved, bool wayland, bool hasMonitor,
                                        const TScreenRect& desktop, const TScreenRect& primary,
                                        const TScreenRect& available);
