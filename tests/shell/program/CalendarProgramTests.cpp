// The built `lumivane` with a connected CalDAV calendar: its registration in the calendar
// database, its password in the (real, private) keyring and its events on a real Radicale. The
// program trusts only the system's certificates, so it runs in a mount namespace of its own in
// which the system bundle also holds the test CA; nothing outside that process changes.
#include "ConnectorPeers.h"
#include "ProgramTestSupport.h"
#include "TestSupport.h"
#include "uCalDAV.h"
#include "uCalDAVCredentials.h"
#include "uComboCalendar.h"
#include "uPaths.h"
#include "uSqlite.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>

namespace {

const char* const SystemBundle = "/etc/ssl/certs/ca-certificates.crt";
const std::string Account = "{7A11CE00-0000-4000-8000-000000000001}";
const std::string Work = "caldav-{7A11CE00-0000-4000-8000-0000000000A1}";

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An event tomorrow at noon (UTC), inside the agenda's range whatever the zone.
std::string TomorrowEvent()
{
    const std::time_t t = std::time(nullptr) + 86400;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", &tm);
    return std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Lumivane//Tests//EN\r\nBEGIN:VEVENT\r\n"
                       "UID:program-1@lumivane.test\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:") +
           day + "T120000Z\r\nDURATION:PT1H\r\nSUMMARY:Planning\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

std::vector<std::string> CachedTitles(const std::string& file)
{
    std::vector<std::string> titles;
    try {
        TSqlConnection db(file);
        TSqlStatement q(db, "SELECT title FROM remote_occurrences WHERE calendar_id=:c");
        q.Bind(":c", Work);
        while (q.Step())
            titles.push_back(q.ColumnText(0));
    } catch (const ESqlError&) {
        // Busy while the program writes: read again on the next poll.
    }
    return titles;
}

} // namespace

TEST(CalendarProgram, FillsTheCacheFromAConnectedCalendarWithoutAnyUserAction)
{
    if (!testsupport::InOwnKeyringSession()) {
        std::string output;
        EXPECT_TRUE(testsupport::RunTestsInOwnKeyringSession("CalendarProgram.*", output)) << output;
        return;
    }
    if (geteuid() != 0)
        GTEST_SKIP() << "a private mount namespace for the test CA needs root";

    connectorpeers::TRadicale radicale;
    {
        TCalDAVClient alice(radicale.URL("/"), "alice", "alicepw", false, connectorpeers::TestTransport());
        int32_t status = 0;
        alice.Request("MKCALENDAR", radicale.URL("/alice/work/"), "", "", status);
        ASSERT_EQ(status, 201);
        alice.PutEvent(radicale.URL("/alice/work/planning.ics"), TomorrowEvent(), "", true);
    }

    testsupport::TempDir config;
    const std::string folder = config.path() + "Lumivane/";
    ASSERT_TRUE(ForceDirectories(folder));
    std::ofstream(folder + "preferences.ini") << "[combo-calendar]\nenabled=1\n";
    const std::string database = folder + "combo-calendar.sqlite3";
    {
        TComboCalendarStore store(database);
        store.AddRemoteCalendars(Account, "alice", {{Work, "Work", radicale.URL("/alice/work/"), isUnknown, ckGeneric}});
    }
    SaveCalendarPassword(Account, "alicepw");

    testsupport::TempDir trust;
    std::ofstream(trust.file("bundle.pem")) << ReadAll(SystemBundle) << "\n" << ReadAll(connectorpeers::TestPKI().CAFile);

    testsupport::ChildProcess::Options options;
    options.env = {"XDG_CONFIG_HOME=" + config.path(), "QT_QPA_PLATFORM=offscreen"};
    options.outputFile = trust.file("output.txt");
    testsupport::ChildProcess program(
        {"unshare", "--mount", "sh", "-c", "mount --bind \"$0\" \"$1\" && exec \"$2\"", trust.file("bundle.pem"),
         SystemBundle, LUMIVANE_PATH},
        options);
    const bool filled = programtest::WaitFor([&] { return !CachedTitles(database).empty(); }, 90000);
    ::kill(program.pid(), SIGTERM);
    program.wait(60000);
    EXPECT_TRUE(filled) << ReadAll(trust.file("output.txt"));
    EXPECT_EQ(CachedTitles(database), std::vector<std::string>{"Planning"});
    DeleteCalendarPassword(Account);
}
