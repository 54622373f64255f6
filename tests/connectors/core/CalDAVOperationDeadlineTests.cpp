// The overall deadline of a CalDAV operation and the caller's stop request, against the scripted
// HTTPS fake answering slowly: slow answers cannot add up without end, and a stop ends a transfer
// that is under way.
#include "ConnectorPeers.h"
#include "uCalDAV.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using connectorpeers::Route;
using connectorpeers::TestTransport;
using connectorpeers::TFakeHTTPS;
using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

const std::string Timeout = "Calendar connection failed: Timeout was reached";

json Stalled(json route, double seconds)
{
    route["stall"] = seconds;
    return route;
}

std::string Multistatus(const std::string& responses)
{
    return R"(<?xml version="1.0" encoding="utf-8"?><d:multistatus xmlns:d="DAV:">)" + responses + "</d:multistatus>";
}

// A response listed without calendar data, so the fetch downloads it on its own.
std::string Listed(const std::string& href)
{
    return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop><d:getetag>\"e\"</d:getetag></d:prop>"
           "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
}

const std::string Event = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n";

class CalDAVOperationDeadline : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        json r = json::array();
        // A fetch that lists three resources, each of which answers its GET after a second.
        r.push_back(Route("/cal/", 207, Multistatus(Listed("/cal/a.ics") + Listed("/cal/b.ics") + Listed("/cal/c.ics"))));
        for (const char* name : {"/cal/a.ics", "/cal/b.ics", "/cal/c.ics"})
            r.push_back(Stalled(Route(name, 200, Event), 1.0));
        // Discovery whose root and well-known probes are slow.
        r.push_back(Stalled(Route("/", 404), 1.0));
        r.push_back(Stalled(Route("/.well-known/caldav", 404), 1.0));
        // A reply that takes far longer than any test waits.
        r.push_back(Stalled(Route("/hang/", 207, Multistatus("")), 60));
        fake = new TFakeHTTPS(r);
    }
    static void TearDownTestSuite()
    {
        delete fake;
        fake = nullptr;
    }

    // The sentence an operation ends with, and how long it took.
    template <typename Operation>
    static std::string Outcome(Operation&& operation, double& seconds)
    {
        const auto start = Clock::now();
        std::string sentence;
        try {
            operation();
        } catch (const ECalDAV& e) {
            sentence = e.what();
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return sentence;
    }

    static TFakeHTTPS* fake;
};

TFakeHTTPS* CalDAVOperationDeadline::fake = nullptr;

TEST_F(CalDAVOperationDeadline, BoundsAFetchWithItsDownloads)
{
    // Without an overall limit the three downloads take 3 s; each alone stays well within its
    // own request limit, so only the operation's deadline can end the fetch.
    THTTPTransport transport = TestTransport();
    transport.OperationTimeoutMS = 1500;
    TCalDAVClient client(fake->URL("/"), "alice", "pw", false, transport);
    double seconds = 0;
    const std::string sentence = Outcome(
        [&] { client.FetchEvents(fake->URL("/cal/"), TLocalDateTime::FromDay(46000), TLocalDateTime::FromDay(46001)); },
        seconds);
    EXPECT_EQ(sentence, Timeout);

    // The deadline ends with its operation: the next one on the same client has its own.
    int32_t status = 0;
    client.Request("REPORT", fake->URL("/cal/"), "<q/>", "1", status);
    EXPECT_EQ(status, 207);
}

TEST_F(CalDAVOperationDeadline, BoundsDiscoveryWithItsProbes)
{
    THTTPTransport transport = TestTransport();
    transport.OperationTimeoutMS = 1500;
    TCalDAVClient client(fake->URL("/"), "alice", "pw", false, transport);
    double seconds = 0;
    EXPECT_EQ(Outcome([&] { client.DiscoverCalendars(); }, seconds), Timeout);
}

TEST_F(CalDAVOperationDeadline, StopEndsATransferUnderWay)
{
    std::atomic<bool> stop{false};
    THTTPTransport transport = TestTransport();
    transport.Stop = &stop;
    TCalDAVClient client(fake->URL("/"), "alice", "pw", false, transport);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    double seconds = 0;
    const std::string sentence = Outcome(
        [&] {
            int32_t status = 0;
            client.Request("PROPFIND", fake->URL("/hang/"), "<p/>", "0", status);
        },
        seconds);
    stopper.join();
    EXPECT_EQ(sentence, CalDAVStoppedMessage);
    // Long before the reply (a minute away) or the request's own limit.
    EXPECT_LT(seconds, 20.0);

    // Once stopped, nothing further is sent.
    const size_t sent = fake->Requests().size();
    EXPECT_EQ(Outcome([&] { client.DiscoverCalendars(); }, seconds), CalDAVStoppedMessage);
    EXPECT_EQ(fake->Requests().size(), sent);
}

TEST_F(CalDAVOperationDeadline, StopEndsAFetchWithItsDownloadsPending)
{
    std::atomic<bool> stop{false};
    THTTPTransport transport = TestTransport();
    transport.Stop = &stop;
    TCalDAVClient client(fake->URL("/"), "alice", "pw", false, transport);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        stop = true;
    });
    double seconds = 0;
    const std::string sentence = Outcome(
        [&] { client.FetchEvents(fake->URL("/cal/"), TLocalDateTime::FromDay(46000), TLocalDateTime::FromDay(46001)); },
        seconds);
    stopper.join();
    EXPECT_EQ(sentence, CalDAVStoppedMessage);
}

} // namespace
