#pragma once
// A load of the filter lists that the test holds back: the program's worker is running, but it
// reads the lists only once the test lets it, so that windows, views and request checks can be
// put in front of rules that are not there yet. Header-only: for test programs that link the
// shell's core library.
#include "uAdBlock.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class THeldAdBlockLoad {
public:
    // Starts the load of `Directory` (the rules of earlier tests are freed first). Held for 30 s
    // at most, so that code that waits for the rules where it must not fails instead of hanging.
    explicit THeldAdBlockLoad(const std::string& Directory)
    {
        FreeAdBlock();
        StartAdBlockLoading([this, Directory] {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
            }
            InitializeAdBlock(Directory);
        });
    }
    ~THeldAdBlockLoad()
    {
        Release();
        FreeAdBlock();
    }
    THeldAdBlockLoad(const THeldAdBlockLoad&) = delete;
    THeldAdBlockLoad& operator=(const THeldAdBlockLoad&) = delete;

    // Lets the worker read the lists.
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

    // Runs `check` on this thread while the lists are held back, and lets them be read only
    // once this thread has gone to sleep inside it (waiting for the rules, as it must); a check
    // that does not wait runs to its end before the lists exist.
    template <typename F>
    auto CheckWhileHeld(F check)
    {
        const long tid = ::syscall(SYS_gettid);
        std::atomic<bool> checking{false};
        std::thread releaser([&] {
            while (!checking.load())
                std::this_thread::yield();
            while (!Sleeping(tid))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Release();
        });
        checking.store(true);
        auto result = check();
        releaser.join();
        return result;
    }

private:
    // The thread `tid` of this process is asleep (state "S" in its stat line).
    static bool Sleeping(long tid)
    {
        std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
        const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
};

} // namespace testsupport
