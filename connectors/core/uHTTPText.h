#pragma once
// ASCII text helpers of the HTTP and XML readers: protocol words compare without regard to
// letter case and values are trimmed of ASCII white space only.
#include <string>
#include <string_view>

std::string TrimASCII(std::string_view text);
std::string LowerASCII(std::string_view text);
bool SameTextASCII(std::string_view a, std::string_view b);
bool StartsWithTextASCII(std::string_view text, std::string_view prefix);
