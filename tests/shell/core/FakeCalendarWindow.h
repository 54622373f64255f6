#pragma once
// The main window as the calendar jobs see it, recording what they show and redraw; shared by
// the calendar job tests with scripted fetches and those against real servers.
#include "uCalendarJobs.h"

#include <string>

class TFakeWindow : public ICalendarJobsHost {
public:
    bool Closing() const override { return IsClosing; }
    bool ComboEnabled() const override { return Enabled; }
    int RightPanelMode() const override { return PanelMode; }
    bool GlobalMuted() const override { return false; }
    void VisibleDateRange(TDayNumber& Start, TDayNumber& End) override
    {
        Start = VisibleStart;
        End = VisibleEnd;
    }
    void AttachStore(TComboCalendarStore* S) override { Attached = S; }
    void ShowConnectionStatus(const std::string& Text, bool SettingsToo) override
    {
        Status = Text;
        if (SettingsToo)
            SettingsStatus = Text;
    }
    void RefreshView() override { ++ViewRefreshes; }
    void RefreshRightPanel() override { ++PanelRefreshes; }
    void SyncContactChecks() override { ++ContactChecks; }
    void ShowStoreError(const std::string& Text) override { StoreError = Text; }

    bool IsClosing = false;
    bool Enabled = true;
    int PanelMode = 0;
    TDayNumber VisibleStart = 0, VisibleEnd = 0;
    TComboCalendarStore* Attached = nullptr;
    std::string Status, SettingsStatus, StoreError;
    int ViewRefreshes = 0, PanelRefreshes = 0, ContactChecks = 0;
};
