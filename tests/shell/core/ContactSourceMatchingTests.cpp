// Which mail view may suggest guests for a calendar, and the rules of the lookup around it.
#include "uContactSourceMatching.h"
#include "uGuestLookupRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TContactService Service(const std::string& Id, const std::string& Provider, const std::string& Email, bool SignedIn)
{
    return {Id, Provider, Email, SignedIn};
}

const std::string Google = "google-{2B1E0B6C-1111-4A3B-8C4D-1234567890AB}";
const std::string Work = "mswork-{2B1E0B6C-2222-4A3B-8C4D-1234567890AB}";
const std::string Personal = "mspersonal-{2B1E0B6C-3333-4A3B-8C4D-1234567890AB}";
// Zoho and Fastmail ids share the caldav- prefix, so the id alone cannot tell them apart. That is
// why the rules below also take an IsZoho flag, found by looking the calendar up.
const std::string Zoho = "caldav-{2B1E0B6C-4444-4A3B-8C4D-1234567890AB}";
const std::string Fastmail = "caldav-{2B1E0B6C-5555-4A3B-8C4D-1234567890AB}";

} // namespace

TEST(ContactSourceMatching, MatchService)
{
    // The first address has blanks and capitals on the service side, so both sides of the
    // comparison have to be normalized. The two entries for bob differ only in their ids.
    const TContactServices Services = {
        Service("gmail-a", "gmail", " Ann@Example.com ", true),
        Service("gmail-b", "gmail", "bob@example.com", true),
        Service("gmail-c", "gmail", "bob@example.com", true),
        Service("gmail-d", "gmail", "carl@example.com", false),
        Service("", "gmail", "dora@example.com", true),
        Service("outlook-e", "outlook", "eve@example.com", true),
    };
    struct Row {
        std::string Email, Provider;
        TContactMatch Match;
        std::string Id;
    } Rows[] = {
        {"  ann@example.COM", "gmail", cmUnique, "gmail-a"},  // case and blanks aside
        {"bob@example.com", "gmail", cmAmbiguous, ""},        // two signed-in accounts
        {"carl@example.com", "gmail", cmSignedOut, ""},       // the match is hibernated
        {"dora@example.com", "gmail", cmUnavailable, ""},     // a service without an id
        {"eve@example.com", "outlookcom", cmUnavailable, ""}, // the provider must be equal
        {"eve@example.com", "outlook", cmUnique, "outlook-e"},
        {"", "gmail", cmUnavailable, ""},
        {"annexample.com", "gmail", cmUnavailable, ""},
        {"zed@example.com", "gmail", cmUnavailable, ""},
    };
    for (const Row& R : Rows) {
        // Starts with a leftover value, so the check below shows that each result other than a
        // unique match empties the id.
        std::string Id = "left over";
        EXPECT_EQ(MatchService(R.Email, R.Provider, Services, Id), R.Match) << R.Email << " " << R.Provider;
        EXPECT_EQ(Id, R.Id) << R.Email;
    }
    std::string Id;
    // The flag picks the provider: true looks for "outlook", where eve has an account, and false
    // for the personal kind, where she has none.
    EXPECT_EQ(MatchMicrosoftService("eve@example.com", true, Services, Id), cmUnique);
    EXPECT_EQ(MatchMicrosoftService("eve@example.com", false, Services, Id), cmUnavailable);
    EXPECT_EQ(MatchGmailService("ann@example.com", Services, Id), cmUnique);
    // Ann has only a Gmail service; an equal address under another provider does not count.
    EXPECT_EQ(MatchZohoService("ann@example.com", Services, Id), cmUnavailable);
}

TEST(ContactSourceMatching, TrustedZohoMailAddresses)
{
    // Scheme and host are compared without regard to case, and the host has to be one of several
    // regional mail hosts.
    for (const char* Good : {"https://mail.zoho.com/zm/", "HTTPS://MAIL.ZOHO.EU/zm/", "https://mail.zoho.in/",
                             "https://mail.zoho.com.au/", "https://mail.zoho.jp/", "https://mail.zohocloud.ca/",
                             "https://mail.zoho.sa/", "https://mail.zoho.com.cn/"})
        EXPECT_TRUE(IsTrustedZohoMailURL(Good)) << Good;
    // Each of these contains the right name in the wrong place: as the start of a longer host,
    // before an @, or inside a path. Plain http, another subdomain and an address without the
    // slash that closes the host are refused too.
    for (const char* Bad : {"https://mail.zoho.com.evil.example/", "http://mail.zoho.com/", "https://mail.zoho.com",
                            "https://mail.zoho.com@evil.example/", "https://evil.example/https://mail.zoho.com/",
                            "https://calendar.zoho.com/"})
        EXPECT_FALSE(IsTrustedZohoMailURL(Bad)) << Bad;
}

TEST(ContactSourceMatching, CalendarRules)
{
    const TRemoteCalendars Calendars = {
        {Zoho, "{A}", "https://calendar.zoho.eu/caldav/abc/events/", "ann@example.com", isUnknown, ckZoho},
        {Fastmail, "{B}", "https://caldav.fastmail.com/dav/calendars/user/ann/", "ann@example.com", isUnknown, ckFastmail},
    };
    EXPECT_TRUE(IsZohoCalendar(Calendars, Zoho));
    EXPECT_FALSE(IsZohoCalendar(Calendars, Fastmail));
    // A calendar missing from the list is never Zoho, whatever its id looks like.
    EXPECT_FALSE(IsZohoCalendar(Calendars, Google)) << "not registered";

    // Google, Work and Personal are told by their id prefix. Fastmail has no contact provider, yet
    // its section and word fall back to the Gmail ones, so those two cannot be used to decide
    // whether suggestions exist.
    struct Row {
        std::string Id;
        bool IsZoho;
        std::string Provider, Section, Word;
    } Rows[] = {
        {Google, false, "gmail", "calendar-gmail-contacts", "Gmail"},
        {Work, false, "outlook", "calendar-outlook-contacts", "Outlook"},
        {Personal, false, "outlookcom", "calendar-outlook-contacts", "Outlook"},
        {Zoho, true, "zoho", "calendar-zoho-contacts", "Zoho"},
        {Fastmail, false, "", "calendar-gmail-contacts", "Gmail"},
    };
    for (const Row& R : Rows) {
        EXPECT_EQ(ContactProviderOfCalendar(R.Id, R.IsZoho), R.Provider) << R.Id;
        EXPECT_EQ(ContactPreferenceSection(R.Id, R.IsZoho), R.Section) << R.Id;
        EXPECT_EQ(ContactServiceWord(R.Id, R.IsZoho), R.Word) << R.Id;
    }
    EXPECT_EQ(ContactCheckCaption(cmUnique, "Gmail"), "Use matching Gmail account for contact suggestions");
    EXPECT_EQ(ContactCheckCaption(cmAmbiguous, "Zoho"), "Zoho contacts: multiple matching accounts");
    EXPECT_EQ(ContactCheckCaption(cmSignedOut, "Outlook"), "Outlook contacts: sign in to the matching Outlook service");
    EXPECT_EQ(ContactCheckCaption(cmUnavailable, "Gmail"), "Gmail contacts: sign in to the matching Gmail service");

    // All three services have the same address, so only the provider derived from the calendar can
    // make the match unique.
    const TContactServices Services = {Service("outlookcom-a", "outlookcom", "ann@example.com", true),
                                       Service("outlook-b", "outlook", "ann@example.com", true),
                                       Service("zoho-c", "zoho", "ann@example.com", true)};
    std::string Id;
    EXPECT_EQ(MatchCalendarContactService(Personal, false, "ann@example.com", Services, Id), cmUnique);
    EXPECT_EQ(Id, "outlookcom-a");
    EXPECT_EQ(MatchCalendarContactService(Work, false, "ann@example.com", Services, Id), cmUnique);
    EXPECT_EQ(Id, "outlook-b");
    EXPECT_EQ(MatchCalendarContactService(Zoho, true, "ann@example.com", Services, Id), cmUnique);
    EXPECT_EQ(Id, "zoho-c");
    // The address fits three services, but an empty provider matches none of them, and the id left
    // by the Zoho match is cleared.
    EXPECT_EQ(MatchCalendarContactService(Fastmail, false, "ann@example.com", Services, Id), cmUnavailable);
    EXPECT_EQ(Id, "");
}

TEST(ContactSourceMatching, AnswerHeads)
{
    using H = TContactAnswerHead;
    // A request of -1 means that no usable number was found, while 0 is a real value that marks a
    // clean-up answer. The range has to be checked before narrowing: 4294967296 is 2^32 and would
    // turn into 0 in 32 bits. The number 0.0 and the string "0" are not integers and give -1 as
    // well.
    struct Row {
        std::string Payload;
        H::TKind Kind;
        int32_t Request;
        std::string Status;
    } Rows[] = {
        {"{broken", H::caInvalid, -1, ""},
        {"[]", H::caNotObject, -1, ""},
        {R"({"request":7,"status":"ok","contacts":[]})", H::caAnswer, 7, "ok"},
        {R"({"request":0,"status":"cleanup-required"})", H::caAnswer, 0, "cleanup-required"},
        {R"({"status":"ok"})", H::caAnswer, -1, "ok"},
        // Out of 32-bit range, or not an integer: never taken for a clean-up answer.
        {R"({"request":4294967296,"status":"ok"})", H::caAnswer, -1, "ok"},
        {R"({"request":18446744073709551615})", H::caAnswer, -1, ""},
        {R"({"request":-2147483649})", H::caAnswer, -1, ""},
        {R"({"request":0.0,"status":5})", H::caAnswer, -1, ""},
        {R"({"request":"0"})", H::caAnswer, -1, ""},
        {R"({"request":2147483647})", H::caAnswer, 2147483647, ""},
    };
    for (const Row& R : Rows) {
        const H Head = ReadContactAnswerHead(R.Payload);
        // Broken JSON and valid JSON that is not an object are separate kinds. An object is an
        // answer even when its fields are missing or of the wrong type; those fields just keep -1
        // or an empty status.
        EXPECT_EQ(Head.Kind, R.Kind) << R.Payload;
        EXPECT_EQ(Head.Request, R.Request) << R.Payload;
        EXPECT_EQ(Head.Status, R.Status) << R.Payload;
    }
}
