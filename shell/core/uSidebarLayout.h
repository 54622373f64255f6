#pragma once
// Where the sidebar's buttons go for each bar position and thickness, how a drag of the bar's
// edge changes the thickness, and which slot a reordering drag points at. Plain rules over
// numbers; the main window applies them to its widgets.
#include "uSidebarOrder.h"

#include <array>
#include <vector>

// 0 left, 1 right (vertical bars), 2 top, 3 bottom (horizontal bars).
inline bool BarIsHorizontal(int barPosition) { return barPosition == 2 || barPosition == 3; }

// Button edge S and the pitch between buttons along the bar.
inline int SidebarButtonSize(int barSize) { return barSize - 15; }
inline int SidebarButtonPitch(int barSize) { return barSize - 11; }
inline constexpr int SidebarFirstButtonOffset = 4;

struct TSidebarRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TSidebarRect&) const = default;
};

// One service button's place. A hidden button keeps no place (its rectangle is empty).
struct TButtonPlace {
    int Index = -1;  // account index; -1 for the calendar button
    bool Visible = false;
    TSidebarRect Bounds;
    bool operator==(const TButtonPlace&) const = default;
};

// The geometry the layout reads: the sidebar's client size and the service bar's offset in it.
struct TSidebarFrame {
    int BarPosition = 0;
    int BarSize = 75;
    int ClientWidth = 0;
    int ClientHeight = 0;
    int ServicesBarLeft = 0;
    int ServicesBarTop = 0;
};

// The service buttons in sidebar order: accounts without a button are skipped, a hibernated
// account's button is hidden, every other one takes the next slot; the calendar button, when
// there is one, takes the slot after the last (also while it is hidden).
std::vector<TButtonPlace> SidebarButtonPlaces(const TSidebarFrame& frame, const TServiceOrder& order,
                                              const std::vector<bool>& hasButton, const std::vector<bool>& hibernated,
                                              bool hasCalendarButton);

// The four bottom-bar buttons from the bar's start: hibernated services, mute, add, settings,
// each S by S, in a row for a horizontal bar and a column for a vertical one. `bottomBarLeft`
// and `bottomBarTop` are the bottom bar's offset in the sidebar.
std::array<TSidebarRect, 4> BottomBarPlaces(const TSidebarFrame& frame, int bottomBarLeft, int bottomBarTop);

// The length of the bottom bar along the bar: four buttons.
inline int BottomBarLength(int barSize) { return 4 * SidebarButtonSize(barSize); }

// The thickness after the pointer moved from `startCoord` to `coord` across the bar (handle
// coordinates): toward the window's centre thickens it, whichever edge the bar is on. Clamped to
// 55..75.
int ResizedBarSize(int barPosition, int barSize, int startCoord, int coord);

// The slot counted among the visible buttons that a pointer `coord` pixels along the bar points at.
int SidebarSlotAt(int coord, int barSize);
