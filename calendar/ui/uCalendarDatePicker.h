#pragma once
// The event editor's date field: a button showing "mmm d, yyyy  ▾" that opens a month popup
// on its form, one popup open at a time.
// moc cannot read the C++20 standard headers the calendar's types bring in; it needs none of them.
#ifndef Q_MOC_RUN
#include "uCalendarDateTime.h"
#endif

#include <QFrame>
#include <QPushButton>

#include <functional>

class QLabel;
class TDatePopup;

// The popup's "‹", "›" and "×" buttons.
class TDateNavigationButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    void SetDarkMode(bool ADark) { FDark = ADark; }
    bool DarkMode() const { return FDark; }

private:
    bool FDark = false;
};

class TEventDateButton : public QPushButton {
    Q_OBJECT
public:
    explicit TEventDateButton(QWidget* Parent = nullptr, std::function<TDayNumber()> Today = {});
    TDayNumber SelectedDate() const { return FSelectedDate; }
    // The caption follows; OnDateChange only when the day changes.
    void SetSelectedDate(TDayNumber Value);
    void SetDarkMode(bool ADark) { FDark = ADark; }
    bool DarkMode() const { return FDark; }
    // Opens the popup below (or above) the button, or closes it when it is open.
    void ChooseDate();
    TDatePopup* Popup() const { return FPopup; }
    TDayNumber Today() const;

signals:
    void OnDateChange();

private:
    void GuardedChoose();

    TDayNumber FSelectedDate = 0;
    bool FDark = false;
    TDatePopup* FPopup = nullptr; // a child of the form, made on first use
    std::function<TDayNumber()> FToday;
};

// 280 x 270: the month title between "‹" and "›", "×", and six weeks of days.
class TDatePopup : public QFrame {
    Q_OBJECT
public:
    static TDatePopup* CreateForDate(TEventDateButton* AOwner, QWidget* AParent, TDayNumber ADate, bool ADark);
    void SetDate(TDayNumber ADate, bool ADark);
    // Moves the shown month by Delta months.
    void Navigate(int Delta);
    TDayNumber ShownMonth() const { return FMonth; }
    TDayNumber SelectedDay() const { return FDate; }
    TEventDateButton* DateButton() const { return FDateButton; }
    QWidget* Grid() const { return FGrid; }
    // A press at (X, Y) of the grid: a day picks it, hides the popup and sets the button.
    void GridMouseDown(int X, int Y);

private:
    TDatePopup(TEventDateButton* AOwner, QWidget* AParent);
    void PaintGrid(QPainter& P);

    TDayNumber FMonth = 0;
    TDayNumber FDate = 0;
    bool FDark = false;
    QLabel* FTitle = nullptr;
    QWidget* FGrid = nullptr;
    TEventDateButton* FDateButton = nullptr;
    TDateNavigationButton* FPrev = nullptr;
    TDateNavigationButton* FNext = nullptr;
    TDateNavigationButton* FClose = nullptr;
};
