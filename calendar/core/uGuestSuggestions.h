#pragma once
// The rules behind the event editor's guest field and its contact suggestions: which part of
// the typed text is looked up, how a suggestion answer is read, what taking a suggestion does
// to the text, and how a suggestion row names and colours its contact. No widgets.
#include <cstdint>
#include <string>
#include <vector>

// The text after the last line break, comma or semicolon, trimmed: the address being typed.
std::string CurrentGuestQuery(const std::string& Text);

// A query is worth a lookup when it is 2 to 80 bytes long.
bool GuestQueryWanted(const std::string& Query);

inline constexpr size_t MaxGuestSuggestions = 10;
inline constexpr size_t MaxSuggestionLabelBytes = 300;

struct TGuestSuggestion {
    std::string Email;
    std::string Label; // never empty: the address when the answer gave no usable label
};

// A contact suggestion answer, {"status": ..., "contacts": [{"email", "label"}, ...]}.
struct TGuestSuggestionAnswer {
    enum TKind {
        gaInvalid,     // not JSON: the list is hidden
        gaIgnored,     // not an object, or no "contacts" array: nothing changes
        gaBusy,        // the mail service is not ready: ask again
        gaUnavailable, // any status but "ok" and "busy"
        gaContacts,    // Rows holds the suggestions (possibly none)
    };
    TKind Kind = gaInvalid;
    std::vector<TGuestSuggestion> Rows;
};

// Reads an answer: of the first 10 "contacts" elements, each object whose trimmed "email" is
// exactly one valid guest address and not already listed (letter case aside) becomes a row; a
// trimmed "label" that is empty or longer than 300 bytes is replaced by the address.
TGuestSuggestionAnswer ReadGuestSuggestionAnswer(const std::string& Payload);

// The guest text once the suggestion Email is taken: the text up to and including its last
// separator, one space after a non-empty prefix that does not end in a blank, the address and
// ", ".
std::string GuestTextWithSuggestion(const std::string& Text, const std::string& Email);

// The name a row shows: the label without a trailing " - " + address (letter case aside),
// trimmed; the address when nothing is left.
std::string SuggestionDisplayName(const std::string& Label, const std::string& Email);

// Which of the five tile colours a contact gets: a hash of the address's bytes, mod 5.
int32_t GuestTileColorIndex(const std::string& Email);

// How many of 4 x 4 sub-samples of the corner pixel (X, Y), X and Y in 0..5, lie inside the
// tile's rounded corner of radius 6: 0 (outside) .. 16 (covered).
int32_t GuestTileCornerCoverage(int32_t X, int32_t Y);
