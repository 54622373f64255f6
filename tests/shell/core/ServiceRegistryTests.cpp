/*
 * Checks the account registry kept in an INI file: ids and providers, the rules for linked
 * accounts, loading with its legacy fallback, saving, new ids, shared browser profiles and start
 * pages. Settings text goes in through TempSettingsFile, and LoadServices turns it into a list or
 * throws ELumivaneError. Failures are mostly compared by message, so a refusal for the wrong
 * reason fails too. Saving is judged by the exact text of the file and by loading it again.
 */
#include "TempSettingsFile.h"
#include "TestSupport.h"
#include "uAtomicFile.h"
#include "uLumivaneError.h"
#include "uPaths.h"
#include "uServiceRegistry.h"

#include <gtest/gtest.h>

#include <regex>

using namespace testsupport;

namespace {

// [services] with the given ids, each followed by its provider and parent.
std::string Registry(const std::vector<TServiceAccount>& accounts)
{
    std::string s = "[services]\nversion=1\ncount=" + std::to_string(accounts.size()) + "\n";
    // The id keys must come before the account sections, because an INI key belongs to the last
    // section header above it. Nothing is validated here, so broken lists can be turned into files
    // too.
    for (size_t i = 0; i < accounts.size(); ++i)
        s += "id" + std::to_string(i) + "=" + accounts[i].Id + "\n";
    for (const auto& a : accounts)
        s += "[service-" + a.Id + "]\nprovider=" + a.Provider + "\nparent=" + a.ParentId + "\n";
    return s;
}

// Turns the outcome of a load into a string, so that tables can list failures and successes side
// by side. Other exception types are not caught and fail the test.
std::string LoadError(const std::string& content)
{
    TempSettingsFile file(content);
    TServiceAccounts accounts;
    try {
        LoadServices(file.open(), accounts);
    } catch (const ELumivaneError& e) {
        return e.what();
    }
    return "no error";
}

template <typename F>
std::string ErrorOf(F&& f)
{
    try {
        f();
    } catch (const ELumivaneError& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(ServiceRegistry, ProvidersAndIds)
{
    // Order matters as well as content: the catalog tables are indexed by provider number, and 28
    // is the custom entry there too.
    EXPECT_EQ(ProviderIds.size(), 32u);
    EXPECT_STREQ(ProviderIds[0], "gmail");
    EXPECT_STREQ(ProviderIds[16], "jira");
    EXPECT_STREQ(ProviderIds[28], "custom");
    EXPECT_STREQ(ProviderIds[31], "claude");
    for (const char* p : ProviderIds)
        EXPECT_TRUE(ServiceProviderKnown(p)) << p;
    for (const char* p : {"", "Gmail", "gmail ", "mail"})
        EXPECT_FALSE(ServiceProviderKnown(p)) << p;

    EXPECT_TRUE(ValidId("a"));
    EXPECT_TRUE(ValidId("gmail-1"));
    EXPECT_TRUE(ValidId(std::string(100, 'x')));
    // An id may have up to 100 characters, so 101 is the first length refused. The others break
    // the character rule: upper case, underscore, space, and the dots and slash of a relative
    // path.
    for (const std::string& id : {std::string(), std::string(101, 'x'), std::string("Gmail-1"),
                                 std::string("a_b"), std::string("a b"), std::string("../x")})
        EXPECT_FALSE(ValidId(id)) << id;

    EXPECT_EQ(LinkedParentProvider("google-chat"), "gmail");
    EXPECT_EQ(LinkedParentProvider("zoho-linked-cliq"), "zoho");
    EXPECT_EQ(LinkedParentProvider("fastmail-calendar"), "fastmail");
    EXPECT_EQ(LinkedParentProvider("gmail"), "");
}

TEST(ServiceRegistry, LinkRules)
{
    const TServiceAccount gmail{"gmail-a", "gmail", ""};
    const TServiceAccount zoho{"zoho-a", "zoho", ""};
    const TServiceAccount fastmail{"fastmail-a", "fastmail", ""};
    struct Case {
        TServiceAccounts accounts;
        const char* expected;
    };
    // A parent must exist, have the provider that the child calls for, and hold no second child of
    // the same provider. A provider that cannot be linked must have no parent, and a linked one
    // may not go without.
    const Case cases[] = {
        {{gmail, {"chat-1", "google-chat", "gmail-a"}, zoho, {"cal-1", "zoho-calendar", "zoho-a"},
          fastmail, {"cal-2", "fastmail-calendar", "fastmail-a"}},
         "no error"},
        {{zoho, {"chat-1", "google-chat", "zoho-a"}}, InvalidGmailParentMessage},
        {{gmail, {"cal-1", "zoho-calendar", "gmail-a"}}, InvalidZohoParentMessage},
        {{gmail, {"cal-1", "fastmail-calendar", "gmail-a"}}, InvalidFastmailParentMessage},
        {{gmail, {"cal-1", "google-calendar", "gmail-a"}, {"cal-2", "google-calendar", "gmail-a"}},
         DuplicateLinkedServiceMessage},
        {{gmail, {"slack-1", "slack", "gmail-a"}}, InvalidLinkedServiceMessage},
        {{gmail, {"chat-1", "google-chat", ""}}, InvalidLinkedServiceMessage},
        {{{"chat-1", "google-chat", "gmail-a"}}, MissingLinkedParentMessage},
        // A linked parent is not a Gmail account.
        {{gmail, {"chat-1", "google-chat", "gmail-a"}, {"cal-1", "google-calendar", "chat-1"}},
         InvalidGmailParentMessage},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ErrorOf([&] { ValidateLinks(cases[i].accounts); }), cases[i].expected) << "case " << i;
}

TEST(ServiceRegistry, LoadCountAndLayout)
{
    // A registry with count 0 wins over legacy signs.
    EXPECT_EQ(LoadError("[services]\nversion=1\ncount=0\n[gmail-1]\nname=x\n"), "no error");
    {
        TempSettingsFile file("[services]\nversion=1\ncount=0\n[gmail-1]\nname=x\n");
        // Loading zero accounts must empty the list it is given, not leave the stale entry in
        // place.
        TServiceAccounts accounts{{"stale", "slack", ""}};
        LoadServices(file.open(), accounts);
        EXPECT_TRUE(accounts.empty());
    }
    // The count must be a number from 0 to 1000. Text that is no number raises the same error
    // instead of counting as 0.
    for (const char* count : {"1001", "-1", "", "many"})
        EXPECT_EQ(LoadError(std::string("[services]\nversion=1\ncount=") + count + "\n"), InvalidServiceCountMessage)
            << count;
    // An empty version key is enough to mark the file as a registry, so the missing count is an
    // error and there is no fallback to the legacy layout.
    EXPECT_EQ(LoadError("[services]\nversion=\n"), InvalidServiceCountMessage);

    // 1000 accounts are read.
    TServiceAccounts many;
    for (int i = 0; i < 1000; ++i)
        many.push_back({"slack-" + std::to_string(i), "slack", ""});
    TempSettingsFile file(Registry(many));
    TServiceAccounts loaded;
    LoadServices(file.open(), loaded);
    EXPECT_EQ(loaded, many);
}

TEST(ServiceRegistry, LoadRefusesBrokenEntries)
{
    struct Case {
        std::string content;
        const char* expected;
    };
    // The parent Gmail-1 is not a valid id and fails as a bad link, while gmail-2 is well formed
    // and fails because no such account exists. With count=2 and id0 alone, the absent id1 stops
    // the load.
    const Case cases[] = {
        {Registry({{"Slack-1", "slack", ""}}), InvalidSavedServiceMessage},
        {Registry({{std::string(101, 's'), "slack", ""}}), InvalidSavedServiceMessage},
        {Registry({{"slack-1", "slack", ""}, {"slack-1", "slack", ""}}), InvalidSavedServiceMessage},
        {Registry({{"slack-1", "Slack", ""}}), InvalidSavedServiceMessage},
        {"[services]\nversion=1\ncount=1\n", InvalidSavedServiceMessage},  // no id0
        {"[services]\nversion=1\ncount=2\nid0=a\n[service-a]\nprovider=slack\n", InvalidSavedServiceMessage},
        {Registry({{"gmail-1", "gmail", ""}, {"chat-1", "google-chat", "Gmail-1"}}), InvalidLinkedServiceMessage},
        {Registry({{"gmail-1", "gmail", ""}, {"chat-1", "google-chat", "gmail-2"}}), MissingLinkedParentMessage},
        {Registry({{"zoho-1", "zoho", ""}, {"chat-1", "google-chat", "zoho-1"}}), InvalidGmailParentMessage},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadError(c.content), c.expected) << c.content;
}

TEST(ServiceRegistry, LegacyLayout)
{
    const TServiceAccounts legacy{{"gmail-1", "gmail", ""}, {"zoho-1", "zoho", ""}, {"outlook-1", "outlook", ""}};
    TServiceAccounts list;
    LegacyServices(list);
    EXPECT_EQ(list, legacy);

    struct Case {
        const char* content;
        const char* profileFolder;  // created under "chromium/" beside the file, or null
        bool legacy;
    };
    // Signs of the legacy layout are a sidebar order with content, a section named after a legacy
    // id whatever its letter case, or a profile folder for such an id. An empty order is no sign,
    // nor is a folder for slack-1, which is not in the legacy list.
    const Case cases[] = {
        {"[sidebar]\norder=\n", nullptr, false},
        {"", nullptr, false},
        {"[sidebar]\norder=\n", "Profile-zoho-1", true},
        {"", "Profile-outlook-1", true},
        {"", "Profile-slack-1", false},
        {"[sidebar]\norder=gmail-1\n", nullptr, true},
        {"[Outlook-1]\n", nullptr, true},
    };
    for (const Case& c : cases) {
        TempSettingsFile file(c.content);
        if (c.profileFolder) {
            ASSERT_TRUE(ForceDirectories(file.folder() + "chromium/" + c.profileFolder));
        }
        const TIniFile prefs = file.open();
        EXPECT_EQ(HasLegacyServices(prefs), c.legacy) << c.content << " " << (c.profileFolder ? c.profileFolder : "");
        TServiceAccounts loaded{{"stale", "slack", ""}};
        LoadServices(prefs, loaded);
        EXPECT_EQ(loaded, c.legacy ? legacy : TServiceAccounts{});
    }
    // A settings path without a folder part looks for no profile folder.
    EXPECT_FALSE(HasLegacyServices(TIniFile("preferences-that-does-not-exist.ini")));
}

TEST(ServiceRegistry, SaveWritesTheRegistryAndRoundTrips)
{
    TempSettingsFile file("[services]\nversion=1\ncount=3\nid0=a\nid1=b\nid2=old-2\n[service-old-2]\nprovider=slack\nparent=\n");
    TIniFile prefs = file.open();
    const TServiceAccounts accounts{{"gmail-x", "gmail", ""}, {"chat-x", "google-chat", "gmail-x"}};
    SaveServices(prefs, accounts);
    // Saving does not clear out old entries: id2 and its section survive, but count=2 makes the
    // loader stop after id1. Sections for new accounts are added at the end.
    EXPECT_EQ(file.text(), "[services]\nversion=1\ncount=2\nid0=gmail-x\nid1=chat-x\nid2=old-2\n"
                           "[service-old-2]\nprovider=slack\nparent=\n"
                           "[service-gmail-x]\nprovider=gmail\nparent=\n"
                           "[service-chat-x]\nprovider=google-chat\nparent=gmail-x\n");
    TServiceAccounts loaded;
    LoadServices(file.open(), loaded);
    EXPECT_EQ(loaded, accounts);
}

TEST(ServiceRegistry, SaveRefusesAndWritesNothing)
{
    struct Case {
        TServiceAccounts accounts;
        const char* expected;
    };
    const Case cases[] = {
        {{{"Slack-1", "slack", ""}}, InvalidServiceMessage},
        {{{"slack-1", "nope", ""}}, InvalidServiceMessage},
        {{{"slack-1", "slack", ""}, {"slack-1", "slack", ""}}, InvalidServiceMessage},
        {{{"slack-1", "slack", "gmail-1"}}, InvalidLinkedServiceMessage},
        {{{"cal-1", "google-calendar", "gmail-1"}}, MissingLinkedParentMessage},
    };
    for (const Case& c : cases) {
        TempSettingsFile file("[services]\nversion=1\ncount=0\n");
        TIniFile prefs = file.open();
        // The list is checked before anything is written, so a refused save leaves the text as it
        // was.
        EXPECT_EQ(ErrorOf([&] { SaveServices(prefs, c.accounts); }), c.expected);
        EXPECT_EQ(file.text(), "[services]\nversion=1\ncount=0\n");
    }
}

TEST(ServiceRegistry, SaveIsAllOrNothing)
{
    const std::string before = "[services]\nversion=1\ncount=1\nid0=slack-1\n[service-slack-1]\nprovider=slack\nparent=\n";
    TempSettingsFile file(before);
    TIniFile prefs = file.open();
    // The file cannot be replaced: nothing of the new list may reach it, nor stay in the object.
    ASSERT_TRUE(ForceDirectories(file.path() + ".tmp"));
    const TServiceAccounts accounts{{"gmail-x", "gmail", ""}, {"chat-x", "google-chat", "gmail-x"}};
    EXPECT_THROW(SaveServices(prefs, accounts), ELumivaneError);
    EXPECT_EQ(file.text(), before);
    TServiceAccounts loaded;
    // Loading from the same object, not from a reopened file, shows that the failed save also took
    // back its changes in memory.
    LoadServices(prefs, loaded);
    EXPECT_EQ(loaded, (TServiceAccounts{{"slack-1", "slack", ""}}));
}

TEST(ServiceRegistry, NewServiceIds)
{
    // The provider is followed by a random UUID of version 4: the fixed 4 is the version digit and
    // [89ab] the variant digit. The UUID and its dash add 37 characters, so google-linked-messages
    // gives 22 + 37 = 59, within the limit of 100.
    const std::regex shape("^slack-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    const std::string a = NewServiceId("slack");
    const std::string b = NewServiceId("slack");
    EXPECT_TRUE(std::regex_match(a, shape)) << a;
    EXPECT_TRUE(ValidId(a));
    EXPECT_NE(a, b);
    EXPECT_TRUE(ValidId(NewServiceId("google-linked-messages")));
    EXPECT_EQ(ErrorOf([] { NewServiceId("Slack"); }), UnknownProviderMessage);
}

TEST(ServiceRegistry, SharedProfileOfAtlassianAccounts)
{
    EXPECT_EQ(ServiceProfileGroup("jira"), "atlassian");
    EXPECT_EQ(ServiceProfileGroup("confluence"), "atlassian");
    EXPECT_EQ(ServiceProfileGroup("gitlab"), "");

    TempSettingsFile file;
    TIniFile prefs = file.open();
    TServiceAccounts accounts{{"slack-1", "slack", ""}, {"jira-1", "jira", ""}, {"confluence-1", "confluence", ""}};
    // An account outside a group uses its own id as its profile, and asking for it writes nothing,
    // so the file does not exist yet.
    EXPECT_EQ(ServiceProfileId(prefs, accounts, 0), "slack-1");
    EXPECT_FALSE(FileExists(file.path()));
    // The first account of the group names the profile, whichever account asks first.
    EXPECT_EQ(ServiceProfileId(prefs, accounts, 2), "jira-1");
    // A second TIniFile reads the name from disk, which proves that the choice was stored at once
    // and not just held in prefs.
    EXPECT_EQ(TIniFile(file.path()).ReadString("browser-profile-groups", "atlassian", ""), "jira-1");
    EXPECT_EQ(ServiceProfileId(prefs, accounts, 1), "jira-1");

    // After the Jira account is gone, Confluence keeps that profile.
    accounts.erase(accounts.begin() + 1);
    // The erase moved Confluence from index 2 to 1. The stored name now matches no account but
    // must still win, since another name would point Confluence at a different profile.
    TIniFile reopened(file.path());
    EXPECT_EQ(ServiceProfileId(reopened, accounts, 1), "jira-1");

    // Two accounts are left, so 2 is the first index past the end.
    for (int index : {-1, 2})
        EXPECT_EQ(ErrorOf([&] { ServiceProfileId(reopened, accounts, index); }), InvalidServiceIndexMessage);
    // The stored name has to pass the same rules as an id, and a bad one raises an error instead
    // of being replaced. Slack belongs to no group, so its lookup still works with the bad entry
    // present.
    for (const std::string& stored : {std::string("Jira-1"), std::string(101, 'j'), std::string("../x")}) {
        TempSettingsFile bad("[browser-profile-groups]\natlassian=" + stored + "\n");
        TIniFile badPrefs = bad.open();
        EXPECT_EQ(ErrorOf([&] { ServiceProfileId(badPrefs, accounts, 1); }), InvalidSharedProfileMessage) << stored;
        EXPECT_EQ(ServiceProfileId(badPrefs, accounts, 0), "slack-1");
    }
}

TEST(ServiceRegistry, AtlassianStartPages)
{
    struct Case {
        const char* provider;
        const char* url;
        const char* expected;
    };
    // The result is rebuilt from the host alone: path, query and fragment are dropped, letters are
    // lowered, and port 443 goes because it is the https default. Other ports, plain http and user
    // names give an empty string. The host must end in the Atlassian domain with at least one
    // label before it, and a label may not be empty, start with a dash or hold an underscore.
    // Browsers read a backslash as a slash, which would end the host early, so it is refused too.
    const Case cases[] = {
        {"jira", "https://team.atlassian.net/browse/X-1?a=b#c", "https://team.atlassian.net/jira/your-work"},
        {"confluence", "https://team.atlassian.net/wiki/x", "https://team.atlassian.net/wiki/home"},
        {"jira", "HTTPS://Team.Atlassian.NET", "https://team.atlassian.net/jira/your-work"},
        {"jira", "https://team.atlassian.net:443/", "https://team.atlassian.net/jira/your-work"},
        {"jira", "https://my-team.eu.atlassian.net", "https://my-team.eu.atlassian.net/jira/your-work"},
        {"jira", "https://team.atlassian.net:8443/", ""},
        {"jira", "https://user@team.atlassian.net/", ""},
        {"jira", "https://user:pw@team.atlassian.net/", ""},
        {"jira", "http://team.atlassian.net/", ""},
        {"jira", "https://atlassian.net/", ""},
        {"jira", "https://.atlassian.net/", ""},
        {"jira", "https://-team.atlassian.net/", ""},
        {"jira", "https://a..b.atlassian.net/", ""},
        {"jira", "https://team.atlassian.net.evil.example/", ""},
        {"jira", "https://evil.example\\.atlassian.net/", ""},
        {"jira", "https://team_x.atlassian.net/", ""},
        {"jira", "", ""},
        {"gitlab", "https://team.atlassian.net/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AtlassianServiceStartURL(c.provider, c.url), c.expected) << c.provider << " " << c.url;
}
