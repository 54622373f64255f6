#pragma once
// The engine log "cef-debug.log" in the configuration folder. Qt WebEngine writes no log file of
// its own (Chromium's logging goes to standard error), so the program appends its own engine
// lines here, one line per call.
#include <string>

namespace lumivane::engine {

enum class EngineLogSeverity { Verbose, Info, Warning, Error };

// ConfigFolder() + "cef-debug.log".
std::string EngineLogPath();

// Appends "<local time> <SEVERITY> <text>" to the engine log, creating the configuration folder
// when needed. Never throws: a log that cannot be written is reported on standard error.
void EngineLogLine(EngineLogSeverity severity, const std::string& text) noexcept;

} // namespace lumivane::engine
