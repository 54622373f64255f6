#pragma once
// Replaces a file as a whole: the new content goes to `path` + ".tmp" in the same folder, is
// flushed to disk, then renamed over `path`. A crash or a full disk leaves either the old file
// or the new one, never a truncated one. The temporary file is removed on failure. A `path` that
// is a symbolic link (people keep their settings in a dotfiles repository and link them into
// place) keeps its link: the file it points to is the one replaced, its temporary beside it.
#include <string>
#include <string_view>

// Raises ELumivaneError with a sentence naming the file when any step fails.
void WriteFileAtomically(const std::string& path, std::string_view content);

// Reads a whole file; false when it cannot be opened.
bool ReadWholeFile(const std::string& path, std::string& content);
