/*
 * Trims text to a byte limit and builds notify-send's argument list, escaping only the body.
 */
#include "uDesktopNotifier.h"

std::string CutUtf8(const std::string& Text, size_t MaxBytes)
{
    if (Text.size() <= MaxBytes)
        return Text;
    // Cutting "aé" (61 C3 A9) to 2 bytes: byte 2 is a continuation, so end becomes 1 and "a"
    // remains.
    size_t end = MaxBytes;
    // Step back over continuation bytes so a character is never split.
    while (end > 0 && (static_cast<unsigned char>(Text[end]) & 0xC0) == 0x80)
        --end;
    return Text.substr(0, end);
}

std::string EscapeNotifierMarkup(const std::string& Text)
{
    std::string out;
    out.reserve(Text.size());
    for (char c : Text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::vector<std::string> DesktopNotifierArguments(const std::string& Summary, const std::string& Body)
{
    // The "--" ends option parsing, so a summary starting with "-" stays text.
    return {"--app-name=Lumivane", "--", Summary, EscapeNotifierMarkup(Body)};
}
