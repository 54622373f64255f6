#pragma once
// The texts of an event's details that come from its provider's JSON fields and from its
// description: the answer captions, the participant lines, the attachments, and the links the
// details list.
#include "uComboCalendarRecords.h"

#include <string>
#include <vector>

// "ACCEPTED" -> "Yes", "TENTATIVE" -> "Maybe", "DECLINED" -> "No", "NEEDS-ACTION" or
// "NEEDSACTION" -> "Pending" (letter case ignored); any other text unchanged.
std::string StatusCaption(const std::string& S);

// The participants of a Participants JSON text: how many entries it lists and one line per
// person ("Ann  <ann@example.org>  ·  Yes", "Bob  ·  Organizer"). Nothing for an empty text, a
// text that is no array or an empty array; a text broken part-way gives the entries read before.
struct TParticipantLines {
    size_t Count = 0;
    std::vector<std::string> Lines;
};
TParticipantLines ReadParticipants(const std::string& JSON);

// The attachments of an Attachments JSON text, each with its title ("Attachment" when it has
// none) and its address as given; read like the participants.
struct TAttachmentItem {
    std::string Title;
    std::string URL;
};
std::vector<TAttachmentItem> ReadAttachments(const std::string& JSON);

// The safe links of an event, once each and in order: those of its description, then those
// written in its location and in its conference details, then its web address.
std::vector<std::string> EventDetailLinks(const TComboEvent& Event);
