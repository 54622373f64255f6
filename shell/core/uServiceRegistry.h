#pragma once
// The registry of the user's service accounts: which providers exist, what an account id looks
// like, which linked services may hang under which parent, how the list is read from and written
// to "preferences.ini", how new ids are made, how accounts share a browser profile, and how the
// account list of the older settings layout is adopted. Plain functions over plain records; every
// broken rule raises ELumivaneError with one of the fixed messages below.
#include "uIniFile.h"
#include "uServiceCatalog.h"

#include <array>
#include <string>
#include <vector>

struct TServiceAccount {
    std::string Id;        // also names the account's options section and [service-<Id>]
    std::string Provider;  // one of ProviderIds
    std::string ParentId;  // empty, or the Id of the parent account of a linked service
    friend bool operator==(const TServiceAccount&, const TServiceAccount&) = default;
};

// In registry order (the order of the id0, id1, ... keys).
using TServiceAccounts = std::vector<TServiceAccount>;

// The 32 built-in providers; the index is the provider index of the catalogue tables.
extern const std::array<const char*, ProviderCount> ProviderIds;

inline constexpr int MaxServiceCount = 1000;
inline constexpr std::size_t MaxServiceIdLength = 100;

inline constexpr const char* ServicesSection = "services";
inline constexpr const char* BrowserProfileGroupsSection = "browser-profile-groups";
inline constexpr const char* AtlassianProfileGroup = "atlassian";

// The messages of the registry's exceptions.
inline constexpr const char* InvalidServiceCountMessage = "Invalid saved service count";
inline constexpr const char* InvalidSavedServiceMessage = "Invalid saved service configuration";
inline constexpr const char* InvalidLinkedServiceMessage = "Invalid linked service configuration";
inline constexpr const char* DuplicateLinkedServiceMessage = "Duplicate linked service";
inline constexpr const char* MissingLinkedParentMessage = "Missing linked parent account";
inline constexpr const char* InvalidZohoParentMessage = "Invalid Zoho parent account";
inline constexpr const char* InvalidGmailParentMessage = "Invalid Gmail parent account";
inline constexpr const char* InvalidFastmailParentMessage = "Invalid Fastmail parent account";
inline constexpr const char* InvalidServiceMessage = "Invalid service configuration";
inline constexpr const char* UnknownProviderMessage = "Unknown service provider";
inline constexpr const char* ServiceIdFailedMessage = "Could not create service ID";
inline constexpr const char* InvalidServiceIndexMessage = "Invalid service index";
inline constexpr const char* InvalidSharedProfileMessage = "Invalid shared browser profile configuration";

// True when Provider equals one of ProviderIds exactly.
bool ServiceProviderKnown(const std::string& Provider);

// 1 to 100 characters, each "a" to "z", a digit or "-".
bool ValidId(const std::string& Id);

// The parent provider a linked provider needs ("zoho", "gmail", "fastmail"); empty for the
// providers that are not linked.
std::string LinkedParentProvider(const std::string& Provider);

// Raises on the first broken linked-service rule: a parent only for the linked kinds, a parent
// that exists and has the right provider, at most one linked service of each kind per parent.
void ValidateLinks(const TServiceAccounts& Accounts);

// Replaces Accounts with the stored list, or the legacy list, or an empty list. On an exception
// Accounts is left unchanged.
void LoadServices(const TIniFile& Prefs, TServiceAccounts& Accounts);

// Validates the list (nothing is written when a check fails) and writes [services] and one
// [service-<id>] section per account, all in one replacement of the file (also inside a batch of
// the caller's). Keys and sections of accounts no longer listed stay.
void SaveServices(TIniFile& Prefs, const TServiceAccounts& Accounts);

// Provider + "-" + a new random (version 4) GUID in lower case without braces.
std::string NewServiceId(const std::string& Provider);

// "atlassian" for "jira" and "confluence", else empty.
std::string ServiceProfileGroup(const std::string& Provider);

// The name of the browser profile account Index uses (its folder is "Profile-" + this). For a
// provider of a profile group it is the id stored for the group, written on first use.
std::string ServiceProfileId(TIniFile& Prefs, const TServiceAccounts& Accounts, int Index);

// A settings file of the older layout: a legacy options section, a non-empty [sidebar] order, or
// a "chromium/Profile-<legacy id>" folder beside the settings file.
bool HasLegacyServices(const TIniFile& Prefs);
// The three accounts of the older layout: gmail-1, zoho-1, outlook-1.
void LegacyServices(TServiceAccounts& Accounts);

// The start page of a Jira or Confluence account from a stored page address on an Atlassian
// cloud site over https; empty for anything else.
std::string AtlassianServiceStartURL(const std::string& Provider, const std::string& PageURL);
