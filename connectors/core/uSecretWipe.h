#pragma once
// Secrets held in std::string (tokens, verifiers, request bodies that carry them) are wiped
// where they are no longer needed, also when an exception passes.
#include "uCalDAVAddAccount.h"

#include <string>

// Overwrites and clears the referenced text when the scope ends, however it ends.
class TWipeOnExit {
public:
    explicit TWipeOnExit(std::string& Text) : text_(Text) {}
    ~TWipeOnExit() { ClearCalDAVSecret(text_); }
    TWipeOnExit(const TWipeOnExit&) = delete;
    TWipeOnExit& operator=(const TWipeOnExit&) = delete;

private:
    std::string& text_;
};
