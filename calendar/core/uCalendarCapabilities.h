#pragma once
// What a connected CalDAV calendar can do about invitations, and which kind of CalDAV service
// it came from. Both are stored in the calendar database as their ordinals.
#include <cstdint>
#include <string>
#include <vector>

enum TInvitationSupport : int32_t {
    isUnknown = 0,
    isNotAdvertised = 1,
    isAdvertised = 2,
    isIncomplete = 3,
};

enum TCalDAVProviderKind : int32_t {
    ckLegacy = 0,
    ckGeneric = 1,
    ckZoho = 2,
    ckFastmail = 3,
    ckICloud = 4,
};

// A stored ordinal; anything outside the table reads as 0 (isUnknown, ckLegacy).
TInvitationSupport InvitationSupportFromOrdinal(int64_t Ordinal);
TCalDAVProviderKind CalDAVProviderKindFromOrdinal(int64_t Ordinal);

// The label of the calendar settings and the add dialog.
std::string InvitationSupportLabel(TInvitationSupport Support);

// True when one address, trimmed, is "mailto:" (any letter case) followed by exactly one
// valid guest address.
bool HasOrganizerAddress(const std::vector<std::string>& Addresses);

// The warning the event editor shows above the guest field; empty means none.
std::string CalDAVInvitationWarning(TCalDAVProviderKind Kind, TInvitationSupport Support,
                                    const std::string& CalendarURL);
