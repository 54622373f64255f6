/*
 * Trims and compares text by ASCII rules alone, whatever the locale, and leaves bytes outside
 * ASCII unchanged.
 */
#include "uHTTPText.h"

namespace {

// A fixed list is used because isspace depends on the locale and is undefined for negative char
// values.
bool Space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

} // namespace

std::string TrimASCII(std::string_view text)
{
    size_t b = 0, e = text.size();
    while (b < e && Space(text[b]))
        ++b;
    // Stopping at b keeps blank text in bounds: for two spaces b and e are both 2, giving an empty
    // result.
    while (e > b && Space(text[e - 1]))
        --e;
    return std::string(text.substr(b, e - b));
}

std::string LowerASCII(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = Lower(c);
    return out;
}

bool SameTextASCII(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool StartsWithTextASCII(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && SameTextASCII(text.substr(0, prefix.size()), prefix);
}
