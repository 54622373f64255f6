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

// How the program runs on `display` with its configuration under `home`: in software (a virtual
// display has no GPU), its output in home + "output.txt".
testsupport::ChildProcess::Options OnDisplay(const VirtualDisplay& display, const testsupport::TempDir& home);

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
    // The mapped popup menus: top-level windows that bypass the window manager (override
    // redirect) and are no tooltips.
    std::vector<xcb_window_t> ShownPopupMenus();
    // The window's size; false when it is gone.
    bool Size(xcb_window_t window, int& width, int& height);
    // A press and release of mouse `button` (1 left, 3 right) at (x, y) of `window`, as the
    // server would send them to the program; returns once the server has taken them.
    void Click(xcb_window_t window, int x, int y, int button);

private:
    xcb_atom_t Atom(const char* name);
    // The root's children that `keep` takes, given their attributes.
    std::vector<xcb_window_t> TopLevel(const std::function<bool(xcb_window_t, const xcb_get_window_attributes_reply_t&)>& keep);
    void RoundTrip();
    xcb_connection_t* c_ = nullptr;
    bool connected_ = false;
};

// A web server of the test's own on 127.0.0.1: the files of `folder` on a free port. With a
// `requestLog`, each request is a line of that file (with its path in quotes).
class StaticSite {
public:
    explicit StaticSite(const std::string& folder, const std::string& requestLog = "/dev/null");
    int Port() const { return port_; }
    bool Listening() const { return listening_; }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    int port_ = 0;
    bool listening_ = false;
    std::unique_ptr<testsupport::ChildProcess> server_;
};

} // namespace programtest
