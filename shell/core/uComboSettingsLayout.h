#pragma once
// Where the controls of the calendar settings section go for a width of its scroll box: the
// seven provider cards in up to four columns, the refresh button and heading under them, and
// one row with its buttons and contact switch per calendar. Plain rules over numbers.
#include <vector>

struct TOptionsRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TOptionsRect&) const = default;
};

inline constexpr int ComboProviderCardCount = 7;

struct TComboCalendarRowPlaces {
    TOptionsRect Row;
    TOptionsRect ColorButton;
    TOptionsRect RenameButton;
    TOptionsRect RemoveButton;
    TOptionsRect ContactCheck;
};

struct TComboOptionsPlaces {
    int CardColumns = 1;
    int CardRows = 7;
    std::vector<TOptionsRect> Cards;  // seven
    int RefreshButtonTop = 0;
    int CalendarsHeadingTop = 0;
    int RowWidth = 190;
    std::vector<TComboCalendarRowPlaces> Calendars;
    int StatusTop = 0;
};

// `clientWidth`: the scroll box's client width; `calendarCount`: the rows of the list.
TComboOptionsPlaces ComboOptionsPlaces(int clientWidth, int calendarCount);

