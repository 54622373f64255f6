// The main window's calendar jobs against real Radicale servers over TLS: the jobs start the
// real sync thread, which reads each account's password from the real test keyring (the program
// runs inside tests/support/with-keyring.sh), and merge its results into a real store on the
// test's thread, as the window's tick does. Only the window and the clocks are stand-ins.
#include "ConnectorPeers.h"
#include "FakeCalendarWindow.h"
#include "TestSupport.h"
#include "uCalDAV.h"
#include "uCalDAVCredentials.h"
#include "uCalendarJobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

const std::string OfficeAccount = "{3C0FF1CE-0000-4000-8000-000000000001}";
const std::string HomeAccount = "{3C0FF1CE-0000-4000-8000-000000000002}";
const std::string Work = "caldav-{3C0FF1CE-0000-4000-8000-0000000000A1}";
const std::string Family = "caldav-{3C0FF1CE-0000-4000-8000-0000000000A2}";

// A floating (local) time, so that the day and minute in the cache do not depend on the zone.
std::string Event(const std::string& uid, const std::string& start, const std::string& summary,
                  const std::string& extra = std::string())
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Lumivane//Tests//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:" + start + "\r\nDURATION:PT1H\r\nSUMMARY:" + summary + "\r\n" +
           extra + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// One user's calendar on a Radicale of its own, changed through the CalDAV client.
class TServerCalendar {
public:
    explicit TServerCalendar(const std::string& path) : path_(path)
    {
        int32_t status = 0;
        Client().Request("MKCALENDAR", server_->URL(path_), "", "", status);
        if (status != 201)
            throw std::runtime_error("MKCALENDAR answered " + std::to_string(status));
    }
    std::string URL(const std::string& name = std::string()) const { return server_->URL(path_ + name); }
    void Put(const std::string& name, const std::string& text) { Client().PutEvent(URL(name), text, "", true); }
    void Replace(const std::string& name, const std::string& text)
    {
        std::string tag;
        TCalDAVClient client = Client();
        client.GetEvent(URL(name), tag);
        client.PutEvent(URL(name), text, tag, false);
    }
    void Delete(const std::string& name)
    {
        std::string tag;
        TCalDAVClient client = Client();
        client.GetEvent(URL(name), tag);
        client.DeleteEvent(URL(name), tag);
    }
    // The server process ends; its port answers nothing any more.
    void Stop() { server_.reset(); }

private:
    TCalDAVClient Client() const
    {
        return TCalDAVClient(server_->URL("/"), "alice", "alicepw", false, connectorpeers::TestTransport());
    }

    std::unique_ptr<connectorpeers::TRadicale> server_ = std::make_unique<connectorpeers::TRadicale>();
    std::string path_;
};

class CalendarJobsWithServers : public ::testing::Test {
protected:
    void SetUp() override
    {
        SaveCalendarPassword(OfficeAccount, "alicepw");
        SaveCalendarPassword(HomeAccount, "alicepw");
        Window.VisibleStart = Today;
        Window.VisibleEnd = Today + 7;
        TCalendarJobs::TOptions o;
        o.StoreFolder = Dir.path();
        o.Monotonic = [this] { return Clock; };
        o.LocalNow = [this] { return TLocalDateTime::FromDayMinute(Today, 15 * 60 + 7); };
        // The production thread with its default fetchers and keyring reads; only the trust
        // is the test CA's.
        o.SyncFactory = [this](const TRemoteCalendars& c, TLocalDateTime s, TLocalDateTime e) {
            ++Started;
            TCalDAVSyncThread::TOptions options;
            options.Transport = connectorpeers::TestTransport();
            return std::make_unique<TCalDAVSyncThread>(c, testsupport::BuildDir() + "/assets/native/", s, e, options);
        };
        Jobs = std::make_unique<TCalendarJobs>(Window, std::move(o));
        ASSERT_TRUE(Jobs->EnsureComboStore());
        Store = Jobs->ComboStore();
    }
    void TearDown() override
    {
        Jobs.reset();
        DeleteCalendarPassword(OfficeAccount);
        DeleteCalendarPassword(HomeAccount);
    }

    void Register(const std::string& account, const std::string& id, const std::string& url)
    {
        Store->AddRemoteCalendars(account, "alice", {{id, id, url, isUnknown, ckGeneric}});
    }

    // The window's tick until `runs` runs have been started and every one merged.
    bool TickUntilMerged(int runs)
    {
        const auto merged = [&] { return Started >= runs && !Jobs->CalendarSyncRunning(); };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!merged() && std::chrono::steady_clock::now() < deadline) {
            Jobs->CheckComboSync();
            Jobs->CheckAgendaSync();
            Jobs->CheckTaskSync();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return merged() && Started == runs;
    }

    // "Title@day:minute" of a calendar's cached occurrences, in the store's order.
    std::vector<std::string> Cached(const std::string& calendar)
    {
        std::vector<std::string> out;
        for (const TComboEvent& e : Store->EventsForRange(TLocalDateTime::FromDay(Today - 40),
                                                          TLocalDateTime::FromDay(Today + 40), false, false))
            if (e.CalendarId == calendar)
                out.push_back(e.Title + "@" + std::to_string(e.EventDate - Today) + ":" +
                              std::to_string(e.StartMinute));
        return out;
    }

    testsupport::TempDir Dir;
    TFakeWindow Window;
    const TDayNumber Today = EncodeDayNumber(2026, 3, 3);
    // Monotonic milliseconds: the first agenda run is merged at AgendaMerged, later runs after it.
    static constexpr uint64_t AgendaMerged = 1000;
    uint64_t Clock = AgendaMerged;
    int Started = 0;
    std::unique_ptr<TCalendarJobs> Jobs;
    TComboCalendarStore* Store = nullptr;
};

TEST_F(CalendarJobsWithServers, ChangesAndDeletionsOnTheServerReachTheCacheOnTheNextSync)
{
    TServerCalendar work("/alice/work/");
    work.Put("standup.ics", Event("standup@lumivane.test", "20260304T090000", "Standup", "RRULE:FREQ=DAILY;COUNT=2\r\n"));
    work.Put("review.ics", Event("review@lumivane.test", "20260305T140000", "Review"));
    work.Put("later.ics", Event("later@lumivane.test", "20260320T080000", "Quarterly"));
    Register(OfficeAccount, Work, work.URL());

    // The first tick with the store open starts the agenda sync: yesterday to a month ahead.
    ASSERT_TRUE(TickUntilMerged(1));
    EXPECT_EQ(Cached(Work), (std::vector<std::string>{"Standup@1:540", "Standup@2:540", "Review@2:840",
                                                      "Quarterly@17:480"}));

    work.Replace("review.ics", Event("review@lumivane.test", "20260306T100000", "Design review"));
    work.Delete("standup.ics");
    // The visible week is synced when the view asks for it: its changes show at once, the
    // agenda days beyond the week wait for their own run.
    work.Replace("later.ics", Event("later@lumivane.test", "20260320T090000", "Quarterly planning"));
    Clock += 1000;
    Jobs->ComboRangeChanged();
    ASSERT_TRUE(TickUntilMerged(2));
    EXPECT_EQ(Window.SettingsStatus, "Connected calendars updated 3:07 pm");
    EXPECT_EQ(Cached(Work), (std::vector<std::string>{"Design review@3:600", "Quarterly@17:480"}));

    // Five minutes after its last merge the agenda runs again (the week's run is not due yet)
    // and brings the rest.
    Clock = AgendaMerged + TCalendarJobs::RerunInterval;
    ASSERT_TRUE(TickUntilMerged(3));
    EXPECT_EQ(Cached(Work), (std::vector<std::string>{"Design review@3:600", "Quarterly planning@17:540"}));
}

TEST_F(CalendarJobsWithServers, AStoppedServerKeepsItsCalendarsRowsAndSaysWhy)
{
    TServerCalendar work("/alice/work/");
    TServerCalendar family("/alice/family/");
    work.Put("review.ics", Event("review@lumivane.test", "20260305T140000", "Review"));
    family.Put("dinner.ics", Event("dinner@lumivane.test", "20260304T190000", "Dinner"));
    Register(OfficeAccount, Work, work.URL());
    Register(HomeAccount, Family, family.URL());
    ASSERT_TRUE(TickUntilMerged(1));
    ASSERT_EQ(Cached(Family), std::vector<std::string>{"Dinner@1:1140"});

    family.Stop();
    work.Put("retro.ics", Event("retro@lumivane.test", "20260306T110000", "Retro"));
    Clock += 1000;
    Jobs->ComboRangeChanged();
    ASSERT_TRUE(TickUntilMerged(2));
    // The calendar that could be fetched is updated; the other keeps what it had.
    EXPECT_EQ(Cached(Work), (std::vector<std::string>{"Review@2:840", "Retro@3:660"}));
    EXPECT_EQ(Cached(Family), std::vector<std::string>{"Dinner@1:1140"});
    EXPECT_EQ(Window.SettingsStatus, "Calendar sync failed: Calendar connection failed: Couldn't connect to server");
    EXPECT_EQ(Window.Status, Window.SettingsStatus);

    // The agenda run says so only on standard error, and loses nothing either.
    testsupport::StderrCapture err;
    Clock = AgendaMerged + TCalendarJobs::RerunInterval;
    ASSERT_TRUE(TickUntilMerged(3));
    EXPECT_EQ(err.text(), "Lumivane: unable to refresh one or more agenda calendars.\n");
    EXPECT_EQ(Cached(Family), std::vector<std::string>{"Dinner@1:1140"});
    EXPECT_EQ(Cached(Work), (std::vector<std::string>{"Review@2:840", "Retro@3:660"}));
}

} // namespace
