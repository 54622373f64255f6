/*
 * Adapts a TMainForm to the IServiceView interface, so that a host can drive the view without
 * naming the form's type. The form is held through a QPointer, which turns null when the widget is
 * destroyed, for instance by its Qt parent. Form() and Widget() can therefore return null while
 * this object still exists. Apart from those two accessors the header only declares the
 * operations. It keeps three of the host's handlers beside the form.
 */
#pragma once
// The engine-backed service view (TMainForm) behind the main window's view interface.
#include "uServiceViewHost.h"
#include "umainform.h"

#include <QPointer>

class TMainFormServiceView : public IServiceView {
public:
    // `engine` null: the process-wide engine. Raises what the view's creation raises.
    explicit TMainFormServiceView(QWidget* owner, lumivane::engine::IEngine* engine = nullptr);
    ~TMainFormServiceView() override;
    // A copy would be a second adapter for the same form, with its own set of handlers.
    TMainFormServiceView(const TMainFormServiceView&) = delete;
    TMainFormServiceView& operator=(const TMainFormServiceView&) = delete;

    TMainForm* Form() const { return form_.data(); }

    QWidget* Widget() override { return form_.data(); }
    void SetServiceProvider(const std::string& provider) override;
    std::string NotificationName() const override;
    void SetNotificationName(const std::string& name) override;
    void SetNotificationMuted(int muted) override;
    // TServiceMenus reads the value 5 as a service without an unread count and offers the menu
    // choices accordingly.
    int UnreadProvider() const override;
    void SetUnreadProvider(int provider) override;
    std::string ProfilePath() const override;
    void SetProfilePath(const std::string& path) override;
    void SetSharedContextSlot(TRequestContextHandle* slot) override;
    void SetSharedRequestContext(const TRequestContextHandle& context) override;
    TRequestContextHandle RequestContext() const override;
    void EnsureRequestContext() override;
    bool PreventStart() const override;
    void SetPreventStart(bool prevent) override;
    void SetAddress(const std::string& address) override;
    std::string Address() const override;
    std::string PageAddress() const override;
    void SetAudioEnabled(bool enabled) override;
    void SetThemeMode(int mode) override;
    void SetAdBlockingEnabled(bool enabled) override;
    int GetBlockedCount() const override;
    void ClearCache() override;
    void AdjustServiceZoom(int direction) override;
    void ApplyWindowsTheme(bool dark) override;
    void ConfigureCustomService(const std::string& startUrl, const std::string& iconFile,
                                std::function<void()> iconChanged) override;
    void SetOnPageAddressChanged(std::function<void()> handler) override;
    // The handler takes std::string, whereas TDownloadChangedHandler in uServiceDownloads.h takes
    // QString. Neither function type converts to the other, so text has to be converted between
    // them.
    void SetOnDownloadChanged(std::function<void(const std::string&, const std::string&)> handler) override;
    void SetOnDownloadDetected(std::function<void()> handler) override;
    void FormActivate() override;
    void Show() override;
    void Hide() override;
    void Close() override;
    bool BrowserStarted() const override;
    bool BrowserInitialized() const override;
    bool CanCloseBrowser() const override;
    bool CloseCompleted() const override;
    std::string GmailEmail() const override;
    bool GmailContactCommand(int request, const std::string& query, const std::string& expectedAccount,
                             bool isClose) override;
    void SetOnGmailIdentityChanged(std::function<void()> handler) override;
    void SetOnGmailContacts(std::function<void(const std::string& payload)> handler) override;
    int GetUnreadCount() const override;
    int GetMediaCaptureState() const override;

private:
    // Test this for null before use whenever the form may have been deleted in the meantime.
    QPointer<TMainForm> form_;
    std::function<void()> addressChanged_;
    std::function<void()> identityChanged_;
    std::function<void(const std::string&)> contacts_;
};
