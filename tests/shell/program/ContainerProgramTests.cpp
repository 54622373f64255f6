// The built program on a saved account list, on a virtual X display: every account runs in its
// own profile folder (a linked service in its parent's), and a close request of the window
// manager ends the program cleanly with status 0.
#include "ProgramTestSupport.h"
#include "TestSupport.h"
#include "uAtomicFile.h"
#include "uPaths.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace testsupport;
using programtest::VirtualDisplay;
using programtest::WaitFor;

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Sends WM_DELETE_WINDOW, as a window manager's close button does, to every shown top-level
// window titled `title`; the number of windows it went to.
int RequestClose(const std::string& display, const std::string& title)
{
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return 0;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t protocols = Atom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = Atom(c, "WM_DELETE_WINDOW");
    const xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
    const xcb_atom_t netName = Atom(c, "_NET_WM_NAME");
    int sent = 0;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (tree) {
        xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_property_reply_t* name =
                xcb_get_property_reply(c, xcb_get_property(c, 0, children[i], netName, utf8, 0, 256), nullptr);
            const std::string text = name ? std::string(static_cast<const char*>(xcb_get_property_value(name)),
                                                        static_cast<std::size_t>(xcb_get_property_value_length(name)))
                                          : std::string();
            std::free(name);
            // Only the shown main window (hidden spare pop-out windows carry the same title).
            xcb_get_window_attributes_reply_t* attrs =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
            const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attrs);
            if (text != title || !viewable)
                continue;
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = children[i];
            event.type = protocols;
            event.data.data32[0] = deleteWindow;
            event.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(c, 0, children[i], XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
            ++sent;
        }
        std::free(tree);
    }
    xcb_flush(c);
    xcb_disconnect(c);
    return sent;
}

TEST(ContainerProgram, ShowsSavedAccountsInTheirProfilesAndClosesWithStatusZero)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty());
    TempDir home;
    const std::string config = home.path() + "Lumivane/";
    ASSERT_TRUE(ForceDirectories(config));
    WriteFileAtomically(config + "preferences.ini",
                        "[services]\nversion=1\ncount=4\nid0=slack-a\nid1=gmail-b\nid2=google-calendar-c\nid3=custom-d\n"
                        "[service-slack-a]\nprovider=slack\nparent=\n"
                        "[service-gmail-b]\nprovider=gmail\nparent=\n"
                        "[service-google-calendar-c]\nprovider=google-calendar\nparent=gmail-b\n"
                        "[service-custom-d]\nprovider=custom\nparent=\n"
                        "[sidebar]\norder=custom-d,google-calendar-c,slack-a,gmail-b\n");
    ChildProcess::Options options;
    // A virtual display has no GPU: the engine renders in software.
    options.env = {"XDG_CONFIG_HOME=" + home.path(), "DISPLAY=" + display.Name(), "QT_QPA_PLATFORM=xcb",
                   "WAYLAND_DISPLAY=", "XDG_SESSION_TYPE=x11", "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu",
                   "LIBGL_ALWAYS_SOFTWARE=1"};
    options.outputFile = home.path() + "output.txt";
    ChildProcess program({LUMIVANE_PATH}, options);

    const std::string chromium = config + "chromium/Profile-";
    EXPECT_TRUE(WaitFor(
        [&] {
            return DirectoryExists(chromium + "slack-a") && DirectoryExists(chromium + "gmail-b") &&
                   DirectoryExists(chromium + "custom-d");
        },
        60000));
    EXPECT_FALSE(DirectoryExists(chromium + "google-calendar-c"));  // it runs in its parent's profile

    // A close request sent in the first moments after the browsers appear is sometimes lost (Qt
    // can replace the window's native window when the first browser surface joins it), so it is
    // repeated every 2 s, as a person would click again; requests while the views close are
    // refused silently anyway.
    int status = -1;
    int requests = 0;
    for (int round = 0; round < 30 && status == -1; ++round) {
        requests += RequestClose(display.Name(), "Lumivane");
        status = program.wait(2000);
    }
    EXPECT_GT(requests, 0);
    std::string output;
    ReadWholeFile(options.outputFile, output);
    EXPECT_EQ(status, 0) << output;
    std::string prefs;
    ReadWholeFile(config + "preferences.ini", prefs);
    EXPECT_NE(prefs.find("[window]\nsaved=1\n"), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("order=custom-d,google-calendar-c,slack-a,gmail-b"), std::string::npos);
}

}  // namespace
