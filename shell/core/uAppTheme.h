#pragma once
// The colours of the application-wide light or dark mode ([combo-calendar] dark_mode): one
// colour for the shell (sidebar, workspace, toolbar) and a five-role palette for the settings.
#include <cstdint>

struct TRGB {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    friend bool operator==(const TRGB&, const TRGB&) = default;
};

struct TSettingsPalette {
    TRGB Background;  // content panels, scroll boxes, inputs
    TRGB Navigation;  // the settings navigation panel
    TRGB Text;
    TRGB Link;        // links on the navigation panel
    TRGB OptionBox;   // option boxes of the account page
};

// Sidebar, resize handle, bottom bar, service bar, workspace, toolbar and right-panel spacer.
TRGB ShellColor(bool dark);

TSettingsPalette SettingsPalette(bool dark);
