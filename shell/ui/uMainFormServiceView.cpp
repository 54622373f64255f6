/*
 * Puts a TMainForm behind the service view interface, so the window and its helpers handle
 * accounts without knowing the form. Calls go straight through, with text converted between
 * std::string and QString on the way. Reports travel back in two ways: page address, identity and
 * contact signals are connected once in the constructor and look up the current handler, while the
 * download and icon handlers are given to the form itself. The form is created here and deleted
 * with this object.
 */
#include "uMainFormServiceView.h"

#include "uUserErrors.h"

TMainFormServiceView::TMainFormServiceView(QWidget* owner, lumivane::engine::IEngine* engine)
    : form_(new TMainForm(owner, engine))
{
    // The handler is looked up when the signal arrives, so it may be set or replaced at any time
    // after construction, and an unset one is skipped. The form is also the context object, which
    // ends the connection when the form goes.
    QObject::connect(form_.data(), &TMainForm::PageAddressChanged, form_.data(), [this] {
        if (addressChanged_)
            addressChanged_();
    });
    QObject::connect(form_.data(), &TMainForm::GmailIdentityChanged, form_.data(), [this] {
        if (identityChanged_)
            identityChanged_();
    });
    QObject::connect(form_.data(), &TMainForm::GmailContacts, form_.data(), [this](const QString& payload) {
        if (contacts_)
            contacts_(FromQ(payload));
    });
}

// The handlers are members and are destroyed only after this body, so a signal sent while the form
// is being deleted still finds them.
TMainFormServiceView::~TMainFormServiceView()
{
    // Deleting a view is safe at any time: the steps it had queued never run.
    delete form_.data();
}

void TMainFormServiceView::SetServiceProvider(const std::string& provider) { form_->SetServiceProvider(ToQ(provider)); }
std::string TMainFormServiceView::NotificationName() const { return FromQ(form_->NotificationName()); }
void TMainFormServiceView::SetNotificationName(const std::string& name) { form_->SetNotificationName(ToQ(name)); }
// Any non-zero value mutes: 0 gives false, 1 and 2 both give true.
void TMainFormServiceView::SetNotificationMuted(int muted) { form_->SetNotificationMuted(muted != 0); }
int TMainFormServiceView::UnreadProvider() const { return form_->UnreadProvider(); }
void TMainFormServiceView::SetUnreadProvider(int provider) { form_->SetUnreadProvider(provider); }
std::string TMainFormServiceView::ProfilePath() const { return FromQ(form_->ProfilePath()); }
void TMainFormServiceView::SetProfilePath(const std::string& path) { form_->SetProfilePath(ToQ(path)); }
void TMainFormServiceView::SetSharedContextSlot(TRequestContextHandle* slot) { form_->SetSharedContextSlot(slot); }
void TMainFormServiceView::SetSharedRequestContext(const TRequestContextHandle& context) { form_->SetSharedRequestContext(context); }
// Hands out the context that SetSharedRequestContext accepts, which is how a rebuilt or linked
// view comes to share it.
TRequestContextHandle TMainFormServiceView::RequestContext() const { return form_->SharedRequestContext(); }
void TMainFormServiceView::EnsureRequestContext() { form_->EnsureRequestContext(); }
bool TMainFormServiceView::PreventStart() const { return form_->PreventStart(); }
void TMainFormServiceView::SetPreventStart(bool prevent) { form_->SetPreventStart(prevent); }
void TMainFormServiceView::SetAddress(const std::string& address) { form_->SetAddress(ToQ(address)); }
std::string TMainFormServiceView::Address() const { return FromQ(form_->Address()); }
std::string TMainFormServiceView::PageAddress() const { return FromQ(form_->PageAddress()); }
void TMainFormServiceView::SetAudioEnabled(bool enabled) { form_->SetAudioEnabled(enabled); }
void TMainFormServiceView::SetThemeMode(int mode) { form_->SetThemeMode(mode); }
void TMainFormServiceView::SetAdBlockingEnabled(bool enabled) { form_->SetAdBlockingEnabled(enabled); }
int TMainFormServiceView::GetBlockedCount() const { return form_->GetBlockedCount(); }
void TMainFormServiceView::ClearCache() { form_->ClearCache(); }
void TMainFormServiceView::AdjustServiceZoom(int direction) { form_->AdjustServiceZoom(direction); }
void TMainFormServiceView::ApplyWindowsTheme(bool dark) { form_->ApplyWindowsTheme(dark); }

void TMainFormServiceView::ConfigureCustomService(const std::string& startUrl, const std::string& iconFile,
                                                  std::function<void()> iconChanged)
{
    // The form passes itself to its callback; that argument is dropped here so that callers never
    // see the form type. An empty handler is accepted and does nothing.
    form_->ConfigureCustomService(ToQ(startUrl), ToQ(iconFile),
                                  [iconChanged = std::move(iconChanged)](TMainForm&) {
                                      if (iconChanged)
                                          iconChanged();
                                  });
}

// Replaces the previous handler; an empty function turns the report off.
void TMainFormServiceView::SetOnPageAddressChanged(std::function<void()> handler) { addressChanged_ = std::move(handler); }
void TMainFormServiceView::SetOnDownloadChanged(std::function<void(const std::string&, const std::string&)> handler)
{
    // The handler moves into the wrapper that the form receives, so unlike the three signal
    // handlers no copy of it is kept here.
    form_->SetOnDownloadChanged([handler = std::move(handler)](const QString& fileName, const QString& state) {
        if (handler)
            handler(FromQ(fileName), FromQ(state));
    });
}

void TMainFormServiceView::SetOnDownloadDetected(std::function<void()> handler)
{
    // Passed on without a wrapper, as there are no arguments to convert; an empty function
    // therefore reaches the form as it is.
    form_->SetOnDownloadDetected(std::move(handler));
}

void TMainFormServiceView::FormActivate() { form_->FormActivate(); }
void TMainFormServiceView::Show() { form_->show(); }
void TMainFormServiceView::Hide() { form_->hide(); }
// This is the form's own Close, a different method from Qt's close(). SetHibernated calls it only
// while BrowserInitialized is true.
void TMainFormServiceView::Close() { form_->Close(); }
bool TMainFormServiceView::BrowserStarted() const { return form_->BrowserStarted(); }
// True from the moment the browser object exists until its close has completed. BrowserStarted can
// already be true while this is false, and SetHibernated then only marks the account as closing.
bool TMainFormServiceView::BrowserInitialized() const { return form_->Browser() != nullptr && !form_->CloseCompleted(); }
bool TMainFormServiceView::CanCloseBrowser() const { return form_->CanCloseBrowser(); }
bool TMainFormServiceView::CloseCompleted() const { return form_->CloseCompleted(); }
int TMainFormServiceView::GetUnreadCount() const { return form_->GetUnreadCount(); }
int TMainFormServiceView::GetMediaCaptureState() const { return form_->GetMediaCaptureState(); }
std::string TMainFormServiceView::GmailEmail() const { return FromQ(form_->GetGmailEmail()); }

// The result tells the lookup whether the command was taken: on false it expects no answer and
// stops waiting for the view. A clean-up is sent as request 0 with empty texts and isClose set.
bool TMainFormServiceView::GmailContactCommand(int request, const std::string& query, const std::string& expectedAccount,
                                               bool isClose)
{
    return form_->GmailContactCommand(request, ToQ(query), ToQ(expectedAccount), isClose);
}

// Both handlers are called through the constructor's connections, so setting them again does not
// add a second call.
void TMainFormServiceView::SetOnGmailIdentityChanged(std::function<void()> handler) { identityChanged_ = std::move(handler); }
void TMainFormServiceView::SetOnGmailContacts(std::function<void(const std::string&)> handler) { contacts_ = std::move(handler); }
