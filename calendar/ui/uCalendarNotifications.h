#pragma once
// Shows calendar reminders on the desktop: through the desktop's notification service (the
// notify-send program, the channel page notifications use) and, where the desktop has a
// notification area, a tray icon that stays for 15 s after the last reminder (and shows the
// reminder itself when no notification service is there). A reminder neither could show is
// reported as not shown, so the scan does not count it as delivered.
#include "uCalendarReminderScan.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSystemTrayIcon;

class TCalendarNotifier : public IReminderNotifier {
public:
    struct TOptions {
        std::string NotifierProgram;
        // Empty: the session bus has (or can start) a notification service.
        std::function<bool()> NotificationServiceAvailable;
        // Empty: Qt's QSystemTrayIcon::isSystemTrayAvailable.
        std::function<bool()> TrayAvailable;
        // Starts a program without a shell and without waiting; empty: QProcess::startDetached.
        std::function<bool(const std::string& Program, const std::vector<std::string>& Arguments)> StartProgram;
        // Milliseconds of a monotonic clock; empty: the steady clock.
        std::function<uint64_t()> Clock;
    };

    static constexpr size_t MaxTitleBytes = 63;
    static constexpr size_t MaxBodyBytes = 255;
    static constexpr uint64_t IconLingerMS = 15000;
    static constexpr int BalloonMS = 10000;

    TCalendarNotifier();
    explicit TCalendarNotifier(TOptions Options);
    ~TCalendarNotifier() override;
    TCalendarNotifier(const TCalendarNotifier&) = delete;
    TCalendarNotifier& operator=(const TCalendarNotifier&) = delete;

    // True when the reminder was shown; false (with a line on standard error) otherwise.
    bool Send(const std::string& Title, const std::string& Body) override;
    // Hides the tray icon once 15 s have passed since the last reminder.
    void Tick();
    bool IconVisible() const;

private:
    TOptions FOptions;
    std::unique_ptr<QSystemTrayIcon> FTray;
    uint64_t FHideAt = 0;
};
