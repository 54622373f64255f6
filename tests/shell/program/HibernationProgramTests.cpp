// Hibernation in the built program with the real engine, on a virtual X display: an account
// saved as hibernated asks for no page and gets no renderer process at start-up; waking it from
// the hibernated-services menu loads its page in its own profile; hibernating it again from its
// service menu ends its renderer.
#include "ProgramTestSupport.h"
#include "TestSupport.h"
#include "uAtomicFile.h"
#include "uPaths.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

using namespace testsupport;
using programtest::OnDisplay;
using programtest::StaticSite;
using programtest::VirtualDisplay;
using programtest::WaitFor;
using programtest::XClient;

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The engine's renderer processes under `program`: the children of its (sandboxed) zygote. A
// renderer keeps the zygote's command line, so it is told apart by its parent.
std::set<int> Renderers(int program)
{
    std::map<int, int> parents;
    std::map<int, std::string> commands;
    DIR* proc = opendir("/proc");
    if (!proc)
        return {};
    while (dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        int parent = 0;
        rest >> state >> parent;
        if (state == 'Z')
            continue;  // ended, not yet reaped
        parents[pid] = parent;
        std::string command = ReadText("/proc/" + std::to_string(pid) + "/cmdline");
        for (char& c : command)
            if (c == '\0')
                c = ' ';
        commands[pid] = command;
    }
    closedir(proc);
    std::set<int> renderers;
    for (const auto& [pid, parent] : parents) {
        if (!parents.count(parent) || parents[parent] != program)
            continue;
        const std::string& zygote = commands[parent];
        if (zygote.find("--type=zygote") != std::string::npos && zygote.find("--no-zygote-sandbox") == std::string::npos)
            renderers.insert(pid);
    }
    return renderers;
}

bool Requested(const std::string& log, const std::string& path)
{
    return ReadText(log).find("\"GET " + path + " ") != std::string::npos;
}

TEST(HibernationProgram, AHibernatedAccountRunsNoBrowserUntilWokenAndStopsItsRendererAgain)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty());
    TempDir site;
    for (const char* page : {"awake", "sleeper"}) {
        ASSERT_TRUE(ForceDirectories(site.path() + page));
        WriteFileAtomically(site.path() + page + "/index.html", std::string("<html><body>") + page + "</body></html>");
    }
    TempDir home;
    const std::string requests = home.path() + "requests.log";
    StaticSite server(site.path(), requests);
    ASSERT_TRUE(server.Listening());
    const std::string config = home.path() + "Lumivane/";
    ASSERT_TRUE(ForceDirectories(config));
    WriteFileAtomically(config + "preferences.ini",
                        "[services]\nversion=1\ncount=2\nid0=custom-a\nid1=custom-b\n"
                        "[service-custom-a]\nprovider=custom\nparent=\n"
                        "[service-custom-b]\nprovider=custom\nparent=\n"
                        "[custom-a]\nstartup_url=" + server.Address() + "awake/\n"
                        "[custom-b]\nstartup_url=" + server.Address() + "sleeper/\nhibernated=1\nname=Sleeper\n"
                        "[sidebar]\norder=custom-a,custom-b\n");
    const ChildProcess::Options options = OnDisplay(display, home);
    ChildProcess program({LUMIVANE_PATH}, options);
    const std::string sleeperProfile = config + "chromium/Profile-custom-b";

    // Start-up: the awake account's page and renderer, nothing of the hibernated one.
    std::set<int> awake;
    ASSERT_TRUE(WaitFor([&] { return Requested(requests, "/awake/") && !(awake = Renderers(program.pid())).empty(); }, 60000))
        << ReadText(options.outputFile);
    EXPECT_FALSE(Requested(requests, "/sleeper/"));
    EXPECT_FALSE(DirectoryExists(sleeperProfile));
    EXPECT_TRUE(DirectoryExists(config + "chromium/Profile-custom-a"));

    XClient x(display.Name());
    ASSERT_TRUE(x.Connected());
    std::vector<xcb_window_t> windows;
    ASSERT_TRUE(WaitFor([&] { return (windows = x.ShownWindows("Lumivane")).size() == 1; }, 30000));
    const xcb_window_t window = windows[0];
    int width = 0;
    int height = 0;
    ASSERT_TRUE(x.Size(window, width, height));
    // The hibernated-services button: first of the four buttons at the bottom of the left bar
    // (60 pixels square, 7 from the bar's edge).
    auto openMenu = [&](int px, int py, int button) {
        std::vector<xcb_window_t> menus;
        const bool shown = WaitFor(
            [&] {
                if (x.ShownPopupMenus().empty())
                    x.Click(window, px, py, button);
                return WaitFor([&] { return !(menus = x.ShownPopupMenus()).empty(); }, 2000);
            },
            30000);
        return shown ? menus[0] : XCB_NONE;
    };
    // Clicks (x, y) of `menu` until the menu has closed (the item was chosen).
    auto choose = [&](xcb_window_t menu, int px, int py) {
        auto open = [&] {
            const std::vector<xcb_window_t> menus = x.ShownPopupMenus();
            return std::find(menus.begin(), menus.end(), menu) != menus.end();
        };
        return WaitFor(
            [&] {
                if (open())
                    x.Click(menu, px, py, 1);
                return WaitFor([&] { return !open(); }, 2000);
            },
            30000);
    };
    const xcb_window_t parked = openMenu(37, height - 4 * 60 + 30, 1);
    ASSERT_NE(parked, XCB_NONE);
    int menuWidth = 0;
    int menuHeight = 0;
    ASSERT_TRUE(x.Size(parked, menuWidth, menuHeight));
    ASSERT_TRUE(choose(parked, menuWidth / 2, menuHeight / 2));  // its one item, "Sleeper"

    // Woken: its page loads in a profile of its own, in a renderer of its own.
    std::set<int> both;
    EXPECT_TRUE(WaitFor([&] { return Requested(requests, "/sleeper/"); }, 60000)) << ReadText(options.outputFile);
    EXPECT_TRUE(DirectoryExists(sleeperProfile));
    EXPECT_TRUE(WaitFor([&] { return (both = Renderers(program.pid())).size() > awake.size(); }, 60000));
    std::set<int> sleeper;
    for (const int pid : both)
        if (!awake.count(pid))
            sleeper.insert(pid);
    ASSERT_FALSE(sleeper.empty());

    // Hibernated again from its button's menu (second in the bar now): "Hibernate", the second
    // of the twelve items of a custom service's menu.
    const xcb_window_t menu = openMenu(37, 4 + 64 + 30, 3);
    ASSERT_NE(menu, XCB_NONE);
    ASSERT_TRUE(x.Size(menu, menuWidth, menuHeight));
    ASSERT_TRUE(choose(menu, menuWidth / 2, menuHeight * 3 / 24));
    const bool ended = WaitFor(
        [&] {
            const std::set<int> now = Renderers(program.pid());
            for (const int pid : sleeper)
                if (now.count(pid))
                    return false;
            return true;
        },
        60000);
    EXPECT_TRUE(ended);
    const std::set<int> left = Renderers(program.pid());
    for (const int pid : awake)
        EXPECT_TRUE(left.count(pid)) << "the awake account's renderer " << pid << " ended too";
    std::string prefs;
    ReadWholeFile(config + "preferences.ini", prefs);
    EXPECT_NE(prefs.find("[custom-b]\nstartup_url=" + server.Address() + "sleeper/\nhibernated=1\n"), std::string::npos)
        << prefs;

    x.RequestClose({window});
    EXPECT_EQ(program.wait(60000), 0) << ReadText(options.outputFile);
}

}  // namespace
