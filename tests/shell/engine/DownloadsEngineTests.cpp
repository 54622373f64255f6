// Downloads, the file chooser and camera permission of a service view on the real engine,
// against pages served on 127.0.0.1. The view's dialogs are answered by ScriptedPrompts; the
// Downloads folder is the XDG download folder of this test run.
#include "EngineTestSupport.h"
#include "TestSupport.h"

#include "uAtomicFile.h"
#include "uDownloads.h"
#include "uPaths.h"
#include "uQtEngine.h"
#include "uServiceDownloads.h"
#include "uServiceMediaPermissions.h"
#include "uServicePageBehaviour.h"
#include "umainform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace lumivane::engine;
using enginetest::Click;
using enginetest::Eval;
using enginetest::Load;
using enginetest::LoopbackServer;
using enginetest::Pump;
using enginetest::ScriptedPrompts;
using enginetest::WaitFor;

namespace {

// A fake camera and microphone for the whole test program (the flags are read when the engine
// starts); the permission question itself stays the view's.
class FakeMediaDevices : public ::testing::Environment {
public:
    FakeMediaDevices()
    {
        std::string flags = getenv("QTWEBENGINE_CHROMIUM_FLAGS") ? getenv("QTWEBENGINE_CHROMIUM_FLAGS") : "--disable-gpu";
        flags += " --use-fake-device-for-media-stream";
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    }
};
[[maybe_unused]] ::testing::Environment* const g_devices = ::testing::AddGlobalTestEnvironment(new FakeMediaDevices);

QByteArray Bytes(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    return b;
}

std::string ReadFile(const std::string& path)
{
    std::string text;
    ReadWholeFile(path, text);
    return text;
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class DownloadsEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The user's Downloads folder, as the XDG user-dirs file of this run names it.
        const char* config = getenv("XDG_CONFIG_HOME");
        ASSERT_NE(config, nullptr);
        std::ofstream(std::string(config) + "/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads.path() << "\"\n";
        ASSERT_EQ(SystemDownloadsFolder(), downloads.path());
        prompts = std::make_shared<ScriptedPrompts>();
    }
    void TearDown() override
    {
        if (view) {
            view->close();
            WaitFor([&] { return view->CloseCompleted(); });
            view.reset();
        }
        Pump(100);
        const char* config = getenv("XDG_CONFIG_HOME");
        std::filesystem::remove(std::string(config) + "/user-dirs.dirs");
    }

    // A view on `path`, with its reports recorded.
    void Open(const QString& path, const std::string& profile = "Profile-downloads")
    {
        view = std::make_unique<TMainForm>(nullptr, engine);
        view->SetPreventStart(true);
        view->SetServiceProvider(QStringLiteral("slack"));
        view->SetNotificationName(QStringLiteral("Team chat"));
        view->SetProfilePath(QString::fromStdString(dir.path() + profile));
        view->SetPrompts(prompts);
        view->SetOnDownloadChanged([this](const QString& file, const QString& state) {
            reports.push_back(state.toStdString() + " " + file.toStdString());
        });
        view->SetOnDownloadDetected([this] { ++detected; });
        view->SetAddress(QString::fromStdString(server.Url(path)));
        view->resize(800, 600);
        view->show();
        view->SetPreventStart(false);
        view->FormActivate();
        ASSERT_TRUE(WaitFor([&] { return view->PageAddress() == QString::fromStdString(server.Url(path)); }));
        ASSERT_TRUE(WaitFor([&] { return Eval(*view, QStringLiteral("document.readyState")) == QLatin1String("complete"); }));
    }
    void Serve(const QString& path, const QByteArray& body, const QByteArray& disposition,
               const QByteArray& type = "application/octet-stream")
    {
        LoopbackServer::Page p;
        p.contentType = type;
        p.body = body;
        p.extraHeaders = "Content-Disposition: " + disposition + "\r\n";
        server.Add(path, p);
    }
    // The user's click on a file field, again until the page takes it (a page that has just
    // loaded may not route input to the field yet).
    bool ClickFileField(QPoint at)
    {
        const std::size_t before = prompts->fileAsks.size();
        for (int attempt = 0; attempt < 20; ++attempt) {
            Click(*view, at);
            if (WaitFor([&] { return !view || prompts->fileAsks.size() > before; }, 1000))
                return true;
        }
        return false;
    }
    bool Reported(const std::string& line, int count = 1)
    {
        return WaitFor([&] { return std::count(reports.begin(), reports.end(), line) >= count; }, 20000);
    }

    IEngine* engine = &DefaultEngine();
    testsupport::TempDir dir;
    testsupport::TempDir downloads;
    LoopbackServer server;
    std::shared_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<TMainForm> view;
    std::vector<std::string> reports;
    int detected = 0;
};

} // namespace

TEST_F(DownloadsEngine, AttachmentLandsInTheChosenFileWithItsBytes)
{
    const QByteArray body = Bytes(300000, 1);
    Serve("/report", body, "attachment; filename=\"quarterly report.bin\"");
    server.AddHtml("/", "<html><body><a id=dl href='/report'>get</a></body></html>");
    Open("/");
    view->Browser()->RunScript("document.getElementById('dl').click()");
    const std::string target = downloads.path() + "quarterly report.bin";
    ASSERT_TRUE(Reported("Complete " + target));
    ASSERT_EQ(prompts->saveAsks.size(), 1u);
    EXPECT_EQ(prompts->saveAsks[0].Folder, downloads.path()) << "the dialog opens in the Downloads folder";
    EXPECT_EQ(prompts->saveAsks[0].FileName, "quarterly report.bin");
    EXPECT_EQ(detected, 1);
    EXPECT_EQ(reports, (std::vector<std::string>{"Downloading " + target, "Complete " + target}));
    EXPECT_EQ(ReadFile(target), body.toStdString());
    EXPECT_EQ(FolderEntries(downloads.path()), (std::vector<std::string>{"quarterly report.bin"}));

    // Saved again over the same file (the dialog asked before replacing it): the same path,
    // the new bytes, no second copy.
    const QByteArray newer = Bytes(1234, 9);
    Serve("/report", newer, "attachment; filename=\"quarterly report.bin\"");
    view->Browser()->RunScript("document.getElementById('dl').click()");
    ASSERT_TRUE(Reported("Complete " + target, 2));
    EXPECT_EQ(ReadFile(target), newer.toStdString());
    EXPECT_EQ(FolderEntries(downloads.path()), (std::vector<std::string>{"quarterly report.bin"}));
}

TEST_F(DownloadsEngine, HostileSuggestedNamesLandInsideTheFolderUnderSafeNames)
{
    struct Case {
        QByteArray disposition;
        std::string name;
    } cases[] = {
        {"attachment; filename=\"../../x.sh\"", ""},
        {"attachment; filename=\"/etc/passwd\"", ""},
        {"attachment; filename*=UTF-8''evil%0Aname%0D.txt", ""},
        {"attachment; filename=\"..\\\\..\\\\win.ini\"", ""},
        {"attachment; filename=\".profile\"", ""},
    };
    QByteArray links;
    for (int i = 0; i < 5; ++i) {
        const QString path = QStringLiteral("/f%1").arg(i);
        Serve(path, Bytes(1000 + i, i), cases[i].disposition);
        links += "<a id=f" + QByteArray::number(i) + " href='" + path.toLatin1() + "'>x</a>";
    }
    server.AddHtml("/", "<html><body>" + links + "</body></html>");
    Open("/");
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const std::size_t before = prompts->saveAsks.size();
        view->Browser()->RunScript("document.getElementById('f" + std::to_string(i) + "').click()");
        ASSERT_TRUE(WaitFor([&] { return prompts->saveAsks.size() > before; }));
        const std::string name = prompts->saveAsks.back().FileName;
        EXPECT_EQ(name, CleanSuggestedDownloadName(name)) << "already safe";
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_NE(name.front(), '.');
        for (char c : name)
            EXPECT_GE(static_cast<unsigned char>(c), 0x20) << name;
        ASSERT_TRUE(Reported("Complete " + downloads.path() + name)) << name;
        EXPECT_EQ(ReadFile(downloads.path() + name), Bytes(1000 + i, i).toStdString());
    }
    EXPECT_EQ(FolderEntries(downloads.path()).size(), 5u);
    // Nothing was written beside or above the folder.
    const std::string parent = std::filesystem::path(downloads.path()).parent_path().parent_path().string() + "/";
    EXPECT_FALSE(FileExists(parent + "x.sh"));
    EXPECT_FALSE(FileExists(parent + "win.ini"));
}

TEST_F(DownloadsEngine, TwoDownloadsAtOnceGetTheirDialogsOneAfterTheOther)
{
    Serve("/one", Bytes(50000, 1), "attachment; filename=\"one.bin\"");
    Serve("/two", Bytes(60000, 2), "attachment; filename=\"two.bin\"");
    server.AddHtml("/", "<html><body><iframe id=a></iframe><iframe id=b></iframe></body></html>");
    Open("/");
    // Each dialog stays open for a while (the engine runs nothing of its own meanwhile, so the
    // second download can only come once the first dialog is answered).
    QElapsedTimer opened;
    prompts->ready = [&] {
        if (!opened.isValid())
            opened.start();
        if (opened.elapsed() < 300)
            return false;
        opened.invalidate();
        return true;
    };
    view->Browser()->RunScript("document.getElementById('a').src = '/one'; document.getElementById('b').src = '/two';");
    ASSERT_TRUE(WaitFor([&] {
        return std::count_if(reports.begin(), reports.end(), [](const std::string& r) { return r.rfind("Complete ", 0) == 0; }) == 2;
    }, 30000));
    EXPECT_EQ(prompts->maxOpen, 1) << "never one dialog inside another";
    ASSERT_EQ(prompts->saveAsks.size(), 2u);
    std::vector<std::string> names{prompts->saveAsks[0].FileName, prompts->saveAsks[1].FileName};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"one.bin", "two.bin"}));
    EXPECT_EQ(ReadFile(downloads.path() + "one.bin"), Bytes(50000, 1).toStdString());
    EXPECT_EQ(ReadFile(downloads.path() + "two.bin"), Bytes(60000, 2).toStdString());
}

TEST_F(DownloadsEngine, CancelledDialogLeavesNoFileAndReportsNothing)
{
    Serve("/report", Bytes(20000, 3), "attachment; filename=\"report.bin\"");
    server.AddHtml("/", "<html><body><a id=dl href='/report'>get</a></body></html>");
    Open("/");
    prompts->save = [](const TSaveDownloadAsk&) { return std::string(); };
    view->Browser()->RunScript("document.getElementById('dl').click()");
    ASSERT_TRUE(WaitFor([&] { return prompts->saveAsks.size() == 1 && prompts->open == 0; }));
    Pump(500);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(FolderEntries(downloads.path()).empty());
    // The page is still there and the next download works.
    prompts->save = [](const TSaveDownloadAsk& a) { return a.Folder + "kept.bin"; };
    view->Browser()->RunScript("document.getElementById('dl').click()");
    ASSERT_TRUE(Reported("Complete " + downloads.path() + "kept.bin"));
}

TEST_F(DownloadsEngine, FileInputReceivesTheChosenFiles)
{
    server.AddHtml("/", "<html><body style='margin:0'>"
                        "<input type=file multiple id=many style='position:absolute;left:0;top:0;width:400px;height:300px'>"
                        "<input type=file id=one style='position:absolute;left:400px;top:0;width:400px;height:300px'>"
                        "</body></html>");
    Open("/");
    testsupport::TempDir files;
    const std::string a = files.file("a.txt"), b = files.file("b \xc3\xa9.txt");
    std::ofstream(a) << "alpha";
    std::ofstream(b) << "beta";
    prompts->files = [&](const TChooseFilesAsk&) { return std::vector<std::string>{a, b}; };
    const auto names = [&](const char* id) {
        return Eval(*view, QStringLiteral("Array.from(document.getElementById('%1').files).map(f => f.name + ':' + f.size).join('|')")
                               .arg(QLatin1String(id)));
    };

    ASSERT_TRUE(ClickFileField(QPoint(100, 100)));
    ASSERT_TRUE(WaitFor([&] { return names("many") == QStringLiteral("a.txt:5|b \u00e9.txt:4"); }));
    ASSERT_EQ(prompts->fileAsks.size(), 1u);
    EXPECT_TRUE(prompts->fileAsks[0].Multiple);
    EXPECT_EQ(prompts->fileAsks[0].Title, "Choose files");

    // A single-file input asks for one and gets one.
    ASSERT_TRUE(ClickFileField(QPoint(600, 100)));
    ASSERT_TRUE(WaitFor([&] { return names("one") == QStringLiteral("a.txt:5"); }));
    ASSERT_EQ(prompts->fileAsks.size(), 2u);
    EXPECT_FALSE(prompts->fileAsks[1].Multiple);

    // Cancelled: the input keeps nothing new.
    prompts->files = [](const TChooseFilesAsk&) { return std::vector<std::string>(); };
    ASSERT_TRUE(ClickFileField(QPoint(600, 100)));
    ASSERT_TRUE(WaitFor([&] { return prompts->fileAsks.size() == 3 && prompts->open == 0; }));
    Pump(300);
    EXPECT_EQ(names("many"), QStringLiteral("a.txt:5|b \u00e9.txt:4"));
}

TEST_F(DownloadsEngine, ViewThatGoesWhileItsDialogIsOpenTakesNothingDown)
{
    testsupport::StderrCapture err;
    Serve("/report", Bytes(20000, 4), "attachment; filename=\"report.bin\"");
    server.AddHtml("/", "<html><body style='margin:0'><a id=dl href='/report'>get</a>"
                        "<input type=file id=f style='position:absolute;left:0;top:50px;width:400px;height:300px'>"
                        "</body></html>");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Open("/");
        // The view is destroyed while the user still looks at its dialog (its page is inside
        // the engine's call that waits for the answer).
        prompts->ready = [&] {
            view.reset();
            return false;
        };
        if (round == 0)
            view->Browser()->RunScript("document.getElementById('dl').click()");
        else
            ASSERT_TRUE(ClickFileField(QPoint(100, 150)));
        ASSERT_TRUE(WaitFor([&] { return view == nullptr; }));
        ASSERT_TRUE(WaitFor([&] { return prompts->open == 0; }));
        Pump(300);
        prompts->ready = [] { return true; };
    }
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(FolderEntries(downloads.path()).empty());
    // Another view opens its dialog and saves as usual.
    Open("/");
    view->Browser()->RunScript("document.getElementById('dl').click()");
    ASSERT_TRUE(Reported("Complete " + downloads.path() + "report.bin"));
    view->close();
    WaitFor([&] { return view->CloseCompleted(); });
    view.reset();
    Pump(300);
    EXPECT_EQ(err.text().find("still not deleted"), std::string::npos);
}

namespace {

// The real engine with a record of every permission answer the views give.
class RecordingEngine : public IEngine {
public:
    struct Browser : IEngineBrowser {
        Browser(std::unique_ptr<IEngineBrowser> inner, std::vector<std::pair<std::uint64_t, bool>>& log)
            : inner(std::move(inner)), log(log) {}
        QWidget* Widget() override { return inner->Widget(); }
        void LoadUrl(const std::string& url) override { inner->LoadUrl(url); }
        std::string Url() const override { return inner->Url(); }
        void Reload() override { inner->Reload(); }
        void GoBack() override { inner->GoBack(); }
        void GoForward() override { inner->GoForward(); }
        bool CanGoBack() const override { return inner->CanGoBack(); }
        bool CanGoForward() const override { return inner->CanGoForward(); }
        void SetAudioMuted(bool m) override { inner->SetAudioMuted(m); }
        void SetZoomLevel(double l) override { inner->SetZoomLevel(l); }
        double ZoomLevel() const override { return inner->ZoomLevel(); }
        void ExecuteEdit(EditCommand c) override { inner->ExecuteEdit(c); }
        void RunScript(const std::string& s) override { inner->RunScript(s); }
        void AddDocumentScript(const DocumentScript& s) override { inner->AddDocumentScript(s); }
        void SetFocus(bool f) override { inner->SetFocus(f); }
        void SetVisible(bool v) override { inner->SetVisible(v); }
        void AnswerPermission(std::uint64_t ticket, bool granted) override
        {
            log.emplace_back(ticket, granted);
            inner->AnswerPermission(ticket, granted);
        }
        void Close() override { inner->Close(); }
        bool IsClosing() const override { return inner->IsClosing(); }

        std::unique_ptr<IEngineBrowser> inner;
        std::vector<std::pair<std::uint64_t, bool>>& log;
    };

    std::shared_ptr<IEngineProfile> OpenProfile(const std::string& folder) override
    {
        return DefaultEngine().OpenProfile(folder);
    }
    std::unique_ptr<IEngineBrowser> CreateBrowser(std::shared_ptr<IEngineProfile> profile, IEngineEvents& events,
                                                  const BrowserOptions& options) override
    {
        auto inner = DefaultEngine().CreateBrowser(std::move(profile), events, options);
        if (!inner)
            return nullptr;
        return std::make_unique<Browser>(std::move(inner), answers);
    }

    std::vector<std::pair<std::uint64_t, bool>> answers;
};

const QByteArray kAskCamera = "<html><head><title>waiting</title></head><body><script>"
                              "navigator.mediaDevices.getUserMedia({video: true, audio: location.hash == '#both'})"
                              ".then(s => { window.s = s; document.title = 'granted:' + s.getTracks().length; })"
                              ".catch(e => { document.title = 'denied:' + e.name; });"
                              "</script></body></html>";

class CameraEngine : public DownloadsEngine {
protected:
    void SetUp() override
    {
        DownloadsEngine::SetUp();
        engine = &recording;
        server.AddHtml("/call", kAskCamera);
        server.AddHtml("/elsewhere", "<html><body>another page</body></html>");
    }
    QString Title() { return Eval(*view, QStringLiteral("document.title")); }
    QLabel* CaptureLabel() const
    {
        for (QLabel* l : view->BottomBar()->findChildren<QLabel*>())
            if (l->toolTip() == QStringLiteral("Camera or microphone is active in this service"))
                return l;
        return nullptr;
    }
    RecordingEngine recording;
};

} // namespace

TEST_F(CameraEngine, CameraRequestIsPromptedGrantedAndEndsWithNavigation)
{
    prompts->media = [](const TMediaPromptText&) { return true; };
    Open("/call");
    ASSERT_TRUE(WaitFor([&] { return Title() == QStringLiteral("granted:1"); }));
    ASSERT_EQ(prompts->mediaAsks.size(), 1u);
    const TMediaPromptText& asked = prompts->mediaAsks[0];
    EXPECT_EQ(asked.Heading, "Allow access to your camera?");
    EXPECT_EQ(asked.Service, "Service: Team chat");
    EXPECT_EQ(asked.Site, "Requesting site: http://127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_EQ(asked.Embedding, "This choice applies to this request.");
    ASSERT_EQ(recording.answers.size(), 1u);
    EXPECT_TRUE(recording.answers[0].second);

    // In use: the red label in the bottom bar, and the state the main window polls.
    EXPECT_EQ(view->GetMediaCaptureState(), 2);
    ASSERT_NE(CaptureLabel(), nullptr);
    EXPECT_TRUE(view->BottomBar()->isVisible());
    EXPECT_TRUE(CaptureLabel()->isVisible());
    EXPECT_EQ(CaptureLabel()->text(), QStringLiteral("\u25CF camera in use"));

    // A navigation ends the page and what it captured.
    ASSERT_TRUE(Load(*view, server.Url("/elsewhere")));
    EXPECT_EQ(view->GetMediaCaptureState(), 0);
    EXPECT_FALSE(view->BottomBar()->isVisible());
}

TEST_F(CameraEngine, DeniedRequestLeavesNothingInUse)
{
    Open("/call#both");
    ASSERT_TRUE(WaitFor([&] { return Title() == QStringLiteral("denied:NotAllowedError"); }));
    ASSERT_EQ(prompts->mediaAsks.size(), 1u);
    EXPECT_EQ(prompts->mediaAsks[0].Heading, "Allow access to your camera and microphone?");
    EXPECT_EQ(recording.answers, (std::vector<std::pair<std::uint64_t, bool>>{{recording.answers.at(0).first, false}}));
    EXPECT_EQ(view->GetMediaCaptureState(), 0);
    EXPECT_FALSE(view->BottomBar()->isVisible());
}

TEST_F(CameraEngine, RequestAnsweredAfterThePageNavigatedAwayIsNotGranted)
{
    // The user says yes only after the page has gone somewhere else.
    prompts->media = [](const TMediaPromptText&) { return true; };
    const std::string elsewhere = server.Url("/elsewhere");
    int generation = -1;
    prompts->ready = [&] {
        if (generation < 0) {
            generation = view->PageBehaviour()->NavigationGeneration();
            view->Browser()->LoadUrl(elsewhere);
        }
        return view->PageBehaviour()->NavigationGeneration() > generation && view->PageAddress().toStdString() == elsewhere;
    };
    Open("/call");
    ASSERT_TRUE(WaitFor([&] { return !recording.answers.empty(); }));
    ASSERT_EQ(prompts->mediaAsks.size(), 1u) << "the user was asked";
    EXPECT_FALSE(recording.answers[0].second) << "but the page that asked was gone";
    Pump(300);
    EXPECT_EQ(recording.answers.size(), 1u);
    EXPECT_EQ(view->GetMediaCaptureState(), 0);
    EXPECT_FALSE(view->BottomBar()->isVisible());
}
