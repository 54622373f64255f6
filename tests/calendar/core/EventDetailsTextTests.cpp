// The texts of an event's details read from its JSON fields.
#include "uEventDetailsText.h"

#include <gtest/gtest.h>

TEST(EventDetailsText, StatusCaptionsIgnoreLetterCase)
{
    // Letter case and the hyphen in the needs-action status make no difference. A status without a
    // caption comes back as it was given, so DELEGATED stays DELEGATED and an empty status stays
    // empty.
    const std::pair<const char*, const char*> Cases[] = {
        {"ACCEPTED", "Yes"}, {"tentative", "Maybe"}, {"Declined", "No"}, {"needs-action", "Pending"},
        {"NEEDSACTION", "Pending"}, {"DELEGATED", "DELEGATED"}, {"", ""}};
    for (const auto& [Status, Caption] : Cases)
        EXPECT_EQ(StatusCaption(Status), Caption) << Status;
}

TEST(EventDetailsText, ParticipantsAreReadAsFarAsTheTextGoes)
{
    // Count covers every element of the array, so the stray string makes it 4 while three lines
    // come out. Ann's address is left out because it equals her name apart from case, Bob's
    // address stands in for his missing name, and Organizer takes the place of his DECLINED. A
    // status that is a number adds no caption.
    const TParticipantLines Full = ReadParticipants(
        R"([{"name":"Ann","address":"ANN","status":"accepted"},{"address":"bob@example.org","organizer":true,"status":"DECLINED"},)"
        R"("stray",{"name":"Cy","address":"cy@example.org","organizer":false,"status":7}])");
    EXPECT_EQ(Full.Count, 4u);
    EXPECT_EQ(Full.Lines, (std::vector<std::string>{"Ann  \u00b7  Yes", "bob@example.org  \u00b7  Organizer",
                                                    "Cy  <cy@example.org>"}));
    // Broken off: the entries complete before the break are shown.
    const TParticipantLines Broken = ReadParticipants(R"([{"name":"Ann"},{"name":"Bob"},{"name":"C)");
    EXPECT_EQ(Broken.Count, 2u);
    EXPECT_EQ(Broken.Lines, (std::vector<std::string>{"Ann", "Bob"}));
    for (const char* Nothing : {"", "[]", R"({"name":"Ann"})", "not json", "[", "5"})
        EXPECT_EQ(ReadParticipants(Nothing).Count, 0u) << Nothing;
}

TEST(EventDetailsText, AttachmentsHaveATitle)
{
    // The bare 3 yields no item, and a missing title becomes "Attachment". The address is kept as
    // written whatever its scheme.
    const std::vector<TAttachmentItem> Items =
        ReadAttachments(R"J([{"title":"Slides","url":"https://files.example/s.pdf"},{"url":"javascript:x()"},3])J");
    ASSERT_EQ(Items.size(), 2u);
    EXPECT_EQ(Items[0].Title, "Slides");
    EXPECT_EQ(Items[0].URL, "https://files.example/s.pdf");
    EXPECT_EQ(Items[1].Title, "Attachment");
    EXPECT_EQ(Items[1].URL, "javascript:x()");
}

TEST(EventDetailsText, LinksComeFromDescriptionLocationConferenceAndWebAddress)
{
    // Description is not searched here because HTMLDescription is filled. Links keep the order of
    // first appearance, a repeated one is listed once, and the comma or full stop that follows an
    // address in running text is not part of it.
    TComboEvent E;
    E.HTMLDescription = R"(<a href="https://a.example/">A</a> https://b.example/)";
    E.Description = "https://ignored.example/";
    E.Location = "https://c.example/room, https://a.example/";
    E.ConferenceDetails = "Join at https://meet.example/1.";
    E.WebURL = "https://b.example/";
    EXPECT_EQ(EventDetailLinks(E), (std::vector<std::string>{"https://a.example/", "https://b.example/",
                                                             "https://c.example/room", "https://meet.example/1"}));
    E.WebURL = "https://web.example/e";
    EXPECT_EQ(EventDetailLinks(E).back(), "https://web.example/e");
    E.WebURL = "javascript:x()";
    EXPECT_EQ(EventDetailLinks(E).back(), "https://meet.example/1");
}
