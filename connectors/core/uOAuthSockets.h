#pragma once
// The socket routines of the sign-in listeners, on POSIX sockets.
#include <sys/socket.h>

// Flags of every send on a listener connection: a browser that already closed the connection
// gives an error instead of SIGPIPE ending the program.
inline constexpr int OAuthSendFlags = MSG_NOSIGNAL;

// Owns one socket descriptor and closes it when it goes.
class TOAuthSocket {
public:
    TOAuthSocket() = default;
    explicit TOAuthSocket(int descriptor) : Descriptor(descriptor) {}
    ~TOAuthSocket();
    TOAuthSocket(TOAuthSocket&& other) noexcept : Descriptor(other.Release()) {}
    TOAuthSocket& operator=(TOAuthSocket&& other) noexcept;
    TOAuthSocket(const TOAuthSocket&) = delete;
    TOAuthSocket& operator=(const TOAuthSocket&) = delete;

    int Get() const { return Descriptor; }
    bool Valid() const { return Descriptor >= 0; }
    int Release();

private:
    int Descriptor = -1;
};

// Waits until the socket is readable (on a listening socket: a connection is pending) or
// `TimeoutMs` passes; true only when it is ready.
bool WaitForOAuthSocket(int Socket, int TimeoutMs);
// Sets the socket's receive time-out; false when the system refused it.
bool SetOAuthSocketTimeout(int Socket, int TimeoutMs);
// Closes the socket (nothing happens for -1).
void CloseOAuthSocket(int Socket);
