#include "TestSupport.h"
#include "uShellControls.h"

#include <QFile>
#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>


namespace {

QImage Paint(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w.render(&image);
    return image;
}

class ShellControls : public ::testing::Test {
protected:
    // The program's QApplication comes from the environment in ContainerTestSupport.cpp.
    void SetUp() override { SidebarUsesDarkTheme = false; }
    void TearDown() override { SidebarUsesDarkTheme = false; }
};

} // namespace

TEST_F(ShellControls, BadgePillCoverage)
{
    // A wide pill is opaque in its middle and transparent in its corners.
    const QImage wide = RenderBadgePill(30);
    ASSERT_EQ(wide.size(), QSize(30, 18));
    EXPECT_EQ(wide.pixelColor(15, 9).alpha(), 255);
    EXPECT_EQ(QColor(wide.pixel(15, 9)).rgb(), QColor(224, 52, 52).rgb());
    EXPECT_EQ(wide.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(wide.pixelColor(29, 17).alpha(), 0);
    // Mirror symmetry of the two caps.
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(wide.pixelColor(x, y).alpha(), wide.pixelColor(29 - x, y).alpha()) << x << "," << y;

    // A pill narrower than 18 pixels measures the left part from the left cap centre: its left
    // column keeps the cap's coverage although the right cap would cover it fully.
    const QImage narrow = RenderBadgePill(14);
    const QImage reference = RenderBadgePill(40);
    for (int y = 0; y < 18; ++y)
        EXPECT_EQ(narrow.pixelColor(0, y).alpha(), reference.pixelColor(0, y).alpha()) << y;

    TSidebarButton button;
    button.PrepareBadge(20);
    const qint64 key = button.BadgeImage().cacheKey();
    button.PrepareBadge(20);
    EXPECT_EQ(button.BadgeImage().cacheKey(), key); // not rebuilt for the same width
    button.PrepareBadge(26);
    EXPECT_EQ(button.BadgeImage().width(), 26);
}

TEST_F(ShellControls, SidebarBadgeOnlyForPositiveShownCounts)
{
    TSidebarButton button;
    button.resize(60, 58);
    const QColor red(224, 52, 52);
    struct Row {
        int32_t count;
        bool show;
        bool badge;
    } rows[] = {{-1, true, false}, {0, true, false}, {7, false, false}, {7, true, true}};
    for (const auto& r : rows) {
        button.UnreadCount = r.count;
        button.ShowUnreadCount = r.show;
        const QImage img = Paint(button);
        // Left edge of the pill, clear of the digit drawn on it.
        const QColor c = img.pixelColor(button.width() - 4, 9);
        EXPECT_EQ(c == red, r.badge) << r.count << " " << r.show;
    }
    button.UnreadCount = 0;
    button.MediaCaptureState = 1;
    EXPECT_EQ(Paint(button).pixelColor(8, 8), QColor(218, 51, 47));
}

TEST_F(ShellControls, PositionChoiceInput)
{
    TSettingsPositionChoice choice;
    choice.resize(300, 320);
    QSignalSpy clicks(&choice, &TSettingsPositionChoice::Click);

    choice.SetItemIndex(4);
    choice.SetItemIndex(-1);
    EXPECT_EQ(choice.ItemIndex(), 0);
    choice.SetItemIndex(2);
    EXPECT_EQ(choice.ItemIndex(), 2);
    EXPECT_EQ(clicks.count(), 0); // code changes raise nothing

    struct Key {
        int key;
        int from, to;
    } keys[] = {{Qt::Key_Left, 0, 3}, {Qt::Key_Up, 1, 0}, {Qt::Key_Down, 3, 0}, {Qt::Key_Right, 2, 3}};
    for (const auto& k : keys) {
        choice.SetItemIndex(k.from);
        QTest::keyClick(&choice, static_cast<Qt::Key>(k.key));
        EXPECT_EQ(choice.ItemIndex(), k.to) << k.key;
    }
    EXPECT_EQ(clicks.count(), 4);

    choice.SetItemIndex(0);
    clicks.clear();
    // A click on a painted item (circle at y = 166 + 36 i) selects that item; "Bottom" can be chosen.
    struct Click {
        QPoint at;
        int expected;
        bool raises;
    } presses[] = {
        {{35, 166 + 36 * 2 + 8}, 2, true},
        {{60, 166 + 36 * 3 + 8}, 3, true},    // the "Bottom" label
        {{35, 166 + 8}, 0, true},
        {{35, 166 + 36 + 8}, 1, true},
        {{17, 166 + 8}, 1, false},            // left of the items
        {{241, 166 + 8}, 1, false},           // right of them
        {{35, 150}, 1, false},                // above them
        {{35, 166 + 36 * 4 + 12}, 1, false},  // below the last
    };
    for (const auto& p : presses) {
        clicks.clear();
        QTest::mouseClick(&choice, Qt::LeftButton, Qt::NoModifier, p.at);
        EXPECT_EQ(choice.ItemIndex(), p.expected) << p.at.x() << "," << p.at.y();
        EXPECT_EQ(clicks.count(), p.raises ? 1 : 0);
    }
}

TEST_F(ShellControls, UnreadPillWidthsAndDot)
{
    TSidebarButton button;
    button.resize(60, 58);
    button.ShowUnreadCount = true;
    int previous = 0;
    for (int count : {1, 42, 1000}) {
        button.UnreadCount = count;
        Paint(button);
        const int w = button.BadgeImage().width();
        EXPECT_GT(w, previous) << count; // the pill grows with the digits
        EXPECT_EQ(button.BadgeImage().height(), 18);
        previous = w;
    }
    // The dot style draws the 14-pixel dot in the top right corner, no pill below it.
    button.DotIndicator = true;
    button.UnreadCount = 5;
    const QImage dot = Paint(button);
    EXPECT_EQ(dot.pixelColor(button.width() - 7, 7), QColor(224, 52, 52));
    EXPECT_NE(dot.pixelColor(button.width() - 7, 16), QColor(224, 52, 52));
}

TEST_F(ShellControls, CorruptIconFallsBackToLetters)
{
    testsupport::TempDir dir;
    const QString file = QString::fromStdString(dir.file("broken.png"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("definitely not a png");
    }
    TSidebarButton button;
    button.setText(QStringLiteral("Work mail"));
    button.resize(60, 58);
    testsupport::StderrCapture cap;
    SetButtonIcon(&button, file);
    Paint(button);
    Paint(button);
    const std::string err = cap.text();
    EXPECT_TRUE(button.FIconFailed);
    EXPECT_TRUE(button.Glyph().isNull());
    // One diagnostic line, however often the button paints.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("Lumivane: unable to load icon: "), std::string::npos);
    // The placeholder square is drawn.
    EXPECT_EQ(Paint(button).pixelColor(30, 8), QColor(45, 103, 169));

    TAccountRow row;
    row.resize(300, 56);
    testsupport::StderrCapture cap2;
    row.LoadIcon(file);
    Paint(row);
    const std::string rowErr = cap2.text();
    EXPECT_EQ(std::count(rowErr.begin(), rowErr.end(), '\n'), 1) << rowErr;
}

TEST_F(ShellControls, ThemesAndRows)
{
    TAccountRow row;
    row.resize(20, 56); // narrower than any slices: plain fill only
    SidebarUsesDarkTheme = true;
    EXPECT_EQ(Paint(row).pixelColor(10, 2), QColor(12, 25, 42));
    SidebarUsesDarkTheme = false;
    row.resize(300, 56);
    const QImage light = Paint(row);
    EXPECT_EQ(light.pixelColor(150, 28), QColor(255, 254, 251));
    EXPECT_EQ(light.pixelColor(21, 21), QColor(125, 139, 154)); // drag handle dot

    row.CalendarMode = true;
    row.CalendarVisible = true;
    row.CalendarColor = QColor(0, 200, 0);
    const QImage cal = Paint(row);
    EXPECT_EQ(cal.pixelColor(72, 38), QColor(0, 200, 0));

    // Dragging starts only from the handle of an account row.
    row.CalendarMode = false;
    QSignalSpy drags(&row, &TAccountRow::DragStarted);
    QTest::mousePress(&row, Qt::LeftButton, Qt::NoModifier, QPoint(10, 28));
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 28), QPointF(40, 28), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&row, &move);
    QTest::mouseRelease(&row, Qt::LeftButton, Qt::NoModifier, QPoint(40, 28));
    EXPECT_EQ(drags.count(), 1);
    QSignalSpy clicked(&row, &QAbstractButton::clicked);
    QTest::mouseClick(&row, Qt::LeftButton, Qt::NoModifier, QPoint(150, 28));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(drags.count(), 1);

    TWorkspaceActionButton agenda(1);
    agenda.resize(32, 32);
    SidebarUsesDarkTheme = true;
    EXPECT_EQ(Paint(agenda).pixelColor(1, 1), QColor(12, 25, 42));
    SidebarUsesDarkTheme = false;
    EXPECT_EQ(Paint(agenda).pixelColor(1, 1), QColor(242, 239, 231));
}

TEST_F(ShellControls, PagesAndWelcomePanel)
{
    TLumivanePageControl control;
    TLumivanePage a, b;
    a.SetPageControl(&control);
    b.SetPageControl(&control);
    control.show();
    EXPECT_FALSE(a.isVisible());
    control.SetActivePage(&a);
    EXPECT_TRUE(a.isVisible());
    control.SetActivePage(&b);
    EXPECT_FALSE(a.isVisible());
    EXPECT_TRUE(b.isVisible());
    EXPECT_EQ(control.ActivePage(), &b);

    TComboWelcomePanel welcome;
    welcome.resize(800, 600);
    welcome.show();
    EXPECT_EQ(welcome.AddButton()->objectName(), QStringLiteral("AddFirstCalendar"));
    EXPECT_EQ(welcome.AddButton()->geometry(), QRect(290, 370, 220, 36));
    EXPECT_EQ(Paint(welcome).pixelColor(5, 5), QColor(248, 249, 252));
    welcome.SetDarkMode(true);
    EXPECT_EQ(Paint(welcome).pixelColor(5, 5), QColor(12, 25, 42));
}

TEST_F(ShellControls, SidebarHintShowsNamesAsTyped)
{
    // A service's name is its button's hint; one that looks like markup is shown as those
    // characters, and an ordinary one as it is.
    for (const QString& name : {QStringLiteral("<b>Work</b> & <i>home</i>"), QStringLiteral("Slack")}) {
        TSidebarButton button;
        button.setToolTip(name);
        button.resize(60, 58);
        button.show();
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&button, &help);
        ASSERT_TRUE(QToolTip::isVisible()) << name.toStdString();
        QTextDocument shown;
        shown.setHtml(QToolTip::text());
        EXPECT_EQ(shown.toPlainText().toStdString(), name.toStdString());
        EXPECT_EQ(button.toolTip(), name);
        QToolTip::hideText();
    }
}
