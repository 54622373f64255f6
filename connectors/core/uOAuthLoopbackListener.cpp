#include "uOAuthLoopbackListener.h"

#include "uLumivaneError.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ListenBacklog = 4;

const std::string BadRequestReply =
    "HTTP/1.1 400 Bad Request\r\n"
    "Content-Length: 0\r\n"
    "Connection: close\r\n"
    "\r\n";

std::string SuccessReply()
{
    const std::string body = OAuthSuccessBody;
    return "HTTP/1.1 200 OK\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n"
           "Cache-Control: no-store\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n"
           "Connection: close\r\n"
           "\r\n" + body;
}

int RemainingMs(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 1 << 30));
}

// Reads the request head: until the blank line that ends it, OAuthMaxRequestBytes, the end of
// the stream, an error or the receive time-out, whichever comes first. A request that arrives
// in several pieces is put together; one that never ends costs at most the time-out. Empty when
// the receive time-out could not be set (a receive without it could block for ever).
std::string ReceiveRequestHead(int connection, int timeoutMs)
{
    std::string head;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[OAuthMaxRequestBytes];
    while (head.size() < OAuthMaxRequestBytes && head.find("\r\n\r\n") == std::string::npos) {
        const int remaining = RemainingMs(deadline);
        if (remaining <= 0)
            break;
        if (!SetOAuthSocketTimeout(connection, remaining))
            return std::string();
        const ssize_t got = ::recv(connection, buffer, OAuthMaxRequestBytes - head.size(), 0);
        if (got > 0) {
            head.append(buffer, std::size_t(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break; // end of stream, time-out or reset: go on with what arrived
    }
    return head;
}

// Sends all of `bytes`; a peer that went away only ends the sending.
void SendAll(int connection, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t done = ::send(connection, bytes.data() + sent, bytes.size() - sent,
                                    OAuthSendFlags);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        sent += std::size_t(done);
    }
}

} // namespace

TOAuthLoopbackListener::TOAuthLoopbackListener()
    : Listener(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
{
    // The listening socket does not block: a connection that is reset between the readiness
    // check and accept() must not hold the thread until the next one arrives.
    if (!Listener.Valid())
        throw ELumivaneError("Could not open the local sign-in listener.");

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(Listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(Listener.Get(), ListenBacklog) != 0)
        throw ELumivaneError("Could not start the local sign-in listener.");

    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(Listener.Get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0 ||
        bound.sin_family != AF_INET || ntohs(bound.sin_port) == 0)
        throw ELumivaneError("Could not identify the local sign-in port.");
    BoundPort = ntohs(bound.sin_port);
}

TOAuthWaitResult TOAuthLoopbackListener::WaitForCallback(const TCallbackCheck& Check,
                                                         const TTerminationCheck& TerminationRequested,
                                                         std::string& Code,
                                                         std::string& ErrorMessage,
                                                         const TTimings& Timings)
{
    Code.clear();
    ErrorMessage.clear();
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(Timings.SignInTimeoutMs);
    for (;;) {
        if (TerminationRequested && TerminationRequested())
            return TOAuthWaitResult::Terminated;
        const int remaining = RemainingMs(deadline);
        if (remaining <= 0)
            return TOAuthWaitResult::TimedOut;
        if (!WaitForOAuthSocket(Listener.Get(), std::min(Timings.PollIntervalMs, remaining)))
            continue;
        // Closed when this iteration ends, however it ends.
        TOAuthSocket connection(::accept4(Listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection.Valid())
            continue; // nothing pending after all, or the peer went away
        if (ServeConnection(connection.Get(), Check, Code, ErrorMessage, Timings.ReceiveTimeoutMs))
            return TOAuthWaitResult::Callback;
    }
}

bool TOAuthLoopbackListener::ServeConnection(int Connection, const TCallbackCheck& Check,
                                             std::string& Code, std::string& ErrorMessage,
                                             int ReceiveTimeoutMs)
{
    const std::string head = ReceiveRequestHead(Connection, ReceiveTimeoutMs);
    const std::size_t lineEnd = head.find("\r\n");
    if (lineEnd == std::string::npos)
        return false; // no complete request line: nothing to answer
    const std::string_view line(head.data(), lineEnd);

    std::string target;
    const bool isGet = line.substr(0, 4) == "GET ";
    const std::size_t targetEnd = isGet ? line.find(' ', 4) : std::string_view::npos;
    if (targetEnd != std::string_view::npos)
        target.assign(line.substr(4, targetEnd - 4));

    std::string code, error;
    if (targetEnd == std::string_view::npos || !Check(target, code, error)) {
        SendAll(Connection, BadRequestReply);
        return false;
    }
    SendAll(Connection, SuccessReply());
    Code = std::move(code);
    ErrorMessage = std::move(error);
    return true;
}
