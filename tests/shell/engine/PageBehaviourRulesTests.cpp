// The page rules of a service view over the fake engine: console messages to identity, contact
// and count, titles, the scripts run at load end, the navigation policy with its queues and
// counters, and cache clearing.
#include "EngineTestSupport.h"
#include "TestSupport.h"

#include "uFakeEngine.h"
#include "uServicePageBehaviour.h"
#include "umainform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace lumivane::engine;
using enginetest::Pump;

namespace {

class PageBehaviourRules : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (view) {
            view->close();
            enginetest::WaitFor([&] { return view->CloseCompleted(); }, 3000);
        }
        view.reset();
        Pump(30);
    }
    // A started view whose main frame is on `url`.
    void Start(const QString& provider, int unreadCode, const std::string& url)
    {
        view = std::make_unique<TMainForm>(nullptr, &engine);
        view->SetPreventStart(true);
        view->SetServiceProvider(provider);
        view->SetUnreadProvider(unreadCode);
        view->SetProfilePath(QString::fromStdString(dir.path() + "Profile"));
        view->SetAddress(QString::fromStdString(url));
        view->SetPreventStart(false);
        view->FormActivate();
        Pump(30);
        browser = dynamic_cast<FakeBrowser*>(view->Browser());
        ASSERT_NE(browser, nullptr);
        browser->LoadUrl(url);
        browser->loads.clear();
    }
    void Console(const std::string& text) { browser->Events().OnConsoleMessage({ConsoleLevel::Info, text, "", 1}); }
    std::string Token() const { return view->PageToken().toStdString(); }

    testsupport::TempDir dir;
    FakeEngine engine;
    std::unique_ptr<TMainForm> view;
    FakeBrowser* browser = nullptr;
};

TEST_F(PageBehaviourRules, IdentityFromTheMailAppRaisesItsEventOnlyOnChange)
{
    Start(QStringLiteral("gmail"), 2, "https://mail.google.com/mail/u/0/");
    struct {
        int n = 0;
        int count() const { return n; }
    } changed;
    QObject::connect(view.get(), &TMainForm::GmailIdentityChanged, [&] { ++changed.n; });
    const std::string id = "LUMIVANE_GMAIL_ID:" + Token() + ":";

    Console(id + "ann@example.com");
    Pump(20);
    EXPECT_EQ(view->GetGmailEmail(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(changed.count(), 1);
    Console(id + "ann@example.com");
    Pump(20);
    EXPECT_EQ(changed.count(), 1) << "the same address again raises nothing";

    // Ignored: another view's token, two addresses, surrounding spaces.
    for (const std::string& m : {std::string("LUMIVANE_GMAIL_ID:{00000000-0000-0000-0000-000000000000}:bob@example.com"),
                                 id + "bob@example.com, cy@example.com", id + " bob@example.com "})
        Console(m);
    Pump(20);
    EXPECT_EQ(view->GetGmailEmail(), QStringLiteral("ann@example.com"));

    Console(id);
    Pump(20);
    EXPECT_TRUE(view->GetGmailEmail().isEmpty()) << "an empty address means signed out";
    EXPECT_EQ(changed.count(), 2);

    // Leaving the mail app forgets the address at once.
    Console(id + "ann@example.com");
    Pump(20);
    ASSERT_EQ(changed.count(), 3);
    browser->Events().OnAddressChange("https://accounts.google.com/signin");
    EXPECT_TRUE(view->GetGmailEmail().isEmpty());
    EXPECT_EQ(changed.count(), 4);
    browser->Events().OnAddressChange("https://www.example.org/");
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(PageBehaviourRules, ContactPayloadsArriveInOrderAndOnlyWithTheToken)
{
    Start(QStringLiteral("outlook"), 3, "https://outlook.live.com/mail/0/");
    std::vector<QString> payloads;
    QObject::connect(view.get(), &TMainForm::GmailContacts, [&](const QString& p) { payloads.push_back(p); });
    const std::string prefix = "LUMIVANE_GMAIL_CONTACTS:" + Token() + ":";
    Console(prefix + R"({"request":1})");
    Console(prefix + R"({"request":2})");
    Console("LUMIVANE_GMAIL_CONTACTS:{00000000-0000-0000-0000-000000000000}:{}");
    std::string big = prefix + std::string(16385 - prefix.size(), 'x');
    Console(big);
    Pump(30);
    EXPECT_EQ(payloads, (std::vector<QString>{QStringLiteral(R"({"request":1})"), QStringLiteral(R"({"request":2})")}));

    // Commands go to the page's object; with no object left the page answers for itself.
    ASSERT_TRUE(view->GmailContactCommand(7, QStringLiteral("an\"n"), QStringLiteral("me@example.com"), false));
    const std::string& sent = browser->scriptsRun.back();
    EXPECT_NE(sent.find("window.__lumivaneOutlookAutocomplete.lookup(7,\"an\\\"n\",\"me@example.com\")"), std::string::npos)
        << sent;
    EXPECT_NE(sent.find("cleanup-required"), std::string::npos);
    browser->LoadUrl("https://www.example.org/");
    EXPECT_FALSE(view->GmailContactCommand(8, QString(), QString(), true)) << "not on the mail app";
}

TEST_F(PageBehaviourRules, CountsFromConsoleAndTitleFollowTheProviderCode)
{
    struct Case {
        QString provider;
        int code;
        std::string url;
        std::vector<std::pair<std::string, int>> steps;   // message or "title:..." -> count after
    };
    const std::vector<Case> cases = {
        {"outlook", 3, "https://outlook.live.com/mail/0/",
         {{"LUMIVANE_OUTLOOK_UNREAD:5", 5}, {"LUMIVANE_OUTLOOK_UNREAD:-1", -1}, {"LUMIVANE_OUTLOOK_UNREAD:-2", -1},
          {"LUMIVANE_OUTLOOK_UNREAD:4x", -1}, {"title:Inbox (9)", -1}}},
        {"google-messages", 5, "https://messages.google.com/web/conversations",
         {{"LUMIVANE_MESSAGES_UNREAD:1", 1}, {"LUMIVANE_MESSAGES_UNREAD:2", 1}, {"LUMIVANE_MESSAGES_UNREAD:0", 0}}},
        {"gmail", 2, "https://mail.google.com/mail/u/0/",
         {{"title:Inbox (3) - mail", 3}, {"LUMIVANE_OUTLOOK_UNREAD:8", 3}, {"title:Inbox - mail", -1}}},
        {"zoho", 1, "https://mail.zoho.com/zm/", {{"title:Inbox (1,234 unread)", 1234}}},
        {"fastmail", 6, "https://app.fastmail.com/mail/", {{"title:1,024\u2009\u2022 Inbox", 1024}}},
        {"slack", 0, "https://app.slack.com/", {{"title:(5 unread)", -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider.toStdString());
        Start(c.provider, c.code, c.url);
        for (const auto& [step, expected] : c.steps) {
            if (step.rfind("title:", 0) == 0)
                browser->Events().OnTitleChange(step.substr(6));
            else
                Console(step);
            EXPECT_EQ(view->GetUnreadCount(), expected) << step;
        }
        view->close();
        enginetest::WaitFor([&] { return view->CloseCompleted(); }, 3000);
        view.reset();
    }
}

TEST_F(PageBehaviourRules, LoadEndRunsTheScriptsOfTheViewsMailApp)
{
    Start(QStringLiteral("outlook"), 3, "https://outlook.live.com/mail/0/");
    Console("LUMIVANE_OUTLOOK_UNREAD:5");
    const TPageScripts& s = view->PageBehaviour()->Scripts();
    ASSERT_FALSE(s.Outlook.empty());
    browser->scriptsRun.clear();
    browser->Events().OnLoadEnd(true);
    EXPECT_EQ(view->GetUnreadCount(), -1) << "reset before the count script reports again";
    ASSERT_EQ(browser->scriptsRun.size(), 3u);
    EXPECT_EQ(browser->scriptsRun[0], s.Notification);
    EXPECT_EQ(browser->scriptsRun[1], "window.__lumivaneGmailToken='" + Token() + "';" + s.OutlookIdentity + s.OutlookContacts);
    EXPECT_EQ(browser->scriptsRun[2], s.Outlook);

    // Off the mail app only the bridge runs.
    browser->LoadUrl("https://login.live.com/");
    browser->scriptsRun.clear();
    browser->Events().OnLoadEnd(true);
    EXPECT_EQ(browser->scriptsRun, std::vector<std::string>{s.Notification});
}

TEST_F(PageBehaviourRules, MainFrameNavigationsAreCountedAndScriptedLinksStayInTheView)
{
    Start(QStringLiteral("gmail"), 2, "https://mail.google.com/mail/u/0/");
    IEngineEvents& e = browser->Events();
    const int before = view->PageBehaviour()->NavigationGeneration();

    // No input in the view: a link navigation to an outside site is the page's own and stays.
    EXPECT_TRUE(e.OnNavigationRequest({"https://www.example.org/", NavigationKind::LinkClicked, true}));
    EXPECT_TRUE(e.OnNavigationRequest({"https://www.example.org/r", NavigationKind::Redirect, true}));
    EXPECT_TRUE(e.OnNavigationRequest({"https://ads.example/", NavigationKind::LinkClicked, false}));
    EXPECT_EQ(view->PageBehaviour()->NavigationGeneration(), before + 2) << "main-frame navigations, redirects too";
}

TEST_F(PageBehaviourRules, NewWindowRequestsGoWhereThePolicySays)
{
    Start(QStringLiteral("slack"), 0, "https://app.slack.com/client");
    std::vector<std::string> opened;
    view->PageBehaviour()->SetSystemBrowserOpener([&](const std::string& u) { opened.push_back(u); });
    IEngineEvents& e = browser->Events();
    auto request = [&](const std::string& url, WindowDisposition d, bool gesture) {
        NewWindowRequest r;
        r.url = url;
        r.openerUrl = browser->Url();
        r.disposition = d;
        r.userGesture = gesture;
        return e.OnNewWindowRequest(r);
    };
    // Two outside links both open, in order; a page's own window opens nowhere.
    EXPECT_EQ(request("https://docs.example.org/a", WindowDisposition::NewForegroundTab, true), nullptr);
    EXPECT_EQ(request("https://docs.example.org/b", WindowDisposition::NewWindow, true), nullptr);
    EXPECT_EQ(request("https://docs.example.org/c", WindowDisposition::NewForegroundTab, false), nullptr);
    EXPECT_EQ(request("mailto:ann@example.com", WindowDisposition::NewForegroundTab, true), nullptr);
    // Two requests for the service's own pages before the queue runs: only the second loads.
    EXPECT_EQ(request("https://app.slack.com/one", WindowDisposition::NewForegroundTab, true), nullptr);
    EXPECT_EQ(request("https://app.slack.com/two", WindowDisposition::NewForegroundTab, true), nullptr);
    Pump(30);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://docs.example.org/a", "https://docs.example.org/b"}));
    EXPECT_EQ(browser->loads, std::vector<std::string>{"https://app.slack.com/two"});
}

TEST_F(PageBehaviourRules, ClearingTheCacheRunsOnceAndReloadsOnce)
{
    Start(QStringLiteral("slack"), 0, "https://app.slack.com/client");
    auto* profile = dynamic_cast<FakeProfile*>(view->SharedRequestContext().get());
    ASSERT_NE(profile, nullptr);
    view->ClearCache();
    view->ClearCache();
    Pump(30);
    EXPECT_EQ(profile->cacheClears, 1);
    EXPECT_EQ(browser->reloads, 1);
    view->ClearCache();
    Pump(30);
    EXPECT_EQ(profile->cacheClears, 2) << "a clearing that finished allows the next";
}

} // namespace
