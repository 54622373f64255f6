#pragma once
// Composes a custom service's sidebar icon: the site's favicon scaled bilinearly into the middle
// of the fixed 128 x 128 background and written as PNG with an atomic replace.
#include <string>

// True when OutputPath was written. Every failure returns false and leaves an existing icon
// untouched; nothing here raises.
bool CreateCustomServiceIcon(const std::string& BackgroundPath, const std::string& FaviconPNG,
                             const std::string& OutputPath);

// Where the favicon lands on the canvas (exposed for tests).
struct TIconPlacement {
    int Left, Top, Width, Height;
};
TIconPlacement CustomIconPlacement(int FaviconWidth, int FaviconHeight);
