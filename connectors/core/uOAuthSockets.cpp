#include "uOAuthSockets.h"

#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <utility>

TOAuthSocket::~TOAuthSocket()
{
    CloseOAuthSocket(Descriptor);
}

TOAuthSocket& TOAuthSocket::operator=(TOAuthSocket&& other) noexcept
{
    if (this != &other) {
        CloseOAuthSocket(Descriptor);
        Descriptor = other.Release();
    }
    return *this;
}

int TOAuthSocket::Release()
{
    return std::exchange(Descriptor, -1);
}

bool WaitForOAuthSocket(int Socket, int TimeoutMs)
{
    pollfd entry{};
    entry.fd = Socket;
    entry.events = POLLIN;
    // An interrupted wait simply reports "not ready"; the caller loops anyway.
    return ::poll(&entry, 1, TimeoutMs < 0 ? 0 : TimeoutMs) == 1 && (entry.revents & POLLIN);
}

bool SetOAuthSocketTimeout(int Socket, int TimeoutMs)
{
    if (TimeoutMs < 1)
        TimeoutMs = 1; // a zero timeval would mean "wait forever"
    timeval timeout{};
    timeout.tv_sec = TimeoutMs / 1000;
    timeout.tv_usec = (TimeoutMs % 1000) * 1000;
    return ::setsockopt(Socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) == 0;
}

void CloseOAuthSocket(int Socket)
{
    // Never retried on EINTR: on Linux the descriptor is gone either way.
    if (Socket >= 0)
        ::close(Socket);
}
