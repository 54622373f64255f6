#include "uAtomicFile.h"

#include "uLumivaneError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Closes the descriptor and, unless released, removes the temporary file.
class TempFileGuard {
public:
    TempFileGuard(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~TempFileGuard()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!kept_)
            ::unlink(path_.c_str());
    }
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;
    int fd() const { return fd_; }
    bool closeNow()
    {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    void keep() { kept_ = true; }

private:
    std::string path_;
    int fd_;
    bool kept_ = false;
};

// The file that `path` names once its symbolic links are followed (also when the last one points
// to a file that does not exist yet); `path` itself when it is no link. Empty for a loop of
// links (or a chain too long to follow), which is refused rather than replaced by a plain file.
std::string FinalTarget(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size())
            return current;
        link.resize(static_cast<size_t>(n));
        if (link[0] != '/') {
            const size_t slash = current.rfind('/');
            link = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + link;
        }
        current = link;
    }
    return {};
}

[[noreturn]] void Fail(const std::string& path, int err)
{
    throw ELumivaneError("Unable to write " + path + ": " + std::strerror(err));
}

} // namespace

void WriteFileAtomically(const std::string& path, std::string_view content)
{
    const std::string target = FinalTarget(path);
    if (target.empty())
        Fail(path, ELOOP);
    const std::string tmp = target + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        Fail(path, errno);
    TempFileGuard guard(tmp, fd);

    // Keep the permissions of the file being replaced, if there is one.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777);

    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(path, errno);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0)
        Fail(path, errno);
    if (!guard.closeNow())
        Fail(path, errno);
    if (::rename(tmp.c_str(), target.c_str()) != 0)
        Fail(path, errno);
    guard.keep();
}

bool ReadWholeFile(const std::string& path, std::string& content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    content = ss.str();
    return true;
}
