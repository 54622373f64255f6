#include "uSystemBrowser.h"

#include "uLumivaneError.h"

#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

const char* const kFailure = "Unable to open the system browser.";

bool Openable(const std::string& url)
{
    const QUrl u(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
    if (!u.isValid())
        return false;
    const QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !u.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !u.host().isEmpty();
}

// Runs xdg-open with one argument; raises `failure` when it cannot start or reports a failure.
void RunXdgOpen(const std::string& argument, const char* failure)
{
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(argument.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        throw ELumivaneError(failure);
    // xdg-open normally hands the address over and ends at once; some desktops keep it running
    // for as long as the browser it started. Wait briefly for a verdict, never for the browser.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                return;
            throw ELumivaneError(failure);
        }
        if (r < 0 && errno != EINTR)
            throw ELumivaneError(failure);
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Still running: it started the browser. Reap it whenever it ends.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Opens an existing local path of the wanted kind through its file: address.
void OpenLocalPath(const std::string& path, bool folder, const char* failure)
{
    const QFileInfo info(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
    if (path.empty() || !info.isAbsolute() || (folder ? !info.isDir() : !info.isFile()))
        throw ELumivaneError(failure);
    RunXdgOpen(QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded).toStdString(), failure);
}

} // namespace

void OpenSystemBrowser(const std::string& url)
{
    if (!Openable(url))
        throw ELumivaneError(kFailure);
    RunXdgOpen(url, kFailure);
}

void OpenLocalFolder(const std::string& path) { OpenLocalPath(path, true, "Unable to open the folder."); }

void OpenLocalFile(const std::string& path) { OpenLocalPath(path, false, "Unable to open the file."); }
