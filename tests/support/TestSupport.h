#pragma once
// Helpers shared by the test executables: temporary folders, environment overrides,
// standard-error capture, child processes for real peers, free loopback ports.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under $TMPDIR, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // With a trailing "/".
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

// Sets (or, with nullptr, unsets) an environment variable and restores it on destruction.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// The local time zone for one scope (TZ), in force for localtime_r and mktime at once.
class ScopedTZ {
public:
    explicit ScopedTZ(const char* zone);
    ~ScopedTZ();
    ScopedTZ(const ScopedTZ&) = delete;
    ScopedTZ& operator=(const ScopedTZ&) = delete;

private:
    std::unique_ptr<ScopedEnv> env_;
};

// The message of the exception `work` raises, or "(no error)".
std::string ErrorOf(const std::function<void()>& work);

// Redirects file descriptor 2 into a temporary file until text() or destruction.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    // Everything written to standard error since construction; ends the capture.
    std::string text();

private:
    void restore();
    int saved_ = -1;
    std::string file_;
    std::string text_;
    bool done_ = false;
};

// A child process started without a shell; killed (SIGTERM, then SIGKILL) and reaped on
// destruction unless it has already been waited for.
class ChildProcess {
public:
    struct Options {
        std::vector<std::string> env;   // extra "NAME=value" entries
        std::string workingDirectory;   // empty: inherit
        std::string stdinText;          // written to the child's standard input, then closed
        std::string outputFile;         // empty: inherit standard output and error
    };
    ChildProcess(const std::vector<std::string>& argv, const Options& options);
    explicit ChildProcess(const std::vector<std::string>& argv) : ChildProcess(argv, Options{}) {}
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const { return pid_; }
    bool running();
    // Waits at most `timeoutMs`; returns the exit status (128 + signal when killed by one),
    // or -1 on time-out (the process keeps running).
    int wait(int timeoutMs);
    void terminate();

private:
    int pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
};

// Runs a program to its end and returns its exit status; `output` receives standard output and
// standard error combined. Returns -1 when it did not end within `timeoutMs` (it is killed).
int RunProgram(const std::vector<std::string>& argv, std::string& output, int timeoutMs = 60000,
               const std::vector<std::string>& extraEnv = {});

// A TCP port on 127.0.0.1 that was free a moment ago.
int FreeLoopbackPort();
// True when process `pid` holds a TCP socket listening on `port` (IPv4 or IPv6).
bool ProcessListensOn(int pid, int port);

// Waits until something accepts TCP connections on 127.0.0.1:port.
bool WaitForPort(int port, int timeoutMs);

// Tests that leave the Secret Service keyring unusable (locked) run in a keyring session of
// their own: the test program starts itself once more under tests/support/with-keyring.sh with
// only the tests that match `gtestFilter`. Returns true when those passed; `output` receives what
// the run wrote. Inside that run, InOwnKeyringSession() is true.
bool RunTestsInOwnKeyringSession(const std::string& gtestFilter, std::string& output);
bool InOwnKeyringSession();
// For the first lines of such a test: outside its own keyring session, runs the current test
// there, records a failure when it did not pass, and returns true (the caller then returns);
// inside that session, returns false and the test goes on.
bool RanInOwnKeyringSession();

// Inside a keyring session of its own: a fresh gnome-keyring daemon takes over the Secret
// Service over the same keyring files, its default keyring unlocked with the session's password
// or, without `unlock`, left locked as after an automatic log-in (loaded from disk, never
// unlocked). Returns once the new daemon answers with that state; null when it did not within a
// generous time. The daemon runs until the returned process is destroyed. Programs that keep a
// connection to the Secret Service must drop it afterwards (libsecret: secret_service_disconnect).
std::unique_ptr<ChildProcess> RestartKeyring(bool unlock);

// The source and build folders (from the environment CTest sets, else the working folder).
std::string SourceDir();
std::string BuildDir();

} // namespace testsupport
