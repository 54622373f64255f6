// Service views on the real Qt WebEngine against pages served on 127.0.0.1: own profile folders,
// cookie isolation and persistence, shared slots and the close protocol.
#include "EngineTestSupport.h"
#include "TestSupport.h"

#include "umainform.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace lumivane::engine;
using enginetest::LoopbackServer;
using enginetest::Pump;
using enginetest::WaitFor;

namespace {

// Runs real views against a loopback server that counts the requests per path and keeps the
// cookies a path was asked with, so profile isolation is judged by what reaches the server.
// MakeView configures a view with its start held back, then starts it; Served polls until the page
// was fetched; CloseAndDestroy sees the close through before the view is destroyed. Views are
// locals of the tests, so they are gone before the fixture's server and folder.
class ServiceViewEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.AddHtml("/", "<html><head><title>Inbox</title></head><body>inbox</body></html>");
        server.AddHtml("/check", "<html><body>check</body></html>");
        server.AddHtml("/compose", "<html><head><title>Compose</title></head><body>compose</body></html>");
        for (const char* who : {"A", "B"}) {
            LoopbackServer::Page p;
            p.body = "<html><body>set</body></html>";
            // acct has a lifetime and is a persistent cookie; sess has none and is a session
            // cookie. Each header line ends in its own CRLF, as they are added to the response as
            // raw text.
            p.extraHeaders = QByteArray("Set-Cookie: acct=") + who + "; Max-Age=3600; Path=/\r\n" +
                             "Set-Cookie: sess=" + who + "; Path=/\r\n";
            server.Add(QStringLiteral("/set") + QLatin1String(who), p);
        }
    }

    std::unique_ptr<TMainForm> MakeView(const QString& provider, const std::string& folder, const std::string& path,
                                        TRequestContextSlot* slot = nullptr)
    {
        auto v = std::make_unique<TMainForm>();
        // Holds the start back so that show() cannot begin with only part of the settings below in
        // place.
        v->SetPreventStart(true);
        v->SetServiceProvider(provider);
        v->SetNotificationName(QStringLiteral("Team mail"));
        v->SetProfilePath(QString::fromStdString(dir.path() + folder));
        v->SetSharedContextSlot(slot);
        v->SetAddress(QString::fromStdString(server.Url(QString::fromStdString(path))));
        v->resize(800, 600);
        v->show();
        v->SetPreventStart(false);
        // show() ran while starting was prevented, so the activation is given by hand now that
        // everything is set.
        v->FormActivate();
        return v;
    }
    bool Served(const QString& path, int count = 1)
    {
        // The count runs over the whole test, so a second visit to the same path must be awaited
        // with count 2.
        return WaitFor([&] { return server.requests.count(path) >= count; });
    }
    // Closes a view through its close protocol and destroys it.
    static void CloseAndDestroy(std::unique_ptr<TMainForm>& v)
    {
        v->close();
        // close() only begins the protocol, so its end is polled. On a timeout the assertion
        // leaves this helper alone, and the view stays with the caller's pointer.
        ASSERT_TRUE(WaitFor([&] { return v->CloseCompleted(); }));
        v.reset();
        Pump(100);
    }

    testsupport::TempDir dir;
    LoopbackServer server;
};

TEST_F(ServiceViewEngine, ViewLoadsItsPageInItsOwnProfileFolder)
{
    auto v = MakeView(QStringLiteral("slack"), "chromium/Profile-one", "/");
    ASSERT_TRUE(Served("/"));
    // A served request only shows that the engine asked for the page; the view's address may
    // follow later.
    ASSERT_TRUE(WaitFor([&] { return v->PageAddress() == QString::fromStdString(server.Url("/")); }));
    ASSERT_NE(v->SharedRequestContext(), nullptr);
    // canonicalPath() resolves symbolic links and is empty for a missing folder, so this also
    // needs the folder to exist by now.
    EXPECT_EQ(v->SharedRequestContext()->Folder(), QDir(QString::fromStdString(dir.path() + "chromium/Profile-one"))
                                                       .canonicalPath().toStdString());
    // The engine keeps its storage in that folder.
    ASSERT_TRUE(WaitFor([&] {
        return !QDir(QString::fromStdString(dir.path() + "chromium/Profile-one"))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();
    }));
    CloseAndDestroy(v);
}

TEST_F(ServiceViewEngine, CookiesStayInTheirProfileAndSurviveARestartOfTheView)
{
    testsupport::StderrCapture err;
    {
        auto a = MakeView(QStringLiteral("slack"), "Profile-a", "/setA");
        ASSERT_TRUE(Served("/setA"));
        // Profile A's view is still open here, so both profiles are in use at once.
        auto b = MakeView(QStringLiteral("slack"), "Profile-b", "/check");
        ASSERT_TRUE(Served("/check"));
        EXPECT_EQ(server.cookies.value("/check"), QByteArray()) << "profile B must not see profile A's cookies";
        CloseAndDestroy(a);
        CloseAndDestroy(b);
    }
    Pump(300);
    // A new view on the same folder: the persistent cookie and the session cookie are back.
    auto again = MakeView(QStringLiteral("slack"), "Profile-a", "/check");
    // Profile B made the first request for /check. Waiting for only one would return at once and
    // read B's empty cookies.
    ASSERT_TRUE(Served("/check", 2));
    const QByteArray cookie = server.cookies.value("/check");
    EXPECT_TRUE(cookie.contains("acct=A")) << cookie.toStdString();
    // sess came without Max-Age, so it is back only if the profile stores session cookies too.
    EXPECT_TRUE(cookie.contains("sess=A")) << cookie.toStdString();
    CloseAndDestroy(again);
    // Qt WebEngine prints this warning when a profile is released before its pages.
    EXPECT_EQ(err.text().find("still not deleted"), std::string::npos);
}

TEST_F(ServiceViewEngine, ViewsOfOneSharedSlotUseOneProfile)
{
    // Declared before the views, so it outlives them even if an assertion ends the test early.
    TRequestContextSlot slot;
    auto first = MakeView(QStringLiteral("jira"), "Profile-shared", "/setB", &slot);
    ASSERT_TRUE(Served("/setB"));
    // The slot is already filled by the first view, so the folder given here goes unused.
    auto second = MakeView(QStringLiteral("confluence"), "Profile-other", "/check", &slot);
    ASSERT_TRUE(Served("/check"));
    EXPECT_EQ(first->SharedRequestContext(), second->SharedRequestContext());
    EXPECT_EQ(slot, first->SharedRequestContext());
    EXPECT_TRUE(server.cookies.value("/check").contains("acct=B"));
    EXPECT_FALSE(QDir(QString::fromStdString(dir.path() + "Profile-other")).exists())
        << "the second view needed no folder of its own";
    CloseAndDestroy(first);
    CloseAndDestroy(second);
    // Given up last, once no view uses the profile.
    slot.reset();
}

// Mail pop-outs on the real engine need a compose window the user opens from the mail app's
// own host: PageBehaviourTests.cpp (ComposeWindowsTheUserOpensGoToPopoutsThatCloseBeforeTheirView).

TEST_F(ServiceViewEngine, NeverStartedOrJustStartedViewsGoCleanly)
{
    // Never started: closes at once.
    auto idle = std::make_unique<TMainForm>();
    idle->SetPreventStart(true);
    idle->SetProfilePath(QString::fromStdString(dir.path() + "Profile-idle"));
    idle->show();
    EXPECT_TRUE(idle->close());
    EXPECT_TRUE(idle->CanCloseBrowser());
    idle.reset();

    // Destroyed before its browser-created notice ran: the notice (and the spare it would make)
    // never runs.
    {
        auto v = MakeView(QStringLiteral("gmail"), "Profile-brief", "/");
    }
    // Gives a notice still queued for the destroyed view the time to run, if it was not dropped.
    Pump(500);
    int views = 0;
    // A spare would be one more top-level TMainForm, so the count must be zero across the whole
    // process.
    for (QWidget* w : QApplication::topLevelWidgets())
        views += qobject_cast<TMainForm*>(w) ? 1 : 0;
    EXPECT_EQ(views, 0);
}

} // namespace
