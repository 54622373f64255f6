#pragma once
// Helpers of the whole-program tests: polling for a condition, an X server of their own and a
// client of it that finds and closes the program's windows.
#include "TestSupport.h"

#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace programtest {

// Polls `condition` until it holds or `timeoutMs` have passed; the last check decides.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs);

// An Xvfb display of the test's own on a display number nobody uses (no lock file, no socket);
// Name() is empty when Xvfb is missing or no server came up.
class VirtualDisplay {
public:
    VirtualDisplay();
    const std::string& Name() const { return name_; }

private:
    std::unique_ptr<testsupport::ChildProcess> server_;
    std::string name_;
};

// A connection to an X display, as a window manager or a person's tools would open one.
// Every request that must reach the server before the client goes on or disconnects is
// followed by a round trip: a server drops the requests still unread of a client that closes.
class XClient {
public:
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;
    bool Connected() const { return connected_; }

    // The mapped top-level windows whose _NET_WM_NAME is `title` (hidden spare windows that carry
    // the same title are left out).
    std::vector<xcb_window_t> ShownWindows(const std::string& title);
    // Sends WM_DELETE_WINDOW, as a window manager's close button does, to each of `windows`, and
    // returns once the server has taken the messages.
    void RequestClose(const std::vector<xcb_window_t>& windows);
    // The colour (0xRRGGBB) of each pixel of `window` as the server shows it, row by row; empty
    // when the window cannot be read.
    std::vector<uint32_t> Grab(xcb_window_t window, int& width, int& height);

private:
    xcb_atom_t Atom(const char* name);
    void RoundTrip();
    xcb_connection_t* c_ = nullptr;
    bool connected_ = false;
};

// A web server of the test's own on 127.0.0.1: the files of `folder` on a free port.
class StaticSite {
public:
    explicit StaticSite(const std::string& folder);
    int Port() const { return port_; }
    bool Listening() const { return listening_; }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    int port_ = 0;
    bool listening_ = false;
    std::unique_ptr<testsupport::ChildProcess> server_;
};

} // namespace programtest
