// A full sync of one CalDAV calendar of 5,000 events from a real Radicale over TLS through the
// calendar sync thread (the REPORT, reading the multistatus, expanding every resource into the
// run's occurrences), against the limit: the same REPORT made with plain libcurl and its reply
// parsed into a document with libxml2. Both sides run in every iteration, in turn, and are
// reported as ours_ms, limit_ms and ratio. With vdirsyncer installed, BM_VdirsyncerPeer syncs the
// same calendar into an empty local folder with it (a peer's figure) beside our sync.
//
//   cmake --build build --target calendar_sync_bench && bash bench/calendar_sync_bench.sh
#include "BenchIcalText.h"
#include "ConnectorPeers.h"
#include "TestSupport.h"
#include "uCalDAV.h"
#include "uCalDAVSync.h"
#include "uCurlRuntime.h"
#include "uPaths.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace benchical;

namespace {

constexpr int EventCount = 5000;
const char* const Password = "alicepw";

// The agenda's range of a user whose today is 2 March 2026: 1 March to 2 April.
const TLocalDateTime RangeStart = TLocalDateTime::FromDay(EncodeDayNumber(2026, 3, 1));
const TLocalDateTime RangeEnd = TLocalDateTime::FromDay(EncodeDayNumber(2026, 4, 2));

// 5,000 events inside the range, one resource each: 250 weekly series (one moved instance
// each), 300 all-day events and 4,450 single meetings; half of the timed ones in Europe/Berlin
// (the resource carrying the zone, as servers send them), half in UTC; every one with the
// details of an invitation.
std::vector<std::string> CalendarResources()
{
    const std::time_t march = 1772323200; // 2026-03-01 00:00 UTC
    std::vector<std::string> out;
    for (int i = 0; i < EventCount; ++i) {
        const std::string uid = "sync-" + std::to_string(i) + "@bench";
        const bool zoned = i % 2 == 0 && !(i >= 250 && i < 550);
        const std::string tz = zoned ? ";TZID=Europe/Berlin" : "";
        const std::time_t day = march + static_cast<std::time_t>(i % 31) * 86400;
        const std::time_t start = day + 28800 + (i % 20) * 1800;
        std::string events;
        if (i < 250) {
            events += "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Series " +
                      std::to_string(i) + "\r\nDTSTART" + tz + ":" + Stamp(start, !zoned) + "\r\nDTEND" + tz + ":" +
                      Stamp(start + 3600, !zoned) + "\r\nRRULE:FREQ=WEEKLY\r\n" + Details(i) + "END:VEVENT\r\n";
            const std::time_t moved = start + 7 * 86400;
            events += "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Series " +
                      std::to_string(i) + " (moved)\r\nRECURRENCE-ID" + tz + ":" + Stamp(moved, !zoned) +
                      "\r\nDTSTART" + tz + ":" + Stamp(moved + 7200, !zoned) + "\r\nDTEND" + tz + ":" +
                      Stamp(moved + 10800, !zoned) + "\r\n" + Details(i) + "END:VEVENT\r\n";
        } else if (i < 550) {
            events += "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Day off\r\n"
                      "DTSTART;VALUE=DATE:" + Day(day) + "\r\nDTEND;VALUE=DATE:" + Day(day + 86400) + "\r\n" +
                      Details(i) + "END:VEVENT\r\n";
        } else {
            events += "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Meeting " +
                      std::to_string(i) + "\r\nDTSTART" + tz + ":" + Stamp(start, !zoned) + "\r\nDTEND" + tz + ":" +
                      Stamp(start + 1800, !zoned) + "\r\n" + Details(i) + "END:VEVENT\r\n";
        }
        out.push_back(std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Lumivane bench//EN\r\n") +
                      (zoned ? BerlinZone : "") + events + "END:VCALENDAR\r\n");
    }
    return out;
}

// The REPORT the CalDAV client sends for the range widened by a day on each side.
const char* const ReportBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><c:calendar-query xmlns:d=\"DAV:\" "
    "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop><d:getetag/><c:calendar-data/></d:prop>"
    "<c:filter><c:comp-filter name=\"VCALENDAR\"><c:comp-filter name=\"VEVENT\"><c:time-range "
    "start=\"20260228T000000Z\" end=\"20260403T000000Z\"/></c:comp-filter></c:comp-filter></c:filter>"
    "</c:calendar-query>";

THTTPTransport SlowTransport()
{
    THTTPTransport t = connectorpeers::TestTransport();
    t.TimeoutMS = t.OperationTimeoutMS = 900000;
    return t;
}

// Radicale with the calendar written into its file storage (an upload of 5,000 items takes it
// minutes) and its caches built by a first REPORT.
struct TServer {
    connectorpeers::TRadicale Radicale;
    std::string URL = Radicale.URL("/alice/bench/");
    TServer()
    {
        const std::string folder = Radicale.StorageFolder("/alice/bench/");
        std::filesystem::create_directories(folder);
        std::ofstream(folder + ".Radicale.props") << R"({"C:supported-calendar-component-set": "VEVENT", "tag": "VCALENDAR"})";
        const std::vector<std::string> resources = CalendarResources();
        for (size_t i = 0; i < resources.size(); ++i)
            std::ofstream(folder + "event-" + std::to_string(i) + ".ics", std::ios::binary) << resources[i];
        TCalDAVClient client(Radicale.URL("/"), "alice", Password, false, SlowTransport());
        int32_t status = 0;
        client.Request("REPORT", URL, ReportBody, "1", status);
        if (status != 207)
            throw std::runtime_error("the first REPORT answered " + std::to_string(status));
    }
};

TServer& Server()
{
    static TServer server;
    return server;
}

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// One run of the sync thread over the calendar; the number of occurrences it gave.
size_t SyncThreadRun()
{
    TRemoteCalendar calendar;
    calendar.Id = "caldav-{B3C0FFEE-0000-4000-8000-000000000001}";
    calendar.AccountId = "{B3C0FFEE-0000-4000-8000-000000000002}";
    calendar.URL = Server().URL;
    calendar.Username = "alice";
    TCalDAVSyncThread::TOptions options;
    options.Transport = connectorpeers::TestTransport();
    // The keyring's answer (one D-Bus round trip in the program) is left out of both sides.
    options.LoadSecret = [](const std::string&) { return std::string(Password); };
    TCalDAVSyncThread thread({calendar}, AssetsPath("native/"), RangeStart, RangeEnd, options);
    thread.Start();
    thread.WaitFor();
    const TCalendarSyncResult& result = thread.Results.at(0);
    if (!result.ErrorMessage.empty())
        throw std::runtime_error(result.ErrorMessage);
    return result.Occurrences.size();
}

size_t Collect(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// The limit: one REPORT with plain libcurl, the reply parsed by libxml2; the responses counted.
size_t PlainReportRun()
{
    TCurlEasy curl(curl_easy_init());
    CURL* h = curl.get();
    TCurlHeaders headers;
    headers.Append("Content-Type: application/xml; charset=utf-8");
    headers.Append("Depth: 1");
    std::string body;
    curl_easy_setopt(h, CURLOPT_URL, Server().URL.c_str());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "REPORT");
    curl_easy_setopt(h, CURLOPT_USERNAME, "alice");
    curl_easy_setopt(h, CURLOPT_PASSWORD, Password);
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(h, CURLOPT_CAINFO, connectorpeers::TestPKI().CAFile.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, ReportBody);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(h) != CURLE_OK)
        throw std::runtime_error("the plain REPORT failed");
    xmlDoc* doc = xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
    if (!doc)
        throw std::runtime_error("libxml2 refused the reply");
    size_t responses = 0;
    for (xmlNode* n = xmlDocGetRootElement(doc)->children; n; n = n->next)
        responses += n->type == XML_ELEMENT_NODE;
    xmlFreeDoc(doc);
    return responses;
}

void BM_FullSync(benchmark::State& state)
{
    Server();
    double oursMs = 0, limitMs = 0;
    size_t occurrences = 0, responses = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        // Taking turns keeps a drift of the server's speed from favouring either side.
        double ours = 0;
        for (int side = 0; side < 2; ++side) {
            const bool mine = (side == 0) == oursFirst;
            const auto t0 = std::chrono::steady_clock::now();
            if (mine)
                occurrences = SyncThreadRun();
            else
                responses = PlainReportRun();
            const double ms = Milliseconds(std::chrono::steady_clock::now() - t0);
            (mine ? ours : limitMs) += ms;
        }
        oursMs += ours;
        oursFirst = !oursFirst;
        state.SetIterationTime(ours / 1000);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = oursMs / n;
    state.counters["limit_ms"] = limitMs / n;
    state.counters["ratio"] = limitMs > 0 ? oursMs / limitMs : 0;
    state.counters["occurrences"] = static_cast<double>(occurrences);
    state.counters["resources"] = static_cast<double>(responses);
}
BENCHMARK(BM_FullSync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// vdirsyncer in the PATH, or empty.
std::string Vdirsyncer()
{
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/"})
        if (std::filesystem::exists(std::string(folder) + "vdirsyncer"))
            return std::string(folder) + "vdirsyncer";
    return {};
}

// vdirsyncer syncing the calendar (the same range) into an empty local folder, next to our sync.
void BM_VdirsyncerPeer(benchmark::State& state)
{
    const std::string program = Vdirsyncer();
    if (program.empty()) {
        state.SkipWithError("vdirsyncer is not installed (bench/calendar_sync_bench.sh installs it)");
        return;
    }
    Server();
    testsupport::TempDir dir;
    std::ofstream(dir.file("config"))
        << "[general]\nstatus_path = \"" << dir.file("status/") << "\"\n\n"
        << "[pair bench]\na = \"bench_remote\"\nb = \"bench_local\"\ncollections = null\n"
        << "conflict_resolution = \"a wins\"\n\n"
        << "[storage bench_remote]\ntype = \"caldav\"\nurl = \"" << Server().URL << "\"\nusername = \"alice\"\n"
        << "password = \"" << Password << "\"\nverify = \"" << connectorpeers::TestPKI().CAFile << "\"\n"
        << "item_types = [\"VEVENT\"]\nstart_date = \"datetime(2026, 2, 28)\"\nend_date = \"datetime(2026, 4, 3)\"\n\n"
        << "[storage bench_local]\ntype = \"filesystem\"\npath = \"" << dir.file("local/") << "\"\n"
        << "fileext = \".ics\"\n";
    const std::vector<std::string> env = {"HOME=" + dir.path()};
    double peerMs = 0, oursMs = 0;
    size_t files = 0;
    for (auto _ : state) {
        std::filesystem::remove_all(dir.file("status/"));
        std::filesystem::remove_all(dir.file("local/"));
        std::filesystem::create_directories(dir.file("local/"));
        std::string output;
        // vdirsyncer wants the pair's collections looked up before its first sync; not timed.
        if (testsupport::RunProgram({program, "-c", dir.file("config"), "discover", "bench"}, output, 900000, env) != 0) {
            state.SkipWithError(("vdirsyncer discover failed: " + output).c_str());
            return;
        }
        const auto t0 = std::chrono::steady_clock::now();
        const int status = testsupport::RunProgram({program, "-c", dir.file("config"), "sync"}, output, 900000, env);
        const auto t1 = std::chrono::steady_clock::now();
        if (status != 0) {
            state.SkipWithError(("vdirsyncer failed: " + output).c_str());
            return;
        }
        SyncThreadRun();
        const auto t2 = std::chrono::steady_clock::now();
        peerMs += Milliseconds(t1 - t0);
        oursMs += Milliseconds(t2 - t1);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    files = static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.file("local/")),
                                              std::filesystem::directory_iterator()));
    const double n = static_cast<double>(state.iterations());
    state.counters["vdirsyncer_ms"] = peerMs / n;
    state.counters["ours_ms"] = oursMs / n;
    state.counters["vdirsyncer_per_ours"] = oursMs > 0 ? peerMs / oursMs : 0;
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_VdirsyncerPeer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Local times as a user in Berlin sees them.
    ::setenv("TZ", "Europe/Berlin", 0);
    ::tzset();
    const TConnectorLibraries libraries;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
