// The service view's rules over the fake engine: start once, profiles, the close protocol,
// pop-outs, queued steps of destroyed views, focus, zoom and the drop diagnostics.
#include "EngineTestSupport.h"
#include "HeldAdBlockLoad.h"
#include "TestSupport.h"

#include "uEngineLog.h"
#include "uFakeEngine.h"
#include "uLumivaneError.h"
#include "uPaths.h"
#include "umainform.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

using namespace lumivane::engine;
using enginetest::Pump;
using enginetest::WaitFor;

namespace {

// Views are locals of the test bodies and hold a pointer to the engine, so they are destroyed
// before TearDown counts the leftovers and before the engine and the temporary folder go. A
// pop-out is not destroyed with its opener, which is why the count matters.
class MainFormRules : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Pop-outs are deleted from the event loop, so the loop has to run before the count is
        // fair.
        Pump(30);
        EXPECT_EQ(LiveTopLevelViews(), 0) << "no view or pop-out outlives its test";
    }
    // The view comes back configured but held: SetPreventStart(true) keeps FormActivate from
    // making a browser until Start, or the test itself, lifts it. All views of a test share one
    // profile folder unless another name is passed.
    std::unique_ptr<TMainForm> MakeView(const QString& provider, const std::string& profile = "Profile-a",
                                        TRequestContextSlot* slot = nullptr)
    {
        auto v = std::make_unique<TMainForm>(nullptr, &engine);
        v->SetPreventStart(true);
        v->SetServiceProvider(provider);
        v->SetNotificationName(QStringLiteral("Work mail"));
        v->SetProfilePath(QString::fromStdString(dir.path() + profile));
        v->SetSharedContextSlot(slot);
        v->SetAddress(QStringLiteral("https://mail.example.test/"));
        return v;
    }
    // Starts the view and waits for its browser-created notice and the spare that follows.
    void Start(TMainForm& v)
    {
        v.SetPreventStart(false);
        v.FormActivate();
        Pump(30);
    }
    // Gives null while the view has no browser, so tests start the view before using the result.
    FakeBrowser* BrowserOf(TMainForm& v) { return dynamic_cast<FakeBrowser*>(v.Browser()); }
    // A compose window the user opened from the mail app's own page.
    static NewWindowRequest Popup(std::uint32_t id, const char* opener = "https://mail.google.com/mail/u/0/")
    {
        NewWindowRequest r;
        r.id = id;
        r.openerUrl = opener;
        r.url = "about:blank";
        r.disposition = WindowDisposition::NewPopup;
        r.userGesture = true;
        return r;
    }
    // Counts views without a parent, which covers service views, spares and open pop-outs alike,
    // whether they are visible or hidden.
    static int LiveTopLevelViews()
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TMainForm*>(w))
                ++n;
        return n;
    }

    testsupport::TempDir dir;
    FakeEngine engine;
};

// A prevented activation must not use up the single start: the first call makes nothing, the next
// one after the release makes the browser, and the third adds no second one.
TEST_F(MainFormRules, StartsTheBrowserOnceAndOnlyWhenAllowed)
{
    auto v = MakeView(QStringLiteral("slack"));
    v->FormActivate();
    EXPECT_FALSE(v->BrowserStarted());
    EXPECT_EQ(engine.browsersMade, 0);

    v->SetPreventStart(false);
    v->FormActivate();
    v->FormActivate();
    EXPECT_TRUE(v->BrowserStarted());
    EXPECT_EQ(engine.browsersMade, 1);
    ASSERT_NE(BrowserOf(*v), nullptr);
    EXPECT_EQ(BrowserOf(*v)->Options().startUrl, "https://mail.example.test/");
    EXPECT_EQ(BrowserOf(*v)->Widget()->parentWidget(), v->Panel());
    // The profile folder was made with its parents.
    EXPECT_TRUE(DirectoryExists(dir.path() + "Profile-a"));
}

TEST_F(MainFormRules, ViewsShareAProfileThroughTheSlotOrTheirFolder)
{
    // Without a slot the folder decides, compared by place and not by spelling, so
    // "x/../Profile-a/" equals "Profile-a". With a slot, the profile put there by the first view
    // wins, even over a different folder in the second view.
    struct Case {
        const char* name;
        std::string folderA, folderB;
        bool slot;
        bool same;
    } cases[] = {
        {"one slot", "Profile-a", "Profile-a", true, true},
        {"one slot, second folder ignored", "Profile-a", "Profile-b", true, true},
        {"same folder without a slot", "Profile-a", "Profile-a", false, true},
        {"same folder spelled differently", "Profile-a", "x/../Profile-a/", false, true},
        {"two folders", "Profile-a", "Profile-b", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each row lets profilesMade start from zero.
        FakeEngine fresh;
        // Declared before the views so that it outlives them; they hold its address.
        TRequestContextSlot slot;
        auto makeIn = [&](const std::string& folder) {
            auto v = std::make_unique<TMainForm>(nullptr, &fresh);
            v->SetProfilePath(QString::fromStdString(dir.path() + folder));
            v->SetSharedContextSlot(c.slot ? &slot : nullptr);
            v->FormActivate();
            return v;
        };
        auto a = makeIn(c.folderA);
        auto b = makeIn(c.folderB);
        ASSERT_TRUE(a->SharedRequestContext() && b->SharedRequestContext());
        EXPECT_EQ(a->SharedRequestContext() == b->SharedRequestContext(), c.same);
        EXPECT_EQ(fresh.profilesMade, c.same ? 1 : 2);
        if (c.slot) {
            // The first view fills the empty slot, and the second one takes the profile from it.
            EXPECT_EQ(slot, a->SharedRequestContext());
        }
    }
}

TEST_F(MainFormRules, StartFailuresRaiseTheirMessages)
{
    // A plain file stands where a parent folder is needed, so the folder below it cannot be made.
    QFile blocker(QString::fromStdString(dir.path() + "not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The rows follow the order of a start: folder, then profile, then browser. Each one fails a
    // single step and expects the message of that step.
    struct Case {
        std::string profile;   // relative to the temporary folder; "" = none
        bool refuseProfiles, refuseBrowsers;
        const char* message;
    } cases[] = {
        {"", false, false, "Cannot create the service profile directory"},
        {"not-a-folder/Profile-a", false, false, "Cannot create the service profile directory"},
        {"Profile-a", true, false, "Cannot create the service browser profile"},
        {"Profile-a", false, true, "Cannot create the service browser"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        FakeEngine fresh;
        fresh.refuseProfiles = c.refuseProfiles;
        fresh.refuseBrowsers = c.refuseBrowsers;
        TMainForm v(nullptr, &fresh);
        v.SetProfilePath(c.profile.empty() ? QString() : QString::fromStdString(dir.path() + c.profile));
        try {
            v.FormActivate();
            ADD_FAILURE() << "no exception";
        } catch (const ELumivaneError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // A failed start must not leave the view marked as started.
        EXPECT_FALSE(v.BrowserStarted());
    }
}

// With no browser there is no closed notice to wait for, so the first close is accepted. The view
// is shown beforehand so that being hidden afterwards proves something.
TEST_F(MainFormRules, ViewWhoseBrowserNeverStartedClosesAtOnce)
{
    auto v = MakeView(QStringLiteral("gmail"));
    v->show();
    EXPECT_TRUE(v->close());
    EXPECT_TRUE(v->CanCloseBrowser());
    EXPECT_TRUE(v->isHidden());
    EXPECT_EQ(engine.browsersMade, 0);
}

// Closing has two phases. The first close hides the view, asks the browser to close and refuses
// the event; only the browser's closed notice completes it, after which a further close is
// accepted.
TEST_F(MainFormRules, CloseWaitsForTheBrowserAndThenCompletes)
{
    auto v = MakeView(QStringLiteral("slack"));
    Start(*v);
    v->show();
    int closed = 0;
    QObject::connect(v.get(), &TMainForm::BrowserClosed, [&] { ++closed; });
    // The fake browser now keeps its closed notice back until ReleaseClosed, which freezes the
    // view between the two phases.
    engine.holdClosed = true;

    EXPECT_FALSE(v->close());
    // A repeated close is refused as well and must not ask the browser again, hence one close call
    // for two attempts.
    EXPECT_FALSE(v->close());
    FakeBrowser* b = BrowserOf(*v);
    EXPECT_EQ(b->closeCalls, 1);
    EXPECT_TRUE(v->Closing());
    EXPECT_TRUE(v->isHidden());
    EXPECT_FALSE(v->CanCloseBrowser());
    // Time alone must not finish the close.
    Pump(30);
    EXPECT_FALSE(v->CloseCompleted());

    b->ReleaseClosed();
    ASSERT_TRUE(WaitFor([&] { return v->CloseCompleted(); }));
    EXPECT_TRUE(v->CanCloseBrowser());
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(v->close());
    // A closed view is not restarted.
    v->FormActivate();
    EXPECT_EQ(engine.browsersMade, 1);
}

// A spare is a hidden pop-out prepared in advance. It shares the opener's profile and takes over
// its settings, but has no browser until a new-window request is handed to it.
TEST_F(MainFormRules, SparePopoutOnlyForMailProviders)
{
    struct Case {
        const char* provider;
        bool spare;
    } cases[] = {{"gmail", true}, {"outlook", true}, {"outlookcom", true}, {"zoho", true},
                 {"slack", false}, {"googlecalendar", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        auto v = MakeView(QString::fromLatin1(c.provider));
        // Set to values other than the defaults before the start, so the checks on the spare show
        // that they were copied from the opener.
        v->SetAudioEnabled(false);
        v->SetThemeMode(2);
        Start(*v);
        TMainForm* spare = v->PopupReady();
        ASSERT_EQ(spare != nullptr, c.spare);
        if (!spare)
            continue;
        EXPECT_TRUE(spare->PreventStart());
        EXPECT_FALSE(spare->BrowserStarted());
        EXPECT_TRUE(spare->IsPopout());
        EXPECT_EQ(spare->PopupOpener(), v.get());
        EXPECT_EQ(spare->SharedRequestContext(), v->SharedRequestContext());
        EXPECT_EQ(spare->ServiceProvider(), v->ServiceProvider());
        EXPECT_EQ(spare->NotificationName(), v->NotificationName());
        EXPECT_FALSE(spare->AudioEnabled());
        EXPECT_EQ(spare->ThemeMode(), 2);
        EXPECT_EQ(spare->size(), QSize(900, 700));
        EXPECT_FALSE(spare->isVisible());
        // Activating a spare starts nothing.
        spare->FormActivate();
        EXPECT_FALSE(spare->BrowserStarted());
    }
}

TEST_F(MainFormRules, NewWindowOpensInTheSpareAndANewSpareFollows)
{
    auto v = MakeView(QStringLiteral("gmail"));
    Start(*v);
    TMainForm* spare = v->PopupReady();
    ASSERT_NE(spare, nullptr);
    // The test plays the engine's part by calling the view's event interface directly, as a
    // browser would.
    IEngineEvents& events = BrowserOf(*v)->Events();

    // Only the popup is given a window here. The foreground tab is turned down with null and must
    // leave the spare unused, since the next request still expects to get that same spare.
    NewWindowRequest tab = Popup(6);
    tab.disposition = WindowDisposition::NewForegroundTab;
    EXPECT_EQ(events.OnNewWindowRequest(tab), nullptr);

    IEngineBrowser* adopter = events.OnNewWindowRequest(Popup(7));
    ASSERT_NE(adopter, nullptr);
    EXPECT_EQ(adopter, spare->Browser());
    EXPECT_EQ(dynamic_cast<FakeBrowser*>(adopter)->Profile(), v->SharedRequestContext());
    // The service view begins at its own address, but an adopting browser gets none: its content
    // comes from the window request.
    EXPECT_TRUE(dynamic_cast<FakeBrowser*>(adopter)->Options().startUrl.empty());
    EXPECT_EQ(v->PopupChildren(), QList<TMainForm*>{spare});
    EXPECT_EQ(spare->PopupId(), 7u);
    EXPECT_TRUE(spare->BrowserStarted());
    // The spare is used up within the call, while its replacement comes later from the event loop.
    // Between the two there is none to hand out.
    EXPECT_EQ(v->PopupReady(), nullptr);

    ASSERT_TRUE(WaitFor([&] { return spare->isVisible() && v->PopupReady() != nullptr; }));
    EXPECT_EQ(spare->windowTitle(), QStringLiteral("Work mail \u2014 Message"));
    EXPECT_NE(v->PopupReady(), spare);

    // A pop-out whose page closes itself goes away; the view stays.
    dynamic_cast<FakeBrowser*>(adopter)->Events().OnPageCloseRequest();
    // The pointer is taken after the close request, so the pop-out must still exist when that call
    // returns. It may only be deleted later, from the event loop.
    QPointer<TMainForm> gone(spare);
    ASSERT_TRUE(WaitFor([&] { return gone.isNull(); }));
    EXPECT_TRUE(v->PopupChildren().isEmpty());
    // The same request from the service view's own page is ignored; a page may close a pop-out but
    // not the service.
    BrowserOf(*v)->Events().OnPageCloseRequest();
    Pump(30);
    EXPECT_FALSE(v->Closing());
}

// The script has to be among the options a browser is made with. Added any later, it could miss
// the first document, and the page's own code would run before it.
TEST_F(MainFormRules, ViewsAndPopoutsGetTheNotificationBridgeBeforeTheirFirstDocument)
{
    QFile asset(QString::fromStdString(AssetsPath("notification-bridge.js")));
    if (!asset.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no notification bridge among the assets";
    const std::string source = asset.readAll().toStdString();
    auto v = MakeView(QStringLiteral("gmail"));
    Start(*v);
    IEngineBrowser* popout = BrowserOf(*v)->Events().OnNewWindowRequest(Popup(9));
    ASSERT_NE(popout, nullptr);
    for (FakeBrowser* b : {BrowserOf(*v), dynamic_cast<FakeBrowser*>(popout)}) {
        // Asserted, not just expected, because the following lines index the first element.
        ASSERT_EQ(b->Options().scripts.size(), 1u);
        EXPECT_EQ(b->Options().scripts[0].name, "notification-bridge");
        EXPECT_EQ(b->Options().scripts[0].source, source);
        // The script must run in the page's own world, where the page's code can see what it
        // defines, and in sub-frames too.
        EXPECT_FALSE(b->Options().scripts[0].isolatedWorld);
        EXPECT_TRUE(b->Options().scripts[0].subFrames);
    }
    // Closing in the regular way takes the pop-out along. Destroying the view alone would leave
    // the pop-out alive and fail the count in TearDown.
    v->close();
    ASSERT_TRUE(WaitFor([&] { return v->CloseCompleted(); }));
}

TEST_F(MainFormRules, NoPopoutWhileClosingOrWhenTheEngineRefuses)
{
    auto v = MakeView(QStringLiteral("zoho"));
    Start(*v);
    ASSERT_NE(v->PopupReady(), nullptr);
    // The spare itself exists, but its browser cannot be made. The request is answered with null
    // and the spare stays ready for the next one.
    engine.refuseBrowsers = true;
    EXPECT_EQ(v->StartServicePopup(Popup(1)), nullptr);
    EXPECT_NE(v->PopupReady(), nullptr) << "a refused hand-over keeps the spare";
    engine.refuseBrowsers = false;

    // Holding the closed notice keeps the view in its closing state for the checks below.
    engine.holdClosed = true;
    v->close();
    EXPECT_EQ(v->PopupReady(), nullptr);
    EXPECT_EQ(v->StartServicePopup(Popup(2)), nullptr);
    // Gives any queued step that prepares a spare the chance to run, so that its absence means
    // something.
    Pump(30);
    EXPECT_EQ(v->PopupReady(), nullptr) << "no new spare while closing";
}

// The order is strict: the spare goes at once, each pop-out is asked to close, and only after the
// last one is gone is the view's own browser asked.
TEST_F(MainFormRules, ClosingAViewClosesItsPopoutsFirst)
{
    auto v = MakeView(QStringLiteral("outlook"));
    Start(*v);
    IEngineEvents& events = BrowserOf(*v)->Events();
    const char* inbox = "https://outlook.live.com/mail/0/";
    ASSERT_NE(events.OnNewWindowRequest(Popup(1, inbox)), nullptr);
    // Each popup uses up a spare, so the second request has to wait for the replacement.
    ASSERT_TRUE(WaitFor([&] { return v->PopupReady() != nullptr; }));
    ASSERT_NE(events.OnNewWindowRequest(Popup(2, inbox)), nullptr);
    ASSERT_TRUE(WaitFor([&] { return v->PopupReady() != nullptr && v->PopupChildren().size() == 2; }));
    Pump(30);
    // Guarded pointers, because the pop-outs delete themselves during the test and the view's own
    // list shrinks with them.
    QList<QPointer<TMainForm>> children;
    for (TMainForm* c : v->PopupChildren())
        children.append(c);

    engine.holdClosed = true;
    EXPECT_FALSE(v->close());
    EXPECT_EQ(v->PopupReady(), nullptr);
    EXPECT_EQ(BrowserOf(*v)->closeCalls, 0) << "the view waits for its pop-outs";
    for (auto& c : children)
        EXPECT_EQ(BrowserOf(*c)->closeCalls, 1);

    // The first pop-out goes; the view still waits for the second.
    BrowserOf(*children[0])->ReleaseClosed();
    ASSERT_TRUE(WaitFor([&] { return children[0].isNull(); }));
    // Gives the view time to go ahead too early, which it must not do with one pop-out left.
    Pump(30);
    EXPECT_EQ(BrowserOf(*v)->closeCalls, 0);

    BrowserOf(*children[1])->ReleaseClosed();
    ASSERT_TRUE(WaitFor([&] { return children[1].isNull(); }));
    ASSERT_TRUE(WaitFor([&] { return BrowserOf(*v)->closeCalls == 1; }));
    BrowserOf(*v)->ReleaseClosed();
    ASSERT_TRUE(WaitFor([&] { return v->CloseCompleted(); }));
    // The service view is still held by this test, so it is the one that counts.
    EXPECT_EQ(LiveTopLevelViews(), 1) << "only the service view itself is left";
}

// A browser that has been requested but not yet reported as created cannot be asked to close. The
// pop-out has to remember the wish and act on it when the created notice arrives.
TEST_F(MainFormRules, PopoutClosedBeforeItsBrowserExistsClosesOnceCreated)
{
    struct Case {
        const char* name;
        bool viaOpener;   // the opener's close asks it, or it is asked directly
    } cases[] = {{"asked directly", false}, {"asked by its closing opener", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEngine fresh;
        TMainForm v(nullptr, &fresh);
        v.SetServiceProvider(QStringLiteral("gmail"));
        v.SetProfilePath(QString::fromStdString(dir.path() + "Profile-a"));
        v.FormActivate();
        ASSERT_TRUE(WaitFor([&] { return v.PopupReady() != nullptr; }));
        // Set only after the service view is up, so that just the pop-out's browser is held back.
        fresh.holdCreated = true;
        // The spare has no browser yet, so the last one made belongs to the service view.
        IEngineBrowser* adopter = fresh.Last()->Events().OnNewWindowRequest(Popup(3));
        ASSERT_NE(adopter, nullptr);
        // value(0) gives null for an empty list, which the following assertion reports, where an
        // index would be out of range.
        QPointer<TMainForm> popout(v.PopupChildren().value(0));
        ASSERT_FALSE(popout.isNull());

        if (c.viaOpener)
            EXPECT_FALSE(v.close());
        else
            EXPECT_FALSE(popout->close());
        Pump(30);
        ASSERT_FALSE(popout.isNull());
        // The close is remembered but not passed on yet.
        EXPECT_EQ(dynamic_cast<FakeBrowser*>(adopter)->closeCalls, 0);

        dynamic_cast<FakeBrowser*>(adopter)->ReleaseCreated();
        ASSERT_TRUE(WaitFor([&] { return popout.isNull(); }));
        // Only a close that began at the opener carries on to the opener. Closing the pop-out
        // directly leaves the opener running.
        if (c.viaOpener)
            ASSERT_TRUE(WaitFor([&] { return v.CloseCompleted(); }));
        else
            EXPECT_FALSE(v.Closing());
    }
}

TEST_F(MainFormRules, QueuedStepsOfADestroyedViewNeverRun)
{
    // The created notice (which would make a spare pop-out) is still queued when the view goes.
    {
        auto v = MakeView(QStringLiteral("gmail"));
        // Started by hand because Start would run the event loop and deliver the very notice that
        // has to stay queued here.
        v->SetPreventStart(false);
        v->FormActivate();
    }
    // The view is gone by now; a queued step that still ran would make a spare or touch a deleted
    // object.
    Pump(50);
    EXPECT_EQ(LiveTopLevelViews(), 0);
    EXPECT_TRUE(engine.Browsers().empty());

    // The browser-closed notice is queued when the view goes.
    bool closedSignal = false;
    {
        auto v = MakeView(QStringLiteral("slack"));
        Start(*v);
        QObject::connect(v.get(), &TMainForm::BrowserClosed, [&] { closedSignal = true; });
        // The closed notice is queued by this call, and the view is destroyed at the end of the
        // block before the event loop can deliver it.
        v->close();
    }
    Pump(50);
    EXPECT_FALSE(closedSignal);

    // A pop-out outliving its opener neither crashes nor reaches the opener.
    QPointer<TMainForm> orphan;
    {
        auto v = MakeView(QStringLiteral("gmail"));
        Start(*v);
        ASSERT_NE(BrowserOf(*v)->Events().OnNewWindowRequest(Popup(4)), nullptr);
        orphan = v->PopupChildren().value(0);
    }
    ASSERT_FALSE(orphan.isNull());
    // The pop-out's reference to its opener must turn null when the opener goes, since the
    // pop-out's own close comes after that.
    EXPECT_EQ(orphan->PopupOpener(), nullptr);
    orphan->close();
    ASSERT_TRUE(WaitFor([&] { return orphan.isNull(); }));
    EXPECT_EQ(LiveTopLevelViews(), 0);
}

// The filter lists are still being read when the page starts loading: its main frame goes on
// at once, and its first sub-resource is checked once the rules are there, never let through.
TEST_F(MainFormRules, RequestsBeforeTheFilterListsAreReadWaitForThem)
{
    // The stream is a temporary that closes at the end of this statement, so the list is complete
    // on disk before the load begins. The rule covers ads.example.com and its subdomains, but not
    // example.com itself.
    std::ofstream(dir.file("easylist.txt")) << "||ads.example.com^\n";
    testsupport::THeldAdBlockLoad load(dir.path());
    auto v = MakeView(QStringLiteral("slack"));
    v->SetAdBlockingEnabled(true);
    Start(*v);
    IEngineEvents& events = BrowserOf(*v)->Events();

    ResourceRequest page;
    // This address matches the rule on purpose: it passes because it is a main frame, not because
    // it is harmless to the list.
    page.url = "https://ads.example.com/";
    page.mainFrame = true;
    EXPECT_FALSE(events.OnResourceRequest(page));
    EXPECT_TRUE(AdBlockRulesLoading()) << "a main frame is never held up by the lists";

    ResourceRequest ad;
    ad.url = "https://cdn.ads.example.com/pixel.png";
    ad.resourceType = 5;
    // The check begins while the rules are still held and must come back as blocked. An answer
    // given without waiting would have let the request through.
    EXPECT_TRUE(load.CheckWhileHeld([&] { return events.OnResourceRequest(ad); }));
    EXPECT_FALSE(AdBlockRulesLoading());
    // Only the picture counts; the main frame that matched the same rule was not blocked.
    EXPECT_EQ(v->GetBlockedCount(), 1);
    ad.url = "https://example.com/own.png";
    EXPECT_FALSE(events.OnResourceRequest(ad));
}

TEST_F(MainFormRules, PopoutsFollowTheOpenersSettings)
{
    auto v = MakeView(QStringLiteral("gmail"));
    Start(*v);
    ASSERT_NE(v->PopupReady(), nullptr);
    // Changed after the spare was prepared: the pop-out must still get the new values.
    v->SetNotificationMuted(true);
    v->SetAudioEnabled(false);
    v->SetAdBlockingEnabled(true);
    v->SetThemeMode(1);
    // The spare was made with the old values, so the current ones have to be brought over, at the
    // latest when the request is handed to it.
    IEngineBrowser* adopter = BrowserOf(*v)->Events().OnNewWindowRequest(Popup(5));
    ASSERT_NE(adopter, nullptr);
    TMainForm* p = v->PopupChildren().value(0);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->NotificationMuted());
    EXPECT_FALSE(p->AudioEnabled());
    EXPECT_TRUE(p->AdBlockingEnabled());
    EXPECT_EQ(p->ThemeMode(), 1);
    ASSERT_TRUE(WaitFor([&] { return p->isVisible(); }));
    // The setting must reach the engine's browser too, not only the view's own property.
    EXPECT_TRUE(dynamic_cast<FakeBrowser*>(adopter)->audioMuted);

    // And a live pop-out follows later changes.
    v->SetAudioEnabled(true);
    v->SetNotificationMuted(false);
    // There is no wait between the change and these checks, so an open pop-out has to be updated
    // within the opener's setter calls.
    EXPECT_TRUE(p->AudioEnabled());
    EXPECT_FALSE(dynamic_cast<FakeBrowser*>(adopter)->audioMuted);
    EXPECT_FALSE(p->NotificationMuted());
    v->close();
    ASSERT_TRUE(WaitFor([&] { return v->CloseCompleted(); }));
}

TEST_F(MainFormRules, ZoomStepsAndLimits)
{
    auto v = MakeView(QStringLiteral("slack"));
    Start(*v);
    IEngineEvents& events = BrowserOf(*v)->Events();
    // A step is 0.5, so eleven of them would make 5.5; the level stops at 5.0.
    for (int i = 0; i < 11; ++i)
        events.OnZoomKey(1);
    EXPECT_DOUBLE_EQ(v->ZoomLevel(), 5.0);
    EXPECT_DOUBLE_EQ(BrowserOf(*v)->zoomLevel, 5.0);
    // A direction of 0 resets the zoom.
    v->AdjustServiceZoom(0);
    EXPECT_DOUBLE_EQ(BrowserOf(*v)->zoomLevel, 0.0);
    for (int i = 0; i < 3; ++i)
        events.OnZoomKey(-1);
    EXPECT_DOUBLE_EQ(BrowserOf(*v)->zoomLevel, -1.5);
    // Twenty steps down from -1.5 would reach -11.5; the lower limit holds at -5.0. This call and
    // the zoom key event change the same level.
    for (int i = 0; i < 20; ++i)
        v->AdjustServiceZoom(-1);
    EXPECT_DOUBLE_EQ(v->ZoomLevel(), -5.0);
}

TEST_F(MainFormRules, FocusReturnsWhenTheViewIsShownAgain)
{
    auto v = MakeView(QStringLiteral("slack"));
    Start(*v);
    v->show();
    FakeBrowser* b = BrowserOf(*v);
    // Reports that the page has the focus, which the view must remember while it is hidden and
    // hand back when it is shown.
    b->Events().OnFocusChange(true);
    v->hide();
    EXPECT_FALSE(b->visible);
    EXPECT_FALSE(b->focused);
    v->show();
    EXPECT_TRUE(b->visible);
    EXPECT_TRUE(b->focused);

    // Without the focus before, showing does not take it.
    b->Events().OnFocusChange(false);
    v->hide();
    // Cleared by hand, so that a true value after show() could only come from the view giving the
    // focus back.
    b->focused = false;
    v->show();
    EXPECT_TRUE(b->visible);
    EXPECT_FALSE(b->focused);
}

TEST_F(MainFormRules, TabInsideThePageStaysInThePage)
{
    auto v = MakeView(QStringLiteral("slack"));
    Start(*v);
    // A child of the view, which deletes it. Without a second place to go, Tab would stay in the
    // page for lack of choice and the test would prove nothing.
    auto* other = new QLineEdit(v.get());   // something Tab could move to
    other->move(0, 0);
    v->show();
    // Qt reports a focus widget only within the active window.
    QApplication::setActiveWindow(v.get());
    QWidget* surface = BrowserOf(*v)->Widget();
    surface->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == surface; }, 2000));
    // Both directions are tried. Shift+Tab arrives in Qt as a key of its own, Key_Backtab, so
    // handling Key_Tab alone would not be enough.
    for (auto mods : {Qt::NoModifier, Qt::ShiftModifier}) {
        QKeyEvent tab(QEvent::KeyPress, mods == Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, mods);
        QCoreApplication::sendEvent(surface, &tab);
        EXPECT_EQ(QApplication::focusWidget(), surface);
    }
    // Outside the page, Tab moves on as usual.
    other->setFocus(Qt::OtherFocusReason);
    // The counter-check: the same key sent to a widget outside the page does move the focus, so
    // the view must not swallow Tab everywhere.
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == other; }, 2000));
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(other, &tab);
    EXPECT_NE(QApplication::focusWidget(), other);
}

TEST_F(MainFormRules, EditMenuAndBottomBar)
{
    auto v = MakeView(QStringLiteral("slack"));
    Start(*v);
    QStringList captions;
    for (QAction* a : v->EditMenu()->actions()) {
        captions << a->text();
        // Each action carries its position as data, from 0 for Cut to 3 for Select All. The
        // caption has just been appended, hence the minus one.
        EXPECT_EQ(a->data().toInt(), captions.size() - 1);
    }
    EXPECT_EQ(captions, (QStringList{"Cut", "Copy", "Paste", "Select All"}));
    QGuiApplication::clipboard()->clear();
    v->EditMenu()->actions().at(2)->trigger();
    EXPECT_TRUE(BrowserOf(*v)->edits.empty()) << "an empty clipboard pastes nothing";
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    v->EditMenu()->actions().at(2)->trigger();
    v->EditMenu()->actions().at(3)->trigger();
    // Exactly two commands: the first Paste, triggered with the clipboard empty, must not have
    // left one.
    EXPECT_EQ(BrowserOf(*v)->edits, (std::vector<EditCommand>{EditCommand::Paste, EditCommand::SelectAll}));

    EXPECT_EQ(v->BottomBar()->height(), 28);
    EXPECT_TRUE(v->BottomBar()->isHidden());
    EXPECT_TRUE(v->BottomBar()->isEnabled()) << "enabled once the browser exists";
}

TEST_F(MainFormRules, PageTokenIsANewBracedUpperCaseGuid)
{
    auto a = MakeView(QStringLiteral("gmail"));
    auto b = MakeView(QStringLiteral("gmail"));
    const QString t = a->PageToken();
    // A GUID has 36 characters with its hyphens, and the two braces make 38.
    EXPECT_EQ(t.size(), 38);
    EXPECT_TRUE(t.startsWith('{') && t.endsWith('}'));
    EXPECT_EQ(t, t.toUpper());
    // The token belongs to the single view: two views of the same provider and profile still
    // differ.
    EXPECT_NE(t, b->PageToken());
}

TEST_F(MainFormRules, DropDiagnosticsOnlyWithTheSwitchSetToOne)
{
    // Only the exact text "1" switches the log on. "true" does not count, nor does "1 " with its
    // trailing space, so the value must not be trimmed or read as a number.
    struct Case {
        const char* value;   // nullptr: unset
        bool logged;
    } cases[] = {{nullptr, false}, {"0", false}, {"true", false}, {"1 ", false}, {"1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        testsupport::ScopedEnv env("LUMIVANE_DROP_DIAGNOSTIC", c.value);
        // Removed for each row, so that a file found afterwards was written by this row's view.
        QFile::remove(QString::fromStdString(EngineLogPath()));
        auto v = MakeView(QStringLiteral("slack"));
        Start(*v);
        BrowserOf(*v)->Events().OnDragEnter(true);
        BrowserOf(*v)->Events().OnDragEnter(false);
        QFile log(QString::fromStdString(EngineLogPath()));
        if (!c.logged) {
            EXPECT_FALSE(log.exists());
            continue;
        }
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
        // One line comes from the start, when the drop target is registered, and one from each of
        // the two drags.
        ASSERT_EQ(lines.size(), 3);
        // Only the end is compared, so whatever the log puts before the level does not matter.
        EXPECT_TRUE(lines[0].endsWith(" ERROR Native file drop registered"));
        EXPECT_TRUE(lines[1].endsWith(" ERROR Native drag entered, files=True"));
        EXPECT_TRUE(lines[2].endsWith(" ERROR Native drag entered, files=False"));
    }
}

} // namespace
