#pragma once
// Stand-ins for parts of the main window that later work fills in: the right-hand panel, the
// download history, the reminder notifier, and the calendar view. Each keeps the name and the
// calls the window makes and does nothing a user could take for the missing feature.
#include "uComboCalendar.h"
#include "uCalendarColor.h"
#include "uLumivaneError.h"
#include "uUserErrors.h"

#include <QColorDialog>
#include <QInputDialog>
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

// The calendar page's view until the calendar's own view is built: it remembers what the
// window restores into it and does for the calendar settings what they ask of the view (show or
// hide, rename and recolour a calendar through the store), but draws no calendar.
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
    void AttachStore(TComboCalendarStore* store) { Store_ = store; }
    TComboCalendarStore* Store() const { return Store_; }
    void SetOverlay(bool overlay) { Overlay_ = overlay; }
    bool Overlay() const { return Overlay_; }
    // Silent: never raises DarkModeChanged.
    void SetDarkMode(bool dark) { DarkMode_ = dark; }
    bool DarkMode() const { return DarkMode_; }
    // The view's own dark-mode toggle.
    void ToggleDarkMode()
    {
        DarkMode_ = !DarkMode_;
        emit DarkModeChanged();
    }
    // The view's own "Overlay calendars" toggle.
    void ToggleOverlay()
    {
        Overlay_ = !Overlay_;
        emit OverlayChanged();
    }
    void RefreshWeek() {}
    // The event editor is not built yet: counted, nothing opens.
    void OpenNewEvent() { ++NewEventRequests; }

    // False (with a message) when the calendar may not be shown now.
    bool SetCalendarVisibility(const std::string& id, bool visible)
    {
        if (!Store_)
            return false;
        try {
            const TComboCalendarInfos calendars = Store_->Calendars();
            int shown = 0;
            const TComboCalendarInfo* found = nullptr;
            for (const auto& c : calendars) {
                shown += c.Visible ? 1 : 0;
                if (!found && c.Id == id)
                    found = &c;
            }
            if (!found)
                throw ELumivaneError("The calendar could not be found.");
            if (visible && !found->Visible && !Overlay_ && shown >= 3) {
                ShowUserMessage(this, QStringLiteral("Lumivane"),
                                QStringLiteral("Up to three calendars can be shown side by side. Deselect one or "
                                               "turn on Overlay calendars."));
                return false;
            }
            Store_->SetCalendarVisible(id, visible);
            return true;
        } catch (const std::exception& e) {
            ShowUserError(this, QStringLiteral("Unable to update calendar visibility: "), e.what());
            return false;
        }
    }
    void RenameCalendar(const std::string& id)
    {
        GuardedCall(this, QStringLiteral("Unable to rename calendar: "), [&] {
            TComboCalendarInfo c;
            if (!FindCalendar(id, c))
                return;
            bool ok = false;
            const QString name = QInputDialog::getText(this, QStringLiteral("Rename calendar"),
                                                       QStringLiteral("Calendar name:"), QLineEdit::Normal,
                                                       ToQ(c.Name), &ok);
            if (ok && !name.trimmed().isEmpty())
                Store_->SetCalendarName(id, FromQ(name));
        });
    }
    void ChooseCalendarColor(const std::string& id)
    {
        GuardedCall(this, QStringLiteral("Unable to update calendar color: "), [&] {
            TComboCalendarInfo c;
            if (!FindCalendar(id, c))
                return;
            const TCalendarColor current = ColorFor(c.Color);
            const QColor chosen = QColorDialog::getColor(QColor(current.R, current.G, current.B), this);
            if (!chosen.isValid())
                return;
            Store_->SetCalendarColor(
                id, FormatCalendarColor({static_cast<uint8_t>(chosen.red()), static_cast<uint8_t>(chosen.green()),
                                         static_cast<uint8_t>(chosen.blue())}));
            emit CalendarColorChanged();
        });
    }

    int ViewMode = 1;
    int CustomStart = 0;
    int CustomDays = 7;
    int NewEventRequests = 0;

signals:
    void DarkModeChanged();
    void OverlayChanged();
    void CalendarColorChanged();

private:
    // With a store: the calendar of that id as stored now.
    bool FindCalendar(const std::string& id, TComboCalendarInfo& found)
    {
        if (!Store_)
            return false;
        for (const auto& c : Store_->Calendars())
            if (c.Id == id) {
                found = c;
                return true;
            }
        return false;
    }

    TComboCalendarStore* Store_ = nullptr;
    bool Overlay_ = true;
    bool DarkMode_ = false;
};
