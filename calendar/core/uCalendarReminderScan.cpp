/*
 * Turns stored reminders into desktop notifications. A scan reads the cached occurrences around
 * today, expands the reminder text of each one it accepts, computes when the reminder is due and
 * sends what falls inside the late window. The store's delivery record, addressed by calendar,
 * resource, occurrence start, reminder key and due time, links one scan to the next, so the key
 * text must stay stable across releases of the program.
 */
#include "uCalendarReminderScan.h"

#include "uCalendarText.h"

#include <cstdio>
#include <ctime>
#include <set>
#include <tuple>

namespace {

// Email and "default" reminders are not shown on the desktop; the scan skips them before computing
// a due time.
bool Notifies(const std::string& Method)
{
    return SameTextAscii(Method, "popup") || SameTextAscii(Method, "display") || SameTextAscii(Method, "audio");
}

std::string NameOf(const char* Format, const std::tm& Tm)
{
    char Text[64] = "";
    // A result of 0 leaves the buffer's contents unspecified, so it is reset to an empty string.
    if (std::strftime(Text, sizeof Text, Format, &Tm) == 0)
        Text[0] = '\0';
    return Text;
}

} // namespace

std::string ReminderDeliveryKey(const TCalendarReminder& R)
{
    // Lower case makes "POPUP" and "popup" one delivery, in line with the case-blind comparisons
    // elsewhere.
    std::string Key = LowerAscii(R.Method) + "|" + LowerAscii(R.Related) + "|" + std::to_string(R.OffsetSeconds);
    if (R.HasAbsolute)
        Key += "|" + FormatLocalDateTimeText(R.AbsoluteUTC);
    return Key;
}

std::string ReminderNotificationBody(const TComboEvent& Event)
{
    std::string Body;
    if (Event.IsAllDay) {
        Body = "All day";
    } else {
        const TLocalDateTime Start = Event.OccurrenceStart;
        const TCivilDate Date = DecodeDayNumber(Start.Day());
        std::tm Tm{};
        Tm.tm_year = Date.Year - 1900;
        Tm.tm_mon = Date.Month - 1;
        Tm.tm_mday = Date.Day;
        Tm.tm_wday = DayOfWeek(Start.Day());
        const int32_t Hour = Start.SecondOfDay() / 3600;
        // Hours 0 and 12 both show as 12: 0:05 becomes "12:05 am" and 13:05 becomes "1:05 pm".
        const int32_t Hour12 = Hour % 12 == 0 ? 12 : Hour % 12;
        char Time[32];
        std::snprintf(Time, sizeof Time, "%d:%02d %s", Hour12, Start.MinuteOfDay() % 60, Hour < 12 ? "am" : "pm");
        Body = NameOf("%a", Tm) + ", " + NameOf("%b", Tm) + " " + std::to_string(Date.Day) + " \xC2\xB7 " + Time;
    }
    if (!Event.Location.empty())
        Body += "\r\n" + Event.Location;
    return Body;
}

void ScanCalendarReminders(TComboCalendarStore& Store, int64_t NowUnix, TDayNumber Today, bool Muted,
                           IReminderNotifier& Notifier)
{
    const TComboEvents Events =
        Store.EventsForRange(TLocalDateTime::FromDay(Today - 1), TLocalDateTime::FromDay(Today + 31), false, true);
    // A multi-day event has one row per day with the same keys: try each delivery once a scan.
    std::set<std::tuple<std::string, std::string, std::string, std::string, int64_t>> Tried;
    for (const TComboEvent& Event : Events) {
        if (!Event.IsRemote || Event.ResourceURL.empty() || Event.Reminders.empty() ||
            SameTextAscii(Event.ResponseStatus, "DECLINED"))
            continue;
        for (const TCalendarReminder& R : ReadCalendarReminders(Event.Reminders)) {
            if (!Notifies(R.Method))
                continue;
            const int64_t Due = ReminderDueUnix(R, Event.OccurrenceStart, Event.OccurrenceEnd);
            // The negative test also catches the -1 of a failed computation. With NowUnix 10000,
            // due times 9700 to 10000 pass, 9699 is too late and 10001 waits.
            if (Due < 0 || Due > NowUnix || Due < NowUnix - ReminderLateWindowSeconds)
                continue;
            const std::string OccurrenceKey = FormatLocalDateTimeText(Event.OccurrenceStart);
            const std::string Key = ReminderDeliveryKey(R);
            if (!Tried.emplace(Event.CalendarId, Event.ResourceURL, OccurrenceKey, Key, Due).second)
                continue;
            if (Muted) {
                // Recording while muted keeps the reminder from appearing if muting ends inside
                // the late window.
                Store.MarkReminderDelivered(Event.CalendarId, Event.ResourceURL, OccurrenceKey, Key, Due);
                continue;
            }
            if (Store.ReminderDelivered(Event.CalendarId, Event.ResourceURL, OccurrenceKey, Key, Due))
                continue;
            if (Notifier.Send(Event.Title, ReminderNotificationBody(Event)))
                Store.MarkReminderDelivered(Event.CalendarId, Event.ResourceURL, OccurrenceKey, Key, Due);
        }
    }
}
