/*
 * Shows calendar reminders through a notifier program when the session has a notification service,
 * and otherwise as a balloon of the tray icon. Send tries the program first, then shows the icon
 * if there is a tray, and sets the time at which the icon may go. Nothing here starts a timer: the
 * icon disappears only when Tick is called after that time.
 */
#include "uCalendarNotifications.h"

#include "uDesktopNotifier.h"
#include "uDiagnostics.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QProcess>
#include <QSystemTrayIcon>

#include <chrono>
#include <unistd.h>

namespace {

const char* const NotificationsService = "org.freedesktop.Notifications";

bool SessionHasNotifications()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus there is no service to ask, which leaves the tray balloon.
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(QString::fromLatin1(NotificationsService)))
        return true;
    // A service the bus starts on the first call counts too.
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(QString::fromLatin1(NotificationsService));
}

bool StartDetached(const std::string& Program, const std::vector<std::string>& Arguments)
{
    QStringList args;
    for (const std::string& a : Arguments)
        args << QString::fromStdString(a);
    // True means that the program was started, not that the reminder appeared on the screen.
    return QProcess::startDetached(QString::fromStdString(Program), args);
}

uint64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    // The steady clock does not jump when the system time is changed, so the icon's hiding time
    // stays right.
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

TCalendarNotifier::TCalendarNotifier() : TCalendarNotifier(TOptions{}) {}

TCalendarNotifier::TCalendarNotifier(TOptions Options) : FOptions(std::move(Options))
{
    // Each option left empty gets its default here, so Send and Tick can call the functions
    // without checking them.
    if (FOptions.NotifierProgram.empty())
        FOptions.NotifierProgram = DesktopNotifierProgram;
    if (!FOptions.NotificationServiceAvailable)
        FOptions.NotificationServiceAvailable = SessionHasNotifications;
    if (!FOptions.TrayAvailable)
        FOptions.TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    if (!FOptions.StartProgram)
        FOptions.StartProgram = StartDetached;
    if (!FOptions.Clock)
        FOptions.Clock = SteadyMilliseconds;
}

TCalendarNotifier::~TCalendarNotifier() = default;

bool TCalendarNotifier::Send(const std::string& Title, const std::string& Body)
{
    try {
        const std::string title = CutUtf8(Title, MaxTitleBytes);
        const std::string body = CutUtf8(Body, MaxBodyBytes);
        bool shown = false;
        // The service is asked for only when the notifier program exists and may be executed.
        if (::access(FOptions.NotifierProgram.c_str(), X_OK) == 0 && FOptions.NotificationServiceAvailable())
            shown = FOptions.StartProgram(FOptions.NotifierProgram, DesktopNotifierArguments(title, body));
        if (FOptions.TrayAvailable()) {
            // Created by the first reminder that finds a tray, then kept and reused.
            if (!FTray) {
                FTray = std::make_unique<QSystemTrayIcon>();
                FTray->setIcon(QApplication::windowIcon());
                FTray->setToolTip(QStringLiteral("Lumivane"));
            }
            FTray->show();
            // Without the notification service the balloon is the reminder; with it, the icon
            // only marks it (a second balloon would show the same reminder twice).
            if (!shown && QSystemTrayIcon::supportsMessages()) {
                FTray->showMessage(QString::fromStdString(title), QString::fromStdString(body),
                                   QSystemTrayIcon::Information, BalloonMS);
                shown = true;
            }
            // Every reminder that finds a tray sets the time anew, so the icon lingers after the
            // latest one.
            FHideAt = FOptions.Clock() + IconLingerMS;
        }
        // Caught just below, so the failure ends as a diagnostic and a false result, not as an
        // exception for the caller.
        if (!shown)
            throw std::runtime_error("no desktop notification service or notification area is available");
        return true;
    } catch (const std::exception& e) {
        WriteDiagnostic(std::string("Lumivane calendar reminder: ") + e.what());
        return false;
    }
}

void TCalendarNotifier::Tick()
{
    // The clock is read only while an icon is visible, so calling this often costs little.
    if (FTray && FTray->isVisible() && FOptions.Clock() >= FHideAt)
        FTray->hide();
}

bool TCalendarNotifier::IconVisible() const
{
    return FTray && FTray->isVisible();
}
