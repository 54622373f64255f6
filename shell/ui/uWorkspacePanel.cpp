/*
 * Shows one of three lists (agenda, downloads or tasks) as child widgets placed at fixed pixel
 * positions inside a scrolled content widget. Each Show method sets the mode, applies the theme,
 * has ResetContent swap in an empty content widget, then stacks entries downwards with a running y
 * and sizes the content to it. Clicks carry an index into FAgendaEvents or FItems, the panel's own
 * copies of the data, and their actions go through Later. The order theme, reset, entries matters:
 * entries take their colours when they are created and are not recoloured afterwards.
 */
#include "uWorkspacePanel.h"

#include "uCalendarColor.h"
#include "uCalendarControls.h"
#include "uCalendarFormat.h"
#include "uComboCalendar.h"
#include "uEventEditorValues.h"
#include "uFonts.h"
#include "uPortableTime.h"
#include "uSystemBrowser.h"
#include "uUserErrors.h"

#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>

namespace {

const QColor LightBackground(248, 249, 252);
// Ink and Muted are also the text colours of the download cards, which stay white in the dark
// look, so a change here reaches both looks.
const QColor Ink(25, 39, 56);
const QColor Muted(104, 119, 135);
const QColor DarkBackground(12, 25, 42);
const QColor DarkText(240, 246, 255);
const QColor DarkMuted(177, 193, 213);
constexpr TCalendarColor DefaultBarColor{70, 128, 222};

// A hint shown as the characters it holds, never as markup.
QString PlainToolTip(const QString& text) { return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap); }

// The palette entry alone paints nothing on a plain child widget; autoFillBackground makes Qt fill
// the widget with it before painting.
void SetBackground(QWidget* w, const QColor& color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void SetTextColor(QLabel* label, const QColor& color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

// An entry of a list that reacts to a click of the left button (released over it).
class TPanelRow : public QWidget {
public:
    // An empty `click` makes the row inert; AddRow relies on that for entries that cannot be
    // opened.
    TPanelRow(QWidget* parent, std::function<void()> click) : QWidget(parent), click_(std::move(click)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Qt sends the release to the widget that took the press, even when the pointer has left
        // it, so the rect test lets the user cancel by dragging off the row. The row is used again
        // after click_(), so `click_` must not delete it directly; the handlers given by this
        // panel just queue their work.
        if (click_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            click_();
        QWidget::mouseReleaseEvent(e);
    }

private:
    std::function<void()> click_;
};

} // namespace

TWorkspacePanel::TWorkspacePanel(QWidget* parent) : QWidget(parent)
{
    // Set before the first AddLabel, which derives each label's font from the panel's own.
    setFont(QFont(QString::fromLatin1(LumivaneFontName)));
    resize(334, 500);
    FHeading = AddLabel(this, QString(), 20, 20, 286, 28, 16, Ink, true);
    FSubheading = AddLabel(this, QString(), 20, 50, 286, 22, 9, Muted, false);

    FScroll = new TCalendarScrollBox(this);
    FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The Show methods size the content themselves from their running y; a resizable widget would
    // be stretched by the scroll area instead.
    FScroll->setWidgetResizable(false);
    FContent = new QWidget;
    FScroll->setWidget(FContent);

    FFooter = new QWidget(this);
    FFolder = new QPushButton(QStringLiteral("Open downloads folder"), FFooter);
    FFolder->setGeometry(16, 9, 290, 28);
    FClear = new QPushButton(QStringLiteral("Clear download list"), FFooter);
    FClear->setGeometry(16, 43, 290, 28);
    FFooter->hide();
    // The buttons' actions may rebuild this panel (Clear) or open a message box: run them once
    // the button's own click has returned.
    connect(FFolder, &QPushButton::clicked, this, [this] {
        Later([this] {
            if (OnFolder)
                OnFolder();
        });
    });
    connect(FClear, &QPushButton::clicked, this, [this] {
        Later([this] {
            if (OnClear)
                OnClear();
        });
    });

    Clock = [] { return LocalDateTimeNow(); };
    OpenFile = [](const std::string& path) { OpenLocalFile(path); };
    ShowMessage = [this](const QString& text) { ShowUserMessage(this, QStringLiteral("Lumivane"), text); };
    // Comes last because it recolours the headings, the footer, the scroll box and the content,
    // which must all exist by then.
    ApplyTheme(false);
    LayoutScroll();
}

// The queued call is bound to this panel, so Qt drops it when the panel is destroyed first and
// `step` may use the panel freely. Anything else `step` needs must be captured by value, because
// the caller's locals are gone when it runs.
void TWorkspacePanel::Later(std::function<void()> step)
{
    QMetaObject::invokeMethod(
        this, [this, step = std::move(step)] { GuardedCall(this, QStringLiteral("Lumivane: "), [&] { step(); }); },
        Qt::QueuedConnection);
}

QLabel* TWorkspacePanel::AddLabel(QWidget* parent, const QString& text, int x, int y, int w, int h, int fontSize,
                                  const QColor& color, bool bold)
{
    auto* label = new QLabel(parent);
    // With plain text a title such as "<b>x</b>" appears with its brackets instead of turning
    // bold.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont f = font();
    f.setPointSize(fontSize);
    f.setBold(bold);
    label->setFont(f);
    SetTextColor(label, color);
    label->setGeometry(x, y, w, h);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    label->show();
    return label;
}

// Rows go into the current FContent, so this has to run after ResetContent; a row added earlier
// would disappear with the old list.
QWidget* TWorkspacePanel::AddRow(QRect geometry, const QColor& background, bool clickable, std::function<void()> click)
{
    auto* row = new TPanelRow(FContent, clickable ? std::move(click) : std::function<void()>());
    row->setGeometry(geometry);
    SetBackground(row, background);
    if (clickable)
        row->setCursor(Qt::PointingHandCursor);
    row->show();
    return row;
}

// Recolours just the fixed parts. Entries already in the list keep the colours they were made
// with, so after a change of look the list has to be shown again.
void TWorkspacePanel::ApplyTheme(bool dark)
{
    FDark = dark;
    FBackground = dark ? DarkBackground : LightBackground;
    FTextColor = dark ? DarkText : Ink;
    FMutedColor = dark ? DarkMuted : Muted;
    SetBackground(this, FBackground);
    SetBackground(FFooter, FBackground);
    SetTextColor(FHeading, FTextColor);
    SetTextColor(FSubheading, FMutedColor);
    FScroll->SetDarkMode(dark);
    // Below a list shorter than the scroll box it is the viewport that is visible, not the
    // content, so both need the background.
    SetBackground(FScroll->viewport(), FBackground);
    SetBackground(FContent, FBackground);
}

void TWorkspacePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutScroll();
}

// The heading takes the top 82 pixels and the footer, in Downloads mode, the bottom 82. At a
// height of 500 the downloads list gets 500 - 164 = 336 pixels and ends at 418, where the footer
// starts; the other lists get 418. A very low panel gives 0 rather than a negative height. The
// footer is placed even while hidden, so it is right when shown.
void TWorkspacePanel::LayoutScroll()
{
    const bool footer = FMode == wpmDownloads;
    FFooter->setGeometry(0, height() - 82, width(), 82);
    FScroll->setGeometry(0, 82, width(), std::max(0, height() - (footer ? 164 : 82)));
}

void TWorkspacePanel::ResetContent(const QString& heading, const QString& subheading)
{
    FHeading->setText(heading);
    FSubheading->setText(subheading);
    // The old list goes from the event loop: one of its entries may be the control whose
    // click is being handled right now.
    if (QWidget* old = FScroll->takeWidget()) {
        // takeWidget hands the old content over to the caller, so it has to be deleted here.
        old->hide();
        old->deleteLater();
    }
    FContent = new QWidget;
    SetBackground(FContent, FBackground);
    // The height of 1 is provisional. EmptyMessage and the Show methods read this width back and
    // replace just the height.
    FContent->resize(std::max(1, FScroll->viewport()->width()), 1);
    FScroll->setWidget(FContent);
    FScroll->verticalScrollBar()->setValue(0);
    // The layout depends on FMode, so a Show method must set the mode before it calls
    // ResetContent.
    LayoutScroll();
}

// Sets the content height itself, 20 + 65 + 10 = 95, so callers return straight after it.
void TWorkspacePanel::EmptyMessage(const QString& text)
{
    QLabel* label = AddLabel(FContent, text, 20, 20, 285, 65, 10, FMutedColor, false);
    label->setWordWrap(true);
    FContent->resize(FContent->width(), 20 + 65 + 10);
}

// `today` is passed in, so the result does not depend on the clock. A day before today gets the
// weekday form as well.
QString TWorkspacePanel::AgendaDayHeading(TDayNumber day, TDayNumber today)
{
    if (day == today)
        return QStringLiteral("TODAY");
    if (day == today + 1)
        return QStringLiteral("TOMORROW");
    const int sunday0 = DayOfWeek(day);
    // Qt counts weekdays from 1 for Monday to 7 for Sunday. Just the 0 needs remapping: 0 becomes
    // 7, while 3 stays 3, Wednesday.
    const QString name = QLocale().dayName(sunday0 == 0 ? 7 : sunday0, QLocale::LongFormat);
    return (name + QStringLiteral(", ") + FormatMonthDay(day)).toUpper();
}

// A completed task does not show its due date. Empty names are left out together with their
// separator: an open task without a date in the list "Work" and with no account name gives "No due
// date · Work".
QString TWorkspacePanel::TaskDetail(const TTaskItem& task)
{
    QString detail;
    if (task.Completed)
        detail = QStringLiteral("Completed");
    else if (task.HasDueDate)
        detail = QStringLiteral("Due ") + FormatMonthDayYear(task.DueDate);
    else
        detail = QStringLiteral("No due date");
    if (!task.ListName.empty())
        detail += QStringLiteral(" \u00B7 ") + ToQ(task.ListName);
    if (!task.AccountName.empty())
        detail += QStringLiteral(" \u00B7 ") + ToQ(task.AccountName);
    return detail;
}

QColor TWorkspacePanel::EventColor(const std::string& hex)
{
    const TCalendarColor c = ColorFor(hex, DefaultBarColor);
    return QColor(c.R, c.G, c.B);
}

// A day heading is added whenever the date differs from the previous shown event's, so `events`
// should come grouped by date; a date that returns later in the list gets a second heading.
void TWorkspacePanel::ShowAgenda(const TComboEvents& events, const TComboCalendarInfos& calendars, bool enabled,
                                 bool dark)
{
    FMode = wpmAgenda;
    FFooter->hide();
    FAgendaEvents = events;
    ApplyTheme(dark);
    ResetContent(QStringLiteral("Agenda"), QStringLiteral("Your next seven days, together"));
    if (!enabled) {
        EmptyMessage(QStringLiteral("Enable ComboCalendar in Settings to see your agenda here."));
        return;
    }
    // Read once, so that the whole list is judged against the same moment, even across midnight.
    const TLocalDateTime now = Clock ? Clock() : LocalDateTimeNow();
    const TDayNumber today = now.Day();
    int y = 6;
    bool any = false;
    TDayNumber lastDay = 0;
    for (std::size_t i = 0; i < FAgendaEvents.size(); ++i) {
        const TComboEvent& e = FAgendaEvents[i];
        if (!AgendaEventIsUpcoming(e, now))
            continue;
        // `any` covers the first event, whose date might equal the initial 0 of lastDay. Starting
        // from y = 6, the first heading is placed at 14, its row at 40 and a second row of the
        // same day at 100.
        if (!any || e.EventDate != lastDay) {
            AddLabel(FContent, AgendaDayHeading(e.EventDate, today), 20, y + 8, 280, 20, 9, FMutedColor, true);
            y += 34;
        }
        any = true;
        lastDay = e.EventDate;
        // The index counts in FAgendaEvents, skipped events included: when event 0 is not
        // upcoming, the first row carries 1.
        const int index = static_cast<int>(i);
        QWidget* row = AddRow(QRect(0, y, 320, 54), FBackground, true, [this, index] { OpenAgendaEvent(index); });
        const QString time = e.IsAllDay ? QStringLiteral("All day") : ToQ(FormatEventTime(e.StartMinute)).toLower();
        AddLabel(row, time, 20, 5, 78, 20, 10, FTextColor, true);
        auto* bar = new QWidget(row);
        bar->setGeometry(102, 3, 4, 44);
        SetBackground(bar, EventColor(e.Color));
        AddLabel(row, ToQ(e.Title), 116, 3, 190, 21, 10, FTextColor, true);
        // Stays empty when no calendar has the event's id; the row then simply lacks its second
        // line.
        std::string calendarName;
        for (const TComboCalendarInfo& c : calendars)
            if (c.Id == e.CalendarId) {
                calendarName = c.Name;
                break;
            }
        AddLabel(row, ToQ(calendarName), 116, 26, 190, 20, 9, FMutedColor, false);
        // The whole row takes the click, whatever part of it is under the pointer.
        for (QWidget* child : row->findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        y += 60;
    }
    if (!any) {
        EmptyMessage(QStringLiteral("No events in the next seven days."));
        return;
    }
    FContent->resize(FContent->width(), y);
}

void TWorkspacePanel::OpenAgendaEvent(int index)
{
    // Acted on from the event loop, on a copy: the details dialog may delete the event, and the
    // list may be rebuilt meanwhile.
    if (index < 0 || static_cast<std::size_t>(index) >= FAgendaEvents.size())
        return;
    const TComboEvent event = FAgendaEvents[static_cast<std::size_t>(index)];
    // The handler is looked up when the step runs, not at the click, so one that has been cleared
    // in between is not called.
    Later([this, event] {
        if (OnAgendaEventClick)
            OnAgendaEventClick(event);
    });
}

// The states are tested in order of precedence: disabled, loading, error, empty. An error text
// therefore hides tasks that were passed along with it. The entries are plain labels without a
// click action, and their tooltips give the text that does not fit in 285 pixels.
void TWorkspacePanel::ShowTasks(const TTaskItems& tasks, bool enabled, bool dark, bool loading,
                                const std::string& errorText)
{
    FMode = wpmTasks;
    FFooter->hide();
    ApplyTheme(dark);
    ResetContent(QStringLiteral("Tasks"), QStringLiteral("Zoho Tasks \u00B7 view only"));
    if (!enabled) {
        EmptyMessage(QStringLiteral("Enable ComboCalendar to see Zoho tasks."));
        return;
    }
    if (loading) {
        EmptyMessage(QStringLiteral("Checking Zoho for tasks\u2026"));
        return;
    }
    if (!errorText.empty()) {
        EmptyMessage(ToQ(errorText));
        return;
    }
    if (tasks.empty()) {
        EmptyMessage(QStringLiteral("No tasks found. In Zoho Calendar, enable Zoho Tasks under Settings \u2192 "
                                    "Synchronize \u2192 CalDAV \u2192 App Calendars."));
        return;
    }
    int y = 8;
    // Limits the number of widgets, two labels for each task. With 620 tasks, 500 are shown, the
    // note is placed at 8 + 500 * 58 = 29008 and the content ends at 29036.
    const std::size_t shown = std::min<std::size_t>(tasks.size(), MaxTaskRows);
    for (std::size_t i = 0; i < shown; ++i) {
        const TTaskItem& task = tasks[i];
        const QString title = task.Title.empty() ? QStringLiteral("(Untitled task)") : ToQ(task.Title);
        QLabel* t = AddLabel(FContent, title, 20, y, 285, 22, 10, FTextColor, true);
        t->setToolTip(PlainToolTip(title));
        const QString detail = TaskDetail(task);
        QLabel* d = AddLabel(FContent, detail, 20, y + 25, 285, 20, 9, FMutedColor, false);
        d->setToolTip(PlainToolTip(detail));
        y += 58;
    }
    if (tasks.size() > shown) {
        // The number is written out in the text and has to change together with MaxTaskRows.
        AddLabel(FContent, QStringLiteral("Showing the first 500 tasks."), 20, y, 285, 20, 9, FMutedColor, false);
        y += 28;
    }
    FContent->resize(FContent->width(), y);
}

void TWorkspacePanel::ShowDownloads(const TDownloadEntries& items, bool dark)
{
    FMode = wpmDownloads;
    FItems = items;
    ApplyTheme(dark);
    FFooter->show();
    ResetContent(QStringLiteral("Downloads"), QStringLiteral("Files saved from your services"));
    // The folder button stays usable on an empty list; there is just nothing to clear.
    FClear->setEnabled(!FItems.empty());
    if (FItems.empty()) {
        EmptyMessage(QStringLiteral("Your downloads will appear here."));
        return;
    }
    int y = 8;
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        const TDownloadEntry& entry = FItems[i];
        // An exact comparison, repeated in OpenItem; entries in another state get neither the hand
        // cursor nor a click action.
        const bool complete = entry.State == "Complete";
        const int index = static_cast<int>(i);
        // Cards stay white in both looks.
        QWidget* card = AddRow(QRect(14, y, 292, 64), Qt::white, complete, [this, index] { OpenItem(index); });
        card->setToolTip(PlainToolTip(ToQ(entry.FileName)));
        // The card shows the last part of the path and its tooltip the whole: "/home/u/a.pdf"
        // appears as "a.pdf". Ink and Muted are used instead of the theme's colours because the
        // light text of the dark look would vanish on white.
        AddLabel(card, QFileInfo(ToQ(entry.FileName)).fileName(), 8, 8, 270, 20, 10, Ink, true);
        AddLabel(card, ToQ(entry.Service) + QStringLiteral("  \u00B7  ") + ToQ(entry.State), 8, 34, 270, 18, 9, Muted,
                 false);
        for (QWidget* child : card->findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        y += 70;
    }
    FContent->resize(FContent->width(), y);
}

void TWorkspacePanel::OpenItem(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= FItems.size() || FItems[static_cast<std::size_t>(index)].State != "Complete")
        return;
    // Copied now, since FItems may have been replaced by the time the queued step runs.
    const std::string path = FItems[static_cast<std::size_t>(index)].FileName;
    Later([this, path] {
        // Checked when the step runs rather than when the list was built, as the file may have
        // been moved or deleted since. A folder at that path counts as missing too.
        if (!QFileInfo(ToQ(path)).isFile()) {
            ShowMessage(QStringLiteral("This file is no longer at its saved location."));
            return;
        }
        // A failure to open becomes a plain sentence here instead of travelling on to the
        // GuardedCall in Later.
        try {
            OpenFile(path);
        } catch (const std::exception&) {
            ShowMessage(QStringLiteral("The file could not be opened."));
        }
    });
}

int TWorkspacePanel::GetScrollPosition() const { return FScroll->verticalScrollBar()->value(); }

// The scroll bar clamps the value to its current range, and ResetContent goes back to the top, so
// a saved position has to be restored after the list has been shown again.
void TWorkspacePanel::SetScrollPosition(int value) { FScroll->verticalScrollBar()->setValue(value); }
