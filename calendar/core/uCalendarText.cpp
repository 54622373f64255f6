/*
 * Trims, re-cases, compares and parses text byte by byte, without consulting a locale. The
 * case-blind comparisons fold both sides through LowerChar, and StartsTextAscii is SameTextAscii
 * applied to the leading bytes.
 */
#include "uCalendarText.h"

#include <charconv>

namespace {

char UpperChar(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C; }
char LowerChar(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; }
// The cast matters where char is signed: the bytes of a multi-byte UTF-8 character would be
// negative there and be trimmed as if they were blanks.
bool IsTrimmed(char C) { return static_cast<unsigned char>(C) <= ' '; }

} // namespace

int HexDigitValue(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

std::string TrimText(std::string_view Text)
{
    size_t First = 0;
    size_t Last = Text.size();
    while (First < Last && IsTrimmed(Text[First]))
        ++First;
    while (Last > First && IsTrimmed(Text[Last - 1]))
        --Last;
    return std::string(Text.substr(First, Last - First));
}

std::string UpperAscii(std::string_view Text)
{
    std::string Result(Text);
    for (char& C : Result)
        C = UpperChar(C);
    return Result;
}

std::string LowerAscii(std::string_view Text)
{
    std::string Result(Text);
    for (char& C : Result)
        C = LowerChar(C);
    return Result;
}

bool SameTextAscii(std::string_view A, std::string_view B)
{
    if (A.size() != B.size())
        return false;
    for (size_t I = 0; I < A.size(); ++I)
        if (LowerChar(A[I]) != LowerChar(B[I]))
            return false;
    return true;
}

bool StartsTextAscii(std::string_view Text, std::string_view Prefix)
{
    return Text.size() >= Prefix.size() && SameTextAscii(Text.substr(0, Prefix.size()), Prefix);
}

// The digits are checked first because from_chars would accept a leading minus. "0012" gives 12,
// while "2147483648" exceeds int32_t and fails; Value is written only on success.
bool ParseDecimalDigits(std::string_view Text, int32_t& Value)
{
    if (Text.empty())
        return false;
    for (char C : Text)
        if (C < '0' || C > '9')
            return false;
    int32_t Result = 0;
    if (std::from_chars(Text.data(), Text.data() + Text.size(), Result).ec != std::errc())
        return false;
    Value = Result;
    return true;
}
