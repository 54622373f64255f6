/*
 * Turns stored ordinals into enum values and chooses the texts about invitations. The warning
 * weighs the provider kind first, then the icon picked from the calendar's URL, and the invitation
 * support last. The organizer check stands apart: it works on address texts and uses neither enum.
 */
#include "uCalendarCapabilities.h"

#include "uCalendarProviderIcons.h"
#include "uCalendarText.h"
#include "uEventEditorValues.h"

TInvitationSupport InvitationSupportFromOrdinal(int64_t Ordinal)
{
    // The cast relies on the values running without gaps from isUnknown to isIncomplete, so a
    // value added at the end needs this bound moved. Ordinal 4 gives isUnknown.
    return Ordinal >= isUnknown && Ordinal <= isIncomplete ? static_cast<TInvitationSupport>(Ordinal)
                                                           : isUnknown;
}

TCalDAVProviderKind CalDAVProviderKindFromOrdinal(int64_t Ordinal)
{
    return Ordinal >= ckLegacy && Ordinal <= ckICloud ? static_cast<TCalDAVProviderKind>(Ordinal)
                                                      : ckLegacy;
}

std::string InvitationSupportLabel(TInvitationSupport Support)
{
    switch (Support) {
    case isNotAdvertised:
        return "Invitations not advertised";
    case isAdvertised:
        return "Invitations advertised";
    case isIncomplete:
        return "Organizer details unavailable";
    default:
        return "Invitation support unknown";
    }
}

bool HasOrganizerAddress(const std::vector<std::string>& Addresses)
{
    constexpr std::string_view Scheme = "mailto:";
    for (const std::string& Address : Addresses) {
        const std::string Trimmed = TrimText(Address);
        if (!StartsTextAscii(Trimmed, Scheme))
            continue;
        const std::string Rest = Trimmed.substr(Scheme.size());
        TGuestAddresses Guests;
        std::string Error;
        // Comparing with Rest refuses an address that the parser changed on the way, as well as a
        // list of several.
        if (ParseGuestAddresses(Rest, Guests, Error) && Guests.size() == 1 && Guests[0] == Rest)
            return true;
    }
    return false;
}

std::string CalDAVInvitationWarning(TCalDAVProviderKind Kind, TInvitationSupport Support,
                                    const std::string& CalendarURL)
{
    if (Kind == ckZoho || Kind == ckFastmail)
        return {};
    // An ordinal outside the table also reads as ckLegacy and comes here, where the URL's icon
    // stands in for the kind.
    if (Kind == ckLegacy) {
        const std::string Icon = CalendarProviderIcon("caldav-", CalendarURL);
        if (Icon == "zoho.png" || Icon == "fastmail.png")
            return {};
    }
    switch (Support) {
    case isAdvertised:
        return {};
    case isNotAdvertised:
        return "Invitations are unavailable: this calendar does not advertise automatic scheduling.";
    case isIncomplete:
        return "Invitations are unavailable: the organizer address could not be verified.";
    default:
        return "Invitations are unavailable: this calendar's scheduling support could not be verified.";
    }
}
