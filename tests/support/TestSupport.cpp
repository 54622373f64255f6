/*
 * Gives tests temporary directories, scoped changes to the environment, time zone and stderr,
 * child processes, loopback port checks and a keyring session of their own. The scoped types
 * change state of the whole process in their constructors and put it back in their destructors, so
 * nested ones must end in reverse order. ChildProcess carries the rest: RunProgram waits for one
 * and collects its output, the bus calls and the rerun of a test go through RunProgram, and
 * RestartKeyring hands a running one to its caller. A child that cannot be started throws, while
 * one that outlives its timeout is reported as -1.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    // An empty TMPDIR counts as unset.
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/lumivane-test-XXXXXX";
    // mkdtemp overwrites the six X in place, so it needs a writable, null-terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    // Kept with a trailing slash, so that a file name can be appended directly.
    path_ = std::string(buf.data()) + "/";
}

TempDir::~TempDir()
{
    // With an error code remove_all reports file system errors instead of throwing, and an
    // exception leaving a destructor would end the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// A null value removes the variable for the scope; an empty string sets it to empty.
ScopedEnv::ScopedEnv(const std::string& name, const char* value) : name_(name)
{
    if (const char* old = std::getenv(name.c_str())) {
        had_ = true;
        // Copied, because the pointer from getenv may not survive the setenv below.
        old_ = old;
    }
    if (value)
        ::setenv(name.c_str(), value, 1);
    else
        ::unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv()
{
    // had_ tells a variable that was empty from one that was not set, which old_ alone could not.
    if (had_)
        ::setenv(name_.c_str(), old_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

// tzset() because localtime_r need not read TZ again by itself; on the way out only after TZ
// is back as it was.
ScopedTZ::ScopedTZ(const char* zone) : env_(std::make_unique<ScopedEnv>("TZ", zone))
{
    ::tzset();
}

ScopedTZ::~ScopedTZ()
{
    env_.reset();
    ::tzset();
}

// Returns the message of a std::exception thrown by work; anything thrown that is not derived from
// it passes through to the caller.
std::string ErrorOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// Redirects the descriptor and not just the C stream, so direct writes to descriptor 2 are caught
// too. The flush comes first so that text buffered earlier still goes to the old stderr.
StderrCapture::StderrCapture()
{
    char tmpl[] = "/tmp/lumivane-stderr-XXXXXX";
    int fd = ::mkstemp(tmpl);
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    file_ = tmpl;
    ::fflush(stderr);
    // This duplicate keeps the old stderr open, since dup2 replaces what descriptor 2 refers to.
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

// Works once: text() and the destructor both come here, and a second pass would use saved_ after
// it was closed. The flush must precede the dup2, or buffered text would miss the file.
void StderrCapture::restore()
{
    if (done_)
        return;
    done_ = true;
    ::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    text_ = ss.str();
    ::unlink(file_.c_str());
}

// Ends the capture: what is written to stderr afterwards is not in the returned text.
std::string StderrCapture::text()
{
    restore();
    return text_;
}

StderrCapture::~StderrCapture()
{
    restore();
}

namespace {

// The pointers lead into the strings of v, so v must outlive the result and stay unchanged. The
// closing null marks the end of the array for posix_spawnp.
std::vector<char*> CStrings(std::vector<std::string>& v)
{
    std::vector<char*> out;
    for (auto& s : v)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

// Starts argv[0], looked up in PATH, with this process's environment plus options.env, and returns
// once any stdin text has been written.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Options& options)
{
    std::vector<std::string> args = argv;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const auto& extra : options.env) {
        const auto eq = extra.find('=');
        // The key keeps its '=', so "TZ=UTC" replaces "TZ=..." but leaves "TZDIR=..." alone.
        const std::string key = extra.substr(0, eq + 1);
        std::erase_if(env, [&](const std::string& s) { return s.rfind(key, 0) == 0; });
        env.push_back(extra);
    }
    auto cargs = CStrings(args);
    auto cenv = CStrings(env);

    // -1 means no pipe, and the child then reads /dev/null. Close-on-exec keeps the write end out
    // of the child, which would otherwise hold its own input open and never see its end; the dup2
    // copy on descriptor 0 does stay open.
    int inPipe[2] = {-1, -1};
    if (!options.stdinText.empty() && ::pipe2(inPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (inPipe[0] >= 0)
        posix_spawn_file_actions_adddup2(&fa, inPipe[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!options.outputFile.empty()) {
        // Opened for appending without truncation, so earlier contents stay. Stderr duplicates
        // this descriptor, which puts both streams into one file in the order they are written.
        posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, options.outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&fa, STDOUT_FILENO, STDERR_FILENO);
    }
    // File actions run in the order they were added, so a relative outputFile is still resolved
    // against the parent's directory.
    if (!options.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&fa, options.workingDirectory.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Own process group, so terminate() also reaches what the child starts.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // 0 makes the child's own pid the group id, which is why terminate() can signal -pid_.
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, cargs[0], &fa, &attr, cargs.data(), cenv.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (inPipe[0] >= 0)
        ::close(inPipe[0]);
    // posix_spawnp returns the error number itself, so rc and not errno goes to strerror.
    if (rc != 0) {
        if (inPipe[1] >= 0)
            ::close(inPipe[1]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    pid_ = pid;
    // A write may take only part of the text, so the loop continues from off. Closing the pipe
    // afterwards gives the child its end of input.
    if (inPipe[1] >= 0) {
        const std::string& t = options.stdinText;
        size_t off = 0;
        while (off < t.size()) {
            ssize_t n = ::write(inPipe[1], t.data() + off, t.size() - off);
            if (n <= 0)
                break;
            off += static_cast<size_t>(n);
        }
        ::close(inPipe[1]);
    }
}

// Also reaps the child once it has ended. After that the pid may belong to another process, so
// reaped_ prevents further waitpid calls on it.
bool ChildProcess::running()
{
    if (reaped_)
        return false;
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        reaped_ = true;
        // Follows the shell's convention: exit code 3 gives 3, death by SIGKILL (9) gives 137.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return false;
    }
    return true;
}

// Polls every 10 ms. On timeout it returns -1 and leaves the child running; a timeout of 0 checks
// once.
int ChildProcess::wait(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

// SIGTERM gets 5 seconds to work before SIGKILL. Both go to the whole process group, and the waits
// reap the child.
void ChildProcess::terminate()
{
    if (!running())
        return;
    ::kill(-pid_, SIGTERM);
    if (wait(5000) == -1) {
        ::kill(-pid_, SIGKILL);
        wait(5000);
    }
}

ChildProcess::~ChildProcess()
{
    terminate();
}

// Returns the exit status, or -1 on timeout; output then holds whatever stdout and stderr received
// until the child was stopped.
int RunProgram(const std::vector<std::string>& argv, std::string& output, int timeoutMs,
               const std::vector<std::string>& extraEnv)
{
    char tmpl[] = "/tmp/lumivane-run-XXXXXX";
    int fd = ::mkstemp(tmpl);
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    ::close(fd);
    ChildProcess::Options opts;
    opts.env = extraEnv;
    opts.outputFile = tmpl;
    int status;
    {
        ChildProcess child(argv, opts);
        status = child.wait(timeoutMs);
        if (status == -1)
            child.terminate();
    }
    std::ifstream in(tmpl, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    output = ss.str();
    ::unlink(tmpl);
    return status;
}

// Binding to port 0 lets the kernel choose, and getsockname tells which port it took. The socket
// is closed again so that the caller's program can bind the port.
int FreeLoopbackPort()
{
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

bool ProcessListensOn(int pid, int port)
{
    // Inodes of the sockets listening on the port, from the kernel's socket tables...
    std::set<std::string> listening;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // column headings
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            const auto colon = local.rfind(':');
            // 0A is the kernel's code for a listening socket.
            if (state != "0A" || colon == std::string::npos)
                continue;
            // The port follows the last colon in hexadecimal: 1F90 is 8080.
            if (std::stoi(local.substr(colon + 1), nullptr, 16) == port)
                listening.insert(inode);
        }
    }
    if (listening.empty())
        return false;
    // ...and whether one of them is among the process's open files.
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // The link reads like "socket:[12345]": 14 characters, so 5 are taken from position 8,
        // giving 12345.
        if (target.rfind("socket:[", 0) == 0 && listening.count(target.substr(8, target.size() - 9)))
            return true;
    }
    return false;
}

// Any listener on the port satisfies this; ProcessListensOn() tells whose it is. Each try takes a
// fresh socket, as one whose connect failed cannot be relied on for another.
bool WaitForPort(int port, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string SourceDir()
{
    const char* s = std::getenv("LUMIVANE_SOURCE_DIR");
    return std::string(s && *s ? s : ".") + "/";
}

std::string BuildDir()
{
    const char* s = std::getenv("LUMIVANE_BUILD_DIR");
    return std::string(s && *s ? s : ".") + "/";
}

// Runs this same test binary again through the script, limited to the filter. The variable makes
// InOwnKeyringSession() true in there, so the test does its work instead of starting yet another
// run.
bool RunTestsInOwnKeyringSession(const std::string& gtestFilter, std::string& output)
{
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const int status = RunProgram({SourceDir() + "tests/support/with-keyring.sh", self,
                                   "--gtest_filter=" + gtestFilter},
                                  output, 120000, {"LUMIVANE_OWN_KEYRING_SESSION=1"});
    return status == 0 && output.find("[  PASSED  ]") != std::string::npos &&
           output.find("[  FAILED  ]") == std::string::npos;
}

bool InOwnKeyringSession()
{
    const char* own = std::getenv("LUMIVANE_OWN_KEYRING_SESSION");
    return own && std::string(own) == "1";
}

// For the start of a test: on true the test has already run in the other process and should return
// at once; on false it goes on here.
bool RanInOwnKeyringSession()
{
    if (InOwnKeyringSession())
        return false;
    // Null outside a running test, so this must be called from within one.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string output;
    EXPECT_TRUE(RunTestsInOwnKeyringSession(std::string(test->test_suite_name()) + "." + test->name(), output))
        << output;
    return true;
}

namespace {

// An empty string stands for every failure, a timeout of 10 seconds included.
std::string BusCall(const std::string& destination, const std::string& path, const std::string& method,
                    const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"gdbus", "call", "--session", "--dest", destination, "--object-path", path,
                                  "--method", method};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string output;
    return RunProgram(argv, output, 10000) == 0 ? output : std::string();
}

// The reply is kept as gdbus prints it, enough to compare owners; it is empty while nobody owns
// the name.
std::string SecretServiceOwner()
{
    return BusCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.GetNameOwner",
                   {"org.freedesktop.secrets"});
}

} // namespace

// The caller owns the returned daemon, and destroying it stops the daemon. Null means it exited
// early or was not in the wanted state within 60 seconds.
std::unique_ptr<ChildProcess> RestartKeyring(bool unlock)
{
    // Read before the start, so that the old daemon's name is not taken for the new one's.
    const std::string before = SecretServiceOwner();
    ChildProcess::Options options;
    options.outputFile = "/dev/null";
    std::vector<std::string> argv{"gnome-keyring-daemon", "--replace", "--foreground", "--components=secrets"};
    if (unlock) {
        argv.push_back("--unlock");
        const char* password = std::getenv("LUMIVANE_TEST_KEYRING_PASSWORD");
        options.stdinText = password ? password : "";
    }
    auto daemon = std::make_unique<ChildProcess>(argv, options);
    // How gdbus prints the boolean Locked property: unlocking waits for false, otherwise for true.
    const std::string state = unlock ? "(<false>,)" : "(<true>,)";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && daemon->running()) {
        // The keyring is asked only once the new daemon owns the name: a call while nobody
        // owns it would make the bus start yet another daemon.
        const std::string owner = SecretServiceOwner();
        if (!owner.empty() && owner != before &&
            BusCall("org.freedesktop.secrets", "/org/freedesktop/secrets/aliases/default",
                    "org.freedesktop.DBus.Properties.Get", {"org.freedesktop.Secret.Collection", "Locked"})
                    .find(state) != std::string::npos)
            return daemon;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Leaving here destroys daemon, which terminates it if it still runs.
    return nullptr;
}

} // namespace testsupport
