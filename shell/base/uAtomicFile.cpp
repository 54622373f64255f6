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

[[noreturn]] void Fail(const std::string& path, int err)
{
    throw ELumivaneError("Unable to write " + path + ": " + std::strerror(err));
}

} // namespace

void WriteFileAtomically(const std::string& path, std::string_view content)
{
    const std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        Fail(path, errno);
    TempFileGuard guard(tmp, fd);

    // Keep the permissions of the file being replaced, if there is one.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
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
    if (::rename(tmp.c_str(), path.c_str()) != 0)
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
