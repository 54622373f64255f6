/*
 * Checks the conversions between the text of the event editor's fields and the values behind them.
 * Times are minutes from midnight, from 0 to 1440, where 1440 is the midnight that ends the day;
 * formatting and parsing are held to be inverses over that whole range. Guest text is split into
 * addresses, each one is validated, repeats are dropped, and the remaining list is limited to 100.
 * The initials drawn from a guest's name are tested on multi-byte letters as well as plain ones.
 */
#include "uEventEditorValues.h"

#include <string>

#include <gtest/gtest.h>

#include "uLumivaneError.h"

TEST(EventEditorValues, FormatEventTime)
{
    // The hours 0 and 12 are both written as 12, and later hours lose 12: 785 is 13 * 60 + 5,
    // which gives 1:05 PM.
    const std::pair<int32_t, const char*> Cases[] = {
        {0, "12:00 AM"}, {1, "12:01 AM"},   {59, "12:59 AM"}, {720, "12:00 PM"},
        {785, "1:05 PM"}, {1439, "11:59 PM"}, {1440, "12:00 AM (next day)"},
    };
    for (const auto& [Minutes, Text] : Cases)
        EXPECT_EQ(FormatEventTime(Minutes), Text) << Minutes;
    for (int32_t Bad : {-1, 1441, INT32_MIN, INT32_MAX})
        EXPECT_THROW(
            {
                try {
                    // The inner handler compares the message and then throws again, because
                    // EXPECT_THROW has to see the exception itself to check its type.
                    FormatEventTime(Bad);
                } catch (const ELumivaneError& E) {
                    EXPECT_STREQ(E.what(), "Invalid event time.");
                    throw;
                }
            },
            ELumivaneError);
}

TEST(EventEditorValues, ParseEventTime)
{
    struct Case {
        const char* Text;
        // Decides how midnight reads: "12:00 AM" is 0 for a start and 1440 for an end, and the
        // "(next day)" form is accepted for an end alone.
        bool IsEnd;
        bool Ok;
        int32_t Minutes;
    };
    // For example, 10:30 pm is 22 * 60 + 30 = 1350. Minutes may be left out, but when given they
    // need exactly two digits, so both 9:5 and 9:050 fail.
    const Case Cases[] = {
        {" 10:30 pm ", false, true, 1350},
        {"10:30", false, false, 0},
        {"12:30 AM", false, true, 30},
        {"12:00 AM", false, true, 0},
        {"12:00 AM", true, true, 1440},
        {"12:00 AM (next day)", true, true, 1440},
        {"12:00 am (Next Day)", true, true, 1440},
        {"12:00 AM (next day)", false, false, 0},
        {"1:00 AM (next day)", true, false, 0},
        {"12:00 PM", true, true, 720},
        {"9 am", false, true, 540},
        {"9AM", false, true, 540},
        {"11:59 PM", true, true, 1439},
        {"9:5 AM", false, false, 0},
        {"9:050 AM", false, false, 0},
        {"13:00 PM", false, false, 0},
        {"0:30 AM", false, false, 0},
        {"9:60 AM", false, false, 0},
        {"+9:00 AM", false, false, 0},
        {"-9 AM", false, false, 0},
        {"9 : 00 AM", false, false, 0},
        {":30 AM", false, false, 0},
        {"9:+5 AM", false, false, 0},
        {"$A AM", false, false, 0},
        {"99999999999 AM", false, false, 0},
        {"AM", false, false, 0},
        {"", false, false, 0},
        {"(next day)", true, false, 0},
    };
    for (const Case& C : Cases) {
        // 77 is not the result of any row, so a parse that fails without setting the minutes to 0
        // is caught.
        int32_t Minutes = 77;
        EXPECT_EQ(ParseEventTime(C.Text, C.IsEnd, Minutes), C.Ok) << '"' << C.Text << '"';
        EXPECT_EQ(Minutes, C.Minutes) << '"' << C.Text << '"';
    }
    // Every formatted time reads back as itself.
    for (int32_t M = 0; M <= 1440; ++M) {
        int32_t Back = -1;
        // Minute 0 must be read as a start, since as an end its text would give 1440. Minute 1440
        // must be read as an end, since its "(next day)" text is refused for a start. The minutes
        // between do not depend on this choice.
        ASSERT_TRUE(ParseEventTime(FormatEventTime(M), M != 0, Back)) << M;
        EXPECT_EQ(Back, M);
    }
}

TEST(EventEditorValues, ValidGuest)
{
    // "@example.com" is 12 characters, so these addresses have 255 and 254 in all; 254 is the
    // longest accepted.
    const std::string Long255 = std::string(243, 'a') + "@example.com";
    const std::string Long254 = std::string(242, 'a') + "@example.com";
    // A domain without a dot is enough. Dots may not open or close either side of the @ or stand
    // in pairs, a hyphen may not open or close the domain, and letters outside ASCII are refused
    // on both sides.
    const std::pair<std::string, bool> Cases[] = {
        {"a@b", true},
        {"ann+tag@example.com", true},
        {"o'neil.x_y{z}|~!#$%&*/=?^`-@host", true},
        {"ann@localhost", true},
        {"ANN@EXAMPLE.COM", true},
        {"a@", false},
        {"ab", false},
        {Long254, true},
        {Long255, false},
        {"@example.com", false},
        {"ann@", false},
        {"ann@example.com.", false},
        {"ann@example.com-", false},
        {"ann@-example.com", false},
        {"ann@.example.com", false},
        {".ann@example.com", false},
        {"ann.@example.com", false},
        {"an..n@example.com", false},
        {"ann@exa..mple.com", false},
        {"ann @example.com", false},
        {"ann@exa mple.com", false},
        {"ann@b@example.com", false},
        {"ann@exam_ple.com", false},
        {"j\xC3\xBCrgen@example.com", false},
        {"ann@m\xC3\xBCnchen.de", false},
        {"ann\"@example.com", false},
    };
    for (const auto& [Address, Expected] : Cases)
        EXPECT_EQ(ValidGuest(Address), Expected) << Address;
}

TEST(EventEditorValues, ParseGuestAddresses)
{
    TGuestAddresses Guests;
    // Filled beforehand so that the test notices if a successful parse leaves an old message in
    // place.
    std::string Error = "left over";
    ASSERT_TRUE(ParseGuestAddresses(" ann@example.com ;ANN@Example.com,\r\nbob@example.com\n",
                                    Guests, Error));
    EXPECT_EQ(Guests.Items(), (std::vector<std::string>{"ann@example.com", "bob@example.com"}));
    EXPECT_EQ(Error, "");
    // A second parse starts afresh.
    ASSERT_TRUE(ParseGuestAddresses("carl@example.com", Guests, Error));
    EXPECT_EQ(Guests.Items(), (std::vector<std::string>{"carl@example.com"}));

    // Text without any address is a success with an empty list, because an event needs no guests.
    for (const char* Empty : {"", " ; ,\r\n ", ",,,"}) {
        EXPECT_TRUE(ParseGuestAddresses(Empty, Guests, Error)) << Empty;
        EXPECT_TRUE(Guests.empty());
    }

    EXPECT_FALSE(ParseGuestAddresses("ann@example.com, bob", Guests, Error));
    EXPECT_EQ(Error, "Enter valid email addresses separated by commas.");
    // A blank does not separate addresses, so the two are read as one invalid entry.
    EXPECT_FALSE(ParseGuestAddresses("ann@example.com bob@example.com", Guests, Error));
    EXPECT_EQ(Error, "Enter valid email addresses separated by commas.");

    std::string Hundred;
    for (int I = 0; I < 100; ++I)
        Hundred += "guest" + std::to_string(I) + "@example.com,";
    // The limit is applied after repeats are dropped: GUEST5 is already in the list as guest5, so
    // 101 entries still make 100 guests.
    ASSERT_TRUE(ParseGuestAddresses(Hundred + "GUEST5@example.com", Guests, Error));
    EXPECT_EQ(Guests.size(), 100u);
    EXPECT_FALSE(ParseGuestAddresses(Hundred + "guest100@example.com", Guests, Error));
    EXPECT_EQ(Error, "Enter no more than 100 guests.");
    // An invalid address is reported as such even after the hundredth.
    EXPECT_FALSE(ParseGuestAddresses(Hundred + "x", Guests, Error));
    EXPECT_EQ(Error, "Enter valid email addresses separated by commas.");
}

TEST(EventEditorValues, GuestNameInitials)
{
    // The initials come from the first and the last word, so a middle name is skipped. Plain
    // letters are turned to capitals, while accented ones keep their case and all their bytes.
    const std::pair<std::string, std::string> Cases[] = {
        {"", ""},
        {"   ", ""},
        {"ann", "A"},
        {"ann lee", "AL"},
        {"  ann  marie\tlee ", "AL"},
        {"ann\nlee", "AL"},
        {"\xC3\xA9mile zola", "\xC3\xA9Z"},        // accented first letter kept whole
        {"ann \xC3\xB6zt\xC3\xBCrk", "A\xC3\xB6"},
        {"\xF0\x9F\x98\x80 smile", "\xF0\x9F\x98\x80S"},
        {"ann \xE2\x82", "A\xE2\x82"},             // a cut sequence is not read past its end
        {"\xC3", "\xC3"},
        {"42 things", "4T"},
    };
    for (const auto& [Name, Initials] : Cases)
        EXPECT_EQ(GuestNameInitials(Name), Initials) << Name;
}
