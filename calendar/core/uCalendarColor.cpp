/*
 * Reads colour texts into channels, mixes two colours channel by channel and writes a colour back
 * as text, keeping no state between calls.
 */
#include "uCalendarColor.h"

#include "uCalendarText.h"

#include <algorithm>
#include <cstdio>

namespace {

uint8_t Channel(std::string_view Digits, uint8_t Default)
{
    const int High = HexDigitValue(Digits[0]);
    const int Low = HexDigitValue(Digits[1]);
    // One bad digit discards the whole channel, while the other two are still read.
    return High < 0 || Low < 0 ? Default : static_cast<uint8_t>(High * 16 + Low);
}

uint8_t Blend(uint8_t Foreground, uint8_t Background, int32_t Percent)
{
    // The products are computed as int, so they do not wrap at 255. The division rounds down: 52
    // over 255 at 25 percent is 20425 / 100 = 204.
    return static_cast<uint8_t>((Foreground * Percent + Background * (100 - Percent)) / 100);
}

} // namespace

TCalendarColor ColorFor(std::string_view Hex, TCalendarColor Default)
{
    if (Hex.size() != 7 || Hex[0] != '#')
        return Default;
    return {Channel(Hex.substr(1, 2), Default.R), Channel(Hex.substr(3, 2), Default.G), Channel(Hex.substr(5, 2), Default.B)};
}

TCalendarColor BlendColor(TCalendarColor Foreground, TCalendarColor Background, int32_t Percent)
{
    const int32_t P = std::clamp(Percent, 0, 100);
    return {Blend(Foreground.R, Background.R, P), Blend(Foreground.G, Background.G, P),
            Blend(Foreground.B, Background.B, P)};
}

std::string FormatCalendarColor(TCalendarColor Color)
{
    char Text[8];
    std::snprintf(Text, sizeof Text, "#%.2x%.2x%.2x", Color.R, Color.G, Color.B);
    return Text;
}
