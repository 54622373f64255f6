#pragma once
// Stand-ins for parts of the main window that later work fills in: the right-hand panel, the
// download history, the reminder notifier, and the calendar view. Each keeps
// the name and the calls the window makes and does nothing a user could take for the feature.
#include <QWidget>

#include <string>

class TWorkspacePanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

class TDownloadHistory {
public:
    explicit TDownloadHistory(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

class TCalendarNotifier {
public:
    void Tick() {}
};

// The calendar page's view: remembers what the window restores into it.
class TComboCalendarView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void RestoreView(int viewMode, int customStart, int customDays)
    {
        ViewMode = viewMode;
        CustomStart = customStart;
        CustomDays = customDays;
    }
    void SetOverlay(bool overlay) { Overlay = overlay; }
    // Silent: never raises DarkModeChanged.
    void SetDarkMode(bool dark) { DarkMode_ = dark; }
    bool DarkMode() const { return DarkMode_; }
    // The view's own dark-mode toggle.
    void ToggleDarkMode()
    {
        DarkMode_ = !DarkMode_;
        emit DarkModeChanged();
    }

    int ViewMode = 1;
    int CustomStart = 0;
    int CustomDays = 7;
    bool Overlay = true;

signals:
    void DarkModeChanged();

private:
    bool DarkMode_ = false;
};
