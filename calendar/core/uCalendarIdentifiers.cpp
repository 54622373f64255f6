/*
 * Makes random GUID texts and checks their form. Both makers take bytes from FillSecureRandom and
 * share GuidText, which stamps the version and variant bits before it writes the digits.
 * TryNewBracedGuid reads 16 bytes per call, while TBracedGuidSource hands out successive slices of
 * its buffer and refills it when all are used.
 */
#include "uCalendarIdentifiers.h"

#include "uSecureRandom.h"

#include <cstdint>

namespace {

bool IsUpperHex(char C)
{
    return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F');
}

} // namespace

namespace {

// The braced text of 16 random bytes, marked as a version 4 GUID.
std::string GuidText(unsigned char* Bytes)
{
    Bytes[6] = static_cast<unsigned char>((Bytes[6] & 0x0F) | 0x40); // version 4
    Bytes[8] = static_cast<unsigned char>((Bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string Text;
    Text.reserve(38);
    Text.push_back('{');
    for (int I = 0; I < 16; ++I) {
        if (I == 4 || I == 6 || I == 8 || I == 10)
            Text.push_back('-');
        Text.push_back(Digits[Bytes[I] >> 4]);
        Text.push_back(Digits[Bytes[I] & 0x0F]);
    }
    Text.push_back('}');
    return Text;
}

} // namespace

bool TryNewBracedGuid(std::string& Guid)
{
    Guid.clear();
    unsigned char Bytes[16];
    if (!FillSecureRandom(Bytes, sizeof Bytes))
        return false;
    Guid = GuidText(Bytes);
    return true;
}

bool TBracedGuidSource::Next(std::string& Guid)
{
    Guid.clear();
    // Used_ starts equal to Batch, so the first call fills the buffer; a failed fill leaves it
    // there and the next call tries again.
    if (Used_ == Batch) {
        if (!FillSecureRandom(Bytes_, sizeof Bytes_))
            return false;
        Used_ = 0;
    }
    Guid = GuidText(Bytes_ + 16 * Used_++);
    return true;
}

bool IsBracedGuid(std::string_view Text)
{
    if (Text.size() != 38 || Text.front() != '{' || Text.back() != '}')
        return false;
    for (size_t I = 1; I < 37; ++I) {
        // The opening brace shifts the groups by one: 1 + 8 = 9, then 14, 19 and 24.
        const bool Hyphen = I == 9 || I == 14 || I == 19 || I == 24;
        if (Hyphen ? Text[I] != '-' : !IsUpperHex(Text[I]))
            return false;
    }
    return true;
}
