/*
 * Works out where the configuration and the assets live, from the environment and from the running
 * executable's location, and tests for or creates folders. Folder paths are built with a trailing
 * slash, so a file name can be appended directly.
 */
#include "uPaths.h"

#include "uLumivaneError.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string LumivaneConfigName()
{
    return "Lumivane";
}

std::string ConfigFolder()
{
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME is ignored in favour of .config under HOME.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.config";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/" + LumivaneConfigName() + "/";
}

bool ForceDirectories(const std::string& path)
{
    std::error_code ec;
    fs::create_directories(fs::path(path), ec);
    // The error code is not consulted: what counts is that the folder exists now, so one that was
    // already there succeeds.
    return DirectoryExists(path);
}

std::string EnsureConfigFolder()
{
    const std::string folder = ConfigFolder();
    if (!ForceDirectories(folder))
        throw ELumivaneError("Unable to create the configuration folder " + folder);
    return folder;
}

std::string ExecutableFolder()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "./";
    std::string folder = exe.parent_path().string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string AssetsPath(const std::string& relative)
{
    fs::path p = fs::path(ExecutableFolder()) / ".." / "assets";
    if (!relative.empty())
        p /= relative;
    // Purely textual: /opt/x/bin/../assets/ becomes /opt/x/assets/ without touching the disk.
    std::string out = p.lexically_normal().string();
    const bool wantsSlash = relative.empty() || relative.back() == '/';
    if (wantsSlash && (out.empty() || out.back() != '/'))
        out += '/';
    return out;
}

bool FileExists(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file counts and a dangling one does not.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
