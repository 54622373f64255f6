#pragma once
// The record in which every connected-calendar back-end hands one event instance to the rest
// of the system, and the two JSON texts it carries (Participants and Attachments; Reminders
// lives with the reminder unit).
#include <string>
#include <vector>

#include "uCalendarDateTime.h"

// One concrete instance of an event; a recurring series gives one record per instance.
// A new record has every text empty, both flags false and both date-times zero.
struct TCalendarOccurrence {
    std::string UID;               // provider's identity of the event; never empty
    std::string Title;             // "(No title)" when the provider has none
    std::string Description;       // plain text
    std::string Location;
    std::string HTMLDescription;   // formatted description, else empty
    std::string Participants;      // Participants JSON
    std::string ResponseStatus;    // the user's own answer as a PARTSTAT word, or empty
    std::string ResourceURL;       // where later writes reach the item
    std::string Reminders;         // Reminders JSON (may be empty)
    std::string WebURL;            // the event in the provider's web interface
    std::string MeetingURL;        // online-meeting join link
    std::string ConferenceDetails; // multi-line dial-in details
    std::string EventStatus;       // provider status word
    std::string Attachments;       // Attachments JSON or empty
    std::string OriginalTimeZone;  // zone name the event was created in
    std::string SeriesId;          // recurring series, empty for a single event
    std::string RecurrenceId;      // decimal Unix seconds (UTC) of the series' start for it
    bool Recurring = false;
    TLocalDateTime StartLocal;     // local wall clock
    TLocalDateTime EndLocal;       // local wall clock, exclusive
    bool AllDay = false;           // then both are midnights
};

using TCalendarOccurrences = std::vector<TCalendarOccurrence>;

// One element of the Participants JSON.
struct TParticipant {
    std::string Name;
    std::string Address;
    std::string Status; // PARTSTAT word; empty when none is given, always empty organizer-only
    bool Organizer = false;
};

using TParticipants = std::vector<TParticipant>;

// The organizer rule of the CalDAV and Google writers: every entry whose address equals
// OrganizerAddress (ASCII letter case ignored) is marked as the organizer; when none does,
// one organizer-only entry (empty status) is appended. An empty address changes nothing.
void AddOrganizerLast(TParticipants& Participants, const std::string& OrganizerName,
                      const std::string& OrganizerAddress);

// The organizer rule of the Graph writer: an organizer-only entry goes first and every entry
// whose address equals a non-empty OrganizerAddress (letter case ignored) is left out.
void AddOrganizerFirst(TParticipants& Participants, const std::string& OrganizerName,
                       const std::string& OrganizerAddress);

// The compact JSON array text: objects with "name", "address", "status" and "organizer" in
// this order; "[]" for none. Invalid UTF-8 in a text is replaced, never raised.
std::string ParticipantsJson(const TParticipants& Participants);

// One element of the Attachments JSON; "url" is written only when HasURL.
struct TAttachment {
    std::string Title;
    std::string URL;
    bool HasURL = false;
};

using TAttachments = std::vector<TAttachment>;

// The compact JSON array text: objects with "title" and, when present, "url"; "[]" for none.
std::string AttachmentsJson(const TAttachments& Attachments);

// The fixed text for an event whose attachments are not listed by its provider.
inline constexpr const char* AttachmentsAvailableInOutlookJson =
    "[{\"title\":\"Attachments available in Outlook\"}]";
