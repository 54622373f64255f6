#pragma once
// Identifiers of the calendar: random (version 4) GUIDs in their braced upper-case text form,
// "{8-4-4-4-12}" with hexadecimal digits, 38 characters.
#include <string>
#include <string_view>

// A new braced upper-case GUID from the system's random generator; false (and Guid empty)
// when the generator fails.
bool TryNewBracedGuid(std::string& Guid);

// True for exactly the braced upper-case text form above.
bool IsBracedGuid(std::string_view Text);
