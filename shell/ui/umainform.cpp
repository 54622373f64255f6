/*
 * Runs one web service view: an engine-drawn page above a bottom bar, with its settings, its
 * pop-out windows and a close that waits for the browser. FormActivate creates the browser, and
 * the engine then calls back through the On... methods, with page, download and permission matters
 * handed to FPageBehaviour, FDownloads and FMediaPermissions. For mail providers a spare form
 * waits in FPopupReady; StartServicePopup gives it a browser on the opener's profile and moves it
 * to FPopupChildren, which the setters walk to pass settings on. Closing takes several rounds of
 * closeEvent: the pop-outs go first, then the browser, then the form.
 */
#include "umainform.h"

#include "uCalendarIdentifiers.h"
#include "uEngineLog.h"
#include "uLumivaneError.h"
#include "uServiceDownloads.h"
#include "uServiceMediaPermissions.h"
#include "uServicePageBehaviour.h"
#include "uViewPrompts.h"
#include "uPaths.h"
#include "uUserErrors.h"
#include "uWindowsUi.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

using namespace lumivane::engine;

namespace {

// Providers whose compose windows open in a pop-out of their own.
bool HasMailPopouts(const QString& provider)
{
    // The names are compared exactly, in lower case. For any other provider PreparePopupMsg makes
    // no spare, so StartServicePopup has nothing to hand out.
    return provider == QLatin1String("gmail") || provider == QLatin1String("outlook") ||
           provider == QLatin1String("outlookcom") || provider == QLatin1String("zoho");
}

// Read from the environment on each call; values other than exactly "1" leave the diagnostic lines
// off.
bool DropDiagnostics() { return qEnvironmentVariable("LUMIVANE_DROP_DIAGNOSTIC") == QLatin1String("1"); }

TWindowsToolbarButton* MakeBarButton(QWidget* parent, const QString& caption, const QString& hint, int width,
                                     int points)
{
    auto* b = new TWindowsToolbarButton(parent);
    b->setText(caption);
    b->setToolTip(hint);
    b->setFixedWidth(width);
    b->setFont(QFont(QStringLiteral("Segoe UI"), points));
    return b;
}

} // namespace

// Without an engine the default one is used. Pop-outs are given the opener's through &FEngine, so
// a view and its pop-outs run on the same engine.
TMainForm::TMainForm(QWidget* parent, IEngine* engine)
    : QWidget(parent), FEngine(engine ? *engine : DefaultEngine())
{
    // 1. Font and initial state.
    setFont(QFont(QStringLiteral("Lato")));
    resize(1024, 768);

    // 3. The page token.
    std::string token;
    // Happens before the helpers exist. A throw from a constructor skips the destructor, which
    // uses FPageBehaviour without a check.
    if (!TryNewBracedGuid(token))
        throw ELumivaneError("Unable to initialize Gmail account detection.");
    FGmailToken = ToQ(token);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The surface of the browser: the engine paints it and takes its input.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    Panel1->setAutoFillBackground(true);
    QPalette white = Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(white);
    layout->addWidget(Panel1, 1);

    // 5.-8. The bottom bar, the edit menu and the media label.
    BuildBottomBar();
    layout->addWidget(AddressPnl);
    // Needs the bar and its buttons, so it has to follow BuildBottomBar.
    ApplyWindowsTheme(WindowsAppsUseDarkMode());
    BuildEditMenu();

    // 10. Page scripts and what the view does with its page; downloads and permissions.
    FPageBehaviour = new TServicePageBehaviour(*this);
    FDownloads = new TServiceDownloads(*this);
    FMediaPermissions = new TServiceMediaPermissions(*this);
    FPrompts = DefaultViewPrompts();
}

TMainForm::~TMainForm()
{
    // A DevTools front end goes before the page and profile it belongs to.
    FPageBehaviour->BrowserClosing();
    // A pop-out leaves its opener's children; the opener resumes a close that waited for it.
    if (TMainForm* opener = FPopupOpener.data()) {
        const auto before = opener->FPopupChildren.size();
        // `this` is still found here because a QPointer is cleared in the base classes'
        // destructors, which run later. Entries of pop-outs that are already gone are dropped in
        // the same pass.
        opener->FPopupChildren.removeIf([this](const QPointer<TMainForm>& c) { return c.isNull() || c.data() == this; });
        // A spare that was never used has an opener but is not among its children, so its end does
        // not normally wake the opener. The call is bound to the opener and is dropped if that is
        // destroyed first.
        if (opener->FPopupChildren.size() != before)
            QMetaObject::invokeMethod(opener, [opener] {
                GuardedTick("Lumivane: ", [opener] { opener->ResumePopupCloseMsg(); });
            }, Qt::QueuedConnection);
    }
    // The unused spare has no parent, so nothing else would delete it. Deleting the null pointer
    // of a view without a spare does nothing.
    delete FPopupReady.data();
    FPopupChildren.clear();
    // The page before its profile.
    FBrowser.reset();
    // Gives up this form's share of the profile. Pop-outs hold shares of their own, so the profile
    // lasts as long as one of them needs it.
    FRequestContext.reset();
}

// Queues a member function without arguments. Engine callbacks such as OnBrowserClosed use it so
// that they have returned to the engine before the form closes itself or builds another form.
template <typename F>
void TMainForm::Post(F&& step)
{
    // Dropped by Qt when this view is destroyed before the queue reaches it.
    QMetaObject::invokeMethod(this, [this, s = std::forward<F>(step)]() mutable {
        GuardedTick("Lumivane: ", [&] { (this->*s)(); });
    }, Qt::QueuedConnection);
}

void TMainForm::BuildBottomBar()
{
    // This hidden combo box is the store of the current address, read by Address() and
    // FormActivate. The visible edit follows it through the editTextChanged connection below, but
    // not the other way round: what the user types does not change Address() until SetAddress is
    // called, for instance by OnAddressChange.
    AddressCb = new QComboBox(this);
    AddressCb->setEditable(true);
    AddressCb->setFocusPolicy(Qt::NoFocus);
    AddressCb->hide();
    GoBtn = new QPushButton(QStringLiteral("Go"), this);
    GoBtn->setFocusPolicy(Qt::NoFocus);
    GoBtn->hide();

    AddressPnl = new QWidget(this);
    AddressPnl->setObjectName(QStringLiteral("AddressPnl"));
    AddressPnl->setFixedHeight(28);
    AddressPnl->setAutoFillBackground(true);
    auto* bar = new QHBoxLayout(AddressPnl);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);

    BackBtn = MakeBarButton(AddressPnl, QString(QChar(0x2190)), QStringLiteral("Back"), 36, 13);
    // Back and Forward stay disabled until OnLoadingStateChange reports that there is history to
    // move through.
    BackBtn->setEnabled(false);
    ForwardBtn = MakeBarButton(AddressPnl, QString(QChar(0x2192)), QStringLiteral("Forward"), 36, 13);
    ForwardBtn->setEnabled(false);
    ZoomInBtn = MakeBarButton(AddressPnl, QStringLiteral("+"), QStringLiteral("Zoom in"), 32, 12);
    ZoomOutBtn = MakeBarButton(AddressPnl, QString(QChar(0x2212)), QStringLiteral("Zoom out"), 32, 12);
    WindowsGoBtn = MakeBarButton(AddressPnl, QStringLiteral("Go"), QStringLiteral("Open address"), 44, 9);
    WindowsGoBtn->setFont(font());
    WindowsAddress = new TWindowsAddressHost(AddressPnl);
    WindowsAddress->Edit()->setText(AddressCb->currentText());

    FMediaStatusLabel = new QLabel(AddressPnl);
    FMediaStatusLabel->setFixedWidth(180);
    FMediaStatusLabel->setAlignment(Qt::AlignCenter);
    FMediaStatusLabel->setTextFormat(Qt::PlainText);
    QFont mediaFont = font();
    mediaFont.setPointSize(9);
    mediaFont.setBold(true);
    FMediaStatusLabel->setFont(mediaFont);
    QPalette red = FMediaStatusLabel->palette();
    red.setColor(QPalette::WindowText, QColor(210, 65, 60));
    FMediaStatusLabel->setPalette(red);
    FMediaStatusLabel->setToolTip(QStringLiteral("Camera or microphone is active in this service"));

    bar->addWidget(BackBtn);
    bar->addWidget(ForwardBtn);
    bar->addWidget(WindowsAddress, 1);
    bar->addWidget(FMediaStatusLabel);
    bar->addWidget(WindowsGoBtn);
    bar->addWidget(ZoomOutBtn);
    bar->addWidget(ZoomInBtn);

    // Wraps a step so that it runs inside GuardedCall. The returned lambda holds its own copy of
    // `step`, so it can outlive this method.
    auto guarded = [this](auto step) {
        return [this, step] { GuardedCall(this, QString(), [&] { step(); }); };
    };
    connect(BackBtn, &QAbstractButton::clicked, this, guarded([this] { if (FBrowser) FBrowser->GoBack(); }));
    connect(ForwardBtn, &QAbstractButton::clicked, this, guarded([this] { if (FBrowser) FBrowser->GoForward(); }));
    connect(ZoomInBtn, &QAbstractButton::clicked, this, guarded([this] { AdjustServiceZoom(1); }));
    connect(ZoomOutBtn, &QAbstractButton::clicked, this, guarded([this] { AdjustServiceZoom(-1); }));
    // Shared by the Go button and the Return key. Surrounding spaces are dropped, and a blank
    // address, a missing browser or a closing view does nothing.
    auto go = guarded([this] {
        const QString address = WindowsAddress->Edit()->text().trimmed();
        if (FBrowser && !FClosing && !address.isEmpty())
            FBrowser->LoadUrl(FromQ(address));
    });
    connect(WindowsGoBtn, &QAbstractButton::clicked, this, go);
    connect(WindowsAddress->Edit(), &QLineEdit::returnPressed, this, go);
    connect(AddressCb, &QComboBox::editTextChanged, WindowsAddress->Edit(), &QLineEdit::setText);

    // All bar controls, and the bar itself, stay hidden until a feature shows them.
    for (QWidget* w : {static_cast<QWidget*>(BackBtn), static_cast<QWidget*>(ForwardBtn),
                       static_cast<QWidget*>(ZoomInBtn), static_cast<QWidget*>(ZoomOutBtn),
                       static_cast<QWidget*>(WindowsGoBtn), static_cast<QWidget*>(WindowsAddress),
                       static_cast<QWidget*>(FMediaStatusLabel)})
        w->hide();
    // BrowserCreatedMsg enables the bar again, once there is a page for its controls to act on.
    AddressPnl->setEnabled(false);
    AddressPnl->hide();
}

void TMainForm::BuildEditMenu()
{
    FEditMenu = new QMenu(this);
    // The position in this list is the tag that EditClick casts to EditCommand, so the order must
    // match that enumeration.
    const char* captions[] = {"Cut", "Copy", "Paste", "Select All"};
    for (int tag = 0; tag < 4; ++tag) {
        QAction* a = FEditMenu->addAction(QString::fromLatin1(captions[tag]));
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, tag] { GuardedCall(this, QString(), [&] { EditClick(tag); }); });
    }
}

// ---- Properties ---------------------------------------------------------------------------

QString TMainForm::Address() const { return AddressCb->currentText(); }

void TMainForm::SetAddress(const QString& value)
{
    AddressCb->setEditText(value);
    // Set directly as well, because the combo box signals just a changed text. If the user has
    // typed over the address and the page reports the same address again, the combo box stays
    // silent and this line restores the edit.
    WindowsAddress->Edit()->setText(value);
}

// Returns a separate list without the pop-outs that are already gone, so callers can loop over it
// while closing a child changes FPopupChildren.
QList<TMainForm*> TMainForm::PopupChildren() const
{
    QList<TMainForm*> out;
    for (const QPointer<TMainForm>& c : FPopupChildren)
        if (c)
            out.append(c.data());
    return out;
}

// Settings that a pop-out follows from its opener, for as long as it lives.
void TMainForm::CopySettingsTo(TMainForm& popup) const
{
    popup.FServiceProvider = FServiceProvider;
    popup.FNotificationName = FNotificationName;
    popup.FAdBlocking.store(FAdBlocking.load());
    popup.FNotificationMuted.store(FNotificationMuted.load());
    // Goes through the setter because that also mutes an existing browser. A pop-out being
    // prepared has none yet, so the value is just stored and OnBrowserCreated acts on it.
    popup.SetAudioEnabled(FAudioEnabled.load() != 0);
    popup.FThemeMode = FThemeMode;
    popup.FPrompts = FPrompts;
    FDownloads->CopyHandlersTo(*popup.FDownloads);
}

void TMainForm::SetPrompts(std::shared_ptr<IViewPrompts> prompts)
{
    // A null argument brings back the default prompts. The children are given the resulting
    // object, so the whole group shares one.
    FPrompts = prompts ? std::move(prompts) : DefaultViewPrompts();
    // The spare in FPopupReady is not reached by this loop, nor by those of the other setters;
    // StartServicePopup copies the settings to it again when it is used.
    for (TMainForm* c : PopupChildren())
        c->SetPrompts(FPrompts);
}

void TMainForm::SetOnDownloadChanged(std::function<void(const QString&, const QString&)> handler)
{
    FDownloads->SetOnDownloadChanged(std::move(handler));
    for (TMainForm* c : PopupChildren())
        FDownloads->CopyHandlersTo(*c->FDownloads);
}

void TMainForm::SetOnDownloadDetected(std::function<void()> handler)
{
    FDownloads->SetOnDownloadDetected(std::move(handler));
    for (TMainForm* c : PopupChildren())
        FDownloads->CopyHandlersTo(*c->FDownloads);
}

void TMainForm::SetNotificationMuted(bool value)
{
    FNotificationMuted.store(value ? 1 : 0);
    for (TMainForm* c : PopupChildren())
        c->SetNotificationMuted(value);
}

void TMainForm::SetAudioEnabled(bool enabled)
{
    FAudioEnabled.store(enabled ? 1 : 0);
    // Before the browser exists the stored value is enough, since OnBrowserCreated mutes a new
    // browser according to it.
    if (FBrowser && !FClosing)
        FBrowser->SetAudioMuted(!enabled);
    for (TMainForm* c : PopupChildren())
        c->SetAudioEnabled(enabled);
}

void TMainForm::SetAdBlockingEnabled(bool value)
{
    FAdBlocking.store(value ? 1 : 0);
    for (TMainForm* c : PopupChildren())
        c->SetAdBlockingEnabled(value);
}

void TMainForm::SetThemeMode(int mode)
{
    // Modes other than 1 and 2 count as 0, so 7 is stored as 0. The children receive the raw value
    // and reduce it in the same way.
    FThemeMode = (mode == 1 || mode == 2) ? mode : 0;
    FPageBehaviour->ApplyTheme();
    for (TMainForm* c : PopupChildren())
        c->SetThemeMode(mode);
}

// Colours the bottom bar and its controls; the page's own look is set through SetThemeMode.
void TMainForm::ApplyWindowsTheme(bool dark)
{
    QPalette p = AddressPnl->palette();
    p.setColor(QPalette::Window, dark ? QColor(12, 25, 42) : QColor(242, 239, 231));
    AddressPnl->setPalette(p);
    for (TWindowsToolbarButton* b : {BackBtn, ForwardBtn, ZoomInBtn, ZoomOutBtn, WindowsGoBtn})
        b->SetDark(dark);
    WindowsAddress->SetDark(dark);
}

void TMainForm::AdjustServiceZoom(int direction)
{
    // Direction 0 resets the zoom, and other values move it by half a level each. Ten steps of 1
    // from 0 reach the limit of 5.0, and a further step stays there. The level is kept without a
    // browser as well, for OnBrowserCreated to apply.
    FZoomLevel = direction == 0 ? 0.0 : std::clamp(FZoomLevel + direction * 0.5, -5.0, 5.0);
    ApplyZoom();
}

void TMainForm::ApplyZoom()
{
    if (FBrowser && !FClosing)
        FBrowser->SetZoomLevel(FZoomLevel);
}

void TMainForm::EditClick(int tag)
{
    // The range test comes before the casts below, so just the four tags of the edit menu reach
    // the engine.
    if (!FBrowser || FClosing || tag < 0 || tag > 3)
        return;
    if (tag == static_cast<int>(EditCommand::Paste)) {
        // Only text is pasted; an empty clipboard does nothing.
        const QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard || clipboard->text().isEmpty())
            return;
        FocusBrowser();
    }
    FBrowser->ExecuteEdit(static_cast<EditCommand>(tag));
}

void TMainForm::FocusBrowser()
{
    if (FBrowser && !FClosing)
        FBrowser->SetFocus(true);
}

// ---- Browser start ------------------------------------------------------------------------

void TMainForm::EnsureRequestContext()
{
    // Three sources in order: the profile this form already holds, one that another view has put
    // into the shared slot, and a new one opened from FProfilePath. A pop-out has its opener's
    // profile from the start and returns here. A failure throws before the form or the slot is
    // changed, so a later attempt starts afresh.
    if (FRequestContext)
        return;
    if (FSharedContextSlot && *FSharedContextSlot) {
        FRequestContext = *FSharedContextSlot;
        return;
    }
    const std::string folder = FromQ(FProfilePath);
    if (folder.empty() || !ForceDirectories(folder))
        throw ELumivaneError("Cannot create the service profile directory");
    std::shared_ptr<IEngineProfile> profile = FEngine.OpenProfile(folder);
    if (!profile)
        throw ELumivaneError("Cannot create the service browser profile");
    // The slot is filled before the move below, which leaves `profile` empty.
    if (FSharedContextSlot)
        *FSharedContextSlot = profile;
    FRequestContext = std::move(profile);
}

BrowserOptions TMainForm::PageOptions() const
{
    BrowserOptions options;
    // The notification bridge runs in every document of the page, before the page's scripts.
    const std::string& bridge = FPageBehaviour->Scripts().Notification;
    if (!bridge.empty())
        options.scripts.push_back({"notification-bridge", bridge, false, true});
    return options;
}

void TMainForm::FormActivate()
{
    // Further activations do nothing once the browser exists. A prepared pop-out is held back by
    // FPreventStart, because StartServicePopup creates its browser. If a step below throws,
    // FBrowserStarted stays false and the next activation tries again.
    if (FPreventStart || FClosing || FBrowserStarted || FBrowser)
        return;
    EnsureRequestContext();
    BrowserOptions options = PageOptions();
    options.startUrl = FPageBehaviour->FirstAddress(FromQ(AddressCb->currentText()));
    FBrowser = FEngine.CreateBrowser(FRequestContext, *this, options);
    if (!FBrowser)
        throw ELumivaneError("Cannot create the service browser");
    if (QWidget* surface = FBrowser->Widget())
        Panel1->layout()->addWidget(surface);
    // From here on closeEvent waits for the browser instead of closing at once.
    FBrowserStarted = true;
}

void TMainForm::OnBrowserCreated()
{
    // Applies the mute and zoom that were chosen before there was a browser. FBrowser is used
    // without a check, so this callback needs the result of CreateBrowser to be stored already.
    if (FAudioEnabled.load() == 0)
        FBrowser->SetAudioMuted(true);
    ApplyZoom();
    FPageBehaviour->BrowserCreated();
    BrowserCreatedMsg();
}

void TMainForm::InitializeDragAndDrop()
{
    // The engine's surface takes file drops itself; what is left is the diagnostic.
    QWidget* surface = FBrowser ? FBrowser->Widget() : nullptr;
    // Runs once for each view. Without a surface the flag stays false, so a later call can still
    // do the work.
    if (FDropRegistered || !surface)
        return;
    surface->setAcceptDrops(true);
    FDropRegistered = true;
    if (DropDiagnostics())
        EngineLogLine(EngineLogSeverity::Error, "Native file drop registered");
}

void TMainForm::OnDragEnter(bool hasFiles)
{
    if (DropDiagnostics())
        EngineLogLine(EngineLogSeverity::Error,
                      std::string("Native drag entered, files=") + (hasFiles ? "True" : "False"));
}

void TMainForm::BrowserCreatedMsg()
{
    InitializeDragAndDrop();
    // Set for service views too, where PreparePopupMsg requires it. It has to come before the
    // close() below: otherwise closeEvent would take the pop-out as still being created and ignore
    // the close again.
    FPopupCreated = true;
    if (IsPopout()) {
        TMainForm* opener = FPopupOpener.data();
        // A pop-out is dropped without being shown if it was told to close while its browser was
        // being created, or if its opener is gone or closing.
        if (FPopupCloseRequested || !opener || opener->FPopupShutdown) {
            close();
            return;
        }
        setWindowTitle(FNotificationName + QStringLiteral(" \u2014 Message"));
        show();
        FocusBrowser();
    }
    AddressPnl->setEnabled(true);
    // The view may have been given the focus before its browser existed; it is passed on now.
    if (FWindowsPanelFocused.load() != 0)
        FocusBrowser();
    // Queued, so the spare form is built after the engine's creation callback has returned.
    Post(&TMainForm::PreparePopupMsg);
}

// ---- Pop-outs -----------------------------------------------------------------------------

void TMainForm::PreparePopupMsg()
{
    // Since this runs from the queue, the state is tested again: the view may have begun to close,
    // or a spare may already be there. At most one spare is kept.
    if (!HasMailPopouts(FServiceProvider) || FClosing || FPopupShutdown || !FPopupCreated || FPopupReady)
        return;
    // Held by a unique_ptr until it is handed to FPopupReady, so an exception during the setup
    // does not leak the form.
    auto spare = std::make_unique<TMainForm>(nullptr, &FEngine);
    spare->FPopupOpener = this;
    spare->FIsPopout = true;
    // Keeps an activation of the spare from starting a browser with an address of its own.
    spare->FPreventStart = true;
    CopySettingsTo(*spare);
    spare->FRequestContext = FRequestContext;
    spare->FProfilePath = FProfilePath;
    // A pop-out has no parent, so it deletes itself when closed; its destructor then takes it off
    // the opener's list.
    spare->setAttribute(Qt::WA_DeleteOnClose, true);
    spare->setGeometry(0, 0, 900, 700);
    // Half of 900 by 700 is 450 by 350, which centres the window. On an available area of 1920 by
    // 1080 at the origin, the centre (959, 539) gives the top left corner (509, 189).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        spare->move(screen->availableGeometry().center() - QPoint(450, 350));
    if (!FPopupShutdown && !FPopupReady)
        FPopupReady = spare.release();
}

IEngineBrowser* TMainForm::StartServicePopup(const NewWindowRequest& request)
{
    // The engine gets its answer as the return value, so there is no time to wait for a spare
    // here: without one the result is nullptr.
    if (FPopupShutdown || FClosing || !FPopupReady)
        return nullptr;
    TMainForm* spare = FPopupReady.data();
    // The pop-out takes the settings as they are now, not as they were when it was prepared.
    CopySettingsTo(*spare);
    const BrowserOptions options = spare->PageOptions();
    spare->FBrowser = FEngine.CreateBrowser(spare->FRequestContext, *spare, options);
    // The spare stays in FPopupReady after a failure and can serve the next request.
    if (!spare->FBrowser)
        return nullptr;
    if (QWidget* surface = spare->FBrowser->Widget())
        spare->Panel1->layout()->addWidget(surface);
    // Cleared before PreparePopupMsg is posted, which would otherwise find a spare and not build
    // the next one. The pop-out just started becomes visible later, in BrowserCreatedMsg.
    FPopupReady = nullptr;
    spare->FPopupId = request.id;
    spare->FBrowserStarted = true;
    FPopupChildren.append(spare);
    Post(&TMainForm::PreparePopupMsg);
    return spare->FBrowser.get();
}

IEngineBrowser* TMainForm::OnNewWindowRequest(const NewWindowRequest& request)
{
    return FPageBehaviour->NewWindowRequest(request);
}

void TMainForm::OnPageCloseRequest()
{
    // A compose window that closes itself closes its pop-out; a service view stays.
    if (IsPopout())
        close();
}

void TMainForm::ResumePopupCloseMsg()
{
    // Posted by the destructor of a pop-out. It closes this view just when closeEvent had already
    // begun to shut it down; a pop-out closed by the user leaves the view open.
    if (FPopupShutdown)
        close();
}

// ---- Close protocol -----------------------------------------------------------------------

void TMainForm::closeEvent(QCloseEvent* event)
{
    // 1. A pop-out whose browser is still being created closes once it exists.
    if (IsPopout() && FBrowserStarted && !FPopupCreated) {
        // BrowserCreatedMsg sees this flag and calls close() again, this time past this step.
        FPopupCloseRequested = true;
        event->ignore();
        return;
    }
    // 2. No new pop-outs; live ones close first.
    FPopupShutdown = true;
    delete FPopupReady.data();
    const QList<TMainForm*> children = PopupChildren();
    if (!children.isEmpty()) {
        // The close is taken up again later: the destructor of each child posts
        // ResumePopupCloseMsg, which calls close(). With two children, the end of the first comes
        // back here and is ignored once more, and the end of the second lets the close go on. A
        // child that already has a close pending from step 1 is not asked twice.
        event->ignore();
        for (TMainForm* child : children)
            if (!child->FPopupCloseRequested)
                child->close();
        return;
    }
    // 3. Nothing was started: close at once.
    if (!FBrowserStarted) {
        FCanClose = true;
        event->accept();
        return;
    }
    // 4. Wait for the browser.
    if (FCanClose) {
        // Reached in the second round, after OnBrowserClosed has set the flag.
        event->accept();
        return;
    }
    event->ignore();
    // Close attempts repeated while the browser is shutting down are ignored without asking it
    // again.
    if (!FClosing) {
        // Set before hide() and the dialogs: the hide event then no longer reaches the browser
        // through ApplyVisibility, and code that runs on from a rejected dialog finds the view
        // closing. FBrowser->Close() is answered by OnBrowserClosed.
        FClosing = true;
        hide();
        // A dialog of this view that is still open would only delay the close: its answer is
        // no longer wanted.
        for (QDialog* dialog : findChildren<QDialog*>())
            dialog->reject();
        FPageBehaviour->BrowserClosing();
        if (FBrowser)
            FBrowser->Close();
    }
}

void TMainForm::OnBrowserClosed()
{
    // Makes the close() in BrowserCloseFormMsg succeed. That call is queued because the browser
    // goes away with the form, which must not happen while the engine is still inside this
    // callback.
    FCanClose = true;
    FMediaPermissions->PageEnded();
    Post(&TMainForm::BrowserCloseFormMsg);
}

void TMainForm::BrowserCloseFormMsg()
{
    FCloseCompleted = true;
    close();
    // Emitting after close() works for pop-outs as well, since Qt deletes a window with
    // WA_DeleteOnClose through deleteLater, so this object still exists here.
    emit BrowserClosed();
}

// ---- Focus, visibility, input -------------------------------------------------------------

void TMainForm::ApplyVisibility(bool visible)
{
    if (!FBrowser || FClosing)
        return;
    if (visible) {
        FBrowser->SetVisible(true);
        if (FWindowsPanelFocused.load() != 0)
            FBrowser->SetFocus(true);
    } else {
        // Keep the flag: the browser gets the focus back when the view is shown again.
        const int focused = FWindowsPanelFocused.load();
        // Taking the focus away may make the engine report OnFocusChange(false), which clears the
        // flag; the value saved above is put back afterwards.
        FBrowser->SetFocus(false);
        FBrowser->SetVisible(false);
        FWindowsPanelFocused.store(focused);
    }
}

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ApplyVisibility(true);
}

void TMainForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    ApplyVisibility(false);
}

void TMainForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A minimised window still counts as visible to Qt, so its state is tested separately. A view
    // embedded in another window is not a window itself and depends on its show and hide events.
    if (event->type() == QEvent::WindowStateChange && isWindow())
        ApplyVisibility(!isMinimized() && isVisible());
}

bool TMainForm::focusNextPrevChild(bool next)
{
    // Tab inside the page stays in the page.
    QWidget* focused = focusWidget();
    // Returning false tells Qt that no widget took the focus, so Tab does not move on to the
    // controls of the bar.
    if (focused && Panel1->isAncestorOf(focused))
        return false;
    return QWidget::focusNextPrevChild(next);
}

// ApplyVisibility and BrowserCreatedMsg read this flag to decide whether the browser gets the
// focus.
void TMainForm::OnFocusChange(bool focused) { FWindowsPanelFocused.store(focused ? 1 : 0); }

void TMainForm::OnZoomKey(int direction) { AdjustServiceZoom(direction); }

void TMainForm::OnContextMenu(int x, int y)
{
    QWidget* surface = FBrowser ? FBrowser->Widget() : nullptr;
    if (!surface || FClosing)
        return;
    // The engine gives the position relative to its surface, while popup() wants screen
    // coordinates. popup() returns at once, so the engine's callback is not held up while the menu
    // is open.
    FEditMenu->popup(surface->mapToGlobal(QPoint(x, y)));
}

void TMainForm::OnAddressChange(const std::string& url)
{
    FPageAddress = ToQ(url);
    // The stored and shown addresses are updated before the page behaviour and the signal's
    // receivers hear of the change, so these already read the new one.
    SetAddress(FPageAddress);
    FPageBehaviour->AddressChanged(url);
    emit PageAddressChanged();
}

void TMainForm::OnLoadStart() { FPageBehaviour->LoadStart(); }
void TMainForm::OnLoadEnd(bool) { FPageBehaviour->LoadEnd(); }
void TMainForm::OnTitleChange(const std::string& title) { FPageBehaviour->TitleChanged(title); }
void TMainForm::OnConsoleMessage(const ConsoleMessage& message) { FPageBehaviour->ConsoleMessage(message); }
bool TMainForm::OnNavigationRequest(const NavigationRequest& request)
{
    // A refused navigation leaves the current page in place, and with it what that page is
    // capturing.
    const bool allowed = FPageBehaviour->NavigationRequest(request);
    // A new document in the main frame ends what the old one captured.
    if (allowed && request.mainFrame)
        FMediaPermissions->PageEnded();
    return allowed;
}

// A page cannot go on capturing without its render process, so its camera or microphone use ends
// here as well.
void TMainForm::OnRenderProcessGone(bool) { FMediaPermissions->PageEnded(); }

DownloadDecision TMainForm::OnDownloadRequest(const DownloadRequest& request)
{
    return FDownloads->DownloadRequest(request);
}

std::optional<std::vector<std::string>> TMainForm::OnFileChooser(const FileChooserRequest& request)
{
    return FDownloads->FileChooser(request);
}

bool TMainForm::OnPermissionRequest(const PermissionRequest& request)
{
    return FMediaPermissions->PermissionRequest(request);
}
bool TMainForm::OnResourceRequest(const ResourceRequest& request) { return FPageBehaviour->ResourceRequest(request); }

void TMainForm::ClearCache() { FPageBehaviour->ClearCache(); }

void TMainForm::ConfigureCustomService(const QString& startUrl, const QString& iconFile,
                                       std::function<void(TMainForm&)> onChanged)
{
    FPageBehaviour->ConfigureCustomService(FromQ(startUrl), FromQ(iconFile), std::move(onChanged));
}
QString TMainForm::GetGmailEmail() const { return ToQ(FPageBehaviour->GmailEmail()); }

bool TMainForm::GmailContactCommand(std::int32_t request, const QString& query, const QString& expectedAccount,
                                    bool isClose)
{
    return FPageBehaviour->GmailContactCommand(request, FromQ(query), FromQ(expectedAccount), isClose);
}

void TMainForm::OnLoadingStateChange(bool, bool canGoBack, bool canGoForward)
{
    // Follows the engine's history, so the buttons are enabled just while there is a page to go to
    // in their direction.
    BackBtn->setEnabled(canGoBack);
    ForwardBtn->setEnabled(canGoForward);
}
