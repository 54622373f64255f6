/*
 * Places the card grid first and measures everything below it from the grid's height, 122 per card
 * row, so a narrower box with fewer columns pushes the rest down.
 */
#include "uComboSettingsLayout.h"

#include <algorithm>

TComboOptionsPlaces ComboOptionsPlaces(int clientWidth, int calendarCount)
{
    TComboOptionsPlaces p;
    const int w = clientWidth;
    p.CardColumns = std::clamp((w - 36) / 190, 1, 4);
    const int n = p.CardColumns;
    for (int i = 0; i < ComboProviderCardCount; ++i)
        p.Cards.push_back({26 + (i % n) * 190, 200 + (i / n) * 122, 174, 108});
    // Rounds up: seven cards in four columns give (4 + 6) / 4 = 2 rows.
    p.CardRows = (n + ComboProviderCardCount - 1) / n;
    const int c = p.CardRows * 122;
    p.RefreshButtonTop = c + 204;
    p.CalendarsHeadingTop = c + 244;

    // The row narrows with the box, leaving room for its buttons, but never below 190.
    int d = std::max((w - 52) / 2, 250);
    d = std::min(d, w - 191);
    // The remove button ends 336 past the row width (246 + 90), so at width 600 the row shrinks
    // from 274 to 264 and that button ends exactly at 600.
    d = std::min(d, w - 336);
    d = std::max(d, 190);
    p.RowWidth = d;
    for (int j = 0; j < std::max(calendarCount, 0); ++j) {
        TComboCalendarRowPlaces r;
        const int buttons = c + 290 + 92 * j;
        r.Row = {26, c + 278 + 92 * j, d, 56};
        r.ColorButton = {d + 31, buttons, 110, 32};
        r.RenameButton = {d + 146, buttons, 80, 32};
        r.RemoveButton = {d + 246, buttons, 90, 32};
        r.ContactCheck = {32, c + 336 + 92 * j, d + 200, 25};
        p.Calendars.push_back(r);
    }
    p.StatusTop = c + 286 + 92 * std::max(calendarCount, 0);
    return p;
}
