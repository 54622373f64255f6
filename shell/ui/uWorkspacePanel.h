#pragma once
// The right-hand panel of the workspace: the Agenda (the next seven days of the calendar), the
// Downloads list or the Tasks list, one at a time. It draws only what it is given; the main
// window decides what to show, slides it in and out and keeps its width.
//
// Lists are rebuilt from scratch. A click on an entry is acted on from the event loop, after the
// entry's own handler has returned, and the controls of a list that was replaced are deleted
// from the event loop too: a click whose action rebuilds the list (or opens a dialog during
// which the list is rebuilt) never runs on in a deleted control. Every text from outside
// (titles, names, paths) is shown as plain text.
#include "uComboCalendarRecords.h"
#include "uDownloadHistory.h"
#include "uTaskData.h"

#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QPushButton;
class TCalendarScrollBox;

enum TWorkspacePanelMode { wpmAgenda = 0, wpmDownloads = 1, wpmTasks = 2 };

class TWorkspacePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxTaskRows = 500;

    explicit TWorkspacePanel(QWidget* parent = nullptr);

    void ApplyTheme(bool dark);
    void ShowAgenda(const TComboEvents& events, const TComboCalendarInfos& calendars, bool enabled, bool dark);
    void ShowDownloads(const TDownloadEntries& items, bool dark);
    void ShowTasks(const TTaskItems& tasks, bool enabled, bool dark, bool loading, const std::string& errorText);

    int GetScrollPosition() const;
    void SetScrollPosition(int value);
    TWorkspacePanelMode Mode() const { return FMode; }

    // ---- Handlers (set by the main window; tests set their own) ---------------------------
    // A copy of the clicked Agenda event.
    std::function<void(const TComboEvent&)> OnAgendaEventClick;
    // The Downloads footer's two buttons.
    std::function<void()> OnClear;
    std::function<void()> OnFolder;
    // "Now" for the Agenda (local); default the system clock.
    std::function<TLocalDateTime()> Clock;
    // Opens a saved file with the desktop's default application, raising on failure.
    std::function<void(const std::string&)> OpenFile;
    // A one-sentence notice to the user.
    std::function<void(const QString&)> ShowMessage;

    // ---- Parts, for the window's layout and tests ------------------------------------------
    QLabel* Heading() const { return FHeading; }
    QLabel* Subheading() const { return FSubheading; }
    TCalendarScrollBox* Scroll() const { return FScroll; }
    QWidget* Content() const { return FContent; }
    QWidget* Footer() const { return FFooter; }
    QPushButton* ClearButton() const { return FClear; }
    QPushButton* FolderButton() const { return FFolder; }
    const TDownloadEntries& Items() const { return FItems; }
    const TComboEvents& AgendaEvents() const { return FAgendaEvents; }

    // The Agenda's day heading: "TODAY", "TOMORROW", else "dddd, mmm d" in capitals.
    static QString AgendaDayHeading(TDayNumber day, TDayNumber today);
    // The Tasks list's second line: "Completed" or the due date, then the list and the account.
    static QString TaskDetail(const TTaskItem& task);
    // A calendar colour text "#rrggbb"; (70, 128, 222) for what cannot be read.
    static QColor EventColor(const std::string& hex);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ResetContent(const QString& heading, const QString& subheading);
    void EmptyMessage(const QString& text);
    QLabel* AddLabel(QWidget* parent, const QString& text, int x, int y, int w, int h, int fontSize,
                     const QColor& color, bool bold);
    QWidget* AddRow(QRect geometry, const QColor& background, bool clickable, std::function<void()> click);
    void OpenAgendaEvent(int index);
    void OpenItem(int index);
    void LayoutScroll();
    // Runs `step` from the event loop, once the handler that asked for it has returned.
    void Later(std::function<void()> step);

    QLabel* FHeading = nullptr;
    QLabel* FSubheading = nullptr;
    TCalendarScrollBox* FScroll = nullptr;
    QWidget* FContent = nullptr;
    QWidget* FFooter = nullptr;
    QPushButton* FClear = nullptr;
    QPushButton* FFolder = nullptr;
    TDownloadEntries FItems;
    TComboEvents FAgendaEvents;
    TWorkspacePanelMode FMode = wpmAgenda;
    bool FDark = false;
    QColor FTextColor;
    QColor FMutedColor;
    QColor FBackground;
};
