/*
 * Supports the guest field from typing to display. The last separator divides the text into a
 * finished prefix and the piece being typed; that piece is the query, and a chosen suggestion
 * replaces it. A JSON answer is read into a kind and rows, and an address enters a row only if
 * ParseGuestAddresses accepts it. The remaining functions derive a row's name, tile colour and
 * corner shading from their arguments alone.
 */
#include "uGuestSuggestions.h"

#include "uCalendarText.h"
#include "uEventEditorValues.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

bool IsGuestSeparator(char C)
{
    // These must stay the same four characters ParseGuestAddresses splits at, or the piece looked
    // up would differ from the piece later validated.
    return C == '\n' || C == '\r' || C == ',' || C == ';';
}

// Position after the last separator (0 when there is none).
size_t AfterLastSeparator(const std::string& Text)
{
    for (size_t I = Text.size(); I > 0; --I)
        if (IsGuestSeparator(Text[I - 1]))
            return I;
    return 0;
}

std::string StringMember(const nlohmann::json& Object, const char* Name)
{
    const auto It = Object.find(Name);
    return It != Object.end() && It->is_string() ? It->get<std::string>() : std::string();
}

bool EndsWithTextAscii(const std::string& Text, const std::string& Suffix)
{
    // The size test comes first because the unsigned subtraction would wrap for a text shorter
    // than the suffix.
    return Text.size() >= Suffix.size() && SameTextAscii(std::string_view(Text).substr(Text.size() - Suffix.size()), Suffix);
}

} // namespace

std::string CurrentGuestQuery(const std::string& Text)
{
    return TrimText(std::string_view(Text).substr(AfterLastSeparator(Text)));
}

bool GuestQueryWanted(const std::string& Query)
{
    return Query.size() >= 2 && Query.size() <= 80;
}

TGuestSuggestionAnswer ReadGuestSuggestionAnswer(const std::string& Payload)
{
    TGuestSuggestionAnswer Answer;
    // With exceptions switched off, malformed JSON comes back as a discarded value, and the answer
    // keeps its initial gaInvalid.
    const nlohmann::json Root = nlohmann::json::parse(Payload, nullptr, false);
    if (Root.is_discarded())
        return Answer;
    // Stands for both later early returns: a root that is not an object, and an "ok" answer
    // without a contacts array.
    Answer.Kind = TGuestSuggestionAnswer::gaIgnored;
    if (!Root.is_object())
        return Answer;
    const std::string Status = StringMember(Root, "status");
    if (Status == "busy") {
        Answer.Kind = TGuestSuggestionAnswer::gaBusy;
        return Answer;
    }
    if (Status != "ok") {
        Answer.Kind = TGuestSuggestionAnswer::gaUnavailable;
        return Answer;
    }
    const auto Contacts = Root.find("contacts");
    if (Contacts == Root.end() || !Contacts->is_array())
        return Answer;
    Answer.Kind = TGuestSuggestionAnswer::gaContacts;
    // The limit counts elements examined, not rows kept: if three of the first ten are unusable,
    // seven rows result and the eleventh is not tried.
    const size_t Examined = std::min(Contacts->size(), MaxGuestSuggestions);
    for (size_t I = 0; I < Examined; ++I) {
        const nlohmann::json& Contact = (*Contacts)[I];
        if (!Contact.is_object())
            continue;
        const std::string Email = TrimText(StringMember(Contact, "email"));
        TGuestAddresses Parsed;
        std::string Error;
        if (!ParseGuestAddresses(Email, Parsed, Error) || Parsed.size() != 1 || Parsed[0] != Email)
            continue;
        const bool Listed = std::any_of(Answer.Rows.begin(), Answer.Rows.end(),
                                        [&](const TGuestSuggestion& Row) { return SameTextAscii(Row.Email, Email); });
        if (Listed)
            continue;
        std::string Label = TrimText(StringMember(Contact, "label"));
        if (Label.empty() || Label.size() > MaxSuggestionLabelBytes)
            Label = Email;
        Answer.Rows.push_back({Email, std::move(Label)});
    }
    return Answer;
}

std::string GuestTextWithSuggestion(const std::string& Text, const std::string& Email)
{
    std::string Prefix = Text.substr(0, AfterLastSeparator(Text));
    if (!Prefix.empty() && Prefix.back() != ' ' && Prefix.back() != '\t')
        Prefix += ' ';
    return Prefix + Email + ", ";
}

std::string SuggestionDisplayName(const std::string& Label, const std::string& Email)
{
    std::string Name = Label;
    const std::string Suffix = " - " + Email;
    if (EndsWithTextAscii(Name, Suffix))
        Name = TrimText(std::string_view(Name).substr(0, Name.size() - Suffix.size()));
    return Name.empty() ? Email : Name;
}

int32_t GuestTileColorIndex(const std::string& Email)
{
    int32_t Hash = 0;
    for (const char C : Email)
        Hash = (Hash * 31 + static_cast<unsigned char>(C)) % 65521;
    return Hash % 5;
}

int32_t GuestTileCornerCoverage(int32_t X, int32_t Y)
{
    // Sub-sample offsets in eighths of a pixel from the corner circle's centre; radius 6 is
    // 48 eighths.
    int32_t Count = 0;
    for (int32_t SX = 0; SX < 4; ++SX)
        for (int32_t SY = 0; SY < 4; ++SY) {
            // A sample sits at 8 * X + 2 * SX + 1 eighths and the centre at 48, hence -47. In
            // pixel (1, 1) only the sample at (-33, -33) is inside, as 1089 + 1089 is at most
            // 2304, so the count is 1.
            const int32_t DX = 8 * X + 2 * SX - 47;
            const int32_t DY = 8 * Y + 2 * SY - 47;
            if (DX * DX + DY * DY <= 2304)
                ++Count;
        }
    return Count;
}
