// Start-up of the whole program: `lumivane` with N = 1, 4 and 8 accounts (custom services, each
// on its own page of a loopback server) against the bare Qt WebEngine program opening the same N
// views (bench/startup/bare_webengine.cpp). Each repetition starts the program in fresh folders,
// offscreen, and measures from the start of the process until every page has been requested;
// the memory is the resident size of the program and its engine processes at that moment.
// Prints the ratios of the medians at the end.
//
//   cmake --build build --target startup_bench && build/bench/startup_bench
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Answers every request with a small page and notes when each "/page<i>" was first asked for.
class PageServer {
public:
    PageServer()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 64);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~PageServer()
    {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.clear();
    }
    // The time of the last first request once `count` distinct pages were asked for.
    bool AllRequested(size_t count, Clock::time_point& last)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (seen_.size() < count)
            return false;
        last = Clock::time_point::min();
        for (const auto& [path, when] : seen_)
            last = std::max(last, when);
        return true;
    }

private:
    void Serve()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            std::thread([this, c] { Answer(c); }).detach();
        }
    }
    void Answer(int c)
    {
        char buffer[4096];
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                break;
            const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<size_t>(n));
        }
        const auto now = Clock::now();
        const size_t sp = request.find(' ');
        const size_t sp2 = sp == std::string::npos ? sp : request.find(' ', sp + 1);
        const std::string path = sp2 == std::string::npos ? std::string() : request.substr(sp + 1, sp2 - sp - 1);
        if (path.rfind("/page", 0) == 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.emplace(path, now);
        }
        const std::string body = "<html><head><title>page</title></head><body>page</body></html>";
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(c);
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, Clock::time_point> seen_;
};

PageServer& Server()
{
    static PageServer server;
    return server;
}

// Resident kilobytes of every process in process group `group`.
long GroupRssKb(pid_t group)
{
    long total = 0;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return 0;
    while (dirent* e = ::readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        // After the name: state, ppid, pgrp.
        char state = 0;
        long ppid = 0, pgrp = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %ld %ld", &state, &ppid, &pgrp) != 3 || pgrp != group)
            continue;
        std::ifstream status(std::string("/proc/") + e->d_name + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0)
                total += std::atol(line.c_str() + 6);
    }
    ::closedir(proc);
    return total;
}

struct Launch {
    std::vector<std::string> argv;
    std::vector<std::string> env;  // added to this process's environment
};

// Starts `launch` in a process group of its own, waits until `count` pages were requested, and
// returns the seconds from the start and the group's resident size then; the group is killed.
bool RunOnce(const Launch& launch, size_t count, double& seconds, long& rssKb)
{
    Server().Reset();
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const std::string& add : launch.env)
            replaced = replaced || entry.compare(0, add.find('=') + 1, add, 0, add.find('=') + 1) == 0;
        if (!replaced)
            envText.push_back(entry);
    }
    envText.insert(envText.end(), launch.env.begin(), launch.env.end());
    std::vector<char*> envp;
    for (std::string& s : envText)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText = launch.argv;
    std::vector<char*> argv;
    for (std::string& s : argText)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const auto start = Clock::now();
    const int rc = posix_spawn(&pid, argv[0], &files, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return false;
    Clock::time_point last;
    bool done = false;
    while (Clock::now() - start < std::chrono::seconds(60)) {
        if ((done = Server().AllRequested(count, last)))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    seconds = std::chrono::duration<double>(last - start).count();
    rssKb = done ? GroupRssKb(pid) : 0;
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // The engine's helpers of the group end with it.
    for (int i = 0; i < 200 && GroupRssKb(pid) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done;
}

// A fresh folder for one run, removed afterwards.
class RunFolder {
public:
    RunFolder()
    {
        char name[] = "/tmp/lumivane-startup-XXXXXX";
        path_ = ::mkdtemp(name) ? name : "";
    }
    ~RunFolder()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

void Measure(benchmark::State& state, bool lumivane)
{
    const auto count = static_cast<size_t>(state.range(0));
    double rssTotal = 0;
    int runs = 0;
    for (auto _ : state) {
        RunFolder folder;
        Launch launch;
        launch.env = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + folder.Path() + "/config",
                      "XDG_DATA_HOME=" + folder.Path() + "/data", "XDG_CACHE_HOME=" + folder.Path() + "/cache"};
        if (lumivane) {
            fs::create_directories(folder.Path() + "/config/Lumivane");
            std::string prefs = "[services]\nversion=1\ncount=" + std::to_string(count) + "\n";
            for (size_t i = 0; i < count; ++i)
                prefs += "id" + std::to_string(i) + "=custom-" + std::to_string(i) + "\n";
            for (size_t i = 0; i < count; ++i) {
                const std::string id = "custom-" + std::to_string(i);
                prefs += "[service-" + id + "]\nprovider=custom\nparent=\n[" + id + "]\nstartup_url=" + Server().Base() +
                         "page" + std::to_string(i) + "\n";
            }
            std::ofstream(folder.Path() + "/config/Lumivane/preferences.ini") << prefs;
            launch.argv = {LUMIVANE_PATH};
        } else {
            fs::create_directories(folder.Path() + "/profiles");
            launch.argv = {BARE_WEBENGINE_PATH, std::to_string(count), Server().Base(), folder.Path() + "/profiles"};
        }
        double seconds = 0;
        long rss = 0;
        if (!RunOnce(launch, count, seconds, rss)) {
            state.SkipWithError("not every page was requested within 60 s");
            break;
        }
        state.SetIterationTime(seconds);
        rssTotal += static_cast<double>(rss) / 1024.0;
        ++runs;
    }
    state.counters["rss_MiB"] = runs ? rssTotal / runs : 0;
}

// One start per repetition, and the median of the repetitions: on a busy machine a single
// start can stall for far longer than the whole start-up takes. Each N runs the program and the
// bare one back to back, so that both see the same load.
void Register(int count)
{
    for (auto [name, lumivane] : {std::pair{"BM_Lumivane", true}, std::pair{"BM_BareWebEngine", false}})
        benchmark::RegisterBenchmark(name, Measure, lumivane)
            ->Arg(count)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(9)
            ->ReportAggregatesOnly(true);
}

// Keeps the median time and memory of each benchmark and prints Lumivane / bare at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred) {
                const auto rss = run.counters.find("rss_MiB");
                results_[run.run_name.function_name + "/" + run.run_name.args] = {
                    run.GetAdjustedRealTime(), rss == run.counters.end() ? 0.0 : double(rss->second)};
            }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char* n : {"1", "4", "8"}) {
            const auto l = results_.find(std::string("BM_Lumivane/") + n);
            const auto b = results_.find(std::string("BM_BareWebEngine/") + n);
            if (l == results_.end() || b == results_.end() || b->second.first <= 0 || b->second.second <= 0)
                continue;
            std::printf("N=%s (medians): until every page was requested %.0f ms against %.0f ms, ratio %.2f; memory %.0f MiB against %.0f MiB, ratio %.2f\n",
                        n, l->second.first, b->second.first, l->second.first / b->second.first, l->second.second,
                        b->second.second, l->second.second / b->second.second);
        }
    }

private:
    std::map<std::string, std::pair<double, double>> results_;
};

} // namespace

int main(int argc, char** argv)
{
    for (int count : {1, 4, 8})
        Register(count);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
