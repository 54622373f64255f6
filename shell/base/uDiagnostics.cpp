/*
 * Flattens a message into one buffered line and pushes it to standard error, continuing after
 * partial writes.
 */
#include "uDiagnostics.h"

#include <unistd.h>

#include <cerrno>

void WriteDiagnostic(const std::string& line)
{
    std::string out;
    out.reserve(line.size() + 1);
    for (char c : line)
        out.push_back(c == '\n' || c == '\r' ? ' ' : c);
    out.push_back('\n');
    const char* p = out.data();
    size_t left = out.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Any error but EINTR silently drops the rest; the caller isn't told.
            return;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}
