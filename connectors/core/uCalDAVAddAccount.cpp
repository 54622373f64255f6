/*
 * Carries a new account from typed input to registered calendars, with the provider value choosing
 * the texts, the addresses and whether invitations are probed. CalDAVAddInputError checks the
 * input, DiscoverCalDAVAccount turns address and credentials into resources, and
 * RegisterCalDAVAccount stores the password and those resources under one fresh account id.
 * CalDAVConnectedSummary then reports on the list that registration returned. No state is kept
 * between these calls, so the caller passes the results along.
 */
#include "uCalDAVAddAccount.h"

#include "uCalDAVCredentials.h"
#include "uCalDAVProviderSettings.h"
#include "uCalendarIdentifiers.h"
#include "uCalendarText.h"
#include "uSecretText.h"

#include <array>

namespace {

// Rows are picked by the ordinal of TCalendarProvider, so their order must follow that enum: Zoho
// 0, Fastmail 1, generic 2, iCloud 3. A swapped row would still compile and show the wrong texts.
const std::array<TCalDAVProviderTexts, 4> ProviderTexts = {{
    {"Add Zoho calendar", "Zoho email address", "App-specific password",
     "Select calendars to sync in Zoho settings first. For other data centers, use CalDAV.",
     "Zoho setup guide", "Zoho Calendar", ckZoho, false},
    {"Add Fastmail calendar", "Fastmail username (full email address)", "App-specific password",
     "Use a Fastmail app password with calendar access.", "Fastmail setup guide", "Fastmail Calendar",
     ckFastmail, false},
    {"Add CalDAV calendar", "Username or email address", "Password or app-specific password",
     "Use the CalDAV address and credentials from your provider.", "", "CalDAV Calendar", ckGeneric, true},
    {"Add iCloud calendar", "Apple Account email address", "App-specific password",
     "Use an Apple app-specific password. Your Apple Account must use two-factor authentication.",
     "Apple password guide", "iCloud Calendar", ckICloud, true},
}};

// Turns a failed generation into an exception with the caller's sentence, so account and calendar
// identifiers fail with different messages.
std::string NewBracedGuid(const char* failure)
{
    std::string guid;
    if (!TryNewBracedGuid(guid))
        throw ELumivaneError(failure);
    return guid;
}

} // namespace

bool CalendarProviderFromOrdinal(int32_t Ordinal, TCalendarProvider& Provider)
{
    // The check relies on the ordinals having no gaps: -1 and 4 are refused and leave Provider
    // untouched, 3 becomes cpICloud. A provider added after cpICloud must move this bound.
    if (Ordinal < cpZoho || Ordinal > cpICloud)
        return false;
    Provider = static_cast<TCalendarProvider>(Ordinal);
    return true;
}

const TCalDAVProviderTexts& CalDAVProviderTexts(TCalendarProvider Provider)
{
    // A value without a row makes at() throw std::out_of_range.
    return ProviderTexts.at(static_cast<std::size_t>(Provider));
}

TCalDAVProviderAddresses DefaultCalDAVProviderAddresses(TCalendarProvider Provider)
{
    switch (Provider) {
    case cpZoho:
        return {LUMIVANE_ZOHO_CALDAV_URL, LUMIVANE_ZOHO_CALDAV_GUIDE_URL};
    case cpFastmail:
        return {LUMIVANE_FASTMAIL_CALDAV_URL, LUMIVANE_FASTMAIL_CALDAV_GUIDE_URL};
    case cpICloud:
        return {LUMIVANE_ICLOUD_CALDAV_URL, LUMIVANE_ICLOUD_PASSWORD_GUIDE_URL};
    case cpGeneric:
        break;
    }
    return {};
}

std::string CalDAVAddInputError(TCalendarProvider Provider, const std::string& Address,
                                const std::string& Username, const std::string& Password)
{
    if (!Address.empty() && !Username.empty() && !Password.empty())
        return {};
    return Provider == cpGeneric ? "Enter the server URL, username and password."
                                 : "Enter your username and app-specific password.";
}

TCalDAVResources DiscoverCalDAVAccount(TCalendarProvider Provider, const std::string& Address,
                                       const std::string& Username, const std::string& Password,
                                       const THTTPTransport& Transport)
{
    // The false refuses local plain HTTP for accounts added here.
    TCalDAVClient client(Address, Username, Password, false, Transport);
    TCalDAVResources calendars = client.DiscoverCalendars();
    if (CalDAVProviderTexts(Provider).ProbesInvitations) {
        for (TCalDAVResource& resource : calendars) {
            if (!resource.IsCalendar)
                continue;
            // The try sits inside the loop, so one failed probe does not stop the probes of the
            // remaining calendars. Errors from DiscoverCalendars above still reach the caller.
            try {
                resource.InvitationSupport = client.DetectInvitationSupport(resource.Href);
            } catch (const std::exception&) {
                // A server that cannot say keeps what discovery gave.
            }
        }
    }
    return calendars;
}

TNewRemoteCalendars RegisterCalDAVAccount(TComboCalendarStore& Store, TCalendarProvider Provider,
                                          const std::string& Username, const std::string& Password,
                                          const TCalDAVResources& Resources)
{
    const TCalDAVProviderTexts& texts = CalDAVProviderTexts(Provider);
    const std::string accountId = NewBracedGuid(AccountIdentifierFailedMessage);
    // Stands before the try block: if saving throws, the cleanup below is skipped and Store has
    // not been touched.
    SaveCalendarPassword(accountId, Password);
    try {
        TNewRemoteCalendars calendars;
        for (const TCalDAVResource& resource : Resources) {
            if (!resource.IsCalendar)
                continue;
            TNewRemoteCalendar calendar;
            calendar.Id = std::string(CalDAVCalendarIdPrefix) + NewBracedGuid(CalendarIdentifierFailedMessage);
            calendar.Name = TrimText(resource.DisplayName);
            // A name of blanks only is empty after trimming and also gets the default.
            if (calendar.Name.empty())
                calendar.Name = texts.DefaultName;
            calendar.URL = resource.Href;
            calendar.InvitationSupport = resource.InvitationSupport;
            calendar.CalDAVProvider = texts.Kind;
            calendars.push_back(std::move(calendar));
        }
        // Tests the filtered list, since Resources may hold only entries that are not calendars.
        // Thrown inside the try so that the stored password is deleted again.
        if (calendars.empty())
            throw ELumivaneError(NoCalendarsAtAddressMessage);
        // Called once, after every calendar has its identifier, so a failure at the third
        // identifier leaves none of the first two in Store.
        Store.AddRemoteCalendars(accountId, Username, calendars);
        return calendars;
    } catch (...) {
        // An exception from the deletion must end here, or it would replace the one being handled;
        // the rethrow below then passes on the original.
        try {
            DeleteCalendarPassword(accountId);
        } catch (const std::exception&) {
            // The registration's own failure is the one to report.
        }
        throw;
    }
}

std::string CalDAVConnectedSummary(const TNewRemoteCalendars& Calendars)
{
    std::string text = "Calendars connected.\r\n\r\nAutomatic CalDAV invitations:";
    // This list sets the order of the lines, and a support value left out of it would not be
    // counted at all.
    for (const TInvitationSupport support : {isUnknown, isNotAdvertised, isAdvertised, isIncomplete}) {
        int count = 0;
        for (const TNewRemoteCalendar& calendar : Calendars)
            if (calendar.InvitationSupport == support)
                ++count;
        // Values with no calendars get no line. Two unknown and one advertised calendar give two
        // lines, starting with 2 and 1; the escaped bytes are a UTF-8 em dash.
        if (count > 0)
            text += "\r\n" + std::to_string(count) + " \xE2\x80\x94 " + InvitationSupportLabel(support);
    }
    text += "\r\n\r\nInvitations are available only when scheduling and organizer details are confirmed. "
            "Test delivery with your provider.";
    return text;
}

void ClearCalDAVSecret(std::string& Secret)
{
    WipeSecret(Secret);
}
