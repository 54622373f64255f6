// The right-hand panel in the main window (offscreen): its three buttons open, switch and close
// it, it slides to its ends and keeps its width beside the pages, and its lists show the
// calendar store, the download history and the tasks.
#include "ContainerTestSupport.h"

#include "uCalendarFormat.h"
#include "uComboCalendar.h"
#include "uPanelAnimation.h"
#include "uPortableTime.h"
#include "uWorkspacePanel.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

const char* const CalendarOn = "[combo-calendar]\nenabled=1\n";

// Gathers labels at any depth and drops empty ones, so counts of texts cover only labels that say
// something.
std::vector<std::string> Texts(QWidget* content)
{
    std::vector<std::string> out;
    for (QLabel* l : content->findChildren<QLabel*>())
        if (!l->text().isEmpty())
            out.push_back(FromQ(l->text()));
    return out;
}

// Compares whole strings, so a label with extra text around the wanted words does not count.
bool Has(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The clickable entries of a list, top to bottom.
std::vector<QWidget*> Entries(QWidget* content)
{
    // Only direct children that themselves contain a label count, which leaves out bare labels
    // such as day headings and the "nothing here" messages.
    std::vector<QWidget*> out;
    for (QObject* o : content->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->findChildren<QLabel*>().isEmpty())
            out.push_back(w);
    // Child order need not be the order on screen, so the rows are sorted by position before tests
    // index them.
    std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return out;
}

void LeftClick(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

// Gives each test its own harness, with a window whose preferences, clock and dialogs the test
// controls. Slides are driven by moving h.now and calling RightPanelAnimate, so no test waits for
// real time to pass.
class RightPanelWindow : public ::testing::Test {
protected:
    TContainerForm& Open(const std::string& prefs = std::string())
    {
        // The preferences have to be written before the window is opened for it to start with
        // them.
        h.writePrefs(prefs);
        TContainerForm& w = h.open();
        w.resize(1100, 750);
        w.show();
        WindowHarness::flush();
        return w;
    }
    // Runs the slide to its end, 16 ms a step on the window's clock.
    void Slide(TContainerForm& w, int steps = 20)
    {
        // Twenty steps cover 320 ms, more than the 200 ms slide, which ends at step 13 (208 ms).
        // The limit keeps a timer that never stops from hanging the test.
        for (int i = 0; i < steps && w.RightPanelTimer->isActive(); ++i) {
            h.now += 16;
            w.RightPanelAnimate();
        }
    }
    int WorkspaceWidth(TContainerForm& w) const { return w.Workspace->width(); }

    WindowHarness h;
};

} // namespace

TEST_F(RightPanelWindow, ButtonsOpenSwitchAndCloseThePanelWhichSlidesToItsEnds)
{
    TContainerForm& w = Open();
    const int ws = WorkspaceWidth(w);
    ASSERT_EQ(w.RightPanelFullWidth, WorkspacePanelWidth(ws));
    EXPECT_FALSE(w.RightPanel->isVisible());
    const int pagesWidth = w.Pages->width();
    EXPECT_EQ(pagesWidth, ws);

    // Open: the panel starts outside the workspace and slides in over the pages.
    LeftClick(w.DownloadsButton);
    // The mode is 0 when closed, 1 for the Agenda, 2 for Downloads and 3 for Tasks.
    EXPECT_EQ(w.RightPanelMode, 2);
    EXPECT_TRUE(w.DownloadsButton->isChecked());
    EXPECT_FALSE(w.AgendaButton->isChecked());
    EXPECT_TRUE(w.RightPanel->isVisible());
    EXPECT_TRUE(w.RightPanelTimer->isActive());
    EXPECT_EQ(w.RightPanelTimer->interval(), 16);
    // No step has run yet, so the visible width is 0 and the left edge lies exactly on the
    // workspace's right edge.
    EXPECT_EQ(w.RightPanel->x(), ws);
    // Half of the 200 ms slide. The expected width comes from AnimatedPanelWidth, so this checks
    // that the window passes it the right start, end and elapsed time.
    h.now += 100;
    w.RightPanelAnimate();
    EXPECT_EQ(w.RightPanelVisibleWidth, AnimatedPanelWidth(0, w.RightPanelFullWidth, 100, 200));
    EXPECT_EQ(w.RightPanel->x(), ws - w.RightPanelVisibleWidth);
    EXPECT_EQ(w.Pages->width(), ws) << "the pages narrow only once the panel is in";
    h.now += 100;
    w.RightPanelAnimate();
    EXPECT_FALSE(w.RightPanelTimer->isActive());
    EXPECT_EQ(w.RightPanelVisibleWidth, w.RightPanelFullWidth);
    EXPECT_EQ(w.RightPanel->geometry(), QRect(ws - w.RightPanelFullWidth, 38, w.RightPanelFullWidth, w.Workspace->height() - 38));
    // The spacer takes up the panel's width beside the pages; showing it is what goes with the
    // narrower pages checked next.
    EXPECT_TRUE(w.RightPanelSpacer->isVisible());
    EXPECT_EQ(w.Pages->width(), ws - w.RightPanelFullWidth);
    EXPECT_EQ(w.RightPanel->Heading()->text(), QStringLiteral("Downloads"));

    // Another list switches the content without a slide.
    LeftClick(w.TasksButton);
    EXPECT_EQ(w.RightPanelMode, 3);
    EXPECT_FALSE(w.RightPanelTimer->isActive());
    EXPECT_TRUE(w.TasksButton->isChecked());
    EXPECT_FALSE(w.DownloadsButton->isChecked());
    EXPECT_EQ(w.RightPanel->Heading()->text(), QStringLiteral("Tasks"));
    EXPECT_EQ(w.RightPanel->x(), ws - w.RightPanelFullWidth);

    // The same button again closes it: the pages widen at once, the panel slides out.
    LeftClick(w.TasksButton);
    EXPECT_EQ(w.RightPanelMode, 0);
    EXPECT_FALSE(w.TasksButton->isChecked());
    EXPECT_FALSE(w.RightPanelSpacer->isVisible());
    EXPECT_EQ(w.Pages->width(), ws);
    // The panel has to stay visible while it slides out; it is hidden only when its width reaches
    // 0.
    EXPECT_TRUE(w.RightPanel->isVisible());
    Slide(w);
    EXPECT_EQ(w.RightPanelVisibleWidth, 0);
    EXPECT_FALSE(w.RightPanel->isVisible());
    EXPECT_FALSE(w.RightPanelTimer->isActive());
}

TEST_F(RightPanelWindow, WidthFollowsTheWindowAlsoDuringASlide)
{
    TContainerForm& w = Open();
    LeftClick(w.AgendaButton);
    Slide(w);
    // Pins the width at the 1100-pixel window, so the narrower sizes below start from a known
    // value.
    ASSERT_EQ(w.RightPanelFullWidth, 334);
    for (int width : {700, 520, 400}) {
        SCOPED_TRACE(width);
        w.resize(width, 600);
        WindowHarness::flush();
        // Read again for each size, because the workspace and not the window sets the panel's
        // width.
        const int ws = WorkspaceWidth(w);
        EXPECT_EQ(w.RightPanelFullWidth, WorkspacePanelWidth(ws));
        // An open panel at rest takes its new width at once, without a slide.
        EXPECT_EQ(w.RightPanelVisibleWidth, w.RightPanelFullWidth);
        EXPECT_EQ(w.RightPanel->width(), w.RightPanelFullWidth);
        EXPECT_EQ(w.RightPanel->x(), ws - w.RightPanelFullWidth);
        EXPECT_EQ(w.RightPanelSpacer->width(), w.RightPanelFullWidth);
        EXPECT_EQ(w.Pages->width(), ws - w.RightPanelFullWidth);
    }

    // A resize in the middle of the opening slide goes on from the scaled width.
    LeftClick(w.AgendaButton);
    // The panel was open, so the click above closes it. Letting it slide out fully makes the next
    // opening start from width 0.
    Slide(w);
    w.resize(1100, 750);
    WindowHarness::flush();
    ASSERT_EQ(w.RightPanelFullWidth, 334);
    LeftClick(w.AgendaButton);
    h.now += 100;
    w.RightPanelAnimate();
    const int halfway = w.RightPanelVisibleWidth;   // 292 of 334
    // Takes the workspace's excess over 370 off the window, whatever width the rest of the window
    // uses.
    w.resize(w.width() - (WorkspaceWidth(w) - 370), 750);   // workspace 370: panel 200
    WindowHarness::flush();
    ASSERT_EQ(w.RightPanelFullWidth, 200);
    // With 292 of 334 visible, 292 * 200 / 334 is 174.85, rounded to 175. The share of the panel
    // that shows is kept, not its pixel width.
    const int scaled = static_cast<int>(std::lround(halfway * 200.0 / 334));
    EXPECT_EQ(w.RightPanelVisibleWidth, scaled);
    EXPECT_TRUE(w.RightPanelTimer->isActive());
    // One more step must continue from the scaled width; a slide computed from the old start or
    // end could fall below it or pass 200.
    h.now += 16;
    w.RightPanelAnimate();
    EXPECT_GE(w.RightPanelVisibleWidth, scaled) << "no jump back";
    EXPECT_LE(w.RightPanelVisibleWidth, 200);
    Slide(w);
    EXPECT_EQ(w.RightPanelVisibleWidth, 200);
    EXPECT_EQ(w.Pages->width(), WorkspaceWidth(w) - 200);
}

TEST_F(RightPanelWindow, DownloadsListShowsTheHistoryAndOnlyCompleteFilesOpen)
{
    TContainerForm& w = Open();
    testsupport::TempDir files;
    // The angle brackets are there to show that a file name is displayed literally and not read as
    // markup.
    const std::string saved = files.file("report <b>1.pdf");
    std::ofstream(saved) << "pdf";
    // This file is never created on disk, which sets up the "no longer at its saved location" case
    // below.
    w.DownloadHistory->Update(files.file("gone.zip"), "Mail", "Complete");
    w.DownloadHistory->Update(files.file("stopped.iso"), "Chat", "Interrupted");
    w.DownloadHistory->Update(saved, "Team <i>chat</i>", "Downloading");
    w.DownloadHistory->Update(saved, "Team <i>chat</i>", "Complete");
    std::vector<std::string> opened;
    // Replaces the open action with a recorder, so the test sees the path and launches no program.
    w.RightPanel->OpenFile = [&](const std::string& path) { opened.push_back(path); };

    LeftClick(w.DownloadsButton);
    TWorkspacePanel& p = *w.RightPanel;
    EXPECT_EQ(p.Subheading()->text(), QStringLiteral("Files saved from your services"));
    EXPECT_TRUE(p.Footer()->isVisible());
    EXPECT_TRUE(p.ClearButton()->isEnabled());
    const auto cards = Entries(p.Content());
    // Four updates give three cards: the second update for the same path changes its entry instead
    // of adding one. The latest entry comes first, so the cards are the report, the interrupted
    // file and the missing one.
    ASSERT_EQ(cards.size(), 3u);
    const auto first = Texts(cards[0]);
    EXPECT_TRUE(Has(first, "report <b>1.pdf")) << "the file's name as it is";
    EXPECT_TRUE(Has(first, "Team <i>chat</i>  \u00B7  Complete"));
    // Checks the format of every label, since one left on automatic detection could render the
    // brackets in names as HTML.
    for (QLabel* l : p.Content()->findChildren<QLabel*>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    EXPECT_EQ(cards[0]->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_NE(cards[1]->cursor().shape(), Qt::PointingHandCursor) << "interrupted";
    EXPECT_EQ(cards[0]->width(), 292);

    // A complete file opens; the action runs once the click has returned.
    LeftClick(cards[0]);
    EXPECT_TRUE(opened.empty());
    // Runs the queued action; the path must reach the recorder only now.
    WindowHarness::flush();
    EXPECT_EQ(opened, (std::vector<std::string>{saved}));
    // One that is not complete does nothing; one that is gone says so; a failure says so.
    LeftClick(Entries(p.Content())[1]);
    // The rows are fetched again before each click, as handling the previous one may have replaced
    // the widgets that older pointers refer to.
    WindowHarness::flush();
    EXPECT_EQ(opened.size(), 1u);
    LeftClick(Entries(p.Content())[2]);
    WindowHarness::flush();
    // Stops the test if no dialog was recorded, since back() on an empty list is undefined.
    ASSERT_FALSE(h.dialogs.shown.empty());
    EXPECT_EQ(h.dialogs.shown.back(), "This file is no longer at its saved location.");
    // An exception from the handler must end in a dialog with a general message; its own text,
    // "no", is not shown.
    w.RightPanel->OpenFile = [](const std::string&) { throw std::runtime_error("no"); };
    LeftClick(Entries(p.Content())[0]);
    WindowHarness::flush();
    EXPECT_EQ(h.dialogs.shown.back(), "The file could not be opened.");

    // A new download opens in the list at once; "Clear download list" empties it.
    w.DownloadHistory->Update(files.file("new.bin"), "Mail", "Downloading");
    // Checked without a flush, so the list has to be rebuilt inside the update itself.
    EXPECT_EQ(Entries(p.Content()).size(), 4u);
    p.ClearButton()->click();
    WindowHarness::flush();
    EXPECT_EQ(w.DownloadHistory->Count(), 0u);
    EXPECT_TRUE(Has(Texts(p.Content()), "Your downloads will appear here."));
    EXPECT_FALSE(p.ClearButton()->isEnabled());
    p.FolderButton()->click();
    WindowHarness::flush();
    EXPECT_EQ(h.foldersOpened.size(), 1u);
}

TEST_F(RightPanelWindow, ADownloadThatStartsOpensTheDownloadsList)
{
    h.writePrefs("[services]\nversion=1\ncount=1\nid0=slack-a\n[service-slack-a]\nprovider=slack\nparent=\n");
    TContainerForm& w = h.open();
    w.resize(1100, 750);
    w.show();
    ASSERT_TRUE(h.view(0).downloadDetected);
    // This signal names no file. It opens the list but adds no row, as the count of one after the
    // next signal shows.
    h.view(0).downloadDetected();
    EXPECT_EQ(w.RightPanelMode, 2);
    // Clicking the button of the list already showing closes it, so the next signal has to open it
    // again.
    LeftClick(w.DownloadsButton);
    ASSERT_EQ(w.RightPanelMode, 0);
    h.view(0).downloadChanged("/d/a.bin", "Downloading");
    WindowHarness::flush();
    EXPECT_EQ(w.RightPanelMode, 2);
    EXPECT_EQ(Entries(w.RightPanel->Content()).size(), 1u);
    // The same path again changes the row's status; the service's name, "Slack", is shown as the
    // source.
    h.view(0).downloadChanged("/d/a.bin", "Complete");
    WindowHarness::flush();
    EXPECT_TRUE(Has(Texts(w.RightPanel->Content()), "Slack  \u00B7  Complete"));
}

TEST_F(RightPanelWindow, AgendaListsTheNextSevenDaysOfTheStore)
{
    TContainerForm& w = Open(CalendarOn);
    ASSERT_TRUE(w.ComboStore);
    // All dates are relative to the current local day, because the panel counts its seven days
    // from there.
    const TDayNumber today = LocalDateTimeNow().Day();
    const std::string cal = "caldav-{7D3B2A6F-5C1E-4B8A-9F00-1234567890AB}";
    w.ComboStore->AddRemoteCalendars("{AAAAAAAA-5C1E-4B8A-9F00-1234567890AB}", "a@example.com",
                                     {{cal, "Team <b>cal</b>", "https://dav.example.test/c/", isAdvertised, ckGeneric}});
    w.ComboStore->SetCalendarColor(cal, "#ff0000");
    const auto occurrence = [&](const std::string& title, TDayNumber day, int start, int end, bool allDay = false) {
        TCalendarOccurrence o;
        o.UID = title;
        o.Title = title;
        o.StartLocal = TLocalDateTime::FromDayMinute(day, start);
        // An all-day entry ends at minute 0 of the next day, so its end is exclusive.
        o.EndLocal = TLocalDateTime::FromDayMinute(allDay ? day + 1 : day, allDay ? 0 : end);
        o.AllDay = allDay;
        return o;
    };
    // The stored range is wider than the seven days shown, so it is the panel that has to leave
    // out yesterday's entry and the one eight days ahead. Minute 545 is 9 * 60 + 5, shown as "9:05
    // am".
    w.ComboStore->ReplaceRemoteOccurrences(cal, today - 1, today + 10,
                                           {occurrence("Long over", today - 1, 600, 660),
                                            occurrence("Stand-up <i>x</i>", today + 1, 545, 560),
                                            occurrence("Holiday", today + 2, 0, 0, true),
                                            occurrence("Too far", today + 8, 600, 660)});
    LeftClick(w.AgendaButton);
    TWorkspacePanel& p = *w.RightPanel;
    EXPECT_EQ(p.Heading()->text(), QStringLiteral("Agenda"));
    EXPECT_EQ(p.Subheading()->text(), QStringLiteral("Your next seven days, together"));
    const auto texts = Texts(p.Content());
    EXPECT_TRUE(Has(texts, "TOMORROW"));
    EXPECT_TRUE(Has(texts, "9:05 am"));
    EXPECT_TRUE(Has(texts, "Stand-up <i>x</i>"));
    EXPECT_TRUE(Has(texts, "Team <b>cal</b>"));
    EXPECT_TRUE(Has(texts, "All day"));
    EXPECT_TRUE(Has(texts, FromQ(TWorkspacePanel::AgendaDayHeading(today + 2, today))));
    EXPECT_FALSE(Has(texts, "Long over"));
    EXPECT_FALSE(Has(texts, "Too far"));
    // Only the two events count as rows; the day headings are labels without children.
    EXPECT_EQ(Entries(p.Content()).size(), 2u);

    // Switched off: the panel says how to switch it on.
    w.ComboEnabled = false;
    // Setting the flag alone redraws nothing. The events are still in the store, so the message
    // depends on the flag and not on an empty list.
    w.RefreshRightPanel();
    EXPECT_TRUE(Has(Texts(p.Content()), "Enable ComboCalendar in Settings to see your agenda here."));
}

TEST_F(RightPanelWindow, ClickedEntriesWhoseHandlersRebuildTheListNeverTouchAFreedControl)
{
    // Every click below rebuilds the list it came from, once directly and once during a nested
    // event loop (as a modal dialog runs one); run under the sanitizer build this catches a row
    // that is freed while its own handler still runs.
    TContainerForm& w = Open(CalendarOn);
    const TDayNumber today = LocalDateTimeNow().Day();
    const std::string cal = "caldav-{8D3B2A6F-5C1E-4B8A-9F00-1234567890AB}";
    w.ComboStore->AddRemoteCalendars("{BBBBBBBB-5C1E-4B8A-9F00-1234567890AB}", "a@example.com",
                                     {{cal, "Work", "https://dav.example.test/w/", isAdvertised, ckGeneric}});
    TCalendarOccurrence o;
    o.UID = o.Title = "Review";
    o.StartLocal = TLocalDateTime::FromDayMinute(today + 1, 600);
    o.EndLocal = TLocalDateTime::FromDayMinute(today + 1, 660);
    w.ComboStore->ReplaceRemoteOccurrences(cal, today, today + 7, {o});

    int clicks = 0;
    std::vector<std::string> titles;
    // The handler rebuilds the list before and after running events, so the clicked row is
    // replaced while the click is still being handled.
    w.RightPanel->OnAgendaEventClick = [&](const TComboEvent& e) {
        ++clicks;
        titles.push_back(e.Title);
        w.RefreshRightPanel();
        QCoreApplication::processEvents();
        // Asks for pending deleteLater() deletions explicitly, since processEvents() alone need
        // not carry them out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w.RefreshRightPanel();
    };
    LeftClick(w.AgendaButton);
    for (int round = 0; round < 3; ++round) {
        // Fetched anew in each round, because the click before it has replaced the row.
        const auto rows = Entries(w.RightPanel->Content());
        ASSERT_EQ(rows.size(), 1u);
        LeftClick(rows[0]);
        WindowHarness::flush();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(titles, (std::vector<std::string>{"Review", "Review", "Review"}));

    // The same for a download whose opening rebuilds the Downloads list.
    testsupport::TempDir files;
    const std::string saved = files.file("a.txt");
    std::ofstream(saved) << "a";
    w.DownloadHistory->Update(saved, "Mail", "Complete");
    w.RightPanel->OpenFile = [&](const std::string& path) {
        // Adding a second entry to the history rebuilds the list that holds the clicked row.
        w.DownloadHistory->Update(path + ".copy", "Mail", "Downloading");
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    LeftClick(w.DownloadsButton);
    LeftClick(Entries(w.RightPanel->Content()).back());
    WindowHarness::flush();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Entries(w.RightPanel->Content()).size(), 2u);

    // The real details hand-over of the calendar view opens the event's details (closed here as
    // soon as they show) and redraws the Agenda afterwards.
    w.RightPanel->OnAgendaEventClick = [&](const TComboEvent& e) { w.AgendaEventClicked(e); };
    LeftClick(w.AgendaButton);
    QString opened;
    // The details dialog runs its own event loop, so the test cannot go on until it closes; a
    // timer that fires inside that loop has to close it.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // There is no modal widget until the dialog shows, so the timer tries again every 5 ms.
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            opened = dialog->objectName();
            dialog->close();
        }
    });
    closer.start(5);
    LeftClick(Entries(w.RightPanel->Content())[0]);
    WindowHarness::flush();
    closer.stop();
    EXPECT_EQ(opened, QStringLiteral("EventDetailsDialog"));
    EXPECT_EQ(Entries(w.RightPanel->Content()).size(), 1u);
}

TEST_F(RightPanelWindow, BothLooksAndTheAgendaOpenAtStart)
{
    TContainerForm& w = Open();
    LeftClick(w.AgendaButton);
    Slide(w);
    const QColor light = w.RightPanel->palette().color(QPalette::Window);
    EXPECT_EQ(light, QColor(248, 249, 252));
    // The panel stays open here, so its colours must change in place, with the heading and the
    // list kept.
    w.ThemeCheck->click();
    EXPECT_EQ(w.RightPanel->palette().color(QPalette::Window), QColor(12, 25, 42));
    EXPECT_EQ(w.RightPanel->Heading()->palette().color(QPalette::WindowText), QColor(240, 246, 255));
    EXPECT_EQ(w.RightPanel->Heading()->text(), QStringLiteral("Agenda"));

    // Saved with the Agenda open, it opens again with the window.
    w.SaveWindowBounds();
    // The bounds have to be saved before this call, and w refers to a window that is gone after
    // it; only "again" may be used from here on.
    h.destroy();
    TContainerForm& again = h.open();
    EXPECT_EQ(again.RightPanelMode, 1);
    EXPECT_TRUE(again.AgendaButton->isChecked());
}

TEST(WorkspacePanel, TasksListTellsWhatItWaitsForAndListsAtMost500Tasks)
{
    TWorkspacePanel p;
    p.resize(334, 700);
    // Returns the text if there is exactly one, otherwise a count, so a failed comparison tells
    // how many labels were there.
    const auto message = [&] {
        const auto t = Texts(p.Content());
        return t.size() == 1 ? t[0] : std::string("(") + std::to_string(t.size()) + " texts)";
    };
    // A task is passed in the first three cases as well, to show that each message replaces the
    // list even when there is something to list.
    TTaskItems tasks(1);
    tasks[0].Id = "a";
    tasks[0].Title = "Call";
    // Switched off, loading, a failure, nothing: in this order of precedence.
    p.ShowTasks(tasks, false, false, true, "Could not refresh Zoho tasks: down");
    // Off, loading and failed all hold in this call. The next calls remove one condition at a
    // time, so each message proves its place in the order.
    EXPECT_EQ(message(), "Enable ComboCalendar to see Zoho tasks.");
    p.ShowTasks(tasks, true, false, true, "Could not refresh Zoho tasks: down");
    EXPECT_EQ(message(), "Checking Zoho for tasks\u2026");
    p.ShowTasks(tasks, true, false, false, "Could not refresh Zoho tasks: <b>down</b>");
    EXPECT_EQ(message(), "Could not refresh Zoho tasks: <b>down</b>");
    p.ShowTasks({}, true, false, false, "");
    EXPECT_EQ(message(), "No tasks found. In Zoho Calendar, enable Zoho Tasks under Settings \u2192 Synchronize \u2192 "
                         "CalDAV \u2192 App Calendars.");
    EXPECT_EQ(p.Heading()->text(), QStringLiteral("Tasks"));
    EXPECT_EQ(p.Subheading()->text(), QStringLiteral("Zoho Tasks \u00B7 view only"));
    // The panel is never shown, so isVisible() would be false for any child; isVisibleTo() tells
    // whether the footer itself is hidden.
    EXPECT_FALSE(p.Footer()->isVisibleTo(&p));

    // The detail line.
    TTaskItem t;
    t.ListName = "Errands";
    t.AccountName = "ann@example.test";
    EXPECT_EQ(TWorkspacePanel::TaskDetail(t), QStringLiteral("No due date \u00B7 Errands \u00B7 ann@example.test"));
    t.HasDueDate = true;
    t.DueDate = EncodeDayNumber(2025, 3, 3);
    // An empty part is dropped together with its separator, so no dot is left at the end.
    t.AccountName.clear();
    EXPECT_EQ(TWorkspacePanel::TaskDetail(t), QStringLiteral("Due ") + FormatMonthDayYear(t.DueDate) +
                                                  QStringLiteral(" \u00B7 Errands"));
    // The due date is still set, so "Completed" takes its place and is not added to it.
    t.Completed = true;
    t.ListName.clear();
    EXPECT_EQ(TWorkspacePanel::TaskDetail(t), QStringLiteral("Completed"));

    // 501 tasks: 500 rows, one untitled, and the note.
    TTaskItems many(501);
    for (std::size_t i = 0; i < many.size(); ++i) {
        many[i].Id = std::to_string(i);
        many[i].Title = i == 3 ? std::string() : "Task " + std::to_string(i);
    }
    p.ShowTasks(many, true, true, false, "");
    const auto texts = Texts(p.Content());
    // Each row has a title and a detail label, so 500 * 2 + 1 note makes 1001 texts.
    EXPECT_EQ(texts.size(), 1001u);
    EXPECT_TRUE(Has(texts, "(Untitled task)"));
    EXPECT_TRUE(Has(texts, "Task 499"));
    // Numbering starts at 0, so "Task 500" is the 501st task and the first one left out.
    EXPECT_FALSE(Has(texts, "Task 500"));
    EXPECT_EQ(texts.back(), "Showing the first 500 tasks.");
    QLabel* first = nullptr;
    for (QLabel* l : p.Content()->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("Task 0"))
            first = l;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->geometry(), QRect(20, 8, 285, 22));
    // The tooltip is parsed as HTML and turned back into plain text, so the check is on what the
    // user reads and not on the markup around it.
    QTextDocument hint;
    hint.setHtml(first->toolTip());
    EXPECT_EQ(hint.toPlainText(), QStringLiteral("Task 0"));
    // Room for all rows of 58 pixels below a top margin of 8, at least 29008 pixels, so the last
    // one can be reached by scrolling.
    EXPECT_GE(p.Content()->height(), 8 + 500 * 58);
}

TEST(WorkspacePanel, SmallRulesOfTheLists)
{
    const TDayNumber today = EncodeDayNumber(2025, 3, 3);
    EXPECT_EQ(TWorkspacePanel::AgendaDayHeading(today, today), QStringLiteral("TODAY"));
    EXPECT_EQ(TWorkspacePanel::AgendaDayHeading(today + 1, today), QStringLiteral("TOMORROW"));
    const QString later = TWorkspacePanel::AgendaDayHeading(today + 2, today);
    // Compared with its own upper-case form, so this holds for whatever text comes before the
    // date.
    EXPECT_EQ(later, later.toUpper());
    EXPECT_TRUE(later.endsWith(FormatMonthDay(today + 2).toUpper())) << later.toStdString();
    EXPECT_EQ(TWorkspacePanel::EventColor("#102030"), QColor(16, 32, 48));
    // The unreadable last channel takes 222, the blue of the default colour (70, 128, 222), while
    // 16 and 32 are kept. A name such as "blue" gives the whole default.
    EXPECT_EQ(TWorkspacePanel::EventColor("#1020zz"), QColor(16, 32, 222)) << "each channel on its own";
    EXPECT_EQ(TWorkspacePanel::EventColor("blue"), QColor(70, 128, 222));
    EXPECT_EQ(TWorkspacePanel::EventColor(""), QColor(70, 128, 222));
}
