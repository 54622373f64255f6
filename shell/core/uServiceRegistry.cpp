/*
 * Loads, checks and saves the account list in the preferences, and derives new ids, browser
 * profiles and Atlassian start pages. One section holds the ordered ids; a section per id holds
 * that account's provider and parent. LoadServices and SaveServices both pass the list through
 * ValidateLinks, and their checks throw through Fail before the caller's list or the file is
 * changed.
 */
#include "uServiceRegistry.h"

#include "uCalendarIdentifiers.h"
#include "uCalendarText.h"
#include "uLumivaneError.h"
#include "uPaths.h"

#include <algorithm>
#include <set>

// These strings are stored in the preferences, so respelling one makes saved accounts that use it
// fail to load. The order must match the tables of the service catalogue.
const std::array<const char*, ProviderCount> ProviderIds = {
    "gmail",         "outlook",          "zoho",           "yahoo",
    "discord",       "slack",            "teams",          "cliq",
    "outlookcom",    "google-messages",  "splashtop",      "chatgpt",
    "fastmail",      "protonmail",       "monday",         "globalgpt",
    "jira",          "confluence",       "gitlab",         "success-ai",
    "telegram",      "whatsapp",         "zoho-calendar",  "zoho-linked-cliq",
    "google-calendar", "google-chat",    "google-linked-messages", "fastmail-calendar",
    "custom",        "icloud-mail",      "aol",            "claude",
};

namespace {

[[noreturn]] void Fail(const char* Message)
{
    throw ELumivaneError(Message);
}

// Keeps provider and parent apart from the account's options, whose section is the bare id.
std::string ServiceSection(const std::string& Id)
{
    return "service-" + Id;
}

const char* const LegacyIds[] = {"gmail-1", "zoho-1", "outlook-1"};
const char* const LegacyProviders[] = {"gmail", "zoho", "outlook"};

// Ids, providers and uniqueness as both the reader and the writer require them.
bool AccountsWellFormed(const TServiceAccounts& Accounts)
{
    std::set<std::string> seen;
    // The insert reports false for an id already in the set, which is how duplicates are caught.
    for (const auto& a : Accounts)
        if (!ValidId(a.Id) || !ServiceProviderKnown(a.Provider) || !seen.insert(a.Id).second)
            return false;
    return true;
}

} // namespace

bool ServiceProviderKnown(const std::string& Provider)
{
    return std::any_of(ProviderIds.begin(), ProviderIds.end(), [&](const char* p) { return Provider == p; });
}

// No bracket, line break, slash or capital can pass, which matters because the id becomes part of
// a section name.
bool ValidId(const std::string& Id)
{
    if (Id.empty() || Id.size() > MaxServiceIdLength)
        return false;
    return std::all_of(Id.begin(), Id.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// Empty means the provider stands alone, and ValidateLinks relies on that. "zoho-linked-cliq"
// gives "zoho", while plain "cliq" gives an empty string.
std::string LinkedParentProvider(const std::string& Provider)
{
    std::string linked, parent;
    for (int kind = 0; LinkedServiceKind(kind, linked, parent); ++kind)
        if (linked == Provider)
            return parent;
    return {};
}

// The parent may stand before or after its child in the list. Links cannot nest, because the
// required parents "zoho", "gmail" and "fastmail" are not linked providers themselves.
void ValidateLinks(const TServiceAccounts& Accounts)
{
    for (std::size_t i = 0; i < Accounts.size(); ++i) {
        const TServiceAccount& a = Accounts[i];
        const std::string parentProvider = LinkedParentProvider(a.Provider);
        const bool linked = !parentProvider.empty();
        // Equal values mean a mismatch: a linked service without a parent id, or an ordinary one
        // that has one.
        if (linked == a.ParentId.empty())
            Fail(InvalidLinkedServiceMessage);
        if (!linked)
            continue;

        const TServiceAccount* parent = nullptr;
        for (std::size_t j = 0; j < Accounts.size(); ++j) {
            const TServiceAccount& b = Accounts[j];
            if (b.Id == a.ParentId)
                parent = &b;
            // Skips the account itself, which would otherwise match. Two "google-chat" accounts
            // under one Gmail parent fail; one under each of two parents is accepted.
            if (j != i && b.ParentId == a.ParentId && b.Provider == a.Provider)
                Fail(DuplicateLinkedServiceMessage);
        }
        if (!parent)
            Fail(MissingLinkedParentMessage);
        if (parent->Provider != parentProvider) {
            if (parentProvider == "zoho")
                Fail(InvalidZohoParentMessage);
            if (parentProvider == "gmail")
                Fail(InvalidGmailParentMessage);
            Fail(InvalidFastmailParentMessage);
        }
    }
}

// Works on a local list and moves it out at the end, so a throw leaves Accounts as it was.
void LoadServices(const TIniFile& Prefs, TServiceAccounts& Accounts)
{
    TServiceAccounts loaded;
    // Only the key's presence counts, not its value. With it, a count of 0 is a real empty list
    // and the legacy defaults are not brought back.
    if (Prefs.ValueExists(ServicesSection, "version")) {
        // A missing count reads as -1 and is refused rather than taken as an empty list.
        const int count = Prefs.ReadInteger(ServicesSection, "count", -1);
        if (count < 0 || count > MaxServiceCount)
            Fail(InvalidServiceCountMessage);
        loaded.reserve(static_cast<std::size_t>(count));
        std::set<std::string> seen;
        for (int i = 0; i < count; ++i) {
            TServiceAccount a;
            a.Id = Prefs.ReadString(ServicesSection, "id" + std::to_string(i), "");
            // An invalid id must not be used as a section name before it is checked.
            if (!ValidId(a.Id))
                Fail(InvalidSavedServiceMessage);
            a.Provider = Prefs.ReadString(ServiceSection(a.Id), "provider", "");
            if (!ServiceProviderKnown(a.Provider) || !seen.insert(a.Id).second)
                Fail(InvalidSavedServiceMessage);
            a.ParentId = Prefs.ReadString(ServiceSection(a.Id), "parent", "");
            if (!a.ParentId.empty() && !ValidId(a.ParentId))
                Fail(InvalidLinkedServiceMessage);
            loaded.push_back(std::move(a));
        }
        // Runs after the loop because a child may be listed before its parent.
        ValidateLinks(loaded);
    } else if (HasLegacyServices(Prefs)) {
        LegacyServices(loaded);
    }
    Accounts = std::move(loaded);
}

void SaveServices(TIniFile& Prefs, const TServiceAccounts& Accounts)
{
    if (!AccountsWellFormed(Accounts))
        Fail(InvalidServiceMessage);
    ValidateLinks(Accounts);

    // One replacement of the file: a crash can never leave a count without its ids.
    TIniBatch batch(Prefs);
    Prefs.WriteInteger(ServicesSection, "version", 1);
    Prefs.WriteInteger(ServicesSection, "count", static_cast<int>(Accounts.size()));
    // A shorter list leaves higher "idN" keys from an earlier save alone; the reader stops at
    // count.
    for (std::size_t i = 0; i < Accounts.size(); ++i) {
        const TServiceAccount& a = Accounts[i];
        Prefs.WriteString(ServicesSection, "id" + std::to_string(i), a.Id);
        Prefs.WriteString(ServiceSection(a.Id), "provider", a.Provider);
        // Written even when empty, so an earlier parent value is overwritten.
        Prefs.WriteString(ServiceSection(a.Id), "parent", a.ParentId);
    }
    batch.Commit();
}

std::string NewServiceId(const std::string& Provider)
{
    if (!ServiceProviderKnown(Provider))
        Fail(UnknownProviderMessage);
    std::string guid;
    if (!TryNewBracedGuid(guid))
        Fail(ServiceIdFailedMessage);
    guid = LowerAscii(guid);
    // Lower-casing and dropping the braces are both needed for the new id to pass ValidId.
    guid.erase(std::remove_if(guid.begin(), guid.end(), [](char c) { return c == '{' || c == '}'; }), guid.end());
    return Provider + "-" + guid;
}

// Accounts with the same non-empty group share one browser profile; an empty result means the
// account uses its own.
std::string ServiceProfileGroup(const std::string& Provider)
{
    return Provider == "jira" || Provider == "confluence" ? AtlassianProfileGroup : "";
}

// Can write to the preferences: the first call for a group stores the chosen id. Later calls
// return that id without looking at the list, so the shared profile stays the same when accounts
// are reordered or the one that supplied the id is removed.
std::string ServiceProfileId(TIniFile& Prefs, const TServiceAccounts& Accounts, int Index)
{
    if (Index < 0 || static_cast<std::size_t>(Index) >= Accounts.size())
        Fail(InvalidServiceIndexMessage);
    const TServiceAccount& account = Accounts[static_cast<std::size_t>(Index)];
    const std::string group = ServiceProfileGroup(account.Provider);
    if (group.empty())
        return account.Id;

    const std::string stored = Prefs.ReadString(BrowserProfileGroupsSection, group, "");
    if (!stored.empty()) {
        if (!ValidId(stored))
            Fail(InvalidSharedProfileMessage);
        return stored;
    }
    // The account at Index belongs to the group, so a first one is always found.
    std::string first = account.Id;
    // Takes the first member in list order, not the one at Index. With Jira first and Confluence
    // second, asking for Confluence stores and returns the Jira account's id.
    for (const auto& a : Accounts)
        if (ServiceProfileGroup(a.Provider) == group) {
            first = a.Id;
            break;
        }
    Prefs.WriteString(BrowserProfileGroupsSection, group, first);
    return first;
}

// Any one trace is enough: a section named by a legacy id, a saved sidebar order, or a profile
// folder beside the preferences file.
bool HasLegacyServices(const TIniFile& Prefs)
{
    for (const char* id : LegacyIds)
        if (Prefs.SectionExists(id))
            return true;
    if (!Prefs.ReadString("sidebar", "order", "").empty())
        return true;
    const std::string& file = Prefs.FileName();
    const auto slash = file.rfind('/');
    if (slash == std::string::npos)
        return false;
    const std::string folder = file.substr(0, slash + 1);
    for (const char* id : LegacyIds)
        if (DirectoryExists(folder + "chromium/Profile-" + id))
            return true;
    return false;
}

// Gives all three accounts, even if HasLegacyServices found a trace of just one.
void LegacyServices(TServiceAccounts& Accounts)
{
    Accounts.clear();
    for (std::size_t i = 0; i < std::size(LegacyIds); ++i)
        Accounts.push_back(TServiceAccount{LegacyIds[i], LegacyProviders[i], ""});
}

// Reduces a page address to its site and returns that site's start page, or an empty string when
// the address does not qualify. The page's own path and query are dropped: a host "Team" plus the
// cloud suffix and ":443" comes back in lower case, without the port, followed by the product's
// fixed path.
std::string AtlassianServiceStartURL(const std::string& Provider, const std::string& PageURL)
{
    if (Provider != "jira" && Provider != "confluence")
        return {};
    static const std::string Prefix = "https://";
    if (PageURL.size() < Prefix.size() || !StartsTextAscii(PageURL, Prefix))
        return {};
    const auto start = Prefix.size();
    auto end = PageURL.find_first_of("/?#", start);
    if (end == std::string::npos)
        end = PageURL.size();
    std::string host = PageURL.substr(start, end - start);
    if (host.find('@') != std::string::npos)  // a user name or password
        return {};
    const auto colon = host.find(':');
    if (colon != std::string::npos) {
        const std::string port = host.substr(colon + 1);
        if (!port.empty()) {
            // At most five digits reach stoi, so it cannot overflow or throw. "00443" counts as
            // 443, "8443" is refused, and a bare colon is treated as no port.
            if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })
                || std::stoi(port) != 443)
                return {};
        }
        host.erase(colon);
    }
    // Must come before the suffix and character tests, which know only lower case.
    host = LowerAscii(host);

    static const std::string CloudSuffix = ".atlassian.net";
    // The host must be longer than the suffix, so at least one character precedes it. The suffix's
    // leading dot stops a longer domain name that merely ends in the same letters.
    if (host.size() <= CloudSuffix.size()
        || host.compare(host.size() - CloudSuffix.size(), CloudSuffix.size(), CloudSuffix) != 0)
        return {};
    // Refusing a leading dot and ".." rules out empty labels.
    if (!std::all_of(host.begin(), host.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'; })
        || host.front() == '-' || host.front() == '.' || host.find("..") != std::string::npos)
        return {};
    return "https://" + host + (Provider == "jira" ? "/jira/your-work" : "/wiki/home");
}
