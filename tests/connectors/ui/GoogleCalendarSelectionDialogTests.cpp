// The calendar check list (offscreen): which items start checked, the select and clear buttons,
// what IsSelected answers, how the dialog ends, and its layout when resized.
#include "uGoogleCalendarSelectionDialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Collects IsSelected() for items 0 to upTo - 1. The count comes from the caller and not from the
// list; an index past the end simply reads as false.
std::vector<bool> Checks(const TGoogleCalendarSelectionDialog& dialog, int upTo)
{
    std::vector<bool> out;
    for (int i = 0; i < upTo; ++i)
        out.push_back(dialog.IsSelected(i));
    return out;
}

TEST(GoogleCalendarSelectionDialog, ItemsChecksAndButtons)
{
    // Markup and a non-ASCII letter are included because calendar names must appear exactly as
    // given.
    const std::vector<std::string> names{"Work", "<b>Family</b>", "Holidays in Köln", "Birthdays"};
    // Shorter than the names: the items without an entry start checked.
    TGoogleCalendarSelectionDialog dialog(nullptr, names, {false, true, false});
    ASSERT_EQ(dialog.FList->count(), 4);
    EXPECT_EQ(dialog.FList->item(1)->text(), QStringLiteral("<b>Family</b>"));
    EXPECT_EQ(dialog.FList->item(2)->text(), QStringLiteral("Holidays in Köln"));
    // The three given checks are taken as they are, and the fourth item, which has none, comes out
    // checked.
    EXPECT_EQ(Checks(dialog, 4), (std::vector<bool>{false, true, false, true}));
    EXPECT_FALSE(dialog.IsSelected(-1));
    EXPECT_FALSE(dialog.IsSelected(4));

    dialog.FClearAll->click();
    EXPECT_EQ(Checks(dialog, 4), (std::vector<bool>{false, false, false, false}));
    dialog.FSelectAll->click();
    EXPECT_EQ(Checks(dialog, 4), (std::vector<bool>{true, true, true, true}));
    // Selecting everything must not make an index beyond the list count as selected.
    EXPECT_FALSE(dialog.IsSelected(4));

    // A click on an item's check box changes only that item.
    dialog.show();
    QListWidgetItem* first = dialog.FList->item(0);
    const QRect box = dialog.FList->visualItemRect(first);
    // Item rectangles are in viewport coordinates and the viewport receives the mouse events. Ten
    // pixels from the left edge at mid-height lands on the check box; the dialog was shown first
    // so that the items have been laid out.
    QTest::mouseClick(dialog.FList->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 10, box.center().y()));
    EXPECT_EQ(Checks(dialog, 4), (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(box.height(), 24);
}

TEST(GoogleCalendarSelectionDialog, EmptyListAndNoChecksGiven)
{
    TGoogleCalendarSelectionDialog none(nullptr, {}, {});
    EXPECT_EQ(none.FList->count(), 0);
    EXPECT_FALSE(none.IsSelected(0));

    TGoogleCalendarSelectionDialog all(nullptr, {"A", "B"}, {});
    EXPECT_EQ(Checks(all, 2), (std::vector<bool>{true, true}));
}

// How each way of ending the dialog comes out of exec().
TEST(GoogleCalendarSelectionDialog, ContinueCancelAndEscape)
{
    // exec() blocks until the dialog ends, so the action is queued beforehand and runs once exec()
    // has started its event loop. Capturing by reference works because exec() returns before
    // `dialog` and `act` go out of scope.
    const auto run = [](const std::function<void(TGoogleCalendarSelectionDialog&)>& act) {
        TGoogleCalendarSelectionDialog dialog(nullptr, {"A"}, {true});
        QTimer::singleShot(0, &dialog, [&] { act(dialog); });
        return dialog.exec();
    };
    EXPECT_EQ(run([](auto& d) { d.FContinue->click(); }), QDialog::Accepted);
    EXPECT_EQ(run([](auto& d) { d.FCancel->click(); }), QDialog::Rejected);
    EXPECT_EQ(run([](auto& d) { QTest::keyClick(&d, Qt::Key_Escape); }), QDialog::Rejected);
    // The key goes to the list, not to the dialog, so this also checks that the list does not
    // swallow Return.
    EXPECT_EQ(run([](auto& d) { QTest::keyClick(d.FList, Qt::Key_Return); }), QDialog::Accepted);
}

TEST(GoogleCalendarSelectionDialog, LayoutFollowsTheWindowSize)
{
    TGoogleCalendarSelectionDialog dialog(nullptr, {"A"}, {});
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Choose Google calendars"));
    EXPECT_EQ(dialog.minimumSize(), QSize(460, 280));
    dialog.show();
    // Grows the window first, then shrinks it to exactly the minimum size; anything smaller would
    // be clamped and fail the size check.
    for (const QSize size : {QSize(520, 440), QSize(700, 600), QSize(460, 280)}) {
        dialog.resize(size);
        QCoreApplication::processEvents();
        ASSERT_EQ(dialog.size(), size);
        // Converts to dialog coordinates, so the expected numbers hold whichever widget is the
        // direct parent.
        const auto at = [&](QWidget* w) { return QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size()); };
        EXPECT_EQ(at(dialog.FSelectAll), QRect(14, size.height() - 58 + 12, 90, 32));
        EXPECT_EQ(at(dialog.FClearAll), QRect(110, size.height() - 58 + 12, 90, 32));
        EXPECT_EQ(at(dialog.FCancel), QRect(size.width() - 206, size.height() - 58 + 12, 90, 32));
        EXPECT_EQ(at(dialog.FContinue), QRect(size.width() - 110, size.height() - 58 + 12, 96, 32));
        // At 520 x 440 the list starts at y 86 and is 440 - 86 - 4 - 58 = 292 high. It ends at
        // 378, leaving 4 above the bottom strip that begins at 382, where the buttons sit 12 lower
        // at 394.
        EXPECT_EQ(at(dialog.FList), QRect(14, 14 + 58 + 14, size.width() - 28, size.height() - 86 - 4 - 58));
    }
}

} // namespace
