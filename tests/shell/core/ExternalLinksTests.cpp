/*
 * Tests the rules that decide where a link or a requested window opens: in the same view, in a
 * pop-out, in the system browser or nowhere. Host parsing comes first, since the checks for
 * sign-in pages and service domains work on bare host names like the ones it returns. The link
 * rule and the new-window rule are then run through tables that vary provider, source, target and
 * user gesture.
 */
#include "uExternalLinks.h"

#include <gtest/gtest.h>

TEST(ExternalLinks, HostParsing)
{
    // Case is folded and both trailing dots go, so that this spelling equals the plain host name
    // in a later comparison.
    EXPECT_EQ(HTTPHost("HTTPS://Mail.Example.COM../x"), "mail.example.com");
    EXPECT_EQ(HTTPHost("http://user:pw@host.example:8080/p?q#f"), "host.example");
    EXPECT_EQ(HTTPHost("https://host.example?x"), "host.example");
    EXPECT_EQ(HTTPHost("mailto:a@b.example"), "");
    EXPECT_EQ(HTTPHost("javascript:alert(1)"), "");
    EXPECT_EQ(HTTPHost("about:blank"), "");
    EXPECT_EQ(HTTPHost("no scheme"), "");
    EXPECT_EQ(HTTPHost("https:/one-slash.example"), "");
    // An IPv6 host keeps its brackets, which separate its own colons from the one before the port.
    EXPECT_EQ(HTTPHost("https://[::1]:8080/"), "[::1]");
}

TEST(ExternalLinks, HostFamilies)
{
    // A host belongs to a domain when it equals it or ends in a dot followed by the domain.
    EXPECT_TRUE(HostIs("mail.google.com", "mail.google.com"));
    EXPECT_TRUE(HostIs("a.b.slack.com", "slack.com"));
    EXPECT_FALSE(HostIs("evilslack.com", "slack.com"));      // same letters, no dot
    EXPECT_FALSE(HostIs("", "slack.com"));

    EXPECT_TRUE(IsAuthHost("accounts.google.com"));
    // The first label decides here: accounts.zoho.eu is a sign-in host, while mail.zoho.eu is an
    // ordinary service host.
    EXPECT_TRUE(IsAuthHost("accounts.zoho.eu"));
    EXPECT_FALSE(IsAuthHost("mail.zoho.eu"));
    EXPECT_TRUE(ZohoHost("mail.zoho.com.au", "mail"));
    // The part after zoho is checked too: com.au is accepted, org is not.
    EXPECT_FALSE(ZohoHost("mail.zoho.org", "mail"));

    EXPECT_TRUE(IsServiceHost("outlookcom", "outlook.office365.com"));
    EXPECT_TRUE(IsServiceHost("zoho-linked-cliq", "cliq.zoho.in"));
    // A custom service has no host list of its own, so an arbitrary host is not taken for one of
    // its hosts.
    EXPECT_FALSE(IsServiceHost("custom", "anything.example"));

    EXPECT_TRUE(KnownProvider("claude"));
    for (const char* p : {"success-ai", "custom", "icloud-mail", "aol", ""})
        EXPECT_FALSE(KnownProvider(p)) << p;
}

TEST(ExternalLinks, SystemBrowserRuleEachConditionAlone)
{
    const std::string src = "https://mail.google.com/mail/u/0/";
    const std::string outside = "https://news.example.org/story";
    // The base case leaves; each row flips exactly one condition and must stay in the view.
    EXPECT_TRUE(OpenLinkInSystemBrowser("gmail", src, outside, true, false, true));
    struct Row {
        const char* why;
        std::string provider, source, target;
        // The base case has true, false, true here. The first row's false, false, true therefore
        // differs from it in the gesture alone.
        bool gesture, redirect, mainFrame;
    } rows[] = {
        {"no gesture", "gmail", src, outside, false, false, true},
        {"redirect", "gmail", src, outside, true, true, true},
        {"sub-frame", "gmail", src, outside, true, false, false},
        {"custom service", "custom", src, outside, true, false, true},
        {"non-web target", "gmail", src, "mailto:a@b.example", true, false, true},
        {"sign-in source", "gmail", "https://accounts.google.com/signin", outside, true, false, true},
        {"sign-in target", "gmail", src, "https://login.microsoftonline.com/x", true, false, true},
        {"service host", "gmail", src, "https://mail.google.com/other", true, false, true},
    };
    for (const auto& r : rows)
        EXPECT_FALSE(OpenLinkInSystemBrowser(r.provider, r.source, r.target, r.gesture, r.redirect, r.mainFrame))
            << r.why;
    // A look-alike of the service domain is outside.
    EXPECT_TRUE(OpenLinkInSystemBrowser("slack", "https://app.slack.com/", "https://evilslack.com/", true, false, true));
}

TEST(ExternalLinks, NewWindowDecisions)
{
    using A = TNewWindowAction;
    const std::string gmail = "https://mail.google.com/mail/u/0/";
    struct Row {
        const char* why;
        std::string provider;
        // Holds a wd constant or a bare number. The 2 in the last row is none of the window and
        // tab kinds handled above it, so the decision is left to the engine.
        int disposition;
        bool hasSource;
        std::string target;
        bool gesture;
        A expected;
    } rows[] = {
        {"compose window", "gmail", wdNewPopup, true, "about:blank", true, A::Popout},
        {"compose, empty target", "gmail", wdNewWindow, true, "", true, A::Popout},
        {"compose in a tab is not a pop-out", "gmail", wdNewForegroundTab, true, "about:blank", true, A::SameView},
        {"compose without gesture", "gmail", wdNewPopup, true, "about:blank", false, A::Drop},
        {"outside link", "gmail", wdNewForegroundTab, true, "https://news.example.org/", true, A::SystemBrowser},
        {"outside link without source", "gmail", wdNewForegroundTab, false, "https://news.example.org/", true, A::SameView},
        {"custom service link", "custom", wdNewBackgroundTab, true, "https://news.example.org/", true, A::SameView},
        {"script pop-up", "slack", wdNewPopup, true, "https://news.example.org/", false, A::Drop},
        {"mailto in new window", "gmail", wdNewWindow, true, "mailto:a@b.example", true, A::SameView},
        {"other disposition", "gmail", 2, true, "https://news.example.org/", true, A::EngineDefault},
    };
    // The Gmail address is passed as the source in each row, even where hasSource is false. The
    // flag alone thus turns the outside link from SystemBrowser into SameView.
    for (const auto& r : rows)
        EXPECT_EQ(DecideNewWindow(r.provider, r.disposition, r.hasSource, gmail, r.target, r.gesture), r.expected)
            << r.why;
    // The mailto target that falls through to the view is not a web address, so it opens nowhere.
    EXPECT_FALSE(AcceptsRequestedURL("mailto:a@b.example"));
    EXPECT_TRUE(AcceptsRequestedURL("HTTPS://x.example/"));
    EXPECT_TRUE(AcceptsRequestedURL("http://x.example/"));
    EXPECT_FALSE(AcceptsRequestedURL("javascript:alert(1)"));
}
