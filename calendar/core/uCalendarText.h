#pragma once
// Small ASCII text helpers shared by the calendar's records, parsers and store. Texts are
// UTF-8; only ASCII letters change case, so multi-byte characters pass through untouched.
#include <cstdint>
#include <string>
#include <string_view>

// The text without leading and trailing bytes up to and including the space (control
// characters and blanks), as the calendar trims every name, title and address.
std::string TrimText(std::string_view Text);

std::string UpperAscii(std::string_view Text);
std::string LowerAscii(std::string_view Text);

// Equal apart from ASCII letter case.
bool SameTextAscii(std::string_view A, std::string_view B);

// Text begins with Prefix, ASCII letter case ignored.
bool StartsTextAscii(std::string_view Text, std::string_view Prefix);

// The value of one hexadecimal digit (either case), or -1.
int HexDigitValue(char C);

// A run of decimal digits only (no sign, no blanks, no other base) that fits 32 bits.
bool ParseDecimalDigits(std::string_view Text, int32_t& Value);
