/*
 * Turns the event editor's time and guest texts into checked values, and minutes back into clock
 * text. Both time functions count minutes from the day's start, with 1440 standing for midnight at
 * the day's end, so an end text made by FormatEventTime reads back to the same number. Guest text
 * is cut into parts, each part has to pass ValidGuest, and repeats are dropped before the list
 * limit is applied. The functions share no state; results travel through the reference parameters
 * and return values.
 */
#include "uEventEditorValues.h"

#include <cstdio>
#include <string_view>

#include "uCalendarText.h"
#include "uLumivaneError.h"

namespace {

bool IsAsciiLetterOrDigit(char C)
{
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9');
}

bool IsLocalPartChar(char C)
{
    // Blanks, quotes and bytes above 127 are in neither set, so quoted or non-ASCII local parts
    // are refused.
    constexpr std::string_view Specials = "!#$%&'*+-./=?^_`{|}~";
    return IsAsciiLetterOrDigit(C) || Specials.find(C) != std::string_view::npos;
}

bool IsDomainChar(char C) { return IsAsciiLetterOrDigit(C) || C == '-' || C == '.'; }

bool IsWordBreak(char C) { return C == '\t' || C == '\n' || C == '\r' || C == ' '; }

// One UTF-8 sequence from Pos, cut at the end of the text; an ASCII letter upper-cased.
std::string CharacterAt(const std::string& Text, size_t Pos)
{
    // The high bits of the lead byte give the sequence length: 0xC3 & 0xE0 is 0xC0, so two bytes.
    // A stray continuation byte matches no pattern and counts as one character.
    const unsigned char Lead = static_cast<unsigned char>(Text[Pos]);
    size_t Length = 1;
    if ((Lead & 0xE0) == 0xC0)
        Length = 2;
    else if ((Lead & 0xF0) == 0xE0)
        Length = 3;
    else if ((Lead & 0xF8) == 0xF0)
        Length = 4;
    if (Length == 1)
        return UpperAscii(Text.substr(Pos, 1));
    return Text.substr(Pos, Length);
}

} // namespace

std::string FormatEventTime(int32_t Minutes)
{
    if (Minutes < 0 || Minutes > 1440)
        throw ELumivaneError("Invalid event time.");
    if (Minutes == 1440)
        return "12:00 AM (next day)";
    const int32_t Hour = Minutes / 60;
    const int32_t Minute = Minutes % 60;
    // Hours 0 and 12 both show as 12. Minute 785 is hour 13, minute 5, and gives "1:05 PM".
    const int32_t Shown = Hour % 12 == 0 ? 12 : Hour % 12;
    char Buffer[40];
    std::snprintf(Buffer, sizeof Buffer, "%d:%.2d %s", Shown, Minute, Hour < 12 ? "AM" : "PM");
    return Buffer;
}

// Works from the right end inwards: the next-day mark, then AM or PM, and what remains must be the
// clock. Minutes stays 0 on every refusal.
bool ParseEventTime(const std::string& Text, bool IsEnd, int32_t& Minutes)
{
    Minutes = 0;
    // Upper-casing once lets the later comparisons use capitals only, so "pm" and "(next day)"
    // match too.
    std::string S = UpperAscii(TrimText(Text));
    bool NextDay = false;
    constexpr std::string_view NextDaySuffix = "(NEXT DAY)";
    if (S.size() >= NextDaySuffix.size() && S.ends_with(NextDaySuffix)) {
        NextDay = true;
        S = TrimText(std::string_view(S).substr(0, S.size() - NextDaySuffix.size()));
    }
    // Guarantees the two suffix characters exist, so the subtraction below cannot wrap, and leaves
    // at least one for the clock.
    if (S.size() < 3)
        return false;
    const std::string_view Suffix = std::string_view(S).substr(S.size() - 2);
    if (Suffix != "AM" && Suffix != "PM")
        return false;
    const std::string Clock = TrimText(std::string_view(S).substr(0, S.size() - 2));

    int32_t Hour = 0;
    int32_t Minute = 0;
    const size_t Colon = Clock.find(':');
    // Without a colon the whole clock is the hour and the minute stays 0, so "9 am" gives 540.
    if (Colon == std::string::npos) {
        if (!ParseDecimalDigits(Clock, Hour))
            return false;
    } else {
        // Minutes need exactly two characters: "9:05 am" passes, "9:5 am" does not.
        if (Colon == 0 || Clock.size() - Colon - 1 != 2)
            return false;
        if (!ParseDecimalDigits(std::string_view(Clock).substr(0, Colon), Hour) ||
            !ParseDecimalDigits(std::string_view(Clock).substr(Colon + 1), Minute))
            return false;
    }
    for (char C : Clock)
        if (!(C >= '0' && C <= '9') && C != ':')
            return false;
    if (Hour < 1 || Hour > 12 || Minute < 0 || Minute > 59)
        return false;

    // Hour 12 counts as 0 before the PM half-day is added: 12:30 AM is 30 and 12:30 PM is 750.
    int32_t Result = Minute + (Hour % 12) * 60 + (Suffix == "PM" ? 720 : 0);
    // Has to come before midnight becomes 1440, because it recognises midnight by the value 0.
    if (NextDay && !(IsEnd && Result == 0))
        return false;
    if (IsEnd && Result == 0)
        Result = 1440;
    Minutes = Result;
    return true;
}

bool ValidGuest(const std::string& S)
{
    if (S.size() < 3 || S.size() > 254)
        return false;
    const size_t At = S.find('@');
    // Ensures a character on both sides of the "@", which the S[At - 1] and S[At + 1] reads below
    // rely on.
    if (At == std::string::npos || At == 0 || At == S.size() - 1)
        return false;
    for (size_t I = 0; I < At; ++I)
        if (!IsLocalPartChar(S[I]))
            return false;
    // A second "@" fails here, since it is not a domain character.
    for (size_t I = At + 1; I < S.size(); ++I)
        if (!IsDomainChar(S[I]))
            return false;
    if (S.front() == '.' || S[At - 1] == '.' || S[At + 1] == '-' || S[At + 1] == '.' ||
        S.back() == '-' || S.back() == '.')
        return false;
    return S.find("..") == std::string::npos;
}

bool ParseGuestAddresses(const std::string& Text, TGuestAddresses& Guests,
                         std::string& ErrorMessage)
{
    std::vector<std::string>& Items = Guests.Items_;
    Items.clear();
    ErrorMessage.clear();
    size_t Start = 0;
    // Start may equal the text size: an empty text or a trailing separator then yields one last
    // empty part, and End + 1 ends the loop.
    while (Start <= Text.size()) {
        size_t End = Text.find_first_of("\n\r,;", Start);
        if (End == std::string::npos)
            End = Text.size();
        const std::string Part = TrimText(std::string_view(Text).substr(Start, End - Start));
        Start = End + 1;
        // Also absorbs the empty part between the two characters of a CR LF line break.
        if (Part.empty())
            continue;
        if (!ValidGuest(Part)) {
            ErrorMessage = "Enter valid email addresses separated by commas.";
            return false;
        }
        bool Seen = false;
        for (const std::string& G : Items)
            if (SameTextAscii(G, Part)) {
                Seen = true;
                break;
            }
        if (Seen)
            continue;
        // Tested after the duplicate search, so repeating a listed address is accepted even when
        // the list is full.
        if (Items.size() >= MaxGuestAddresses) {
            ErrorMessage = "Enter no more than 100 guests.";
            return false;
        }
        Items.push_back(Part);
    }
    return true;
}

std::string GuestNameInitials(const std::string& DisplayName)
{
    const std::string Name = TrimText(DisplayName);
    if (Name.empty())
        return {};
    std::string Result = CharacterAt(Name, 0);
    size_t LastBreak = std::string::npos;
    for (size_t I = 0; I < Name.size(); ++I)
        if (IsWordBreak(Name[I]))
            LastBreak = I;
    // Only the last break matters, so middle words are ignored: "north sales team" gives "NT". A
    // single word has no break and gives one character.
    if (LastBreak != std::string::npos && LastBreak + 1 < Name.size())
        Result += CharacterAt(Name, LastBreak + 1);
    return Result;
}
