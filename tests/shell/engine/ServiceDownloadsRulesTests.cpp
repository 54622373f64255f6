// A service view's downloads, file chooser and camera requests over the fake engine: the one
// file dialog at a time, what a download reports and when, the permission queue and its rules.
#include "EngineTestSupport.h"
#include "TestSupport.h"

#include "uFakeEngine.h"
#include "uServiceDownloads.h"
#include "uServiceMediaPermissions.h"
#include "uServicePageBehaviour.h"
#include "umainform.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace lumivane::engine;
using enginetest::Pump;
using enginetest::ScriptedPrompts;
using enginetest::WaitFor;

namespace {

class ServiceDownloadsRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<TMainForm>(nullptr, &engine);
        view->SetServiceProvider(QStringLiteral("slack"));
        view->SetNotificationName(QStringLiteral("Team chat"));
        view->SetProfilePath(QString::fromStdString(dir.path() + "Profile"));
        view->SetAddress(QStringLiteral("https://chat.example/room"));
        view->SetPrompts(prompts);
        view->SetOnDownloadChanged([this](const QString& file, const QString& state) {
            reports.push_back(state.toStdString() + " " + file.toStdString());
        });
        view->FormActivate();
        Pump(20);
    }
    IEngineEvents& Events() { return engine.Last()->Events(); }
    static DownloadRequest Download(std::uint32_t id, const std::string& name)
    {
        DownloadRequest r;
        r.id = id;
        r.suggestedName = name;
        return r;
    }
    static PermissionRequest Media(std::uint64_t ticket, PermissionKind kind, const std::string& origin)
    {
        PermissionRequest r;
        r.ticket = ticket;
        r.kind = kind;
        r.origin = origin;
        return r;
    }
    std::vector<std::pair<std::uint64_t, bool>>& Answers() { return engine.Last()->answers; }

    testsupport::TempDir dir;
    FakeEngine engine;
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::unique_ptr<TMainForm> view;
    std::vector<std::string> reports;
};

} // namespace

TEST_F(ServiceDownloadsRules, ADownloadThatComesWhileASaveDialogIsOpenWaitsForIt)
{
    // The engine asks for a second download while the first dialog is open (from inside its
    // event loop); the second dialog opens only once the first is answered.
    std::vector<std::string> decided;
    // The first dialog is answered once the second request waits; the second at once.
    prompts->ready = [&] { return TFileDialogTurn::Waiting() > 0 || prompts->saveAsks.size() > 1; };
    QTimer::singleShot(30, [&] {
        const DownloadDecision second = Events().OnDownloadRequest(Download(2, "second.bin"));
        decided.push_back(second.fullPath);
    });
    const DownloadDecision first = Events().OnDownloadRequest(Download(1, "first.bin"));
    decided.push_back(first.fullPath);
    EXPECT_EQ(prompts->maxOpen, 1) << "never one dialog inside another";
    ASSERT_EQ(prompts->saveAsks.size(), 2u);
    EXPECT_EQ(prompts->saveAsks[0].FileName, "first.bin");
    EXPECT_EQ(prompts->saveAsks[1].FileName, "second.bin");
    // The inner request returns first: an outer event loop cannot end before the inner one.
    const std::string folder = prompts->saveAsks[0].Folder;
    EXPECT_EQ(decided, (std::vector<std::string>{folder + "second.bin", folder + "first.bin"}));
    EXPECT_TRUE(first.accept);
    EXPECT_EQ(TFileDialogTurn::Waiting(), 0);
}

TEST_F(ServiceDownloadsRules, AcceptedDownloadReportsItsStartAndItsEndOnce)
{
    prompts->save = [&](const TSaveDownloadAsk&) { return dir.path() + "chosen.pdf"; };
    int detected = 0;
    view->SetOnDownloadDetected([&] { ++detected; });
    DownloadDecision d = Events().OnDownloadRequest(Download(7, "..\\..\\x\\report.pdf"));
    ASSERT_EQ(prompts->saveAsks.size(), 1u);
    EXPECT_EQ(prompts->saveAsks[0].FileName, "report.pdf");
    EXPECT_EQ(detected, 1);
    ASSERT_TRUE(d.accept);
    EXPECT_EQ(d.fullPath, dir.path() + "chosen.pdf");
    EXPECT_EQ(reports, (std::vector<std::string>{"Downloading " + dir.path() + "chosen.pdf"}));
    ASSERT_TRUE(d.progress);

    // Progress and an end without a path say nothing; the end is told once, however often the
    // engine repeats it, and also once the view is gone.
    d.progress({7, DownloadState::InProgress, dir.path() + "chosen.pdf", 10, 100});
    d.progress({7, DownloadState::Complete, "", 100, 100});
    view.reset();
    d.progress({7, DownloadState::Complete, dir.path() + "chosen.pdf", 100, 100});
    d.progress({7, DownloadState::Complete, dir.path() + "chosen.pdf", 100, 100});
    EXPECT_EQ(reports, (std::vector<std::string>{"Downloading " + dir.path() + "chosen.pdf",
                                                 "Complete " + dir.path() + "chosen.pdf"}));
}

TEST_F(ServiceDownloadsRules, CancelledOrUnusableAnswersStartNothing)
{
    for (const std::string& answer : {std::string(), std::string("relative/name.bin"), dir.path()}) {
        SCOPED_TRACE(answer);
        prompts->save = [&](const TSaveDownloadAsk&) { return answer; };
        EXPECT_FALSE(Events().OnDownloadRequest(Download(1, "a.bin")).accept);
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(ServiceDownloadsRules, ViewDestroyedWhileItsSaveDialogIsOpen)
{
    // The user is still looking at the dialog when the view goes.
    prompts->ready = [&] {
        view.reset();
        return false;
    };
    IEngineEvents& events = Events();
    const DownloadDecision d = events.OnDownloadRequest(Download(1, "a.bin"));
    EXPECT_FALSE(d.accept);
    EXPECT_EQ(view, nullptr);
    Pump(50);
    EXPECT_EQ(prompts->open, 0);
    EXPECT_EQ(TFileDialogTurn::Waiting(), 0);
    // The turn was given back: another view's dialog opens.
    prompts->ready = [] { return true; };
    SetUp();
    EXPECT_TRUE(Events().OnDownloadRequest(Download(2, "b.bin")).accept);
}

TEST_F(ServiceDownloadsRules, FileChooserAsksForOneOrSeveralFilesAndLeavesTheRestToTheEngine)
{
    testsupport::TempDir files;
    const std::string a = files.file("a.txt"), b = files.file("b.txt");
    for (const std::string& f : {a, b})
        std::ofstream(f) << f;
    prompts->files = [&](const TChooseFilesAsk&) { return std::vector<std::string>{a, files.file("gone.txt"), b}; };

    FileChooserRequest r;
    r.mode = FileChooserMode::OpenMultiple;
    auto chosen = Events().OnFileChooser(r);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, (std::vector<std::string>{a, b})) << "only files that exist";
    EXPECT_TRUE(prompts->fileAsks.back().Multiple);
    r.mode = FileChooserMode::Open;
    chosen = Events().OnFileChooser(r);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, (std::vector<std::string>{a}));
    EXPECT_FALSE(prompts->fileAsks.back().Multiple);

    // A folder or a save chooser is the engine's own.
    for (FileChooserMode mode : {FileChooserMode::UploadFolder, FileChooserMode::Save}) {
        r.mode = mode;
        EXPECT_FALSE(Events().OnFileChooser(r));
    }
    EXPECT_EQ(prompts->fileAsks.size(), 2u);

    // A view that is closing answers "nothing chosen" without asking.
    engine.holdClosed = true;
    view->close();
    r.mode = FileChooserMode::Open;
    chosen = Events().OnFileChooser(r);
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->empty());
    EXPECT_EQ(prompts->fileAsks.size(), 2u);
    EXPECT_FALSE(Events().OnDownloadRequest(Download(3, "late.bin")).accept);
    engine.Last()->ReleaseClosed();
    WaitFor([&] { return view->CloseCompleted(); });
}

TEST_F(ServiceDownloadsRules, OnlyCameraAndMicrophoneRequestsOfPagesThatMayAskArePrompted)
{
    const std::string origin = "https://chat.example";
    // Not the view's to answer: the layer denies them.
    EXPECT_FALSE(Events().OnPermissionRequest(Media(1, PermissionKind::Notifications, origin)));
    EXPECT_FALSE(Events().OnPermissionRequest(Media(2, PermissionKind::Geolocation, origin)));
    // Denied without a prompt: screen sharing, plain http elsewhere than this machine, an
    // address the rules refuse.
    EXPECT_FALSE(Events().OnPermissionRequest(Media(3, PermissionKind::ScreenCapture, origin)));
    EXPECT_FALSE(Events().OnPermissionRequest(Media(4, PermissionKind::Camera, "http://chat.example")));
    EXPECT_FALSE(Events().OnPermissionRequest(Media(5, PermissionKind::Camera, "file:///tmp/x.html")));
    // Plain http on this machine may ask.
    prompts->media = [](const TMediaPromptText&) { return true; };
    EXPECT_TRUE(Events().OnPermissionRequest(Media(6, PermissionKind::Microphone, "http://localhost:3000")));
    ASSERT_TRUE(WaitFor([&] { return !Answers().empty(); }));
    EXPECT_EQ(Answers(), (std::vector<std::pair<std::uint64_t, bool>>{{6, true}}));
    EXPECT_EQ(prompts->mediaAsks.size(), 1u);
    EXPECT_EQ(view->GetMediaCaptureState(), 1);
}

TEST_F(ServiceDownloadsRules, OnePromptAtATimeAndAFifthWaitingRequestIsDenied)
{
    const std::string origin = "https://chat.example";
    bool release = false;
    prompts->ready = [&] { return release; };
    prompts->media = [](const TMediaPromptText& t) { return t.Heading == "Allow access to your camera?"; };
    const auto ask = [&](std::uint64_t t) {
        return Events().OnPermissionRequest(Media(t, t % 2 ? PermissionKind::Camera : PermissionKind::Microphone, origin));
    };
    // The first is on screen, four wait; the sixth finds the queue full.
    EXPECT_TRUE(ask(1));
    ASSERT_TRUE(WaitFor([&] { return prompts->open == 1; }));
    for (std::uint64_t t = 2; t <= 5; ++t)
        EXPECT_TRUE(ask(t));
    EXPECT_EQ(view->MediaPermissions()->Waiting(), 4u);
    EXPECT_FALSE(ask(6));
    release = true;
    ASSERT_TRUE(WaitFor([&] { return Answers().size() == 5; }));
    EXPECT_EQ(prompts->maxOpen, 1);
    EXPECT_EQ(Answers(), (std::vector<std::pair<std::uint64_t, bool>>{{1, true}, {2, false}, {3, true}, {4, false}, {5, true}}));
    EXPECT_EQ(view->GetMediaCaptureState(), 2) << "exactly what was granted";
}

TEST_F(ServiceDownloadsRules, APageThatNavigatedBeforeThePromptIsNotAsked)
{
    bool release = false;
    prompts->ready = [&] { return release; };
    prompts->media = [](const TMediaPromptText&) { return true; };
    ASSERT_TRUE(Events().OnPermissionRequest(Media(1, PermissionKind::Camera, "https://chat.example")));
    ASSERT_TRUE(Events().OnPermissionRequest(Media(2, PermissionKind::Camera, "https://chat.example")));
    ASSERT_TRUE(WaitFor([&] { return prompts->open == 1; }));
    // A main-frame navigation while the first prompt is open: both requests are stale.
    NavigationRequest n;
    n.url = "https://chat.example/other";
    n.kind = NavigationKind::Typed;
    EXPECT_TRUE(Events().OnNavigationRequest(n));
    release = true;
    ASSERT_TRUE(WaitFor([&] { return Answers().size() == 2; }));
    EXPECT_EQ(Answers(), (std::vector<std::pair<std::uint64_t, bool>>{{1, false}, {2, false}}));
    EXPECT_EQ(prompts->mediaAsks.size(), 1u) << "the second was never shown";
    EXPECT_EQ(view->GetMediaCaptureState(), 0);
}

TEST_F(ServiceDownloadsRules, EmbeddedFramesNameThePageThatEmbedsThem)
{
    engine.Last()->LoadUrl("https://mail.example/inbox");
    ASSERT_TRUE(Events().OnPermissionRequest(Media(1, PermissionKind::CameraAndMicrophone, "https://video.example")));
    ASSERT_TRUE(WaitFor([&] { return !Answers().empty(); }));
    ASSERT_EQ(prompts->mediaAsks.size(), 1u);
    EXPECT_EQ(prompts->mediaAsks[0].Embedding, "The request is embedded in https://mail.example.");
    EXPECT_EQ(prompts->mediaAsks[0].Site, "Requesting site: https://video.example");
    EXPECT_EQ(prompts->mediaAsks[0].Service, "Service: Team chat");
    EXPECT_EQ(Answers(), (std::vector<std::pair<std::uint64_t, bool>>{{1, false}}));
}
