/*
 * Maps a calendar to the mail provider, settings section, wording and account match used for guest
 * suggestions, and reads the first fields of a contact answer. The Zoho flag is passed in and
 * outranks the calendar id in each mapping, so the callers must give the same flag to all of them
 * for consistent results.
 */
#include "uGuestLookupRules.h"

#include "uCalendarProviderIcons.h"
#include "uPreferences.h"

#include <nlohmann/json.hpp>

#include <limits>

bool IsZohoCalendar(const TRemoteCalendars& Calendars, const std::string& CalendarId)
{
    // The first record with this id decides; an id that is not in the list counts as not Zoho.
    for (const TRemoteCalendar& C : Calendars)
        if (C.Id == CalendarId)
            return CalendarProviderIcon(C.Id, C.URL) == "zoho.png";
    return false;
}

std::string ContactProviderOfCalendar(const std::string& CalendarId, bool IsZoho)
{
    if (IsZoho)
        return "zoho";
    if (IsMicrosoftCalendar(CalendarId))
        return IsMicrosoftWorkCalendar(CalendarId) ? "outlook" : "outlookcom";
    if (IsGoogleCalendar(CalendarId))
        return "gmail";
    return {};
}

std::string ContactPreferenceSection(const std::string& CalendarId, bool IsZoho)
{
    if (IsZoho)
        return ZohoContactsSection;
    // A calendar that is neither Zoho nor Microsoft lands on Gmail here, even when
    // ContactProviderOfCalendar returns empty for it. Only that function tells whether the
    // calendar is supported.
    return IsMicrosoftCalendar(CalendarId) ? OutlookContactsSection : GmailContactsSection;
}

std::string ContactServiceWord(const std::string& CalendarId, bool IsZoho)
{
    if (IsZoho)
        return "Zoho";
    return IsMicrosoftCalendar(CalendarId) ? "Outlook" : "Gmail";
}

std::string ContactCheckCaption(TContactMatch Match, const std::string& ServiceWord)
{
    if (Match == cmUnique)
        return "Use matching " + ServiceWord + " account for contact suggestions";
    if (Match == cmAmbiguous)
        return ServiceWord + " contacts: multiple matching accounts";
    return ServiceWord + " contacts: sign in to the matching " + ServiceWord + " service";
}

TContactMatch MatchCalendarContactService(const std::string& CalendarId, bool IsZoho, const std::string& CalendarEmail,
                                          const TContactServices& Services, std::string& ServiceId)
{
    // Cleared first, so that a calendar of an unsupported provider does not leave the id of an
    // earlier match behind.
    ServiceId.clear();
    if (IsZoho)
        return MatchZohoService(CalendarEmail, Services, ServiceId);
    if (IsMicrosoftCalendar(CalendarId))
        return MatchMicrosoftService(CalendarEmail, IsMicrosoftWorkCalendar(CalendarId), Services, ServiceId);
    if (IsGoogleCalendar(CalendarId))
        return MatchGmailService(CalendarEmail, Services, ServiceId);
    return cmUnavailable;
}

TContactAnswerHead ReadContactAnswerHead(const std::string& Payload)
{
    TContactAnswerHead Head;
    // The last argument turns exceptions off: bad JSON comes back as a discarded value and leaves
    // the head at caInvalid.
    const nlohmann::json Root = nlohmann::json::parse(Payload, nullptr, false);
    if (Root.is_discarded())
        return Head;
    Head.Kind = TContactAnswerHead::caNotObject;
    if (!Root.is_object())
        return Head;
    Head.Kind = TContactAnswerHead::caAnswer;
    const auto Request = Root.find("request");
    if (Request != Root.end() && Request->is_number_integer()) {
        // A number beyond 32 bits must not wrap round to 0 and pass for a clean-up answer.
        const bool Fits = Request->is_number_unsigned()
                              ? Request->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                              : Request->get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                    Request->get<int64_t>() <= std::numeric_limits<int32_t>::max();
        if (Fits)
            Head.Request = static_cast<int32_t>(Request->get<int64_t>());
    }
    // A missing or non-string status leaves the field empty, and the answer still counts as
    // caAnswer.
    const auto Status = Root.find("status");
    if (Status != Root.end() && Status->is_string())
        Head.Status = Status->get<std::string>();
    return Head;
}
