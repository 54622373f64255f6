/*
 * Applies the two organizer rules to a participant list and writes participants and attachments as
 * JSON text. The organizer functions edit the list in place, and ParticipantsJson writes it in the
 * order it then has. Both writers gather objects into an array and finish in Compact.
 */
#include "uCalendarOccurrence.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "uCalendarText.h"

namespace {

using OrderedJson = nlohmann::ordered_json;

OrderedJson ParticipantObject(const TParticipant& P)
{
    // An ordered object keeps keys in the order they are assigned, so these lines fix the order in
    // the text.
    OrderedJson Object = OrderedJson::object();
    Object["name"] = P.Name;
    Object["address"] = P.Address;
    Object["status"] = P.Status;
    Object["organizer"] = P.Organizer;
    return Object;
}

std::string Compact(const OrderedJson& Value)
{
    // Names and addresses come from outside data and need not be valid UTF-8.
    return Value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

} // namespace

void AddOrganizerLast(TParticipants& Participants, const std::string& OrganizerName,
                      const std::string& OrganizerAddress)
{
    if (OrganizerAddress.empty())
        return;
    bool Marked = false;
    // The loop runs on after a match, so duplicate entries of the organizer are all marked.
    for (TParticipant& P : Participants)
        if (SameTextAscii(P.Address, OrganizerAddress)) {
            P.Organizer = true;
            Marked = true;
        }
    if (!Marked)
        Participants.push_back(TParticipant{OrganizerName, OrganizerAddress, "", true});
}

void AddOrganizerFirst(TParticipants& Participants, const std::string& OrganizerName,
                       const std::string& OrganizerAddress)
{
    // With an empty address the removal is skipped, which keeps participants who have no address,
    // but the organizer entry is still inserted.
    if (!OrganizerAddress.empty())
        std::erase_if(Participants, [&](const TParticipant& P) {
            return SameTextAscii(P.Address, OrganizerAddress);
        });
    Participants.insert(Participants.begin(),
                        TParticipant{OrganizerName, OrganizerAddress, "", true});
}

std::string ParticipantsJson(const TParticipants& Participants)
{
    OrderedJson Array = OrderedJson::array();
    for (const TParticipant& P : Participants)
        Array.push_back(ParticipantObject(P));
    return Compact(Array);
}

std::string AttachmentsJson(const TAttachments& Attachments)
{
    OrderedJson Array = OrderedJson::array();
    for (const TAttachment& A : Attachments) {
        OrderedJson Object = OrderedJson::object();
        Object["title"] = A.Title;
        if (A.HasURL)
            Object["url"] = A.URL;
        Array.push_back(std::move(Object));
    }
    return Compact(Array);
}
