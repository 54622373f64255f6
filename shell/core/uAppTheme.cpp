/*
 * Returns fixed colours for either mode; the light shell colour equals the light settings
 * background.
 */
#include "uAppTheme.h"

TRGB ShellColor(bool dark)
{
    return dark ? TRGB{8, 19, 34} : TRGB{242, 239, 231};
}

TSettingsPalette SettingsPalette(bool dark)
{
    if (dark)
        return {{12, 25, 42}, {10, 20, 35}, {255, 255, 255}, {160, 205, 255}, {25, 38, 55}};
    return {{242, 239, 231}, {235, 232, 224}, {30, 43, 59}, {36, 91, 166}, {255, 254, 251}};
}
