// The reminder scan over a real store file with a captured notifier.
#include "CalendarTestZone.h"
#include "TestSupport.h"
#include "uCalendarReminderScan.h"
#include "uSqlite.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const std::string Account = "{5D1C1E8A-2222-4A3B-8C4D-1234567890AB}";
const std::string Work = "caldav-{0A6B1F44-6B7E-4E0C-9D40-2F1B5C0D9E11}";
const char* const Alarm15 = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nBEGIN:VALARM\r\nTRIGGER:-PT15M\r\nACTION:DISPLAY\r\n"
                            "END:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// Remembers what it was asked to show; shows nothing when told it cannot.
class TCapturedNotifier : public IReminderNotifier {
public:
    bool Send(const std::string& Title, const std::string& Body) override
    {
        ++Calls;
        if (!Available)
            return false;
        Shown.push_back(Title + " / " + Body);
        return true;
    }
    bool Available = true;
    int Calls = 0;
    std::vector<std::string> Shown;
};

class ReminderScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        Open();
        Store->AddRemoteCalendars(Account, "ann@example.test",
                                  {{Work, "Work", "https://dav.example.test/work/", isAdvertised, ckGeneric}});
    }
    // Opened "now", as far as the clean-up of old deliveries goes.
    void Open() { Store = std::make_unique<TComboCalendarStore>(File, DueOf(Start)); }

    // One occurrence of [StartAt, EndAt) with the given reminders; Due is then 15 minutes before StartAt.
    void Cache(const std::string& Title, TLocalDateTime StartAt, TLocalDateTime EndAt, const std::string& Reminders,
               const std::string& Status = std::string(), const std::string& Resource = "/work/a.ics")
    {
        TCalendarOccurrence O;
        O.UID = Title;
        O.Title = Title;
        O.Location = "Room 4";
        O.StartLocal = StartAt;
        O.EndLocal = EndAt;
        O.Reminders = Reminders;
        O.ResponseStatus = Status;
        O.ResourceURL = Resource;
        Occurrences.push_back(O);
        Store->ReplaceRemoteOccurrences(Work, Day - 1, Day + 31, Occurrences);
    }

    int64_t DueOf(TLocalDateTime StartAt)
    {
        TCalendarReminder R;
        R.OffsetSeconds = -900;
        return ReminderDueUnix(R, StartAt, StartAt);
    }

    void Scan(int64_t Now, bool Muted = false) { ScanCalendarReminders(*Store, Now, Day, Muted, Notifier); }

    int64_t Deliveries()
    {
        TSqlConnection Db(File);
        TSqlStatement Q(Db, "SELECT COUNT(*) FROM reminder_deliveries");
        Q.Step();
        return Q.ColumnInt(0);
    }

    ScopedTimeZone Zone{"Europe/Berlin"};
    testsupport::TempDir Dir;
    std::string File = Dir.file("combo-calendar.sqlite3");
    TDayNumber Day = EncodeDayNumber(2026, 3, 3);
    TLocalDateTime Start = TLocalDateTime::FromDayMinute(Day, 10 * 60);
    std::unique_ptr<TComboCalendarStore> Store;
    TCalendarOccurrences Occurrences;
    TCapturedNotifier Notifier;
};

TEST_F(ReminderScan, ShowsADueReminderOnceAlsoAfterARestart)
{
    Cache("Review", Start, TLocalDateTime::FromDayMinute(Day, 11 * 60), ParseICalReminders(Alarm15));
    const int64_t Due = DueOf(Start);
    Scan(Due - 10); // not yet due
    EXPECT_EQ(Notifier.Calls, 0);
    Scan(Due);
    ASSERT_EQ(Notifier.Shown, std::vector<std::string>{"Review / Tue, Mar 3 \xC2\xB7 10:00 am\r\nRoom 4"});
    EXPECT_EQ(Deliveries(), 1);
    Scan(Due + 15);
    Store.reset();
    Open();
    Scan(Due + 30);
    EXPECT_EQ(Notifier.Shown.size(), 1u);
    EXPECT_EQ(Deliveries(), 1);
}

TEST_F(ReminderScan, AReminderTheNotifierCouldNotShowIsTriedAgainWhileDue)
{
    // Over three days: one row per day, one reminder.
    Cache("Offsite", Start, TLocalDateTime::FromDayMinute(Day + 2, 12 * 60), ParseICalReminders(Alarm15));
    const int64_t Due = DueOf(Start);
    Notifier.Available = false;
    Scan(Due);
    EXPECT_EQ(Notifier.Calls, 1);
    EXPECT_EQ(Deliveries(), 0);
    Notifier.Available = true;
    Scan(Due + 200);
    EXPECT_EQ(Notifier.Shown.size(), 1u);
    EXPECT_EQ(Deliveries(), 1);
}

TEST_F(ReminderScan, WhichRemindersFire)
{
    struct {
        const char* Name;
        int64_t Late; // seconds after the due time the scan runs
        std::string Reminders;
        std::string Status;
        std::string Resource;
        bool Fires;
    } const Cases[] = {
        {"299 s late", 299, ParseICalReminders(Alarm15), "", "/r.ics", true},
        {"301 s late", 301, ParseICalReminders(Alarm15), "", "/r.ics", false},
        {"declined", 0, ParseICalReminders(Alarm15), "declined", "/r.ics", false},
        {"no resource address", 0, ParseICalReminders(Alarm15), "", "", false},
        {"e-mail reminder", 0, R"([{"method":"email","offset":-900}])", "", "/r.ics", false},
        {"audio reminder", 0, R"([{"method":"audio","offset":-900}])", "", "/r.ics", true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Occurrences.clear();
        Notifier.Shown.clear();
        Cache(C.Name, Start, TLocalDateTime::FromDayMinute(Day, 11 * 60), C.Reminders, C.Status, C.Resource);
        Scan(DueOf(Start) + C.Late);
        EXPECT_EQ(Notifier.Shown.size(), C.Fires ? 1u : 0u);
    }
}

TEST_F(ReminderScan, MutedRemindersAreRecordedSilently)
{
    Cache("Review", Start, TLocalDateTime::FromDayMinute(Day, 11 * 60), ParseICalReminders(Alarm15));
    const int64_t Due = DueOf(Start);
    Scan(Due, true);
    EXPECT_EQ(Notifier.Calls, 0);
    EXPECT_EQ(Deliveries(), 1);
    Scan(Due + 10);
    EXPECT_EQ(Notifier.Calls, 0);
}

TEST(ReminderNotificationText, AllDayAndDeliveryKeys)
{
    TComboEvent E;
    E.IsAllDay = true;
    EXPECT_EQ(ReminderNotificationBody(E), "All day");
    E.IsAllDay = false;
    E.OccurrenceStart = EncodeLocalDateTime(2026, 3, 3, 15, 7, 0);
    EXPECT_EQ(ReminderNotificationBody(E), "Tue, Mar 3 \xC2\xB7 3:07 pm");
    E.OccurrenceStart = EncodeLocalDateTime(2026, 3, 3, 0, 5, 0);
    EXPECT_EQ(ReminderNotificationBody(E), "Tue, Mar 3 \xC2\xB7 12:05 am");

    TCalendarReminder R;
    R.OffsetSeconds = -900;
    EXPECT_EQ(ReminderDeliveryKey(R), "popup|start|-900");
    R.Method = "DISPLAY";
    R.Related = "END";
    R.HasAbsolute = true;
    R.AbsoluteUTC = EncodeLocalDateTime(2025, 3, 4, 9, 30, 0);
    EXPECT_EQ(ReminderDeliveryKey(R), "display|end|-900|2025-03-04T09:30:00");
}

} // namespace
