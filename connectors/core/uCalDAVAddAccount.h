#pragma once
// Connecting a CalDAV account without widgets: the providers the add dialog is opened for with
// their texts and addresses, the check of the typed input, the discovery that the dialog's
// worker thread runs, and the registration that stores the password and the calendars.
#include "uCalDAV.h"
#include "uComboCalendar.h"

#include <cstdint>
#include <string>

// The provider an add dialog is opened for; the ordinals are the Tags of the settings cards.
enum TCalendarProvider : int32_t {
    cpZoho = 0,
    cpFastmail = 1,
    cpGeneric = 2,
    cpICloud = 3,
};

// False for an ordinal outside the table.
bool CalendarProviderFromOrdinal(int32_t Ordinal, TCalendarProvider& Provider);

// The fixed texts of one provider's dialog.
struct TCalDAVProviderTexts {
    const char* Caption;
    const char* UsernameLabel;
    const char* PasswordLabel;
    const char* Hint;
    const char* GuideCaption;  // empty: no guide button
    const char* DefaultName;   // a calendar the server gives no name
    TCalDAVProviderKind Kind;
    bool ProbesInvitations;    // generic and iCloud servers
};
const TCalDAVProviderTexts& CalDAVProviderTexts(TCalendarProvider Provider);

// The addresses of the build: the provider's CalDAV server root (empty for a generic server,
// whose address the user types) and its help page (empty: none).
struct TCalDAVProviderAddresses {
    std::string ServerURL;
    std::string GuideURL;
};
TCalDAVProviderAddresses DefaultCalDAVProviderAddresses(TCalendarProvider Provider);

// The status sentence for incomplete input, or empty when the connection may start. `Address`
// and `Username` are already trimmed; the password counts as typed (spaces are a password).
std::string CalDAVAddInputError(TCalendarProvider Provider, const std::string& Address,
                                const std::string& Username, const std::string& Password);

// The connection thread's work: the account's calendars, and for generic and iCloud servers
// each calendar's invitation support (a failed probe keeps what discovery gave). Raises the
// CalDAV client's sentences. `Transport` is for tests only.
TCalDAVResources DiscoverCalDAVAccount(TCalendarProvider Provider, const std::string& Address,
                                       const std::string& Username, const std::string& Password,
                                       const THTTPTransport& Transport = THTTPTransport{});

// Stores the password under a new account id and registers every calendar resource of
// `Resources` in `Store`, in order. Nothing is registered unless the password was stored, and
// a registration that fails deletes the password it had just stored. Returns the calendars
// registered; raises the sentence of the step that failed.
TNewRemoteCalendars RegisterCalDAVAccount(TComboCalendarStore& Store, TCalendarProvider Provider,
                                          const std::string& Username, const std::string& Password,
                                          const TCalDAVResources& Resources);

// The message shown after a generic server's calendars were connected: how many of them have
// each invitation support, in the order of the values.
std::string CalDAVConnectedSummary(const TNewRemoteCalendars& Calendars);

// Empties a text that held a password, overwriting its bytes first.
void ClearCalDAVSecret(std::string& Secret);

// The messages of this module.
inline constexpr const char* AccountIdentifierFailedMessage = "Unable to create an account identifier.";
inline constexpr const char* CalendarIdentifierFailedMessage = "Unable to create a calendar identifier.";
inline constexpr const char* NoCalendarsAtAddressMessage = "No calendars were found at this address.";
