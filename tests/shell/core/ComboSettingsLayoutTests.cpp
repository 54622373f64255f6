// The calendar settings section's layout for the width of its scroll box.
#include "uComboSettingsLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(ComboSettingsLayout, CardColumnsRowsAndWhatFollowsThem)
{
    struct Case {
        int width;
        int columns;
        int rows;
        int refreshTop;
        int rowWidth;
    };
    const Case cases[] = {
        {600, 2, 4, 692, 264},   // (600 - 52) / 2 = 274, then at most 600 - 336
        {800, 4, 2, 448, 374},
        {1200, 4, 2, 448, 574},
        {416, 2, 4, 692, 190},   // 380 / 190 = 2 columns; the row is never narrower than 190
        {120, 1, 7, 1058, 190},  // a very narrow box: one column of seven cards
        {0, 1, 7, 1058, 190},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const TComboOptionsPlaces p = ComboOptionsPlaces(c.width, 2);
        EXPECT_EQ(p.CardColumns, c.columns);
        EXPECT_EQ(p.CardRows, c.rows);
        EXPECT_EQ(p.RefreshButtonTop, c.refreshTop);
        EXPECT_EQ(p.CalendarsHeadingTop, c.refreshTop + 40);
        EXPECT_EQ(p.RowWidth, c.rowWidth);
        ASSERT_EQ(p.Cards.size(), 7u);
        // The last card sits in the last row.
        EXPECT_EQ(p.Cards[6].Top, 200 + (c.rows - 1) * 122);
        EXPECT_EQ(p.Cards[6].Left, 26 + (6 % c.columns) * 190);
    }
    const TComboOptionsPlaces two = ComboOptionsPlaces(600, 0);
    EXPECT_EQ(two.Cards[3], (TOptionsRect{216, 322, 174, 108}));
}

TEST(ComboSettingsLayout, CalendarRowsAndTheStatusLine)
{
    const TComboOptionsPlaces p = ComboOptionsPlaces(800, 3);  // c = 244, d = 374
    ASSERT_EQ(p.Calendars.size(), 3u);
    const TComboCalendarRowPlaces& second = p.Calendars[1];
    EXPECT_EQ(second.Row, (TOptionsRect{26, 244 + 278 + 92, 374, 56}));
    EXPECT_EQ(second.ColorButton, (TOptionsRect{405, 244 + 290 + 92, 110, 32}));
    EXPECT_EQ(second.RenameButton, (TOptionsRect{520, 626, 80, 32}));
    EXPECT_EQ(second.RemoveButton, (TOptionsRect{620, 626, 90, 32}));
    EXPECT_EQ(second.ContactCheck, (TOptionsRect{32, 244 + 336 + 92, 574, 25}));
    EXPECT_EQ(p.StatusTop, 244 + 286 + 92 * 3);
    EXPECT_EQ(ComboOptionsPlaces(800, 0).StatusTop, 244 + 286);
}

} // namespace
