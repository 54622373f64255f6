/*
 * Starts the helper processes of a whole-program test, an Xvfb server and a Python web server, and
 * drives the program's windows over a raw xcb connection. Each server counts as up only after an
 * outside sign: the display's socket file or the web server's open port. The display comes first,
 * since OnDisplay and XClient both need its name. XClient picks windows from the root's children
 * through TopLevel, and the ids found are then passed to Size, Grab, Click or RequestClose. Sent
 * events have no reply to wait for, so the methods that send them end in RoundTrip.
 */
#include "ProgramTestSupport.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace programtest {

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    // The steady clock keeps the limit right if the system time is changed meanwhile. The limit is
    // looked at only between checks, so a condition that itself waits can overrun it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Counts a condition that came true during the last sleep. With a timeout of 0 the loop is
    // skipped and this is the sole check.
    return condition();
}

VirtualDisplay::VirtualDisplay()
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        return;
    // Start from a number that depends on the process, so that test programs running side by
    // side rarely try the same one.
    for (int n = 90 + static_cast<int>(getpid() % 50); n < 240 && name_.empty(); ++n) {
        // The first number tried lies in 90 to 139: process id 12345 gives 90 + 45 = 135. The
        // search goes on up to 239 and ends once name_ is set.
        const std::string number = std::to_string(n);
        const std::string socket = "/tmp/.X11-unix/X" + number;
        if (std::filesystem::exists("/tmp/.X" + number + "-lock") || std::filesystem::exists(socket))
            continue;
        server_ = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
            "/usr/bin/Xvfb", ":" + number, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        // name_ is set only after the socket exists, so a non-empty name means there is a server
        // to connect to. Otherwise the child is dropped before the next number is tried.
        if (WaitFor([&] { return std::filesystem::exists(socket); }, 10000))
            name_ = ":" + number;
        else
            server_.reset();
    }
}

testsupport::ChildProcess::Options OnDisplay(const VirtualDisplay& display, const testsupport::TempDir& home)
{
    testsupport::ChildProcess::Options options;
    // The xcb platform and the emptied WAYLAND_DISPLAY keep Qt on the virtual display even when
    // the tests are started from a Wayland desktop.
    options.env = {"XDG_CONFIG_HOME=" + home.path(), "DISPLAY=" + display.Name(), "QT_QPA_PLATFORM=xcb",
                   "WAYLAND_DISPLAY=", "XDG_SESSION_TYPE=x11", "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu",
                   "LIBGL_ALWAYS_SOFTWARE=1"};
    options.outputFile = home.path() + "output.txt";
    return options;
}

XClient::XClient(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr))
{
    // xcb_connect returns a connection object even when it fails, so failure has to be asked for
    // here, and the destructor can disconnect in either case.
    connected_ = xcb_connection_has_error(c_) == 0;
}

XClient::~XClient()
{
    xcb_disconnect(c_);
}

xcb_atom_t XClient::Atom(const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

void XClient::RoundTrip()
{
    // The focus itself is of no interest. Waiting for the reply flushes xcb's output buffer, and
    // since the server handles a client's requests in order, the reply shows that the earlier ones
    // were processed.
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

std::vector<xcb_window_t> XClient::TopLevel(const std::function<bool(xcb_window_t, const xcb_get_window_attributes_reply_t&)>& keep)
{
    std::vector<xcb_window_t> found;
    if (!connected_)
        return found;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    // The server lists children from the bottom of the stack to the top, and the result keeps that
    // order.
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root), nullptr);
    if (!tree)
        return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* attrs =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, children[i]), nullptr);
        // A window may be destroyed after the tree was read; its attributes reply is then null and
        // it is left out.
        if (attrs && keep(children[i], *attrs))
            found.push_back(children[i]);
        std::free(attrs);
    }
    std::free(tree);
    return found;
}

std::vector<xcb_window_t> XClient::ShownWindows(const std::string& title)
{
    const xcb_atom_t utf8 = Atom("UTF8_STRING");
    const xcb_atom_t netName = Atom("_NET_WM_NAME");
    return TopLevel([&](xcb_window_t window, const xcb_get_window_attributes_reply_t& attrs) {
        if (attrs.map_state != XCB_MAP_STATE_VIEWABLE)
            return false;
        // The length counts 32-bit units, so at most 1024 bytes of the title are read. A missing
        // property, or one of another type, gives an empty text.
        xcb_get_property_reply_t* name =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, netName, utf8, 0, 256), nullptr);
        const std::string text = name ? std::string(static_cast<const char*>(xcb_get_property_value(name)),
                                                    static_cast<std::size_t>(xcb_get_property_value_length(name)))
                                      : std::string();
        std::free(name);
        return text == title;
    });
}

void XClient::RequestClose(const std::vector<xcb_window_t>& windows)
{
    if (!connected_)
        return;
    const xcb_atom_t protocols = Atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = Atom("WM_DELETE_WINDOW");
    for (const xcb_window_t window : windows) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = protocols;
        event.data.data32[0] = deleteWindow;
        event.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the server delivers the event to the client that created the
        // window, whatever events it selected.
        xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    }
    RoundTrip();
}

std::vector<uint32_t> XClient::Grab(xcb_window_t window, int& width, int& height)
{
    std::vector<uint32_t> pixels;
    // Both sizes stay 0 whenever the result is empty, unlike Size, which leaves its arguments
    // untouched on failure.
    width = height = 0;
    if (!connected_)
        return pixels;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
    if (!geometry)
        return pixels;
    const int w = geometry->width;
    const int h = geometry->height;
    const int depth = geometry->depth;
    std::free(geometry);
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, static_cast<uint16_t>(w), static_cast<uint16_t>(h), ~0u),
        nullptr);
    // Depth 24 and 32 come as 32-bit pixels in the server's byte order (little-endian here).
    if (image && (depth == 24 || depth == 32) &&
        xcb_get_image_data_length(image) >= static_cast<int>(static_cast<size_t>(w) * static_cast<size_t>(h) * 4)) {
        const uint8_t* data = xcb_get_image_data(image);
        pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        // Bytes 33 22 11 00 (hex) become 0x112233; the fourth byte is dropped, so a depth 32
        // window's alpha does not show in the result.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint32_t>(data[i * 4]) | static_cast<uint32_t>(data[i * 4 + 1]) << 8 |
                        static_cast<uint32_t>(data[i * 4 + 2]) << 16;
        width = w;
        height = h;
    }
    std::free(image);
    return pixels;
}

std::vector<xcb_window_t> XClient::ShownPopupMenus()
{
    const xcb_atom_t type = Atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t tooltip = Atom("_NET_WM_WINDOW_TYPE_TOOLTIP");
    return TopLevel([&](xcb_window_t window, const xcb_get_window_attributes_reply_t& attrs) {
        if (attrs.map_state != XCB_MAP_STATE_VIEWABLE || !attrs.override_redirect)
            return false;
        xcb_get_property_reply_t* types =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, type, XCB_ATOM_ATOM, 0, 16), nullptr);
        bool tip = false;
        // A window without the type property has format 0 here, so it still counts as a menu.
        if (types && types->format == 32) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(types));
            for (int k = 0; k < xcb_get_property_value_length(types) / 4; ++k)
                tip = tip || atoms[k] == tooltip;
        }
        std::free(types);
        return !tip;
    });
}

bool XClient::Size(xcb_window_t window, int& width, int& height)
{
    xcb_get_geometry_reply_t* geometry = connected_ ? xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr) : nullptr;
    if (!geometry)
        return false;
    width = geometry->width;
    height = geometry->height;
    std::free(geometry);
    return true;
}

void XClient::Click(xcb_window_t window, int x, int y, int button)
{
    if (!connected_)
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    // The event carries the point twice, relative to the window and to the root: (37, 98) in a
    // window at (100, 50) is (137, 148) on the root. A null reply means no click is sent.
    xcb_translate_coordinates_reply_t* at =
        xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window, root, static_cast<int16_t>(x), static_cast<int16_t>(y)), nullptr);
    if (!at)
        return;
    // An event's state holds the buttons down just before it: none for the press, the button
    // itself for the release. Button 1 gives 0x100, button 3 gives 0x400.
    const uint16_t buttonMask = static_cast<uint16_t>(XCB_BUTTON_MASK_1 << (button - 1));
    for (const bool press : {true, false}) {
        xcb_button_press_event_t event{};
        event.response_type = press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
        event.detail = static_cast<xcb_button_t>(button);
        event.time = XCB_CURRENT_TIME;
        event.root = root;
        event.event = window;
        event.child = XCB_NONE;
        event.root_x = at->dst_x;
        event.root_y = at->dst_y;
        event.event_x = static_cast<int16_t>(x);
        event.event_y = static_cast<int16_t>(y);
        event.state = press ? 0 : buttonMask;
        event.same_screen = 1;
        xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    }
    std::free(at);
    RoundTrip();
}

StaticSite::StaticSite(const std::string& folder, const std::string& requestLog)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        return;
    port_ = testsupport::FreeLoopbackPort();
    // http.server writes a line for each request to its standard error, which is how the requests
    // get into requestLog.
    server_ = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
        "/usr/bin/python3", "-m", "http.server", std::to_string(port_), "--bind", "127.0.0.1", "--directory", folder},
        testsupport::ChildProcess::Options{{}, {}, {}, requestLog});
    // Blocks until the port opens or 20 seconds pass, so callers check Listening() before they use
    // Address().
    listening_ = testsupport::WaitForPort(port_, 20000);
}

} // namespace programtest
