#pragma once
// One-line diagnostics on standard error. Each line is written whole with a single write(2),
// so lines from different threads never interleave.
#include <string>

// Writes `line` and a line end to standard error. Line breaks inside `line` become spaces so
// that one call is always one line.
void WriteDiagnostic(const std::string& line);
