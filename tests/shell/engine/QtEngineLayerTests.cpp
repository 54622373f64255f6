// The Qt WebEngine side of the engine layer on pages served on 127.0.0.1: the events the
// later page features attach to arrive as the layer's own, and the policy hooks take effect.
#include "EngineTestSupport.h"
#include "TestSupport.h"

#include "uQtEngine.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace lumivane::engine;
using enginetest::LoopbackServer;
using enginetest::Pump;
using enginetest::WaitFor;

namespace {

// Turns the layer's callbacks into counters and lists in arrival order, so a test can wait until a
// value appears and then compare exact contents. It also plays the policy side: the two request
// hooks decide from a substring of the URL, so a test picks the outcome by the path it requests.
struct Recorder : IEngineEvents {
    void OnBrowserCreated() override { ++created; }
    void OnBrowserClosed() override { ++closed; }
    void OnLoadEnd(bool ok) override { ++loadsEnded; lastLoadOk = ok; }
    void OnAddressChange(const std::string& url) override { addresses.push_back(url); }
    void OnTitleChange(const std::string& t) override { titles.push_back(t); }
    void OnConsoleMessage(const ConsoleMessage& m) override { console.push_back(m); }
    bool OnNavigationRequest(const NavigationRequest& r) override
    {
        navigations.push_back(r.url);
        // True lets the navigation go on. "/page" passes, while a URL containing "cancelled" is
        // refused.
        return r.url.find("cancelled") == std::string::npos;
    }
    bool OnResourceRequest(const ResourceRequest& r) override
    {
        resources.push_back(r.url);
        // The sense is opposite to the navigation hook: true blocks the request. The match is on a
        // substring, so "/profile-blocked.txt" matches as well as "/blocked.png".
        return r.url.find("blocked") != std::string::npos;
    }
    void OnZoomKey(int d) override { zoomKeys.push_back(d); }
    void OnDragEnter(bool files) override { drags.push_back(files); }

    bool Logged(const std::string& text) const
    {
        return std::any_of(console.begin(), console.end(), [&](const ConsoleMessage& m) { return m.text == text; });
    }
    // Gives the position of the first match in arrival order, or -1 if the text was not logged. As
    // -1 is smaller than a real index, check for >= 0 before using the result to compare order.
    int IndexOf(const std::string& text) const
    {
        for (size_t i = 0; i < console.size(); ++i)
            if (console[i].text == text)
                return static_cast<int>(i);
        return -1;
    }

    int created = 0, closed = 0, loadsEnded = 0;
    bool lastLoadOk = false;
    std::vector<std::string> addresses, titles, navigations, resources;
    std::vector<ConsoleMessage> console;
    std::vector<int> zoomKeys;
    std::vector<bool> drags;
};

class QtEngineLayer : public ::testing::Test {
protected:
    void SetUp() override { engine = MakeQtEngine(); }
    void TearDown() override
    {
        // The browser goes before the profile it was created with. Pumping afterwards lets queued
        // work from the teardown run while the recorder and the server still exist.
        browser.reset();
        profile.reset();
        Pump(50);
    }
    void Open(const QString& path, const BrowserOptions& extra = {})
    {
        // The new handle is obtained before the old one is released. The first test relies on
        // this: it adds a script to a profile opened on the same path and expects that script to
        // run in the page loaded here.
        profile = engine->OpenProfile(dir.path());
        ASSERT_TRUE(profile);
        // Copied because the caller's options are const; a startUrl set by the caller is
        // overwritten.
        BrowserOptions options = extra;
        options.startUrl = server.Url(path);
        browser = engine->CreateBrowser(profile, events, options);
        ASSERT_TRUE(browser);
        browser->Widget()->resize(800, 600);
        browser->Widget()->show();
        // Waits for the end of the first load, whether or not it succeeded; a test that cares
        // checks lastLoadOk.
        ASSERT_TRUE(WaitFor([&] { return events.loadsEnded > 0; }));
    }

    // Members are destroyed in reverse order, so the directory, server and recorder outlive the
    // engine, profile and browser declared after them.
    testsupport::TempDir dir;
    LoopbackServer server;
    Recorder events;
    std::unique_ptr<IEngine> engine;
    std::shared_ptr<IEngineProfile> profile;
    std::unique_ptr<IEngineBrowser> browser;
};

TEST_F(QtEngineLayer, PageEventsAndPolicyHooksArriveAsTheLayersOwn)
{
    server.AddHtml("/page", "<html><head><title>Hello page</title>"
                            "<script>console.log('page-script')</script></head>"
                            "<body><img src='/blocked.png'><img src='/allowed.png'></body></html>");
    // An empty body is enough, since the test looks at whether the request arrived and not at the
    // picture.
    server.Add("/allowed.png", {"image/png", QByteArray(), {}});
    BrowserOptions options;
    options.scripts.push_back({"own-page", "console.log('page-document-script')", false, true});
    profile = engine->OpenProfile(dir.path());
    ASSERT_TRUE(profile);
    // Added before Open creates the browser, so that it is in place for the page's first load.
    profile->AddDocumentScript({"profile-wide", "console.log('profile-document-script')", false, true});
    Open("/page", options);

    EXPECT_EQ(events.created, 1);
    EXPECT_TRUE(events.lastLoadOk);
    // The title is waited for separately from the load end. Comparing the last entry tolerates
    // earlier titles, and the empty check must come first because back() needs an element.
    ASSERT_TRUE(WaitFor([&] { return !events.titles.empty() && events.titles.back() == "Hello page"; }));
    EXPECT_EQ(events.addresses.back(), server.Url("/page"));
    EXPECT_EQ(browser->Url(), server.Url("/page"));
    // Document scripts run before the page's own script.
    ASSERT_TRUE(events.Logged("page-script"));
    // These two checks give the order checks below their meaning: a missing script yields -1,
    // which would pass as "earlier".
    EXPECT_GE(events.IndexOf("profile-document-script"), 0);
    EXPECT_GE(events.IndexOf("page-document-script"), 0);
    EXPECT_LT(events.IndexOf("profile-document-script"), events.IndexOf("page-script"));
    EXPECT_LT(events.IndexOf("page-document-script"), events.IndexOf("page-script"));
    EXPECT_EQ(events.console[events.IndexOf("page-script")].sourceId, server.Url("/page"));

    // The request hook blocks before anything reaches the network.
    ASSERT_TRUE(WaitFor([&] { return server.requests.contains("/allowed.png"); }));
    EXPECT_FALSE(server.requests.contains("/blocked.png"));
    // Shows that the page did ask for the image, so its absence at the server comes from the
    // hook's answer.
    EXPECT_NE(std::find(events.resources.begin(), events.resources.end(), server.Url("/blocked.png")),
              events.resources.end());

    // A profile-wide interceptor sees requests first.
    std::vector<std::string> seen;
    profile->SetRequestInterceptor([&](const ResourceRequest& r) {
        seen.push_back(r.url);
        return r.url.find("profile-blocked") != std::string::npos;
    });
    // A fetch promise rejects when the request itself fails, not on an HTTP error status such as
    // 404, so the logged text marks a refused request and gives the test something to wait for.
    browser->RunScript("fetch('/profile-blocked.txt').catch(() => console.log('fetch refused'))");
    ASSERT_TRUE(WaitFor([&] { return events.Logged("fetch refused"); }));
    EXPECT_FALSE(server.requests.contains("/profile-blocked.txt"));
    EXPECT_FALSE(seen.empty());
    // The interceptor refers to the local list "seen", which is gone by the time TearDown runs, so
    // it is replaced with an empty one here.
    profile->SetRequestInterceptor({});

    // A cancelled navigation leaves the page where it was.
    browser->RunScript("location.href = '/cancelled'");
    ASSERT_TRUE(WaitFor([&] { return events.navigations.back() == server.Url("/cancelled"); }));
    // The wait above ends as soon as the hook has been asked; this gives a navigation that went
    // ahead anyway time to show up at the server.
    Pump(200);
    EXPECT_FALSE(server.requests.contains("/cancelled"));
    EXPECT_EQ(browser->Url(), server.Url("/page"));
}

TEST_F(QtEngineLayer, ZoomKeysOnTheRenderWidgetBecomeZoomEvents)
{
    // Offscreen, synthesized keys do not reach the page's document, so this checks the part
    // of the path that is the layer's: the filter sits on the engine's own render widget,
    // turns the zoom keys into events and lets every other key through to the engine.
    server.AddHtml("/keys", "<html><body><input id='f' autofocus></body></html>");
    Open("/keys");
    QWidget* view = browser->Widget();
    ASSERT_TRUE(WaitFor([&] { return view->focusProxy() != nullptr; }));
    QWidget* target = view->focusProxy();
    // Zooming needs Ctrl, with or without Shift or the keypad. The last two rows are the
    // counterexamples: plus without Ctrl, and Ctrl with another key.
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        int direction;   // 0: not a zoom key
    } cases[] = {
        {Qt::Key_Equal, Qt::ControlModifier, "=", 1},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, "+", 1},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, "+", 1},
        {Qt::Key_Minus, Qt::ControlModifier, "-", -1},
        {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, "-", -1},
        {Qt::Key_Plus, Qt::NoModifier, "+", 0},
        {Qt::Key_A, Qt::ControlModifier, "a", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        events.zoomKeys.clear();
        QKeyEvent down(QEvent::KeyPress, c.key, c.modifiers, QString::fromLatin1(c.text));
        // sendEvent delivers synchronously, so the result can be read on the next line without
        // pumping.
        QCoreApplication::sendEvent(target, &down);
        if (c.direction == 0) {
            EXPECT_TRUE(events.zoomKeys.empty());
        } else {
            // Comparing the whole list also catches repeats: for Ctrl and "=" the list must be
            // {1}, and {1, 1} fails.
            EXPECT_EQ(events.zoomKeys, std::vector<int>{c.direction});
            EXPECT_TRUE(down.isAccepted());
        }
        QKeyEvent up(QEvent::KeyRelease, c.key, c.modifiers, QString::fromLatin1(c.text));
        QCoreApplication::sendEvent(target, &up);
    }
    // Read back with no pumping in between, so the new level must be visible as soon as the setter
    // returns.
    browser->SetZoomLevel(1.0);
    EXPECT_DOUBLE_EQ(browser->ZoomLevel(), 1.0);
}

TEST_F(QtEngineLayer, DragOverTheSurfaceReportsWhetherFilesCome)
{
    server.AddHtml("/drop", "<html><body>drop here</body></html>");
    Open("/drop");
    struct Case {
        QList<QUrl> urls;
        bool files;
    } cases[] = {{{QUrl::fromLocalFile(QString::fromStdString(dir.path() + "a.txt"))}, true},
                 {{QUrl(QStringLiteral("https://example.test/"))}, false},
                 {{}, false}};
    for (const Case& c : cases) {
        events.drags.clear();
        QMimeData data;
        // An empty URL list stands for a drag that carries text instead of links.
        if (c.urls.isEmpty())
            data.setText(QStringLiteral("plain text"));
        else
            data.setUrls(c.urls);
        // Onto the view and onto the engine's render widget inside it (where real drags land):
        // one report each.
        for (QWidget* target : {browser->Widget(), browser->Widget()->focusProxy()}) {
            ASSERT_NE(target, nullptr);
            // Cleared for each target too, so a drag reported by both the view and its inner
            // widget shows up as two entries and fails.
            events.drags.clear();
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &enter);
            EXPECT_EQ(events.drags, std::vector<bool>{c.files});
            // Ends this drag, so the next enter event starts a fresh one.
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(target, &leave);
        }
    }
}

TEST_F(QtEngineLayer, CloseRemovesTheSurfaceThenReportsClosed)
{
    server.AddHtml("/page", "<html><body>x</body></html>");
    Open("/page");
    // A QPointer becomes null when its widget is destroyed, so the deletion can be checked later
    // without touching a dangling pointer.
    QPointer<QWidget> surface(browser->Widget());
    browser->Close();
    // The second call checks that closing twice is harmless and still leads to a single closed
    // report.
    browser->Close();
    EXPECT_TRUE(browser->IsClosing());
    EXPECT_EQ(events.closed, 0) << "closed arrives through the event queue";
    ASSERT_TRUE(WaitFor([&] { return events.closed == 1; }));
    EXPECT_TRUE(surface.isNull());
    EXPECT_EQ(browser->Widget(), nullptr);
    // Gives a second closed report, if one were queued, time to arrive before the count is checked
    // again.
    Pump(50);
    EXPECT_EQ(events.closed, 1);
}

} // namespace
