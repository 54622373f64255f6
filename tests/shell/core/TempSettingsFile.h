#pragma once
// A "preferences.ini" with the given content in a fresh folder, removed afterwards.
#include "TestSupport.h"
#include "uAtomicFile.h"
#include "uIniFile.h"

#include <string>

class TempSettingsFile {
public:
    explicit TempSettingsFile(const std::string& content = std::string())
    {
        if (!content.empty())
            WriteFileAtomically(path(), content);
    }
    std::string path() const { return dir_.file("preferences.ini"); }
    // The folder that holds the file, with a trailing "/".
    const std::string& folder() const { return dir_.path(); }
    TIniFile open() const { return TIniFile(path()); }
    // The file's bytes (empty when it does not exist).
    std::string text() const
    {
        std::string s;
        ReadWholeFile(path(), s);
        return s;
    }

private:
    testsupport::TempDir dir_;
};
