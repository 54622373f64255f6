#include "uQtEngine.h"

#include "uDiagnostics.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QTimer>
#include <QApplication>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <map>
#include <utility>

namespace lumivane::engine {

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// No exception may leave a Qt signal handler or virtual called by Qt.
template <typename F>
void Deliver(const char* what, F&& f) noexcept
{
    try {
        std::forward<F>(f)();
    } catch (const std::exception& e) {
        WriteDiagnostic(std::string("Lumivane: engine event ") + what + " failed: " + e.what());
    } catch (...) {
        WriteDiagnostic(std::string("Lumivane: engine event ") + what + " failed.");
    }
}

ResourceRequest ToResource(const QWebEngineUrlRequestInfo& info)
{
    ResourceRequest r;
    r.url = S(info.requestUrl().toString());
    r.firstPartyUrl = S(info.firstPartyUrl().toString());
    r.method = info.requestMethod().toStdString();
    r.resourceType = static_cast<int>(info.resourceType());
    r.mainFrame = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    return r;
}

class FunctionInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    explicit FunctionInterceptor(std::function<bool(const ResourceRequest&)> f, QObject* parent = nullptr)
        : QWebEngineUrlRequestInterceptor(parent), f_(std::move(f)) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        bool block = false;
        Deliver("request", [&] { block = f_ && f_(ToResource(info)); });
        if (block)
            info.block(true);
    }

private:
    std::function<bool(const ResourceRequest&)> f_;
};

QWebEngineScript ToQtScript(const DocumentScript& s)
{
    QWebEngineScript q;
    q.setName(Q(s.name));
    q.setSourceCode(Q(s.source));
    q.setInjectionPoint(QWebEngineScript::DocumentCreation);
    q.setWorldId(s.isolatedWorld ? QWebEngineScript::ApplicationWorld : QWebEngineScript::MainWorld);
    q.setRunsOnSubFrames(s.subFrames);
    return q;
}

class QtEngineBrowser;

// Qt opens a named profile at its default data folder (under XDG_DATA_HOME) before its storage
// path can be set, and leaves a settings file there that nothing ever removes. While a profile is
// made, the data home names a place where no folder can be made, so the engine keeps those
// settings in memory until the real folder is set. The variable exists already (PrepareEngine-
// Environment), so the swap replaces one pointer and never moves the environment that engine
// threads may be reading. Qt's warning that it could not make that folder is the expected
// outcome and is kept off standard error; every other message passes on.
constexpr const char* UnusableDataHomePath = "/dev/null";

QtMessageHandler g_previousHandler = nullptr;

void DropUnusableDataHomeWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("Cannot create directory ")) &&
        message.contains(QLatin1String(UnusableDataHomePath) + QLatin1Char('/')))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

class UnusableDataHome {
public:
    UnusableDataHome()
    {
        const char* old = std::getenv("XDG_DATA_HOME");
        if (old)
            old_ = old;
        ::setenv("XDG_DATA_HOME", UnusableDataHomePath, 1);
        g_previousHandler = qInstallMessageHandler(DropUnusableDataHomeWarning);
    }
    ~UnusableDataHome()
    {
        qInstallMessageHandler(g_previousHandler);
        ::setenv("XDG_DATA_HOME", old_.c_str(), 1);
    }
    UnusableDataHome(const UnusableDataHome&) = delete;
    UnusableDataHome& operator=(const UnusableDataHome&) = delete;

private:
    std::string old_;
};

// ---- Profile ------------------------------------------------------------------------------

class QtEngineProfile : public IEngineProfile {
public:
    explicit QtEngineProfile(const std::string& folder) : folder_(folder)
    {
        // The storage name only has to be unique per folder; the paths below are what count.
        const QByteArray name = QCryptographicHash::hash(Q(folder).toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
        {
            UnusableDataHome noDefaultFolder;
            profile_.reset(new QWebEngineProfile(QString::fromLatin1("lumivane-") + QString::fromLatin1(name)));
        }
        profile_->setPersistentStoragePath(Q(folder));
        profile_->setCachePath(Q(folder));
        profile_->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
        QWebEngineSettings* s = profile_->settings();
        s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
        s->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
        // A file dropped outside a page's drop zone must not turn the view into a file viewer.
        s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        QObject::connect(profile_.get(), &QWebEngineProfile::downloadRequested, profile_.get(),
                         [](QWebEngineDownloadRequest* d) { OnDownload(d); });
    }

    std::string Folder() const override { return folder_; }
    void AddDocumentScript(const DocumentScript& script) override { profile_->scripts()->insert(ToQtScript(script)); }
    void SetRequestInterceptor(std::function<bool(const ResourceRequest&)> f) override
    {
        if (!f) {
            profile_->setUrlRequestInterceptor(nullptr);
            interceptor_.reset();
            return;
        }
        auto next = std::make_unique<FunctionInterceptor>(std::move(f));
        profile_->setUrlRequestInterceptor(next.get());
        interceptor_ = std::move(next);
    }
    void ClearHttpCache() override { profile_->clearHttpCache(); }

    QWebEngineProfile* Qt() const { return profile_.get(); }

private:
    static void OnDownload(QWebEngineDownloadRequest* d);

    std::string folder_;
    // Declared before the profile so that it outlives it.
    std::unique_ptr<FunctionInterceptor> interceptor_;
    std::unique_ptr<QWebEngineProfile> profile_;
};

// ---- Page and view ------------------------------------------------------------------------

class QtEnginePage : public QWebEnginePage {
public:
    QtEnginePage(QWebEngineProfile* profile, QtEngineBrowser* owner, QObject* parent);
    // Null once the browser is gone (a page may outlive it while a nested dialog unwinds).
    QtEngineBrowser* Owner() const;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& sourceId) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles, const QStringList& accepted) override;
    // New windows are answered through newWindowRequested only.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    QPointer<QObject> owner_;
};

class QtEngineView : public QWebEngineView {
public:
    QtEngineView(IEngineEvents& events) : events_(&events)
    {
        setContextMenuPolicy(Qt::CustomContextMenu);
        setAcceptDrops(true);
        connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
            if (events_)
                Deliver("context menu", [&] { events_->OnContextMenu(p.x(), p.y()); });
        });
    }
    // The listener is gone: report nothing more.
    void Detach() { events_ = nullptr; }

    // The render widget is created (and may be replaced) by the engine: watch every child.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildPolished) {
            auto* child = static_cast<QChildEvent*>(e)->child();
            if (child && child->isWidgetType()) {
                child->removeEventFilter(this);
                child->installEventFilter(this);
            }
        }
        return QWebEngineView::event(e);
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (!events_)
            return QWebEngineView::eventFilter(watched, e);
        switch (e->type()) {
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(e);
            const int direction = ZoomKeyDirection(k->key(), static_cast<unsigned>(k->modifiers()));
            if (direction != 0) {
                Deliver("zoom key", [&] { events_->OnZoomKey(direction); });
                return true;
            }
            break;
        }
        case QEvent::FocusIn:
            Deliver("focus", [&] { events_->OnFocusChange(true); });
            break;
        case QEvent::FocusOut:
            Deliver("focus", [&] { events_->OnFocusChange(false); });
            break;
        case QEvent::DragEnter:
            NotifyDrag(static_cast<QDragEnterEvent*>(e));
            reported_ = e;   // it may travel on to this view unaccepted
            break;
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            reported_ = nullptr;
            break;
        default:
            break;
        }
        return QWebEngineView::eventFilter(watched, e);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        if (e != reported_)
            NotifyDrag(e);
        reported_ = nullptr;
        QWebEngineView::dragEnterEvent(e);
    }

private:
    void NotifyDrag(QDragEnterEvent* e)
    {
        if (!events_)
            return;
        bool files = false;
        if (const QMimeData* m = e->mimeData())
            for (const QUrl& u : m->urls())
                files = files || u.isLocalFile();
        Deliver("drag", [&] { events_->OnDragEnter(files); });
    }

    IEngineEvents* events_;
    const QEvent* reported_ = nullptr;   // a drag enter already reported by a child
};

// ---- Browser ------------------------------------------------------------------------------

std::atomic<std::uint32_t> g_nextWindowRequest{0};
std::atomic<std::uint64_t> g_nextTicket{0};

// How many listener calls that may wait in a nested event loop (a save dialog, a file chooser)
// are on the stack for one browser. Shared, so that it outlives the browser.
using SyncDepth = std::shared_ptr<int>;

class SyncCall {
public:
    explicit SyncCall(SyncDepth depth) : depth_(std::move(depth)) { ++*depth_; }
    ~SyncCall() { --*depth_; }
    SyncCall(const SyncCall&) = delete;
    SyncCall& operator=(const SyncCall&) = delete;

private:
    SyncDepth depth_;
};

// Deletes a browser's view (and its page) once no call of that page into a listener is on the
// stack any more: the engine must never lose a page inside one of its own calls. `keep` holds
// the profile until then, since a page goes before its profile.
void DeleteViewWhenIdle(QPointer<QWidget> view, SyncDepth depth, std::shared_ptr<QtEngineProfile> keep,
                        std::function<void()> then = {})
{
    if (*depth > 0) {
        QTimer::singleShot(20, qApp, [view, depth, keep, then] { DeleteViewWhenIdle(view, depth, keep, then); });
        return;
    }
    delete view.data();
    if (then)
        then();
}

class QtEngineBrowser : public QObject, public IEngineBrowser {
public:
    QtEngineBrowser(std::shared_ptr<QtEngineProfile> profile, IEngineEvents& events, const BrowserOptions& options)
        : profile_(std::move(profile)), events_(events)
    {
        view_ = new QtEngineView(events_);
        page_ = new QtEnginePage(profile_->Qt(), this, view_);
        page_->setBackgroundColor(Qt::white);
        requestFilter_ = new FunctionInterceptor(
            [this](const ResourceRequest& r) { return events_.OnResourceRequest(r); }, this);
        page_->setUrlRequestInterceptor(requestFilter_);
        view_->setPage(page_);
        Wire();
        for (const DocumentScript& script : options.scripts)
            page_->scripts().insert(ToQtScript(script));
        if (!options.startUrl.empty())
            page_->load(QUrl(Q(options.startUrl)));
        QMetaObject::invokeMethod(this, [this] { Deliver("created", [&] { events_.OnBrowserCreated(); }); },
                                  Qt::QueuedConnection);
    }

    ~QtEngineBrowser() override
    {
        if (*depth_ > 0 && view_) {
            // Destroyed from inside one of its own page's calls (its listener went away during a
            // dialog): the page must outlive that call. It reports nothing more and no longer
            // reaches this browser's request filter, which goes with this object.
            view_->Detach();
            if (page_)
                page_->setUrlRequestInterceptor(nullptr);
            view_->hide();
            view_->setParent(nullptr);
            DeleteViewWhenIdle(view_.data(), depth_, profile_);
            return;
        }
        // The page goes with its view, before the profile reference below is released.
        delete view_.data();
    }

    QWidget* Widget() override { return view_.data(); }
    void LoadUrl(const std::string& url) override { if (page_) page_->load(QUrl(Q(url))); }
    std::string Url() const override { return page_ ? S(page_->url().toString()) : std::string(); }
    void Reload() override { if (page_) page_->triggerAction(QWebEnginePage::Reload); }
    void GoBack() override { if (page_) page_->triggerAction(QWebEnginePage::Back); }
    void GoForward() override { if (page_) page_->triggerAction(QWebEnginePage::Forward); }
    bool CanGoBack() const override { return page_ && page_->history()->canGoBack(); }
    bool CanGoForward() const override { return page_ && page_->history()->canGoForward(); }
    void SetAudioMuted(bool muted) override { if (page_) page_->setAudioMuted(muted); }
    void SetZoomLevel(double level) override
    {
        zoomLevel_ = level;
        if (page_)
            page_->setZoomFactor(std::pow(1.2, level));
    }
    double ZoomLevel() const override { return zoomLevel_; }
    void ExecuteEdit(EditCommand c) override
    {
        if (!page_)
            return;
        static const QWebEnginePage::WebAction actions[] = {QWebEnginePage::Cut, QWebEnginePage::Copy,
                                                            QWebEnginePage::Paste, QWebEnginePage::SelectAll};
        page_->triggerAction(actions[static_cast<int>(c)]);
    }
    void RunScript(const std::string& source) override { if (page_) page_->runJavaScript(Q(source)); }
    void AddDocumentScript(const DocumentScript& script) override { if (page_) page_->scripts().insert(ToQtScript(script)); }
    void SetFocus(bool focused) override
    {
        if (!view_)
            return;
        if (focused)
            view_->setFocus(Qt::OtherFocusReason);
        else if (QWidget* f = view_->focusWidget())
            f->clearFocus();
    }
    void SetVisible(bool visible) override { if (page_) page_->setVisible(visible); }
    void AnswerPermission(std::uint64_t ticket, bool granted) override
    {
        auto it = permissions_.find(ticket);
        if (it == permissions_.end())
            return;
        it->second.answer = granted ? 1 : 0;
        // The engine answers camera and microphone requests front first, whatever origin it is
        // given: send the answers in the order the requests came.
        while (!mediaOrder_.empty()) {
            auto front = permissions_.find(mediaOrder_.front());
            if (front == permissions_.end()) {
                mediaOrder_.pop_front();
                continue;
            }
            if (front->second.answer < 0)
                break;
            mediaOrder_.pop_front();
            Send(front);
        }
        it = permissions_.find(ticket);
        if (it != permissions_.end() && !IsMedia(it->second.feature))
            Send(it);
    }

    void Close() override
    {
        if (closing_)
            return;
        closing_ = true;
        if (view_)
            view_->hide();
        QPointer<QtEngineBrowser> self(this);
        QMetaObject::invokeMethod(this, [this, self] {
            DeleteViewWhenIdle(view_.data(), depth_, profile_, [self] {
                if (self)
                    Deliver("closed", [&] { self->events_.OnBrowserClosed(); });
            });
        }, Qt::QueuedConnection);
    }
    bool IsClosing() const override { return closing_; }

    QtEngineProfile& Profile() const { return *profile_; }
    QWebEnginePage* Page() const { return page_.data(); }
    IEngineEvents& Events() const { return events_; }

    // Runs a listener call that may wait in a nested event loop; false when this browser was
    // destroyed or closed meanwhile (its answer is then dropped).
    template <typename F>
    bool CallWaiting(F&& call)
    {
        QPointer<QtEngineBrowser> self(this);
        const SyncDepth depth = depth_;
        {
            SyncCall guard(depth);
            std::forward<F>(call)();
        }
        return self && !self->closing_;
    }

    void OnDownloadRequested(QWebEngineDownloadRequest* d)
    {
        DownloadRequest r;
        r.id = d->id();
        r.url = S(d->url().toString());
        r.suggestedName = S(d->suggestedFileName());
        r.mimeType = S(d->mimeType());
        // The download belongs to the profile: keep it alive through a dialog even if every
        // browser of the profile goes meanwhile.
        const std::shared_ptr<QtEngineProfile> keep = profile_;
        DownloadDecision decision;
        const bool alive = CallWaiting([&] { Deliver("download", [&] { decision = events_.OnDownloadRequest(r); }); });
        if (!alive || !decision.accept || decision.fullPath.empty()) {
            d->cancel();
            KeepUntilLater(keep);
            return;
        }
        const QFileInfo target(Q(decision.fullPath));
        d->setDownloadDirectory(target.absolutePath());
        d->setDownloadFileName(target.fileName());
        // Reports go to the decision's listener for as long as the download lives.
        auto report = [progress = decision.progress, d] {
            if (!progress)
                return;
            DownloadUpdate u;
            u.id = d->id();
            switch (d->state()) {
            case QWebEngineDownloadRequest::DownloadCompleted: u.state = DownloadState::Complete; break;
            case QWebEngineDownloadRequest::DownloadCancelled: u.state = DownloadState::Canceled; break;
            case QWebEngineDownloadRequest::DownloadInterrupted: u.state = DownloadState::Interrupted; break;
            default: u.state = DownloadState::InProgress; break;
            }
            u.fullPath = S(QDir(d->downloadDirectory()).filePath(d->downloadFileName()));
            u.receivedBytes = d->receivedBytes();
            u.totalBytes = d->totalBytes();
            Deliver("download update", [&] { progress(u); });
        };
        connect(d, &QWebEngineDownloadRequest::stateChanged, d, report);
        connect(d, &QWebEngineDownloadRequest::receivedBytesChanged, d, report);
        d->accept();
        KeepUntilLater(keep);
    }

    QStringList ChooseFiles(QWebEnginePage::FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& accepted, bool& useDefault)
    {
        FileChooserRequest r;
        r.mode = mode == QWebEnginePage::FileSelectOpenMultiple ? FileChooserMode::OpenMultiple
               : mode == QWebEnginePage::FileSelectUploadFolder ? FileChooserMode::UploadFolder
               : mode == QWebEnginePage::FileSelectSave ? FileChooserMode::Save : FileChooserMode::Open;
        for (const QString& f : oldFiles)
            r.oldFiles.push_back(S(f));
        for (const QString& a : accepted)
            r.acceptedTypes.push_back(S(a));
        std::optional<std::vector<std::string>> chosen;
        const bool alive = CallWaiting([&] { Deliver("file chooser", [&] { chosen = events_.OnFileChooser(r); }); });
        useDefault = alive && !chosen;
        QStringList out;
        if (alive && chosen)
            for (const std::string& f : *chosen)
                out << Q(f);
        return out;
    }

private:
    void Wire()
    {
        QWebEnginePage* p = page_;
        connect(p, &QWebEnginePage::loadStarted, this, [this] {
            Deliver("load start", [&] { events_.OnLoadStart(); });
            ReportLoadingState(true);
        });
        connect(p, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            Deliver("load end", [&] { events_.OnLoadEnd(ok); });
            ReportLoadingState(false);
        });
        connect(p, &QWebEnginePage::urlChanged, this, [this](const QUrl& u) {
            Deliver("address", [&] { events_.OnAddressChange(S(u.toString())); });
        });
        connect(p, &QWebEnginePage::titleChanged, this,
                [this](const QString& t) { Deliver("title", [&] { events_.OnTitleChange(S(t)); }); });
        connect(p, &QWebEnginePage::iconUrlChanged, this,
                [this](const QUrl& u) { Deliver("favicon", [&] { events_.OnFaviconUrlChange(S(u.toString())); }); });
        connect(p, &QWebEnginePage::recentlyAudibleChanged, this,
                [this](bool a) { Deliver("audible", [&] { events_.OnAudibleChange(a); }); });
        connect(p, &QWebEnginePage::windowCloseRequested, this,
                [this] { Deliver("close request", [&] { events_.OnPageCloseRequest(); }); });
        connect(p, &QWebEnginePage::renderProcessTerminated, this,
                [this](QWebEnginePage::RenderProcessTerminationStatus s, int) {
                    Deliver("renderer gone", [&] {
                        events_.OnRenderProcessGone(s != QWebEnginePage::NormalTerminationStatus);
                    });
                });
        connect(p, &QWebEnginePage::newWindowRequested, this,
                [this](QWebEngineNewWindowRequest& r) { OnNewWindow(r); });
        connect(p, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, QWebEnginePage::Feature f) { OnPermission(origin, f); });
        connect(p, &QWebEnginePage::featurePermissionRequestCanceled, this,
                [this](const QUrl& origin, QWebEnginePage::Feature f) {
                    for (auto it = permissions_.begin(); it != permissions_.end(); ++it)
                        if (it->second.origin == origin && it->second.feature == f) {
                            permissions_.erase(it);
                            break;
                        }
                });
    }

    void ReportLoadingState(bool loading)
    {
        const bool back = CanGoBack(), forward = CanGoForward();
        Deliver("loading state", [&] { events_.OnLoadingStateChange(loading, back, forward); });
    }

    void OnNewWindow(QWebEngineNewWindowRequest& q)
    {
        NewWindowRequest r;
        r.id = ++g_nextWindowRequest;
        r.url = S(q.requestedUrl().toString());
        r.openerUrl = Url();
        switch (q.destination()) {
        case QWebEngineNewWindowRequest::InNewWindow: r.disposition = WindowDisposition::NewWindow; break;
        case QWebEngineNewWindowRequest::InNewTab: r.disposition = WindowDisposition::NewForegroundTab; break;
        case QWebEngineNewWindowRequest::InNewDialog: r.disposition = WindowDisposition::NewPopup; break;
        case QWebEngineNewWindowRequest::InNewBackgroundTab: r.disposition = WindowDisposition::NewBackgroundTab; break;
        }
        r.userGesture = q.isUserInitiated();
        IEngineBrowser* adopter = nullptr;
        Deliver("new window", [&] { adopter = events_.OnNewWindowRequest(r); });
        auto* target = dynamic_cast<QtEngineBrowser*>(adopter);
        if (!target || !target->Page() || target->Page()->profile() != page_->profile()) {
            if (adopter)
                WriteDiagnostic("Lumivane: a new window can only open in a browser of the same profile.");
            return;
        }
        q.openIn(target->Page());
    }

    static bool IsMedia(QWebEnginePage::Feature f)
    {
        return f == QWebEnginePage::MediaAudioCapture || f == QWebEnginePage::MediaVideoCapture ||
               f == QWebEnginePage::MediaAudioVideoCapture || f == QWebEnginePage::DesktopVideoCapture ||
               f == QWebEnginePage::DesktopAudioVideoCapture;
    }

    struct PendingPermission {
        QUrl origin;
        QWebEnginePage::Feature feature;
        int answer = -1;   // -1 not yet, 0 denied, 1 granted
    };

    void Send(std::map<std::uint64_t, PendingPermission>::iterator it)
    {
        const PendingPermission p = it->second;
        permissions_.erase(it);
        if (page_)
            page_->setFeaturePermission(p.origin, p.feature,
                                        p.answer == 1 ? QWebEnginePage::PermissionGrantedByUser
                                                      : QWebEnginePage::PermissionDeniedByUser);
    }

    // Releases a profile reference only after the engine's current call has returned.
    static void KeepUntilLater(const std::shared_ptr<QtEngineProfile>& profile)
    {
        QTimer::singleShot(0, qApp, [profile] {});
    }

    void OnPermission(const QUrl& origin, QWebEnginePage::Feature f)
    {
        PermissionRequest r;
        r.ticket = ++g_nextTicket;
        r.origin = S(origin.toString());
        switch (f) {
        case QWebEnginePage::MediaAudioCapture: r.kind = PermissionKind::Microphone; break;
        case QWebEnginePage::MediaVideoCapture: r.kind = PermissionKind::Camera; break;
        case QWebEnginePage::MediaAudioVideoCapture: r.kind = PermissionKind::CameraAndMicrophone; break;
        case QWebEnginePage::Notifications: r.kind = PermissionKind::Notifications; break;
        case QWebEnginePage::Geolocation: r.kind = PermissionKind::Geolocation; break;
        case QWebEnginePage::DesktopVideoCapture:
        case QWebEnginePage::DesktopAudioVideoCapture: r.kind = PermissionKind::ScreenCapture; break;
        default: r.kind = PermissionKind::Other; break;
        }
        permissions_[r.ticket] = PendingPermission{origin, f};
        if (IsMedia(f))
            mediaOrder_.push_back(r.ticket);
        bool later = false;
        Deliver("permission", [&] { later = events_.OnPermissionRequest(r); });
        if (!later)
            AnswerPermission(r.ticket, false);
    }

    std::shared_ptr<QtEngineProfile> profile_;
    IEngineEvents& events_;
    QPointer<QtEngineView> view_;
    QPointer<QtEnginePage> page_;
    FunctionInterceptor* requestFilter_ = nullptr;   // child of this; outlives the page
    std::map<std::uint64_t, PendingPermission> permissions_;
    std::deque<std::uint64_t> mediaOrder_;   // camera and microphone tickets in arrival order
    SyncDepth depth_ = std::make_shared<int>(0);
    double zoomLevel_ = 0;
    bool closing_ = false;
};

QtEnginePage::QtEnginePage(QWebEngineProfile* profile, QtEngineBrowser* owner, QObject* parent)
    : QWebEnginePage(profile, parent), owner_(owner)
{
}

QtEngineBrowser* QtEnginePage::Owner() const { return static_cast<QtEngineBrowser*>(owner_.data()); }

void QtEnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                            const QString& sourceId)
{
    ConsoleMessage m;
    m.level = level == ErrorMessageLevel ? ConsoleLevel::Error
            : level == WarningMessageLevel ? ConsoleLevel::Warning : ConsoleLevel::Info;
    m.text = S(message);
    m.sourceId = S(sourceId);
    m.line = line;
    if (QtEngineBrowser* owner = Owner())
        Deliver("console", [&] { owner->Events().OnConsoleMessage(m); });
}

bool QtEnginePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    NavigationRequest r;
    r.url = S(url.toString());
    r.mainFrame = isMainFrame;
    switch (type) {
    case NavigationTypeLinkClicked: r.kind = NavigationKind::LinkClicked; break;
    case NavigationTypeTyped: r.kind = NavigationKind::Typed; break;
    case NavigationTypeFormSubmitted: r.kind = NavigationKind::FormSubmitted; break;
    case NavigationTypeBackForward: r.kind = NavigationKind::BackForward; break;
    case NavigationTypeReload: r.kind = NavigationKind::Reload; break;
    case NavigationTypeRedirect: r.kind = NavigationKind::Redirect; break;
    default: r.kind = NavigationKind::Other; break;
    }
    QtEngineBrowser* owner = Owner();
    if (!owner)
        return false;
    bool allow = true;
    Deliver("navigation", [&] { allow = owner->Events().OnNavigationRequest(r); });
    return allow;
}

QStringList QtEnginePage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles, const QStringList& accepted)
{
    QtEngineBrowser* owner = Owner();
    if (!owner)
        return {};
    bool useDefault = false;
    const QStringList chosen = owner->ChooseFiles(mode, oldFiles, accepted, useDefault);
    if (useDefault)
        return QWebEnginePage::chooseFiles(mode, oldFiles, accepted);
    return chosen;
}

void QtEngineProfile::OnDownload(QWebEngineDownloadRequest* d)
{
    // A download request must be answered inside this signal.
    if (auto* page = dynamic_cast<QtEnginePage*>(d->page())) {
        if (QtEngineBrowser* owner = page->Owner()) {
            owner->OnDownloadRequested(d);
            return;
        }
    }
    d->cancel();
}

// ---- Engine -------------------------------------------------------------------------------

class QtEngine : public IEngine {
public:
    std::shared_ptr<IEngineProfile> OpenProfile(const std::string& folder) override
    {
        if (folder.empty() || !QFileInfo(Q(folder)).isDir())
            return nullptr;
        return registry_.Open(folder, [](const std::string& key) -> std::shared_ptr<IEngineProfile> {
            return std::make_shared<QtEngineProfile>(key);
        });
    }

    std::unique_ptr<IEngineBrowser> CreateBrowser(std::shared_ptr<IEngineProfile> profile, IEngineEvents& events,
                                                  const BrowserOptions& options) override
    {
        auto qtProfile = std::dynamic_pointer_cast<QtEngineProfile>(profile);
        if (!qtProfile)
            return nullptr;
        return std::make_unique<QtEngineBrowser>(std::move(qtProfile), events, options);
    }

private:
    ProfileRegistry registry_;
};

} // namespace

void PrepareEngineEnvironment()
{
    // The XDG default, written out, so that later swaps find the variable in place.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if ((!dataHome || !*dataHome) && home && *home)
        ::setenv("XDG_DATA_HOME", (std::string(home) + "/.local/share").c_str(), 1);
}

std::unique_ptr<IEngine> MakeQtEngine() { return std::make_unique<QtEngine>(); }

IEngine& DefaultEngine()
{
    static QtEngine engine;
    return engine;
}

} // namespace lumivane::engine
