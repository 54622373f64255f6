/*
 * Checks the occurrence record and the JSON texts made from its participants and attachments. A
 * guest list is first given its organizer by one of two helpers, which change the list in place,
 * and is then written out. The expected texts are compared as whole strings, so key order and
 * spacing count too.
 */
#include "uCalendarOccurrence.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

TEST(CalendarOccurrence, NewRecordIsEmpty)
{
    // Without initializers in the type, the two flags would hold indeterminate values here.
    const TCalendarOccurrence O;
    EXPECT_TRUE(O.UID.empty());
    EXPECT_TRUE(O.Participants.empty());
    EXPECT_FALSE(O.Recurring);
    EXPECT_FALSE(O.AllDay);
    EXPECT_TRUE(O.StartLocal.IsZero());
    EXPECT_TRUE(O.EndLocal.IsZero());
}

TEST(CalendarOccurrence, ParticipantsOrganizerRules)
{
    const TParticipants Guests = {{"Ann", "ann@example.com", "ACCEPTED", false},
                                  {"", "Bob@Example.com", "", false}};
    struct Case {
        const char* Name;
        bool First; // the Graph placement
        std::string OrganizerAddress;
        std::string Expected;
    };
    // Addresses are compared without regard to letter case. AddOrganizerLast marks a matching
    // guest and keeps the guest's own spelling, appends an entry if none matches, and adds nothing
    // for an empty address. AddOrganizerFirst puts its entry in front even without an address and
    // drops the guest who has the same one. An empty address must not count as a match.
    const Case Cases[] = {
        {"no organizer", false, "",
         R"([{"name":"Ann","address":"ann@example.com","status":"ACCEPTED","organizer":false},)"
         R"({"name":"","address":"Bob@Example.com","status":"","organizer":false}])"},
        {"organizer is a guest in other letter case", false, "bob@example.COM",
         R"([{"name":"Ann","address":"ann@example.com","status":"ACCEPTED","organizer":false},)"
         R"({"name":"","address":"Bob@Example.com","status":"","organizer":true}])"},
        {"organizer not among guests goes last", false, "carl@example.com",
         R"([{"name":"Ann","address":"ann@example.com","status":"ACCEPTED","organizer":false},)"
         R"({"name":"","address":"Bob@Example.com","status":"","organizer":false},)"
         R"({"name":"Org","address":"carl@example.com","status":"","organizer":true}])"},
        {"graph: organizer first, guest with its address left out", true, "BOB@example.com",
         R"([{"name":"Org","address":"BOB@example.com","status":"","organizer":true},)"
         R"({"name":"Ann","address":"ann@example.com","status":"ACCEPTED","organizer":false}])"},
        {"graph: organizer without address keeps every guest", true, "",
         R"([{"name":"Org","address":"","status":"","organizer":true},)"
         R"({"name":"Ann","address":"ann@example.com","status":"ACCEPTED","organizer":false},)"
         R"({"name":"","address":"Bob@Example.com","status":"","organizer":false}])"},
    };
    for (const Case& C : Cases) {
        // A fresh copy for each case, because the helpers modify the list.
        TParticipants P = Guests;
        if (C.First)
            AddOrganizerFirst(P, "Org", C.OrganizerAddress);
        else
            AddOrganizerLast(P, "Org", C.OrganizerAddress);
        EXPECT_EQ(ParticipantsJson(P), C.Expected) << C.Name;
    }
}

TEST(CalendarOccurrence, ParticipantsEdgeTexts)
{
    EXPECT_EQ(ParticipantsJson({}), "[]");
    TParticipants Nobody;
    AddOrganizerLast(Nobody, "Org", "org@example.com");
    EXPECT_EQ(ParticipantsJson(Nobody),
              R"([{"name":"Org","address":"org@example.com","status":"","organizer":true}])");
    // Names from calendar data need not be valid UTF-8: written with a replacement character.
    const std::string Text = ParticipantsJson({{"Bad \xC3", "x@y", "", false}});
    const auto Parsed = nlohmann::json::parse(Text);
    // \xC3 opens a two-byte UTF-8 sequence that has no second byte. It becomes U+FFFD, whose bytes
    // are EF BF BD, so the text can still be parsed.
    EXPECT_EQ(Parsed[0]["name"], "Bad \xEF\xBF\xBD");
}

TEST(CalendarOccurrence, AttachmentsTexts)
{
    EXPECT_EQ(AttachmentsJson({}), "[]");
    // An empty address leaves out the "url" key instead of writing an empty one. The flag does not
    // appear in the text.
    EXPECT_EQ(AttachmentsJson({{"Plan", "https://example.com/p", true}, {"Attachment", "", false}}),
              R"([{"title":"Plan","url":"https://example.com/p"},{"title":"Attachment"}])");
    // The constant is a C string, so EXPECT_EQ would compare pointers.
    EXPECT_STREQ(AttachmentsAvailableInOutlookJson,
                 R"([{"title":"Attachments available in Outlook"}])");
}
