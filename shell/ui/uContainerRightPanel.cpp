// The main window's right-hand panel: which list it shows, its slide in and out over the pages,
// and its width beside them.
#include "uContainer.h"

#include "uDiagnostics.h"
#include "uPanelAnimation.h"
#include "uPortableTime.h"
#include "uUserErrors.h"

#include <QTimer>

#include <cmath>

namespace {

const QString Prefix = QStringLiteral("Lumivane: ");

} // namespace

void TContainerForm::WireRightPanel()
{
    // A button's tag is the number of the list it opens. A checkable button flips itself on a
    // click, so ToggleRightPanel sets all three checks again from the mode it settles on.
    for (TWorkspaceActionButton* button : {AgendaButton, DownloadsButton, TasksButton}) {
        button->setCheckable(true);
        const int mode = button->Tag();
        connect(button, &QAbstractButton::clicked, this,
                [this, mode] { GuardedCall(this, Prefix, [&] { ToggleRightPanel(mode); }); });
    }
    connect(RightPanelTimer, &QTimer::timeout, this, [this] { GuardedTick(FromQ(Prefix), [&] { RightPanelAnimate(); }); });
    RightPanel->OnAgendaEventClick = [this](const TComboEvent& event) { AgendaEventClicked(event); };
    RightPanel->OnClear = [this] { ClearDownloads(); };
    RightPanel->OnFolder = [this] { OpenDownloadsFolder(); };
    RightPanel->ShowMessage = [this](const QString& text) { dialogs_->ShowMessage(text); };
}

void TContainerForm::RefreshRightPanel()
{
    if (!RightPanel || RightPanelMode == 0)
        return;
    // Read before the list is rebuilt and put back at the end, so that a refresh while someone is
    // reading does not move the list.
    const int scroll = RightPanel->GetScrollPosition();
    const bool calendar = ComboEnabled && ComboStore;
    switch (RightPanelMode) {
    case 2:
        RightPanel->ShowDownloads(DownloadHistory ? DownloadHistory->Entries() : TDownloadEntries(), ComboDarkMode);
        break;
    case 3:
        if (CalendarJobs) {
            const TCalendarJobs& jobs = CalendarJobs->Jobs();
            RightPanel->ShowTasks(jobs.TaskItems(), calendar, ComboDarkMode, TaskPending || jobs.TaskLoading(),
                                  jobs.TaskError());
        }
        break;
    default: {
        TComboEvents events;
        TComboCalendarInfos calendars;
        if (calendar) {
            try {
                // Today and the six days after it, visible calendars only.
                const TDayNumber today = LocalDateTimeNow().Day();
                events = ComboStore->EventsForRange(TLocalDateTime::FromDay(today), TLocalDateTime::FromDay(today + 7),
                                                    true, false);
                calendars = ComboStore->Calendars();
            } catch (const std::exception& e) {
                // Also called from the tick: a locked or damaged cache shows an empty Agenda.
                WriteDiagnostic(std::string("Lumivane: unable to read the agenda: ") + e.what());
                // Calendars() can raise after the events were already read; clearing them keeps
                // the Agenda from showing events without their calendars.
                events.clear();
            }
        }
        RightPanel->ShowAgenda(events, calendars, calendar, ComboDarkMode);
        break;
    }
    }
    RightPanel->SetScrollPosition(scroll);
}

void TContainerForm::ToggleRightPanel(int mode)
{
    // Asking for the list already shown closes the panel: with mode 2 open, 2 gives 0, while 3
    // switches to list 3 and leaves the panel open.
    const int wanted = mode == RightPanelMode ? 0 : mode;
    RightPanelMode = wanted;
    for (TWorkspaceActionButton* button : {AgendaButton, DownloadsButton, TasksButton})
        button->setChecked(button->Tag() == wanted);
    if (wanted != 0) {
        // Must come before RefreshRightPanel, which saves and restores the position; a newly
        // opened list then starts at its top.
        RightPanel->SetScrollPosition(0);
        // Set before the refresh so that the task list is already drawn as loading.
        if (wanted == 3)
            TaskPending = true;
        RefreshRightPanel();
        if (wanted == 1)
            AgendaSyncPending = true;
    }
    RightPanelTimer->stop();
    const int target = wanted != 0 ? RightPanelFullWidth : 0;
    if (wanted == 0) {
        // The pages widen at once; the panel slides out over them.
        RightPanelSpacer->hide();
        LayoutPages();
    }
    // The slide starts at the width visible now, so a click in the middle of a slide turns it
    // round from there.
    RightPanelAnimationFrom = RightPanelVisibleWidth;
    RightPanelAnimationStarted = clock_();
    if (RightPanel->isHidden()) {
        // Placed before it is shown, so it does not appear for a moment at its former position.
        PositionRightPanel();
        RightPanel->show();
    }
    RightPanel->raise();
    // Switching lists in a fully open panel leaves no distance to cover, so the closing step runs
    // at once and no timer is started.
    if (target == RightPanelVisibleWidth)
        RightPanelAnimate();
    else
        RightPanelTimer->start();
}

void TContainerForm::RightPanelAnimate()
{
    const int target = RightPanelMode != 0 ? RightPanelFullWidth : 0;
    const std::uint64_t now = clock_();
    // The subtraction is unsigned: a clock that stepped back would wrap to a huge value and end
    // the slide, so it counts as no time passed.
    const std::uint64_t elapsed = now > RightPanelAnimationStarted ? now - RightPanelAnimationStarted : 0;
    RightPanelVisibleWidth = AnimatedPanelWidth(RightPanelAnimationFrom, target, elapsed, PanelSlideDuration);
    PositionRightPanel();
    // The slide ends when its time is up or the target is reached, whichever comes first; the
    // lines below then set the exact end state.
    if (elapsed < PanelSlideDuration && RightPanelVisibleWidth != target)
        return;
    RightPanelTimer->stop();
    RightPanelVisibleWidth = target;
    PositionRightPanel();
    if (RightPanelMode == 0) {
        RightPanel->hide();
        return;
    }
    // Open: the pages narrow to make room.
    RightPanelSpacer->show();
    LayoutPages();
    RightPanel->raise();
}

void TContainerForm::PositionRightPanel()
{
    if (!RightPanel || !WorkspaceToolbar)
        return;
    const int top = WorkspaceToolbar->height();
    // The panel keeps its full width and only its left edge moves. With a workspace 1000 wide, a
    // full width of 300 and 120 visible, it sits at x = 880 and the other 180 pixels lie beyond
    // the right edge.
    RightPanel->setGeometry(Workspace->width() - RightPanelVisibleWidth, top, RightPanelFullWidth,
                            std::max(0, Workspace->height() - top));
}

void TContainerForm::WorkspaceResized()
{
    const int full = WorkspacePanelWidth(Workspace->width());
    if (full != RightPanelFullWidth) {
        // Keeps the visible share of the panel: 150 of 300 becomes 200 when the full width grows
        // to 400. A former width below 1 has no share to keep and would divide by zero.
        RightPanelVisibleWidth = RightPanelFullWidth < 1
                                     ? 0
                                     : static_cast<int>(std::lround(static_cast<double>(RightPanelVisibleWidth) * full /
                                                                    RightPanelFullWidth));
        RightPanelFullWidth = full;
        if (RightPanelTimer->isActive()) {
            // The slide goes on from where the resize put it, without a jump.
            RightPanelAnimationFrom = RightPanelVisibleWidth;
            RightPanelAnimationStarted = clock_();
        } else if (RightPanelMode != 0) {
            // An open panel at rest is shown whole; scaling alone would leave it at 0 when the
            // former full width was 0.
            RightPanelVisibleWidth = full;
        }
    }
    // Needed even when the panel width is unchanged, because its place and height follow the
    // workspace's size.
    PositionRightPanel();
}

void TContainerForm::LayoutPages()
{
    const int w = Workspace->width();
    const int h = Workspace->height();
    const int spacer = RightPanelSpacer->isVisible() ? RightPanelFullWidth : 0;
    if (spacer > 0)
        RightPanelSpacer->setGeometry(w - spacer, 38, spacer, h - 38);
    Pages->setGeometry(0, 38, w - spacer, h - 38);
}

void TContainerForm::AgendaEventClicked(const TComboEvent& event)
{
    if (!ComboView || !ComboStore)
        return;
    ComboView->OpenEventDetails(event);
    // The details may have changed or deleted the event.
    if (RightPanelMode == 1)
        RefreshRightPanel();
}
