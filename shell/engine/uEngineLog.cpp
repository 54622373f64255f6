#include "uEngineLog.h"

#include "uDiagnostics.h"
#include "uPaths.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace lumivane::engine {

std::string EngineLogPath() { return ConfigFolder() + "cef-debug.log"; }

namespace {
const char* SeverityName(EngineLogSeverity s)
{
    switch (s) {
    case EngineLogSeverity::Verbose: return "VERBOSE";
    case EngineLogSeverity::Info: return "INFO";
    case EngineLogSeverity::Warning: return "WARNING";
    case EngineLogSeverity::Error: return "ERROR";
    }
    return "INFO";
}
} // namespace

void EngineLogLine(EngineLogSeverity severity, const std::string& text) noexcept
{
    try {
        ForceDirectories(ConfigFolder());
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        std::string line = std::string(stamp) + " " + SeverityName(severity) + " ";
        for (char c : text)
            line += (c == '\n' || c == '\r') ? ' ' : c;
        line += '\n';
        const std::string path = EngineLogPath();
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) {
            WriteDiagnostic("Lumivane: cannot write the engine log " + path);
            return;
        }
        // One write so that lines never interleave.
        ssize_t written = ::write(fd, line.data(), line.size());
        (void)written;
        ::close(fd);
    } catch (...) {
    }
}

} // namespace lumivane::engine
