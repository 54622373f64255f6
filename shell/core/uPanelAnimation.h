#pragma once
// The right-hand panel's size and slide: its width for a workspace width, and the visible
// width at a moment of its 200 ms slide (ease-out cubic). Pure functions.
#include <cstdint>

inline constexpr std::uint64_t PanelSlideDuration = 200;   // milliseconds
inline constexpr int PanelFullWidth = 334;

// The smaller of (WorkspaceWidth - 170, clamped to 150..334) and WorkspaceWidth (not below 0).
int WorkspacePanelWidth(int WorkspaceWidth);

// ToWidth once Elapsed reaches Duration (or Duration is 0); before that FromWidth plus
// (1 - (1 - p)^3) x (ToWidth - FromWidth) with p = Elapsed / Duration, rounded to the nearest
// whole pixel (ties to even).
int AnimatedPanelWidth(int FromWidth, int ToWidth, std::uint64_t Elapsed, std::uint64_t Duration);
