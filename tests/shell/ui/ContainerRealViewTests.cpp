#include "ContainerTestSupport.h"

#include "uFakeEngine.h"
#include "uMainFormServiceView.h"
#include "uPaths.h"
#include "uQtEngine.h"

#include <gtest/gtest.h>

#include <set>

using lumivane::engine::FakeBrowser;
using lumivane::engine::FakeEngine;

namespace {

const char* const LinkedAccounts =
    "[services]\nversion=1\ncount=3\nid0=gmail-b\nid1=google-calendar-c\nid2=custom-d\n"
    "[service-gmail-b]\nprovider=gmail\nparent=\n"
    "[service-google-calendar-c]\nprovider=google-calendar\nparent=gmail-b\n"
    "[service-custom-d]\nprovider=custom\nparent=\n"
    "[sidebar]\norder=google-calendar-c,custom-d,gmail-b\n";

TMainForm* FormOf(TContainerForm& w, int index)
{
    return static_cast<TMainFormServiceView*>(w.Views[static_cast<std::size_t>(index)].get())->Form();
}

TEST(ContainerRealView, ServiceViewsRunInTheirProfilesAndCloseCleanly)
{
    FakeEngine engine;
    WindowHarness h;
    h.realViewEngine = &engine;
    h.writePrefs(LinkedAccounts);
    TContainerForm& w = h.open();
    EXPECT_EQ(engine.browsersMade, 0);  // nothing starts before the first tick
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(FormOf(w, i)->parentWidget(), w.ServicePages[static_cast<std::size_t>(i)]) << i;

    h.tick();
    ASSERT_EQ(engine.browsersMade, 3);
    const std::string chromium = h.config() + "chromium/Profile-";
    EXPECT_EQ(FormOf(w, 0)->ProfilePath().toStdString(), chromium + "gmail-b");
    EXPECT_EQ(FormOf(w, 1)->ProfilePath().toStdString(), chromium + "gmail-b");
    EXPECT_EQ(FormOf(w, 2)->ProfilePath().toStdString(), chromium + "custom-d");
    // The linked calendar uses the very profile object of its parent.
    ASSERT_TRUE(FormOf(w, 0)->SharedRequestContext());
    EXPECT_EQ(FormOf(w, 1)->SharedRequestContext(), FormOf(w, 0)->SharedRequestContext());
    EXPECT_NE(FormOf(w, 2)->SharedRequestContext(), FormOf(w, 0)->SharedRequestContext());
    std::set<std::string> folders;
    for (FakeBrowser* browser : engine.Browsers())
        folders.insert(browser->Profile()->Folder());
    EXPECT_EQ(folders.size(), 2u);

    engine.holdClosed = true;
    EXPECT_FALSE(h.requestClose());
    h.tick();
    EXPECT_TRUE(w.Timer->isActive());  // the browsers have not reported closed yet
    for (FakeBrowser* browser : engine.Browsers())
        browser->ReleaseClosed();
    ASSERT_TRUE(WindowHarness::waitFor([&] {
        for (int i = 0; i < 3; ++i)
            if (!FormOf(w, i)->CanCloseBrowser())
                return false;
        return true;
    }));
    h.tick();
    EXPECT_FALSE(w.Timer->isActive());
    EXPECT_TRUE(h.requestClose());
    h.destroy();
    EXPECT_TRUE(engine.Browsers().empty());
}

TEST(ContainerRealView, RealEngineCreatesEachProfileFolderAndClosesEveryBrowser)
{
    auto engine = lumivane::engine::MakeQtEngine();
    WindowHarness h;
    h.realViewEngine = engine.get();
    // Two custom accounts without an address open about:blank; nothing leaves the machine.
    h.writePrefs(
        "[services]\nversion=1\ncount=2\nid0=custom-a\nid1=custom-b\n"
        "[service-custom-a]\nprovider=custom\nparent=\n[service-custom-b]\nprovider=custom\nparent=\n");
    TContainerForm& w = h.open();
    w.show();
    h.tick();
    const std::string chromium = h.config() + "chromium/Profile-";
    EXPECT_TRUE(DirectoryExists(chromium + "custom-a"));
    EXPECT_TRUE(DirectoryExists(chromium + "custom-b"));
    ASSERT_TRUE(WindowHarness::waitFor([&] { return FormOf(w, 0)->Browser() && FormOf(w, 1)->Browser(); }));

    EXPECT_FALSE(h.requestClose());
    ASSERT_TRUE(WindowHarness::waitFor([&] {
        h.tick();
        return !w.Timer->isActive();
    }));
    EXPECT_FALSE(w.isVisible());
    h.destroy();
}

}  // namespace
