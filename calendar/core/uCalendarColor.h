#pragma once
// Calendar colours: the "#rrggbb" texts the store keeps, read into channels and blended for the
// painting's fills and tints.
#include <cstdint>
#include <string>
#include <string_view>

struct TCalendarColor {
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;

    constexpr bool operator==(const TCalendarColor&) const = default;
};

// 52, 136, 216: "#3488d8", the colour of a calendar whose own colour cannot be read.
inline constexpr TCalendarColor DefaultEventColor{52, 136, 216};

// A 7-character text starting with "#" read as three two-digit hexadecimal channels; a channel
// that is not two hexadecimal digits keeps the default colour's channel. Any other text gives
// the default colour (DefaultEventColor unless another is named).
TCalendarColor ColorFor(std::string_view Hex, TCalendarColor Default = DefaultEventColor);

// Per channel (Foreground x Percent + Background x (100 - Percent)) div 100, Percent clamped to
// 0..100.
TCalendarColor BlendColor(TCalendarColor Foreground, TCalendarColor Background, int32_t Percent);

// "#" and two lower-case hexadecimal digits per channel.
std::string FormatCalendarColor(TCalendarColor Color);
