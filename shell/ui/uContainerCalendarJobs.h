#pragma once
// The main window's side of the calendar jobs: the window's view, panels, settings label and
// message boxes as the jobs see them, and the reminder notifier. TContainerForm owns one and
// calls it from its tick; the rules live in TCalendarJobs.
#include "uCalendarJobs.h"

#include <QString>

#include <functional>
#include <memory>

class TCalendarNotifier;
class TContainerForm;

class TContainerCalendarJobs : public ICalendarJobsHost {
public:
    // `notifier` outlives the jobs (the window frees it after them); `showError` shows a
    // message box of the window.
    TContainerCalendarJobs(TContainerForm& form, TCalendarNotifier* notifier,
                           std::function<void(const QString&)> showError, TCalendarJobs::TOptions options = {});
    ~TContainerCalendarJobs() override;

    TCalendarJobs& Jobs() { return *jobs_; }

    // The visible-range step of the tick, after taking over what the window and its settings
    // asked for since the last tick.
    void CheckComboSync();

    // The cache pruning with the retention the settings hold now.
    void PruneComboCache();

    // Handlers of the calendar view's events.
    void ComboViewModeChanged();
    void ComboRangeChanged() { jobs_->ComboRangeChanged(); }
    void ComboCalendarWritten() { jobs_->ComboCalendarWritten(); }
    void ComboCalendarColorChanged();

    // ICalendarJobsHost
    bool Closing() const override;
    bool ComboEnabled() const override;
    int RightPanelMode() const override;
    bool GlobalMuted() const override;
    void VisibleDateRange(TDayNumber& Start, TDayNumber& End) override;
    void AttachStore(TComboCalendarStore* Store) override;
    void ShowConnectionStatus(const std::string& Text, bool SettingsToo) override;
    void RefreshView() override;
    void RefreshRightPanel() override;
    void SyncContactChecks() override;
    void ShowStoreError(const std::string& Text) override;

private:
    TContainerForm& form_;
    std::function<void(const QString&)> showError_;
    std::unique_ptr<TCalendarJobs> jobs_;
    int taskGeneration_ = 0;
};
