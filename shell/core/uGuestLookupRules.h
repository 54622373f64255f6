#pragma once
// The rules of guest lookups through mail views, apart from any window: which calendars may use
// a mail view and which mail provider serves each, where its contact switch is stored, the
// captions of the switch, and the head of a contact answer a page sends back.
#include "uComboCalendarRecords.h"
#include "uContactSourceMatching.h"

#include <cstdint>
#include <string>

// A connected calendar whose provider icon is Zoho's.
bool IsZohoCalendar(const TRemoteCalendars& Calendars, const std::string& CalendarId);

// The mail provider whose views may suggest guests for the calendar: "zoho" for a Zoho
// calendar, "outlook" or "outlookcom" for a Microsoft work or personal one, "gmail" for a
// Google one; empty for any other calendar.
std::string ContactProviderOfCalendar(const std::string& CalendarId, bool IsZoho);

// The settings section of the calendar's contact switch: [calendar-zoho-contacts],
// [calendar-outlook-contacts] for a Microsoft calendar, else [calendar-gmail-contacts].
std::string ContactPreferenceSection(const std::string& CalendarId, bool IsZoho);

// "Zoho", "Outlook" or "Gmail".
std::string ContactServiceWord(const std::string& CalendarId, bool IsZoho);

// The switch's caption for a match.
std::string ContactCheckCaption(TContactMatch Match, const std::string& ServiceWord);

// The calendar's match among Services by its provider's rule.
TContactMatch MatchCalendarContactService(const std::string& CalendarId, bool IsZoho, const std::string& CalendarEmail,
                                          const TContactServices& Services, std::string& ServiceId);

// The head of a contact answer: {"request": <lookup number, 0 for a clean-up>, "status": ...}.
struct TContactAnswerHead {
    enum TKind {
        caInvalid,   // not JSON at all
        caNotObject, // JSON, but not an object
        caAnswer,
    };
    TKind Kind = caInvalid;
    // -1 when missing or not a 32-bit integer, so that no other value can pass for 0.
    int32_t Request = -1;
    std::string Status;
};
TContactAnswerHead ReadContactAnswerHead(const std::string& Payload);
