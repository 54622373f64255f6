#pragma once
// Identifiers of the calendar: random (version 4) GUIDs in their braced upper-case text form,
// "{8-4-4-4-12}" with hexadecimal digits, 38 characters.
#include <cstddef>
#include <string>
#include <string_view>

// A new braced upper-case GUID from the system's random generator; false (and Guid empty)
// when the generator fails.
bool TryNewBracedGuid(std::string& Guid);

// Many new GUIDs, reading the random generator for 256 of them at a time (for the rows of a
// cache refresh); Next is false (and Guid empty) when the generator fails.
class TBracedGuidSource {
public:
    bool Next(std::string& Guid);

private:
    static constexpr size_t Batch = 256;
    unsigned char Bytes_[16 * Batch] = {};
    size_t Used_ = Batch;
};

// True for exactly the braced upper-case text form above.
bool IsBracedGuid(std::string_view Text);
