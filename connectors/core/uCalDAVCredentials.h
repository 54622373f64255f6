#pragma once
// The credential store of the calendar connectors: every account secret lives only in the
// user's Secret Service keyring, one item per account key. This module is the only code of the
// workspace that touches the keyring.
//
// Item format (kept stable; credsweep and users' own tools rely on it):
//   schema     "app.lumivane.CalendarCredential" (libsecret stores it as the attribute
//              "xdg:schema")
//   attribute  "target" = "Lumivane/Calendar/" + the account key, exactly as passed
//   label      the same text as "target"
//   secret     the secret's UTF-8 bytes, content type "text/plain", at most 2,560 bytes
//   collection the default keyring (normally "login")
//
// Nothing is cached: every load asks the keyring anew. Every buffer of this module that held a
// secret is overwritten with zeros before it is released. No call ever asks the keyring to
// unlock itself, so a locked or missing keyring fails at once instead of waiting at a prompt.
#include "uLumivaneError.h"

#include <cstddef>
#include <string>

// Every failure of the credential store; the message is the user's sentence.
class ECalendarCredentials : public ELumivaneError {
public:
    using ELumivaneError::ELumivaneError;
};

// The naming rule of the items, shared by everything that finds them.
inline constexpr const char* CalendarCredentialSchemaName = "app.lumivane.CalendarCredential";
inline constexpr const char* CalendarCredentialTargetAttribute = "target";
inline constexpr const char* CalendarCredentialTargetPrefix = "Lumivane/Calendar/";
// A secret of 2,560 bytes is stored; 2,561 are refused.
inline constexpr std::size_t MaxCredentialBytes = 2560;
// Account keys are 1 to 100 bytes of UTF-8 text.
inline constexpr std::size_t MaxCalendarAccountIdBytes = 100;

// Stores `Password` under `AccountID`, replacing any earlier secret of that key.
void SaveCalendarPassword(const std::string& AccountID, const std::string& Password);
// The stored secret; raises when there is none (an empty stored secret reads as missing).
std::string LoadCalendarPassword(const std::string& AccountID);
// Removes the item; a missing item counts as removed.
void DeleteCalendarPassword(const std::string& AccountID);
// Replaces the secret stored under `AccountID` only while one is stored there: false, with
// nothing written, when the key has none (its account was removed meanwhile). The check and the
// write are one step against DeleteCalendarPassword of this process, so a removal can never be
// undone by a write that was already under way. Same refusals as SaveCalendarPassword.
bool ReplaceStoredCalendarPassword(const std::string& AccountID, const std::string& Password);

// The validating entry point of the three routines above. `Action` is "store", "lookup" or
// "clear"; `HasInput` is true for "store". Returns the secret for "lookup", else empty.
std::string RunSecretTool(const std::string& Action, const std::string& AccountID,
                          const std::string& Input, bool HasInput);

// Performs the keyring calls of one action for an already validated key.
std::string SecretServiceCalendarCredential(const std::string& Action,
                                            const std::string& AccountID,
                                            const std::string& Input);
