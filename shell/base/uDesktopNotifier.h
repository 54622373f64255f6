#pragma once
// The desktop's notification service as the workspace reaches it: the notify-send program,
// started with an argument list (no shell) and never waited for.
#include <cstddef>
#include <string>
#include <vector>

inline constexpr const char* DesktopNotifierProgram = "/usr/bin/notify-send";

// Cuts UTF-8 text to at most `MaxBytes` bytes without splitting a character.
std::string CutUtf8(const std::string& Text, size_t MaxBytes);

// "&", "<" and ">" as character references.
std::string EscapeNotifierMarkup(const std::string& Text);

// The program's arguments for one notification. The summary of a desktop notification is
// plain text, so it goes as it is; the body may carry a subset of HTML, so its markup
// characters are escaped and outside text reaches the desktop as text.
std::vector<std::string> DesktopNotifierArguments(const std::string& Summary, const std::string& Body);
