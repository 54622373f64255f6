#include "ProgramTestSupport.h"

#include <unistd.h>

#include <chrono>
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

} // namespace programtest
