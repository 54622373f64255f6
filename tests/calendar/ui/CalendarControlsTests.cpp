// The themed controls and the date picker (offscreen).
#include "CalendarUiTestSupport.h"
#include "uCalendarControls.h"
#include "uCalendarDatePicker.h"
#include "uCalendarPaintBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace calendartest;

TEST(CalendarControls, CheckBoxTogglesOnceAndOnlyOnChange)
{
    TCalendarCheckBox Box;
    Box.setText("Home");
    Box.resize(190, 32);
    Box.show();
    int Changes = 0;
    QObject::connect(&Box, &TCalendarCheckBox::OnChange, [&] { ++Changes; });
    EXPECT_EQ(Box.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(Box.accessibleDescription(), "Unchecked");

    QTest::keyClick(&Box, Qt::Key_Space);
    EXPECT_TRUE(Box.Checked());
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Box.accessibleDescription(), "Checked");
    // Setting the state it already has must not raise OnChange, or code that syncs the box from
    // its data would trigger itself.
    Box.SetChecked(true);
    EXPECT_EQ(Changes, 1);
    QTest::mouseClick(&Box, Qt::LeftButton, Qt::NoModifier, QPoint(9, 16));
    EXPECT_FALSE(Box.Checked());
    EXPECT_EQ(Changes, 2);
    // The click must also take the focus, which StrongFocus allows for both mouse and Tab.
    EXPECT_EQ(Box.window()->focusWidget(), &Box);

    Box.setEnabled(false);
    QTest::keyClick(&Box, Qt::Key_Space);
    QTest::mouseClick(&Box, Qt::LeftButton, Qt::NoModifier, QPoint(9, 16));
    EXPECT_FALSE(Box.Checked());
    EXPECT_EQ(Changes, 2);

    // Painted: the box in the calendar's colour when checked, the background when not.
    Box.setEnabled(true);
    // The first colour fills the checked box and the second is the background; the same pixel is
    // read in both states below.
    Box.SetCalendarColors(QColor(170, 0, 0), QColor(237, 242, 248), QColor(30, 42, 56));
    EXPECT_EQ(Box.grab().toImage().pixelColor(12, 21), QColor(237, 242, 248));
    Box.SetChecked(true);
    EXPECT_EQ(Box.grab().toImage().pixelColor(12, 21), QColor(170, 0, 0));
}

TEST(CalendarControls, ChoiceKeepsItsFieldHeight)
{
    QWidget Form;
    TCalendarViewChoice Choice(&Form);
    Choice.addItems({"Day", "Week"});
    Choice.SetEventFieldHeight(32);
    Form.resize(300, 200);
    Form.show();
    ProcessEvents();
    EXPECT_EQ(Choice.height(), 32);
    // Asks for a height of 23, as a layout might; the field height of 32 has to win over it, and
    // over the move that follows.
    Choice.setGeometry(10, 20, 150, 23);
    Choice.move(40, 60);
    ProcessEvents();
    EXPECT_EQ(Choice.height(), 32);
    EXPECT_EQ(Choice.EventFieldHeight(), 32);

    Choice.SetDarkMode(true);
    EXPECT_EQ(Choice.palette().color(QPalette::Button), QColor(45, 58, 76));
    EXPECT_EQ(Choice.palette().color(QPalette::ButtonText), QColor(240, 246, 255));
    Choice.SetDarkMode(false);
    EXPECT_EQ(Choice.palette().color(QPalette::Button), QColor(Qt::white));

    TEventCalendarChoice Calendars(&Form);
    Calendars.AddCalendar("<b>Team</b>", QColor(52, 136, 216));
    Calendars.SetCalendarTheme(true);
    // The name must be stored as typed, with its markup neither removed nor interpreted.
    EXPECT_EQ(Calendars.itemText(0), "<b>Team</b>");
    EXPECT_EQ(Calendars.ColorAt(0), QColor(52, 136, 216));
    // Only index 0 exists; an index past the end gives an invalid colour, which callers can test
    // with isValid.
    EXPECT_FALSE(Calendars.ColorAt(1).isValid());
    EXPECT_EQ(Calendars.palette().color(QPalette::Base), QColor(29, 39, 53));
}

namespace {

// A form with two date buttons, one near its bottom.
struct DateForm {
    // The form is the parent of both buttons and deletes them, so the raw pointers below are good
    // only as long as this struct.
    QWidget Form;
    TEventDateButton* First;
    TEventDateButton* Low;
    DateForm()
    {
        Form.resize(500, 500);
        // The function supplies the date the button starts with, so the expected texts don't
        // depend on the day the test runs.
        First = new TEventDateButton(&Form, [] { return May(20); });
        First->setGeometry(20, 20, 160, 30);
        Low = new TEventDateButton(&Form, [] { return May(20); });
        // The button ends at 470 in a form 500 high, which leaves 30 pixels below it, far too few
        // for a popup 270 high.
        Low->setGeometry(300, 440, 160, 30);
        Form.show();
        ProcessEvents();
    }
};

} // namespace

TEST(CalendarDatePicker, OnePopupAtATimeKeptInsideItsForm)
{
    DateForm F;
    EXPECT_EQ(F.First->SelectedDate(), May(20));
    EXPECT_EQ(F.First->text(), QString::fromUtf8("May 20, 2026  \u25BE"));

    F.First->click();
    TDatePopup* Popup = F.First->Popup();
    ASSERT_NE(Popup, nullptr);
    EXPECT_TRUE(Popup->isVisible());
    EXPECT_EQ(Popup->objectName(), "DatePopup");
    // The popup is a child of the form, not a window of its own, so its geometry is in form
    // coordinates and it would be cut off at the form's edges.
    EXPECT_EQ(Popup->parentWidget(), &F.Form);
    // Left-aligned with the button and directly under it: 20 + 30 = 50.
    EXPECT_EQ(Popup->geometry(), QRect(20, 50, 280, 270));
    F.First->click();
    EXPECT_FALSE(Popup->isVisible());

    // Opening the second one closes the first; near the bottom it opens above its button, and
    // it never passes the form's right edge.
    F.First->click();
    F.Low->click();
    EXPECT_FALSE(Popup->isVisible());
    ASSERT_NE(F.Low->Popup(), nullptr);
    EXPECT_TRUE(F.Low->Popup()->isVisible());
    // Starting at the button's 300 it would end at 580, so it moves left to 500 - 280 = 220. Its
    // bottom edge meets the button's top at 440.
    EXPECT_EQ(F.Low->Popup()->geometry(), QRect(220, 440 - 270, 280, 270));

    // A tiny form keeps the popup at 0, 0.
    QWidget Tiny;
    Tiny.resize(100, 60);
    auto* Button = new TEventDateButton(&Tiny);
    Button->setGeometry(10, 10, 80, 30);
    Tiny.show();
    Button->click();
    // Fitting it to the right edge would give 100 - 280 = -180, and placing it above the button 10
    // - 270 = -260; both coordinates stop at 0.
    EXPECT_EQ(Button->Popup()->pos(), QPoint(0, 0));
}

TEST(CalendarDatePicker, GridPicksDaysOfSixWeeks)
{
    DateForm F;
    int Changes = 0;
    QObject::connect(F.First, &TEventDateButton::OnDateChange, [&] { ++Changes; });
    F.First->click();
    TDatePopup* Popup = F.First->Popup();
    // ShownMonth gives the day number of the month's first day, not of the selected day.
    EXPECT_EQ(Popup->ShownMonth(), May(1));
    Popup->Navigate(+1);
    EXPECT_EQ(Popup->ShownMonth(), EncodeDayNumber(2026, 6, 1));
    // June 2026 from Sunday 31 May: the last row holds 5 to 11 July.
    Popup->GridMouseDown(3 * 36 + 5, 23 + 5 * 30 + 4);
    EXPECT_FALSE(Popup->isVisible());
    // Columns are 36 pixels wide and rows 30 high from y = 23. The press at (113, 177) is in
    // column 3 and row 5, both from 0, so 5 x 7 + 3 = 38 days after 31 May: 8 July.
    EXPECT_EQ(F.First->SelectedDate(), EncodeDayNumber(2026, 7, 8));
    // One change for the pick; paging to June must not have raised any.
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(F.First->text(), QString::fromUtf8("Jul 8, 2026  \u25BE"));
    // Above the day rows nothing happens; the same day again raises nothing.
    F.First->click();
    // y = 10 is above 23, where the day rows start, so no day is hit and the popup stays open.
    Popup->GridMouseDown(10, 10);
    EXPECT_TRUE(Popup->isVisible());
    F.First->SetSelectedDate(EncodeDayNumber(2026, 7, 8));
    EXPECT_EQ(Changes, 1);
    // The popup follows the selected date, so it shows July and not the June page the day was
    // picked from.
    EXPECT_EQ(Popup->ShownMonth(), EncodeDayNumber(2026, 7, 1));

    // Painted: the selected day on the blue circle.
    const QImage Grid = Popup->Grid()->grab().toImage();
    // 8 July is a Wednesday in the second row: centre (3 x 36 + 18, 30 + 38).
    EXPECT_EQ(Grid.pixelColor(3 * 36 + 18 - 9, 68), QColor(47, 98, 214));
    // The second argument switches the popup to its dark colours, which the window colour below
    // confirms.
    Popup->SetDate(May(20), true);
    EXPECT_TRUE(Popup->palette().color(QPalette::Window) == QColor(29, 39, 53));
}
