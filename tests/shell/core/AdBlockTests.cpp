/*
 * Checks the ad-block rules from list text to verdict: host rules are parsed into sorted blocked
 * and allowed lists, and host or URL questions are answered from them. Rules built by hand go
 * through AddFile, then FinishLoading, before they are asked anything. The loading tests work on
 * one process-wide rule set instead, so they free it around their own loads. The last tests use
 * the built filter lists and skip when those are absent.
 */
#include "HeldAdBlockLoad.h"
#include "TestSupport.h"
#include "uAdBlock.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

using namespace testsupport;

namespace {

TAdBlockRules RulesFrom(const std::string& text)
{
    TempDir dir;
    {
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // AddFile opens the file.
        std::ofstream(dir.file("list.txt")) << text;
    }
    TAdBlockRules rules;
    rules.AddFile(dir.file("list.txt"));
    rules.FinishLoading();
    return rules;
}

} // namespace

TEST(AdBlock, PlainDomainShape)
{
    for (const char* ok : {"a.b", "ads.example.com", "x-1.example.org"})
        EXPECT_TRUE(PlainDomain(ok)) << ok;
    // Capitals are refused here, so a host must be lower-cased before this check; "abc" fails for
    // want of a dot, while "a.b" is long enough.
    for (const char* bad : {"", "ab", "abc", ".ab.c", "ab.c.", "a..b", "Ads.example.com", "a_b.com", "a*.com"})
        EXPECT_FALSE(PlainDomain(bad)) << bad;
}

TEST(AdBlock, OnlyPlainHostRulesAreTaken)
{
    const TAdBlockRules rules = RulesFrom(
        "! comment\n"
        "||ads.example.com^\n"
        "  ||TRACKER.Example.NET^  \r\n"
        "||opt.example.com^$third-party\n"
        "||path.example.com/ads^\n"
        "||*.wild.example.com^\n"
        "example.org##.banner\n"
        "@@||good.ads.example.com^\n"
        "||a.b^\n");
    // The lists come out sorted and lower-case: a.b is the last rule read but the first one held.
    EXPECT_EQ(rules.Blocked(), (std::vector<std::string>{"a.b", "ads.example.com", "tracker.example.net"}));
    EXPECT_EQ(rules.Allowed(), (std::vector<std::string>{"good.ads.example.com"}));
    // Exceptions are not counted: three blocked hosts and one allowed host give 3.
    EXPECT_EQ(rules.RuleCount(), 3);
}

TEST(AdBlock, BlocksSubdomainsUnlessAllowed)
{
    const TAdBlockRules rules = RulesFrom("||ads.example.com^\n@@||good.ads.example.com^\n");
    struct Case {
        const char* url;
        bool blocked;
    } cases[] = {
        {"https://ads.example.com/x.js", true},
        {"http://cdn.ads.example.com:8080/x", true},
        {"HTTPS://ADS.EXAMPLE.COM/", true},
        {"https://ads.example.com./x", true},          // trailing dot
        {"https://user:pw@ads.example.com/x", true},
        {"https://good.ads.example.com/x", false},     // allowed subdomain
        {"https://deep.good.ads.example.com/x", false},
        {"https://example.com/", false},               // parent of a rule is not blocked
        {"https://notads.example.com/", false},
        {"ftp://ads.example.com/", false},             // non-web scheme
        {"wss://ads.example.com/", false},
        {"https://[::1]/", false},                     // IPv6 literal
        {"https://127.0.0.1/", false},
        {"not a url", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rules.BlocksURL(c.url), c.blocked) << c.url;
}

TEST(AdBlock, InitializeReadsBothListsOnceAndToleratesMissingFiles)
{
    FreeAdBlock();
    TempDir dir;
    std::ofstream(dir.file("easylist.txt")) << "||ads.example.com^\n";
    std::ofstream(dir.file("easyprivacy.txt")) << "||track.example.com^\n";
    std::string noSlash = dir.path();
    // Takes off the closing slash, so InitializeAdBlock has to put the separator in itself.
    noSlash.pop_back();
    InitializeAdBlock(noSlash);
    ASSERT_TRUE(GlobalAdBlockRules);
    EXPECT_EQ(GlobalAdBlockRules->RuleCount(), 2);
    // A second call keeps the loaded rules.
    InitializeAdBlock("/nonexistent");
    EXPECT_EQ(GlobalAdBlockRules->RuleCount(), 2);
    // Without this the next call would keep the two loaded rules and never look at the missing
    // folder.
    FreeAdBlock();

    InitializeAdBlock("/nonexistent/folder");
    // Missing lists still give a rule object, an empty one, not a null pointer.
    ASSERT_TRUE(GlobalAdBlockRules);
    EXPECT_EQ(GlobalAdBlockRules->RuleCount(), 0);
    FreeAdBlock();
}

// Lists read on the worker: every question asked meanwhile waits for them, a second start while
// they are read changes nothing, and a load that fails still lets the waiters go.
TEST(AdBlock, RulesStillBeingReadAreWaitedFor)
{
    TempDir dir;
    std::ofstream(dir.file("easylist.txt")) << "||ads.example.com^\n";
    {
        THeldAdBlockLoad load(dir.path());
        EXPECT_TRUE(AdBlockRulesLoading());
        bool secondRan = false;
        StartAdBlockLoading([&] { secondRan = true; });
        // Asked while the load is held back. An answer that did not wait would find no rules and
        // come out false.
        const bool blocked = load.CheckWhileHeld([] {
            const TAdBlockRules* rules = AdBlockRules();
            return rules && rules->BlocksURL("https://cdn.ads.example.com/x");
        });
        EXPECT_TRUE(blocked);
        EXPECT_FALSE(AdBlockRulesLoading());
        EXPECT_FALSE(secondRan);
        EXPECT_EQ(AdBlockRules()->RuleCount(), 1);
    }
    EXPECT_EQ(GlobalAdBlockRules, nullptr);

    // The exception stays inside the load; AdBlockRules then returns null instead of waiting
    // forever.
    StartAdBlockLoading([] { throw std::runtime_error("unreadable"); });
    EXPECT_EQ(AdBlockRules(), nullptr);
    EXPECT_FALSE(AdBlockRulesLoading());
    FreeAdBlock();
}

// Both filter lists of the build; false when they were not built.
bool LoadRealLists(TAdBlockRules& rules)
{
    const std::string filters = BuildDir() + "assets/filters/";
    // The presence of easylist.txt stands for both lists; on false the caller's rules are
    // untouched.
    if (!std::ifstream(filters + "easylist.txt"))
        return false;
    rules.AddFile(filters + "easylist.txt");
    rules.AddFile(filters + "easyprivacy.txt");
    rules.FinishLoading();
    return true;
}

TEST(AdBlock, RealDebianListsLoad)
{
    TAdBlockRules rules;
    if (!LoadRealLists(rules))
        GTEST_SKIP() << "filter lists not built";
    EXPECT_GT(rules.RuleCount(), 1000);
    for (const auto& h : rules.Blocked())
        ASSERT_TRUE(PlainDomain(h)) << h;
}

// The indexed lookups of BlocksURL answer as the plain parent walk does, on the real lists:
// listed hosts, their subdomains and near misses that share a prefix or a suffix.
TEST(AdBlock, IndexedLookupsAgreeWithTheParentWalk)
{
    TAdBlockRules rules;
    if (!LoadRealLists(rules))
        GTEST_SKIP() << "filter lists not built";
    // The plain reference answer: an exception on the host or on any parent wins over every block.
    auto walk = [&](const std::string& h) {
        return TAdBlockRules::ContainsHostOrParent(rules.Blocked(), h) &&
               !TAdBlockRules::ContainsHostOrParent(rules.Allowed(), h);
    };
    std::vector<std::string> hosts;
    for (size_t i = 0; i < rules.Blocked().size(); i += 7) {
        const std::string& h = rules.Blocked()[i];
        // For ads.example.com this adds cdn.ads.example.com, ads.example.coq, xads.example.com and
        // ads.example.com.example; only the listed host and its subdomain match through this rule.
        hosts.insert(hosts.end(), {h, "cdn." + h, h.substr(0, h.size() - 1) + "q", "x" + h, h + ".example"});
    }
    for (const std::string& h : rules.Allowed())
        hosts.insert(hosts.end(), {h, "a." + h});
    size_t blocked = 0;
    for (const std::string& h : hosts) {
        if (!PlainDomain(h))
            continue;
        ASSERT_EQ(rules.BlocksHost(h), walk(h)) << h;
        ASSERT_EQ(rules.BlocksURL("https://" + h + "/x"), walk(h)) << h;
        blocked += walk(h) ? 1 : 0;
    }
    // Guards against empty agreement: two lookups that both said no to everything would pass the
    // loop.
    EXPECT_GT(blocked, 1000u);
}
