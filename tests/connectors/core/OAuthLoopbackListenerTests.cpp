// The sign-in listener over real loopback sockets.
#include "uGoogleCalendarOAuth.h"
#include "uOAuthLoopbackListener.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

namespace {

const std::string State = SecureRandomToken();

const std::string SuccessReply =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\n"
    "Content-Length: 58\r\nConnection: close\r\n\r\n"
    "Sign-in received. Return to Lumivane to finish connecting.";
const std::string BadRequestReply =
    "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

std::string Request(const std::string& target, const std::string& method = "GET")
{
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\n\r\n";
}

std::string Callback(const std::string& rest)
{
    return "/oauth2/callback?state=" + State + "&" + rest;
}

// A browser stand-in: one connection to the listener.
class Client {
public:
    explicit Client(std::uint16_t port, const char* host = "127.0.0.1")
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, host, &address.sin_addr);
        address.sin_port = htons(port);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        timeval timeout{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~Client() { Close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Connected() const { return connected_; }
    void Send(const std::string& bytes)
    {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // Everything the listener sends until it closes the connection.
    std::string ReadAll()
    {
        std::string reply;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0)
                return reply;
            reply.append(buffer, std::size_t(got));
        }
    }
    // Closes with a reset instead of an orderly end.
    void Reset()
    {
        linger abort{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        Close();
    }
    void Close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool connected_ = false;
};

struct WaitOutcome {
    TOAuthWaitResult result;
    std::string code;
    std::string error;
};

// Runs the listener's wait on a thread of its own, as a sign-in thread does.
class ListenerRun {
public:
    explicit ListenerRun(TOAuthLoopbackListener::TTimings timings = {})
    {
        outcome_ = std::async(std::launch::async, [this, timings] {
            WaitOutcome outcome;
            outcome.result = listener_.WaitForCallback(
                [](const std::string& target, std::string& code, std::string& error) {
                    return ParseGoogleOAuthCallback(target, State, code, error);
                },
                [this] { return terminate_.load(); }, outcome.code, outcome.error, timings);
            return outcome;
        });
    }
    ~ListenerRun()
    {
        terminate_ = true;
        if (outcome_.valid())
            outcome_.wait();
    }
    std::uint16_t Port() const { return listener_.Port(); }
    void Terminate() { terminate_ = true; }
    bool Finished() { return outcome_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    WaitOutcome Outcome() { return outcome_.get(); }

private:
    TOAuthLoopbackListener listener_;
    std::atomic<bool> terminate_{false};
    std::future<WaitOutcome> outcome_;
};

// Sends one request on a fresh connection and returns the reply.
std::string Exchange(std::uint16_t port, const std::string& request)
{
    Client client(port);
    EXPECT_TRUE(client.Connected());
    client.Send(request);
    return client.ReadAll();
}

// A callback with the expected state ends the wait with the code, or the provider's error code.
TEST(OAuthLoopbackListener, AcceptsTheCallbackWithTheExpectedState)
{
    struct Case {
        std::string query;
        std::string code;
        std::string error;
    };
    const Case cases[] = {
        {"code=4%2F0Ab&scope=x", "4/0Ab", ""},
        {"error=access_denied", "", "access_denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        ListenerRun run;
        EXPECT_NE(run.Port(), 0);
        EXPECT_EQ(Exchange(run.Port(), Request(Callback(c.query))), SuccessReply);
        const WaitOutcome outcome = run.Outcome();
        EXPECT_EQ(outcome.result, TOAuthWaitResult::Callback);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.error, c.error);
    }
}

// Each refused request gets the 400 reply and the listener goes on to the real callback.
TEST(OAuthLoopbackListener, RefusedRequestsGet400AndTheWaitGoesOn)
{
    ListenerRun run;
    const std::string refused[] = {
        Request("/oauth2/callback?state=wrong-state&code=C"),
        Request("/oauth2/callback?code=C"),
        Request("/favicon.ico"),
        Request(Callback("code=C"), "POST"),
        Request(Callback("code=C"), "get"),
        "GET " + Callback("code=C") + "\r\n\r\n", // no space after the target
    };
    for (const std::string& request : refused) {
        SCOPED_TRACE(request);
        EXPECT_EQ(Exchange(run.Port(), request), BadRequestReply);
    }
    EXPECT_FALSE(run.Finished());
    EXPECT_EQ(Exchange(run.Port(), Request(Callback("code=C"))), SuccessReply);
    EXPECT_EQ(run.Outcome().code, "C");
}

// More than 8,192 bytes before the end of the request line: read no further and answer nothing.
TEST(OAuthLoopbackListener, OversizedRequestIsDropped)
{
    ListenerRun run;
    {
        Client client(run.Port());
        client.Send("GET " + Callback("code=C&pad=" + std::string(9000, 'x')) +
                    " HTTP/1.1\r\n\r\n");
        EXPECT_EQ(client.ReadAll(), "");
    }
    EXPECT_EQ(Exchange(run.Port(), Request(Callback("code=C"))), SuccessReply);
    EXPECT_EQ(run.Outcome().result, TOAuthWaitResult::Callback);
}

// A request that arrives in pieces is put together.
TEST(OAuthLoopbackListener, RequestInSeveralPieces)
{
    ListenerRun run;
    Client client(run.Port());
    const std::string request = Request(Callback("code=pieces"));
    client.Send(request.substr(0, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    client.Send(request.substr(10, 40));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    client.Send(request.substr(50));
    EXPECT_EQ(client.ReadAll(), SuccessReply);
    EXPECT_EQ(run.Outcome().code, "pieces");
}

// A client that connects and says nothing holds the listener only for the receive time-out.
TEST(OAuthLoopbackListener, SilentClientIsDroppedAfterTheReceiveTimeout)
{
    TOAuthLoopbackListener::TTimings timings;
    timings.ReceiveTimeoutMs = 300;
    ListenerRun run(timings);
    Client silent(run.Port());
    ASSERT_TRUE(silent.Connected());
    // The listener closes the silent connection, then serves the next one.
    EXPECT_EQ(Exchange(run.Port(), Request(Callback("code=after-silence"))), SuccessReply);
    EXPECT_EQ(silent.ReadAll(), "");
    EXPECT_EQ(run.Outcome().code, "after-silence");
}

// Clients that go away early never take the program down (a send to them must not raise
// SIGPIPE) and never stop the listener.
TEST(OAuthLoopbackListener, ClientsThatCloseEarly)
{
    ListenerRun run;
    {
        Client gone(run.Port()); // connects and leaves at once
        gone.Reset();
    }
    {
        Client closed(run.Port()); // sends a request and closes without reading the reply
        closed.Send(Request("/favicon.ico"));
        closed.Close();
    }
    {
        // Sends a request line, and resets while the listener still waits for the rest of the
        // head; the listener answers a connection that is already gone.
        Client reset(run.Port());
        reset.Send("GET /favicon.ico HTTP/1.1\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        reset.Reset();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(run.Finished());
    EXPECT_EQ(Exchange(run.Port(), Request(Callback("code=still-there"))), SuccessReply);
    EXPECT_EQ(run.Outcome().code, "still-there");
}

TEST(OAuthLoopbackListener, TimesOutWithoutACallback)
{
    TOAuthLoopbackListener::TTimings timings;
    timings.SignInTimeoutMs = 300;
    ListenerRun run(timings);
    EXPECT_EQ(run.Outcome().result, TOAuthWaitResult::TimedOut);
}

// Termination is honoured even while a silent client holds a connection open.
TEST(OAuthLoopbackListener, TerminationEndsTheWait)
{
    TOAuthLoopbackListener::TTimings timings;
    timings.ReceiveTimeoutMs = 500;
    ListenerRun run(timings);
    Client silent(run.Port());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    run.Terminate();
    EXPECT_EQ(run.Outcome().result, TOAuthWaitResult::Terminated);
}

std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Every socket of a listener and of its connections is closed on every path.
TEST(OAuthLoopbackListener, ClosesEverySocket)
{
    const std::size_t before = OpenDescriptors();
    {
        ListenerRun run;
        EXPECT_EQ(Exchange(run.Port(), Request("/favicon.ico")), BadRequestReply);
        {
            Client gone(run.Port());
            gone.Reset();
        }
        EXPECT_EQ(Exchange(run.Port(), Request(Callback("code=C"))), SuccessReply);
        EXPECT_EQ(run.Outcome().result, TOAuthWaitResult::Callback);
    }
    {
        TOAuthLoopbackListener::TTimings timings;
        timings.SignInTimeoutMs = 100;
        ListenerRun run(timings);
        EXPECT_EQ(run.Outcome().result, TOAuthWaitResult::TimedOut);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

// The listener takes connections on 127.0.0.1 only, on a port of its own.
TEST(OAuthLoopbackListener, ListensOn127001Only)
{
    TOAuthLoopbackListener listener;
    TOAuthLoopbackListener other;
    EXPECT_NE(listener.Port(), other.Port());
    EXPECT_TRUE(Client(listener.Port()).Connected());
    EXPECT_FALSE(Client(listener.Port(), "127.0.0.2").Connected());
}

} // namespace
