/*
 * Builds the display texts and links of an event's details from its stored fields. Participants
 * and attachments share ArrayEntries, which still yields the finished entries of a JSON text that
 * was cut off; their readers then skip entries that are not objects and treat missing or wrongly
 * typed members as empty. Links are gathered from several fields into one list whose order is the
 * display order.
 */
#include "uEventDetailsText.h"

#include "uCalendarRichText.h"
#include "uCalendarText.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

using Json = nlohmann::json;

// The entries of a JSON array text that were complete before the text ended or broke off.
std::vector<Json> ArrayEntries(const std::string& Text)
{
    std::vector<Json> Entries;
    bool IsArray = false;
    // Depth 1 is a direct entry of the outer array; deeper values arrive inside their finished
    // entry. For [{"name":"Ann"},{"na the first object ends at depth 1 and is kept, while the
    // second never ends and is lost.
    const Json::parser_callback_t Collect = [&](int Depth, Json::parse_event_t Event, Json& Parsed) {
        if (Depth == 0 && Event == Json::parse_event_t::array_start)
            IsArray = true;
        if (IsArray && Depth == 1 &&
            (Event == Json::parse_event_t::value || Event == Json::parse_event_t::object_end ||
             Event == Json::parse_event_t::array_end))
            Entries.push_back(Parsed);
        return true;
    };
    // The last argument turns exceptions off, so malformed text gives a discarded value instead.
    const Json Whole = Json::parse(Text, Collect, false);
    // A top-level object or single value yields nothing, even when it is valid JSON.
    if (!IsArray)
        return {};
    if (!Whole.is_discarded() && Whole.is_array())
        return std::vector<Json>(Whole.begin(), Whole.end());
    // Broken off: what was complete before.
    return Entries;
}

std::string TextMember(const Json& Object, const char* Name)
{
    // The type is checked because get<std::string> throws on a number or null.
    const auto It = Object.find(Name);
    return It != Object.end() && It->is_string() ? It->get<std::string>() : std::string();
}

} // namespace

std::string StatusCaption(const std::string& S)
{
    if (SameTextAscii(S, "ACCEPTED"))
        return "Yes";
    if (SameTextAscii(S, "TENTATIVE"))
        return "Maybe";
    if (SameTextAscii(S, "DECLINED"))
        return "No";
    if (SameTextAscii(S, "NEEDS-ACTION") || SameTextAscii(S, "NEEDSACTION"))
        return "Pending";
    // An unknown answer is shown as it came. An empty one stays empty, and ReadParticipants then
    // leaves out the separator.
    return S;
}

TParticipantLines ReadParticipants(const std::string& JSON)
{
    TParticipantLines Result;
    if (JSON.empty())
        return Result;
    const std::vector<Json> Entries = ArrayEntries(JSON);
    // Counted before entries that are not objects are skipped, so Count can exceed the number of
    // Lines.
    Result.Count = Entries.size();
    for (const Json& Entry : Entries) {
        if (!Entry.is_object())
            continue;
        const std::string Name = TextMember(Entry, "name");
        const std::string Address = TextMember(Entry, "address");
        std::string Line = Name.empty() ? Address : Name;
        // A name that merely repeats the address is shown once, without the bracketed part.
        if (!Name.empty() && !Address.empty() && !SameTextAscii(Name, Address))
            Line = Name + "  <" + Address + ">";
        const auto Organizer = Entry.find("organizer");
        // Being the organizer replaces the person's answer. The boolean check comes first because
        // get<bool> throws on other types.
        const std::string Status = Organizer != Entry.end() && Organizer->is_boolean() && Organizer->get<bool>()
                                       ? std::string("Organizer")
                                       : StatusCaption(TextMember(Entry, "status"));
        if (!Status.empty())
            Line += "  \u00b7  " + Status;
        Result.Lines.push_back(std::move(Line));
    }
    return Result;
}

std::vector<TAttachmentItem> ReadAttachments(const std::string& JSON)
{
    std::vector<TAttachmentItem> Result;
    if (JSON.empty())
        return Result;
    for (const Json& Entry : ArrayEntries(JSON)) {
        if (!Entry.is_object())
            continue;
        TAttachmentItem Item{TextMember(Entry, "title"), TextMember(Entry, "url")};
        if (Item.Title.empty())
            Item.Title = "Attachment";
        Result.push_back(std::move(Item));
    }
    return Result;
}

std::vector<std::string> EventDetailLinks(const TComboEvent& Event)
{
    std::vector<std::string> Links;
    CalendarDescriptionLinks(Event.HTMLDescription, Event.Description, Links);
    CalendarDescriptionLinks(std::string(), Event.Location, Links);
    CalendarDescriptionLinks(std::string(), Event.ConferenceDetails, Links);
    // The comparison is exact, so a web address that differs from a listed link only by a trailing
    // slash is added as well.
    if (CalendarSafeLink(Event.WebURL) && std::find(Links.begin(), Links.end(), Event.WebURL) == Links.end())
        Links.push_back(Event.WebURL);
    return Links;
}
