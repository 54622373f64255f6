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
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

VirtualDisplay::VirtualDisplay()
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        return;
    // Start from a number that depends on the process, so that test programs running side by
    // side rarely try the same one.
    for (int n = 90 + static_cast<int>(getpid() % 50); n < 240 && name_.empty(); ++n) {
        const std::string number = std::to_string(n);
        const std::string socket = "/tmp/.X11-unix/X" + number;
        if (std::filesystem::exists("/tmp/.X" + number + "-lock") || std::filesystem::exists(socket))
            continue;
        server_ = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
            "/usr/bin/Xvfb", ":" + number, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        if (WaitFor([&] { return std::filesystem::exists(socket); }, 10000))
            name_ = ":" + number;
        else
            server_.reset();
    }
}

XClient::XClient(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr))
{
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
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

std::vector<xcb_window_t> XClient::ShownWindows(const std::string& title)
{
    std::vector<xcb_window_t> shown;
    if (!connected_)
        return shown;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    const xcb_atom_t utf8 = Atom("UTF8_STRING");
    const xcb_atom_t netName = Atom("_NET_WM_NAME");
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root), nullptr);
    if (!tree)
        return shown;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_property_reply_t* name =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, children[i], netName, utf8, 0, 256), nullptr);
        const std::string text = name ? std::string(static_cast<const char*>(xcb_get_property_value(name)),
                                                    static_cast<std::size_t>(xcb_get_property_value_length(name)))
                                      : std::string();
        std::free(name);
        xcb_get_window_attributes_reply_t* attrs =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, children[i]), nullptr);
        const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attrs);
        if (text == title && viewable)
            shown.push_back(children[i]);
    }
    std::free(tree);
    return shown;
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
        xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    }
    RoundTrip();
}

std::vector<uint32_t> XClient::Grab(xcb_window_t window, int& width, int& height)
{
    std::vector<uint32_t> pixels;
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
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint32_t>(data[i * 4]) | static_cast<uint32_t>(data[i * 4 + 1]) << 8 |
                        static_cast<uint32_t>(data[i * 4 + 2]) << 16;
        width = w;
        height = h;
    }
    std::free(image);
    return pixels;
}

StaticSite::StaticSite(const std::string& folder)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        return;
    port_ = testsupport::FreeLoopbackPort();
    server_ = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
        "/usr/bin/python3", "-m", "http.server", std::to_string(port_), "--bind", "127.0.0.1", "--directory", folder},
        testsupport::ChildProcess::Options{{}, {}, {}, "/dev/null"});
    listening_ = testsupport::WaitForPort(port_, 20000);
}

} // namespace programtest
