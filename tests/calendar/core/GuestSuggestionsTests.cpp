// The guest field's rules: the query being typed, the reading of suggestion answers, the text
// after taking a suggestion and how a row names and colours its contact.
#include "uGuestSuggestions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Puts the rows into one string, so that a single comparison covers the addresses, the labels,
// their order and their number.
std::string Emails(const TGuestSuggestionAnswer& A)
{
    std::string Out;
    for (const TGuestSuggestion& R : A.Rows)
        Out += R.Email + "|" + R.Label + ";";
    return Out;
}

} // namespace

TEST(GuestSuggestions, QueryIsTheTrimmedTextAfterTheLastSeparator)
{
    // Comma, semicolon and both line break characters end an address. Text that ends in a
    // separator leaves an empty query.
    const std::pair<std::string, std::string> Cases[] = {
        {"ann@example.com, bo", "bo"},
        {"ann@example.com, b", "b"},
        {"ann@example.com;\n  carl ", "carl"},
        {"ann@example.com\rdo", "do"},
        {"solo", "solo"},
        {"a@x.test,", ""},
        {"", ""},
    };
    for (const auto& [Text, Query] : Cases)
        EXPECT_EQ(CurrentGuestQuery(Text), Query) << Text;
    // Worth a lookup from 2 to 80 bytes; a multi-byte letter counts its bytes.
    EXPECT_FALSE(GuestQueryWanted("b"));
    // Both ends of the range are included: 2 bytes and 80 bytes are looked up, 1 and 81 are not.
    EXPECT_TRUE(GuestQueryWanted("bo"));
    EXPECT_TRUE(GuestQueryWanted("\xC3\xA9")); // one letter, two bytes
    EXPECT_TRUE(GuestQueryWanted(std::string(80, 'a')));
    EXPECT_FALSE(GuestQueryWanted(std::string(81, 'a')));
}

TEST(GuestSuggestions, AnswerKinds)
{
    using A = TGuestSuggestionAnswer;
    // The shape is judged before the status: without an array of contacts an answer is ignored
    // even when its status is ok. With the array present, a missing or unfamiliar status counts as
    // unavailable.
    const std::pair<std::string, A::TKind> Cases[] = {
        {"not json", A::gaInvalid},
        {"{\"status\":\"ok\",\"contacts\":[{\"email\":\"\xFF\"}]}", A::gaInvalid}, // not UTF-8
        {"[1,2]", A::gaIgnored},
        {R"({"status":"ok"})", A::gaIgnored},
        {R"({"status":"ok","contacts":{}})", A::gaIgnored},
        {R"({"status":"busy","contacts":[]})", A::gaBusy},
        {R"({"status":"cleanup-required","contacts":[]})", A::gaUnavailable},
        {R"({"contacts":[]})", A::gaUnavailable},
        {R"({"status":"ok","contacts":[]})", A::gaContacts},
    };
    for (const auto& [Payload, Kind] : Cases)
        EXPECT_EQ(ReadGuestSuggestionAnswer(Payload).Kind, Kind) << Payload;
}

TEST(GuestSuggestions, RowsAreFilteredAndLabelled)
{
    // A label of this length is too long to show, so Carl's row falls back to his address, just as
    // Dora's does without a label.
    const std::string Long(301, 'x');
    // Addresses and labels are trimmed, and the first of two addresses that differ in case wins.
    // An element is dropped if it is no object or if its address is not one valid address, which
    // rules out two in one field. Markup in a label stays as plain text.
    const std::string Payload = R"({"status":"ok","contacts":[)"
                                R"({"email":" ann@example.com ","label":" Ann Lee - ann@example.com "},)"
                                R"({"email":"bob@example.com, eve@example.com","label":"Two"},)"
                                R"({"email":"ANN@example.com","label":"Again"},)"
                                R"({"email":"not-an-address","label":"Bad"},)"
                                R"("a string",)"
                                R"({"email":"carl@example.com","label":")" + Long + R"("},)"
                                R"({"email":"dora@example.com"},)"
                                R"({"email":"<b>eve</b>@example.com"},)"
                                R"({"email":"fay@example.com","label":"<b>Fay</b>"}]})";
    EXPECT_EQ(Emails(ReadGuestSuggestionAnswer(Payload)),
              "ann@example.com|Ann Lee - ann@example.com;carl@example.com|carl@example.com;"
              "dora@example.com|dora@example.com;fay@example.com|<b>Fay</b>;");

    // Only the first ten elements are looked at.
    std::string Fifteen = R"({"status":"ok","contacts":[)";
    // The comma goes before every element but the first, which keeps the JSON valid. The addresses
    // run from p0 to p14, so p9 is the tenth.
    for (int I = 0; I < 15; ++I)
        Fifteen += (I ? "," : "") + std::string(R"({"email":"p)") + std::to_string(I) + R"(@example.com"})";
    Fifteen += "]}";
    const TGuestSuggestionAnswer A = ReadGuestSuggestionAnswer(Fifteen);
    ASSERT_EQ(A.Rows.size(), 10u);
    EXPECT_EQ(A.Rows.back().Email, "p9@example.com");
}

TEST(GuestSuggestions, TakingASuggestion)
{
    // The text up to and including the last separator is kept, and the unfinished part after it is
    // replaced. One blank then precedes the address whatever blanks or tabs stood there, and ", "
    // follows it, ready for the next guest. Without a separator there is no leading blank.
    const std::pair<std::string, std::string> Cases[] = {
        {"ann@example.com,bo", "ann@example.com, bob@example.com, "},
        {"ann@example.com, bo", "ann@example.com, bob@example.com, "},
        {"ann@example.com;\tbo", "ann@example.com; bob@example.com, "},
        {"ann@example.com\nbo", "ann@example.com\n bob@example.com, "},
        {"bo", "bob@example.com, "},
        {"", "bob@example.com, "},
    };
    for (const auto& [Text, After] : Cases)
        EXPECT_EQ(GuestTextWithSuggestion(Text, "bob@example.com"), After) << Text;
}

TEST(GuestSuggestions, RowNameTileColourAndCorners)
{
    // The " - address" ending is removed from the label without regard to case. If nothing is
    // left, the address serves as the name, and a label without that ending is used whole.
    EXPECT_EQ(SuggestionDisplayName("Ann Lee - ANN@example.com", "ann@example.com"), "Ann Lee");
    EXPECT_EQ(SuggestionDisplayName(" - ann@example.com", "ann@example.com"), "ann@example.com");
    EXPECT_EQ(SuggestionDisplayName("Ann Lee", "ann@example.com"), "Ann Lee");
    EXPECT_EQ(SuggestionDisplayName("<i>Ann</i>", "ann@example.com"), "<i>Ann</i>");

    // hash = (hash * 31 + byte) mod 65521 over the bytes, then mod 5.
    EXPECT_EQ(GuestTileColorIndex(""), 0);
    EXPECT_EQ(GuestTileColorIndex("a"), 97 % 5);
    // 97 * 31 + 98 is 3105, still below 65521, so the first remainder changes nothing and the
    // index is 0.
    EXPECT_EQ(GuestTileColorIndex("ab"), (97 * 31 + 98) % 5);
    // The longer address needs the remainder at each step. The cast to unsigned char keeps a byte
    // above 127 from being added as a negative number where char is signed.
    int32_t Hash = 0;
    for (const char C : std::string("ann@example.com"))
        Hash = (Hash * 31 + static_cast<unsigned char>(C)) % 65521;
    EXPECT_EQ(GuestTileColorIndex("ann@example.com"), Hash % 5);

    // The corner pixel lies outside the circle, the inner ones inside, the arc between them
    // partly covered, the same along both edges.
    EXPECT_EQ(GuestTileCornerCoverage(0, 0), 0);
    EXPECT_EQ(GuestTileCornerCoverage(2, 0), 0);
    // Coverage goes from 0 to 16, where 16 is a pixel wholly inside. Along the top row it is still
    // 0 at column 2 and already full at column 5.
    EXPECT_EQ(GuestTileCornerCoverage(5, 0), 16);
    EXPECT_EQ(GuestTileCornerCoverage(5, 5), 16);
    // The exact value at column 3 is left open, but it must lie strictly between none and full,
    // and swapping the two coordinates must give the same value.
    const int32_t Arc = GuestTileCornerCoverage(3, 0);
    EXPECT_GT(Arc, 0);
    EXPECT_LT(Arc, 16);
    EXPECT_EQ(GuestTileCornerCoverage(0, 3), Arc);
}
