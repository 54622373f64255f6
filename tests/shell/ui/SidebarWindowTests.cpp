#include "ContainerTestSupport.h"

#include "uCustomServiceIcon.h"
#include "uPaths.h"
#include "uServiceRegistry.h"

#include <QApplication>
#include <QBuffer>
#include <QScrollBar>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

// Three accounts with icons of their own, in registry order slack-a, zoho-b, teams-c.
std::string ThreeAccounts(const std::string& sidebar, const std::string& extra = "")
{
    return "[services]\nversion=1\ncount=3\nid0=slack-a\nid1=zoho-b\nid2=teams-c\n"
           "[service-slack-a]\nprovider=slack\nparent=\n"
           "[service-zoho-b]\nprovider=zoho\nparent=\n"
           "[service-teams-c]\nprovider=teams\nparent=\n"
           "[sidebar]\n" +
           sidebar + extra;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A mouse event at a global pointer position, delivered to the widget that holds the pointer.
void Mouse(QWidget* widget, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF local = widget->mapFromGlobal(QPointF(global));
    QMouseEvent event(type, local, local, QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Press on `widget` at `local`, then move the held pointer through `moves` (window coordinates).
void PressAndMove(TContainerForm& w, QWidget* widget, QPoint local, const std::vector<QPoint>& moves)
{
    Mouse(widget, QEvent::MouseButtonPress, widget->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton);
    for (const QPoint& at : moves)
        Mouse(widget, QEvent::MouseMove, w.mapToGlobal(at), Qt::NoButton, Qt::LeftButton);
}

void Release(TContainerForm& w, QWidget* widget, QPoint at)
{
    Mouse(widget, QEvent::MouseButtonRelease, w.mapToGlobal(at), Qt::LeftButton, Qt::NoButton);
}

// Where a button sits in the window.
QPoint InWindow(TContainerForm& w, QWidget* widget)
{
    return widget->mapTo(&w, QPoint(0, 0));
}

// The colour the sidebar shows `px` pixels into a 50-pixel icon drawn from `file` (the icon is
// scaled by nearest neighbour from its file).
QColor IconPixel(const char* file, QPoint px)
{
    const QImage source(QString::fromStdString(AssetsPath("services/") + file));
    return source.pixelColor(px.x() * source.width() / 50, px.y() * source.height() / 50);
}

// The window as the user gets it: shown (on the offscreen screen), so that every widget has
// had its real size.
TContainerForm& OpenShown(WindowHarness& h)
{
    TContainerForm& w = h.open();
    w.show();
    WindowHarness::flush();
    return w;
}

class SidebarWindow : public ::testing::Test {
protected:
    void TearDown() override { SidebarUsesDarkTheme = false; }
};

TEST_F(SidebarWindow, ProviderIndexComparesExactly)
{
    const std::pair<const char*, int> cases[] = {
        {"gmail", 0}, {"slack", 5}, {"custom", 28}, {"claude", 31}, {"Gmail", -1}, {"gmail ", -1}, {"", -1}, {"mail", -1},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(ProviderIndex(id), expected) << id;
}

// The sidebar as drawn, for each edge of the window and both themes: each account's icon in its
// slot, the count pill on the account with unread messages, the bottom bar at the bar's end.
TEST_F(SidebarWindow, ScreenshotsShowTheBadgeAndTheLayoutOnEveryEdge)
{
    struct Edge {
        int position;
        QPoint first;     // the first service button's top left in the window
        QPoint step;      // from one slot to the next
        QPoint settings;  // the settings button's top left
    } edges[] = {
        {0, {7, 4}, {0, 64}, {7, 690}},
        {1, {1032, 4}, {0, 64}, {1032, 690}},
        {2, {4, 7}, {64, 0}, {1040, 7}},
        {3, {4, 682}, {64, 0}, {1040, 682}},
    };
    const char* const icons[] = {"slack.png", "zoho.png", "teams.png"};
    const QString count = QStringLiteral("42");
    QFont font(QStringLiteral("Lato"));
    font.setPointSize(8);
    font.setBold(true);
    const int pill = QFontMetrics(font).horizontalAdvance(count) + 8;

    for (const bool dark : {false, true}) {
        for (const auto& edge : edges) {
            SCOPED_TRACE(testing::Message() << "position " << edge.position << (dark ? " dark" : " light"));
            WindowHarness h;
            h.writePrefs(ThreeAccounts("position=" + std::to_string(edge.position) + "\norder=zoho-b,slack-a,teams-c\n",
                                       dark ? "[combo-calendar]\ndark_mode=1\n" : ""));
            TContainerForm& w = OpenShown(h);
            h.tick();
            h.view(0).unread = 42;
            h.tick();
            const QImage shot = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shot.size(), QSize(1100, 750));
            const QColor background = dark ? QColor(8, 19, 34) : QColor(242, 239, 231);

            const int order[] = {1, 0, 2};
            for (int slot = 0; slot < 3; ++slot) {
                const QPoint at = edge.first + slot * edge.step;
                const int account = order[slot];
                EXPECT_EQ(InWindow(w, w.ServiceButtons[static_cast<std::size_t>(account)]), at) << slot;
                // The button's own background above the icon, and the icon's colour beside its motif.
                EXPECT_EQ(shot.pixelColor(at + QPoint(30, 2)), background) << slot;
                EXPECT_EQ(shot.pixelColor(at + QPoint(5 + 7, 5 + 25)), IconPixel(icons[account], {7, 25})) << slot;
            }
            // The gap between two buttons shows the bar.
            EXPECT_EQ(shot.pixelColor(edge.first + edge.step - (edge.step.x() ? QPoint(2, -30) : QPoint(-30, 2))), background);

            // Slack (second slot) shows its count: the pill's left cap, clear of the digits, is
            // opaque red; just left of the pill the icon shows.
            const QPoint slack = edge.first + edge.step;
            EXPECT_EQ(shot.pixelColor(slack + QPoint(60 - pill + 1, 10)), QColor(224, 52, 52));
            EXPECT_NE(shot.pixelColor(slack + QPoint(60 - pill - 3, 10)), QColor(224, 52, 52));
            // The other two show none.
            for (int slot : {0, 2})
                EXPECT_NE(shot.pixelColor(edge.first + slot * edge.step + QPoint(60 - pill + 1, 10)), QColor(224, 52, 52));

            EXPECT_EQ(InWindow(w, w.SettingsButton), edge.settings);
            EXPECT_EQ(shot.pixelColor(edge.settings + QPoint(12, 30)), IconPixel("settings.png", {7, 25}));
        }
    }
}

TEST_F(SidebarWindow, UnreadPillGrowsWithTheCountAndTheDotReplacesIt)
{
    TSidebarButton button;
    button.resize(60, 60);
    button.ShowUnreadCount = true;
    QFont font(QStringLiteral("Lato"));
    font.setPointSize(8);
    font.setBold(true);
    const QColor red(224, 52, 52);
    for (const int unread : {1, 42, 1000}) {
        SCOPED_TRACE(unread);
        button.UnreadCount = unread;
        const int pill = QFontMetrics(font).horizontalAdvance(QString::number(unread)) + 8;
        const QImage img = button.grab().toImage();
        EXPECT_EQ(button.BadgeImage().size(), QSize(pill, 18));
        // The pill from x = 60 - pill - 1, 18 high from y 1; white digits on it.
        EXPECT_EQ(img.pixelColor(60 - pill + 1, 10), red);
        EXPECT_EQ(img.pixelColor(60 - 7, 16), red);
        EXPECT_NE(img.pixelColor(60 - pill - 3, 10), red);
        int white = 0;
        for (int y = 1; y < 19; ++y)
            for (int x = 60 - pill - 1; x < 59; ++x)
                white += img.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
        EXPECT_GT(white, 0);
    }
    // The dot: the unread-dot picture in the top right corner, no pill under it.
    button.DotIndicator = true;
    const QImage dotFile(QString::fromStdString(AssetsPath("services/unread-dot.png")));
    ASSERT_FALSE(dotFile.isNull());
    const QImage img = button.grab().toImage();
    const QPoint centre(60 - dotFile.width() / 2 - 1, dotFile.height() / 2);
    EXPECT_EQ(img.pixelColor(centre), dotFile.pixelColor(centre - QPoint(60 - dotFile.width(), 0)));
    EXPECT_NE(img.pixelColor(60 - 7, 16), red);
    // No count, no mark at all.
    button.UnreadCount = 0;
    EXPECT_NE(button.grab().toImage().pixelColor(centre), red);
}

TEST_F(SidebarWindow, DraggingTheEdgeOfABottomBarSavesTheLastThickness)
{
    WindowHarness h;
    h.writePrefs(ThreeAccounts("position=3\nwidth=60\n"));
    {
        TContainerForm& w = OpenShown(h);
        ASSERT_EQ(w.Sidebar->geometry(), QRect(0, 690, 1100, 60));
        QWidget* handle = w.ResizeHandle;
        EXPECT_EQ(handle->geometry(), QRect(0, 0, 1100, 7));
        const QPoint start = handle->mapToGlobal(QPoint(500, 3));
        // Other buttons and moves without a press do nothing.
        Mouse(handle, QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton);
        Mouse(handle, QEvent::MouseMove, start - QPoint(0, 8), Qt::NoButton, Qt::RightButton);
        EXPECT_EQ(w.BarSize, 60);

        Mouse(handle, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        // Upward, toward the window's centre: thicker; the handle follows the edge.
        Mouse(handle, QEvent::MouseMove, start - QPoint(0, 8), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(w.BarSize, 68);
        EXPECT_EQ(w.Sidebar->geometry(), QRect(0, 682, 1100, 68));
        EXPECT_EQ(InWindow(w, w.ServiceButtons[0]), QPoint(4, 682 + 7));  // (68 - 53) / 2 - 7 = 0
        EXPECT_EQ(w.ServiceButtons[0]->size(), QSize(53, 53));
        EXPECT_EQ(w.ServiceButtons[1]->x() - w.ServiceButtons[0]->x(), 57);
        Mouse(handle, QEvent::MouseMove, start - QPoint(0, 30), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(w.BarSize, 75);
        Mouse(handle, QEvent::MouseMove, start + QPoint(0, 60), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(w.BarSize, 55);
        EXPECT_FALSE(Contains(h.readPrefs(), "width=55"));  // saved only on release
        // The bar's edge is now 5 pixels lower than where the drag began: 10 pixels above it.
        Mouse(handle, QEvent::MouseMove, start - QPoint(0, 5), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(w.BarSize, 65);
        Mouse(handle, QEvent::MouseButtonRelease, start - QPoint(0, 5), Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(w.ResizingSidebar);
        EXPECT_TRUE(Contains(h.readPrefs(), "width=65"));
        Mouse(handle, QEvent::MouseMove, start - QPoint(0, 40), Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(w.BarSize, 65);
    }
    TContainerForm& again = OpenShown(h);
    EXPECT_EQ(again.BarSize, 65);
    EXPECT_EQ(again.Sidebar->geometry(), QRect(0, 685, 1100, 65));
}

TEST_F(SidebarWindow, DraggingAButtonReordersLiveAndARestartKeepsTheOrder)
{
    WindowHarness h;
    h.writePrefs(ThreeAccounts("order=slack-a,zoho-b,teams-c\n"));
    {
        TContainerForm& w = OpenShown(h);
        h.tick();
        ASSERT_EQ(w.Pages->ActivePage(), w.ServicePages[0]);
        TSidebarButton* teams = w.ServiceButtons[2];
        // Teams from the third slot to the first: the buttons move while the pointer moves.
        PressAndMove(w, teams, {30, 30}, {{37, 150}, {37, 100}});
        EXPECT_TRUE(w.DragInProgress);
        EXPECT_EQ(w.ServiceOrder, (TServiceOrder{0, 2, 1}));
        EXPECT_EQ(InWindow(w, teams), QPoint(7, 68));
        Mouse(teams, QEvent::MouseMove, w.mapToGlobal(QPoint(37, 20)), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(w.ServiceOrder, (TServiceOrder{2, 0, 1}));
        EXPECT_EQ(InWindow(w, teams), QPoint(7, 4));
        EXPECT_EQ(InWindow(w, w.ServiceButtons[0]), QPoint(7, 68));
        Release(w, teams, {37, 20});
        EXPECT_FALSE(w.DragInProgress);
        // The drop saves the order, not the registry; the release was no click.
        const std::string prefs = h.readPrefs();
        EXPECT_TRUE(Contains(prefs, "order=teams-c,slack-a,zoho-b"));
        EXPECT_TRUE(Contains(prefs, "id0=slack-a\nid1=zoho-b\nid2=teams-c"));
        EXPECT_EQ(w.Pages->ActivePage(), w.ServicePages[0]);
        EXPECT_FALSE(teams->isChecked());
        EXPECT_FALSE(teams->isDown());
        // A plain click still selects.
        Mouse(teams, QEvent::MouseButtonPress, teams->mapToGlobal(QPoint(30, 30)), Qt::LeftButton, Qt::LeftButton);
        Release(w, teams, InWindow(w, teams) + QPoint(30, 30));
        EXPECT_EQ(w.Pages->ActivePage(), w.ServicePages[2]);
    }
    TContainerForm& again = OpenShown(h);
    EXPECT_EQ(again.ServiceOrder, (TServiceOrder{2, 0, 1}));
    EXPECT_EQ(InWindow(again, again.ServiceButtons[2]), QPoint(7, 4));
    EXPECT_EQ(InWindow(again, again.ServiceButtons[1]), QPoint(7, 132));
}

TEST_F(SidebarWindow, AHorizontalBarReordersAlongItsLength)
{
    WindowHarness h;
    h.writePrefs(ThreeAccounts("position=2\n"));
    TContainerForm& w = OpenShown(h);
    TSidebarButton* slack = w.ServiceButtons[0];
    PressAndMove(w, slack, {30, 30}, {{100, 37}, {170, 37}});
    EXPECT_EQ(w.ServiceOrder, (TServiceOrder{1, 2, 0}));
    EXPECT_EQ(InWindow(w, slack), QPoint(132, 7));
    Release(w, slack, {170, 37});
    EXPECT_TRUE(Contains(h.readPrefs(), "order=zoho-b,teams-c,slack-a"));
}

TEST_F(SidebarWindow, AScrolledBarReordersByThePositionInItsContent)
{
    WindowHarness h;
    h.writePrefs(ThreeAccounts("order=slack-a,zoho-b,teams-c\n"));
    TContainerForm& w = OpenShown(h);
    // A short window: the service bar shows about one button and scrolls.
    w.resize(1100, 330);
    WindowHarness::flush();
    QScrollBar* scroll = w.ServicesBar->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    scroll->setValue(64);
    WindowHarness::flush();
    TSidebarButton* zoho = w.ServiceButtons[1];
    EXPECT_EQ(InWindow(w, zoho), QPoint(7, 4));
    // The pointer 70 pixels down the window is 134 pixels into the content: the third slot.
    PressAndMove(w, zoho, {30, 30}, {{37, 50}, {37, 70}});
    Release(w, zoho, {37, 70});
    EXPECT_EQ(w.ServiceOrder, (TServiceOrder{0, 2, 1}));
    EXPECT_TRUE(Contains(h.readPrefs(), "order=slack-a,teams-c,zoho-b"));
}

TEST_F(SidebarWindow, TheShippedCustomBackgroundComposesIcons)
{
    testsupport::TempDir dir;
    QImage favicon(16, 16, QImage::Format_ARGB32);
    favicon.fill(QColor(0, 128, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(favicon.save(&buffer, "PNG"));
    const std::string out = dir.file("custom-icons/custom-x.png");
    ASSERT_TRUE(CreateCustomServiceIcon(AssetsPath("services/custom-background.png"), png.toStdString(), out));
    const QImage icon(QString::fromStdString(out));
    EXPECT_EQ(icon.size(), QSize(128, 128));
    EXPECT_EQ(icon.pixelColor(64, 64), QColor(0, 128, 0));
}

TEST_F(SidebarWindow, EscapeOrAReleaseAwayFromTheBarPutsTheOrderBack)
{
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "escape" : "released over the workspace");
        WindowHarness h;
        h.writePrefs(ThreeAccounts("order=slack-a,zoho-b,teams-c\n"));
        TContainerForm& w = OpenShown(h);
        h.tick();
        const std::string before = h.readPrefs();
        TSidebarButton* slack = w.ServiceButtons[0];
        PressAndMove(w, slack, {30, 30}, {{37, 100}, {37, 160}});
        EXPECT_EQ(w.ServiceOrder, (TServiceOrder{1, 2, 0}));
        if (escape) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&w, &key);
            EXPECT_EQ(w.ServiceOrder, (TServiceOrder{0, 1, 2}));
            // The pointer keeps moving until the button is let go: nothing moves any more.
            Mouse(slack, QEvent::MouseMove, w.mapToGlobal(QPoint(37, 100)), Qt::NoButton, Qt::LeftButton);
            Release(w, slack, {37, 100});
        } else {
            Mouse(slack, QEvent::MouseMove, w.mapToGlobal(QPoint(500, 300)), Qt::NoButton, Qt::LeftButton);
            Release(w, slack, {500, 300});
        }
        EXPECT_EQ(w.ServiceOrder, (TServiceOrder{0, 1, 2}));
        EXPECT_FALSE(w.DragInProgress);
        EXPECT_EQ(InWindow(w, slack), QPoint(7, 4));
        EXPECT_EQ(h.readPrefs(), before);
        EXPECT_FALSE(slack->isDown());
    }
}

TEST_F(SidebarWindow, PastTheLastVisibleButtonStaysAheadOfHibernatedOnes)
{
    WindowHarness h;
    h.writePrefs(ThreeAccounts("order=slack-a,zoho-b,teams-c\n", "[teams-c]\nhibernated=1\n"));
    TContainerForm& w = OpenShown(h);
    EXPECT_FALSE(w.ServiceButtons[2]->isVisibleTo(&w));
    // Slack dropped low in the bar, over the bottom bar's part of the sidebar: after Zoho, the
    // last visible button, and still ahead of the hibernated Teams.
    TSidebarButton* slack = w.ServiceButtons[0];
    PressAndMove(w, slack, {30, 30}, {{37, 600}});
    Release(w, slack, {37, 600});
    EXPECT_EQ(w.ServiceOrder, (TServiceOrder{1, 0, 2}));
    EXPECT_EQ(InWindow(w, slack), QPoint(7, 68));
    EXPECT_EQ(InWindow(w, w.ServiceButtons[1]), QPoint(7, 4));
    EXPECT_TRUE(Contains(h.readPrefs(), "order=zoho-b,slack-a,teams-c"));
}

TEST_F(SidebarWindow, AnAccountRowHandleStartsAReorderThatEndsWithoutADrop)
{
    WindowHarness h;
    h.writePrefs(ThreeAccounts(""));
    TContainerForm& w = OpenShown(h);
    auto* row = new TAccountRow(w.AccountsList->widget());
    row->setGeometry(26, 142, 300, 56);
    w.AddAccountRowDrag(row);
    // Outside the handle a press is a click, not a drag.
    PressAndMove(w, row, {150, 28}, {{row->mapTo(&w, QPoint(150, 60))}});
    EXPECT_FALSE(w.DragInProgress);
    Release(w, row, row->mapTo(&w, QPoint(150, 60)));

    PressAndMove(w, row, {10, 28}, {row->mapTo(&w, QPoint(10, 60))});
    EXPECT_TRUE(w.DragInProgress);
    EXPECT_EQ(w.PreDragOrder, (TServiceOrder{0, 1, 2}));
    // The list's own drag-over moves the order; a drag that ends without a drop restores it.
    MoveService(w.ServiceOrder, 2, 0);
    Release(w, row, row->mapTo(&w, QPoint(10, 60)));
    EXPECT_FALSE(w.DragInProgress);
    EXPECT_EQ(w.ServiceOrder, (TServiceOrder{0, 1, 2}));
    // A row is never accepted over the sidebar.
    EXPECT_FALSE(w.ServiceDragOver(w.Sidebar, QPoint(30, 30), row, false));
}

TEST_F(SidebarWindow, ThePositionChoiceMovesTheBarAndARestartKeepsIt)
{
    WindowHarness h;
    h.writePrefs(ThreeAccounts(""));
    {
        TContainerForm& w = OpenShown(h);
        w.ShowSettingsSection(1);
        // The last item ("Bottom", circle from 274, caption to 298) lies within the choice, clear
        // of the "Dark mode" box below it, so all of it is seen and takes clicks.
        EXPECT_GE(w.PositionChoice->geometry().bottom(), 166 + 36 * 3 + 24);
        EXPECT_FALSE(w.PositionChoice->geometry().intersects(w.ThemeCheck->geometry()));
        const struct {
            int item;
            QRect bar;
        } rows[] = {{1, {1025, 0, 75, 750}}, {3, {0, 675, 1100, 75}}, {2, {0, 0, 1100, 75}}, {0, {0, 0, 75, 750}}, {1, {1025, 0, 75, 750}}};
        for (const auto& r : rows) {
            Mouse(w.PositionChoice, QEvent::MouseButtonPress, w.PositionChoice->mapToGlobal(QPoint(35, 174 + 36 * r.item)),
                  Qt::LeftButton, Qt::LeftButton);
            EXPECT_EQ(w.BarPosition, r.item);
            EXPECT_EQ(w.Sidebar->geometry(), r.bar) << r.item;
            EXPECT_TRUE(Contains(h.readPrefs(), "position=" + std::to_string(r.item)));
        }
        // The workspace takes the rest of the window.
        EXPECT_EQ(w.Workspace->geometry(), QRect(0, 0, 1025, 750));
        EXPECT_EQ(w.ResizeHandle->geometry(), QRect(0, 0, 7, 750));
        EXPECT_EQ(w.ResizeHandle->cursor().shape(), Qt::SplitHCursor);
    }
    TContainerForm& again = OpenShown(h);
    EXPECT_EQ(again.BarPosition, 1);
    EXPECT_EQ(again.PositionChoice->ItemIndex(), 1);
    EXPECT_EQ(again.Sidebar->geometry(), QRect(1025, 0, 75, 750));
}

}  // namespace
