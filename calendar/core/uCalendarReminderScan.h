#pragma once
// The reminder scan: which reminders of the cached remote events are due now, shown once each
// through the notifier and remembered in the store's delivery table, also across restarts.
#include "uComboCalendar.h"
#include "uCalendarReminders.h"

#include <cstdint>
#include <string>

// Shows one reminder on the desktop; false when it could not be shown.
class IReminderNotifier {
public:
    virtual ~IReminderNotifier() = default;
    virtual bool Send(const std::string& Title, const std::string& Body) = 0;
};

// A reminder found this many seconds late still fires; later ones are skipped.
inline constexpr int64_t ReminderLateWindowSeconds = 300;

// One scan at NowUnix over the cached events of the days [Today - 1, Today + 31), every
// calendar whether shown or hidden. A due popup, display or audio reminder that has not been
// delivered is sent and, once the notifier has shown it, recorded as delivered; one the
// notifier could not show stays unrecorded and is tried again by the next scans while it is
// still due. With Muted the due reminders are recorded without being shown. Raises on store
// errors; the caller reports them.
void ScanCalendarReminders(TComboCalendarStore& Store, int64_t NowUnix, TDayNumber Today, bool Muted,
                           IReminderNotifier& Notifier);

// "popup|start|-900", with "|" and the UTC time in the stored date-time form for an absolute one.
std::string ReminderDeliveryKey(const TCalendarReminder& R);

// The notification's text for an event: "All day", or its start as "Tue, Mar 4 · 9:30 am" with
// the C library locale's short day and month names; a location follows after CR LF.
std::string ReminderNotificationBody(const TComboEvent& Event);
