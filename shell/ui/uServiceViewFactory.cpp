#include "uServiceViewFactory.h"

#include <QPointer>
#include <QWidget>

namespace {

// Holds an account's place until the engine-backed view is wired in: an empty page that never
// loads anything and closes at once.
class TBlankServiceView : public IServiceView {
public:
    explicit TBlankServiceView(QWidget* owner) : widget_(new QWidget(owner)) { widget_->hide(); }
    ~TBlankServiceView() override { delete widget_.data(); }

    QWidget* Widget() override { return widget_; }
    void SetServiceProvider(const std::string&) override {}
    std::string NotificationName() const override { return name_; }
    void SetNotificationName(const std::string& name) override { name_ = name; }
    void SetNotificationMuted(int) override {}
    int UnreadProvider() const override { return unreadProvider_; }
    void SetUnreadProvider(int provider) override { unreadProvider_ = provider; }
    std::string ProfilePath() const override { return profile_; }
    void SetProfilePath(const std::string& path) override { profile_ = path; }
    void SetSharedContextSlot(TRequestContextHandle*) override {}
    void SetSharedRequestContext(const TRequestContextHandle&) override {}
    TRequestContextHandle RequestContext() const override { return {}; }
    void EnsureRequestContext() override {}
    bool PreventStart() const override { return prevent_; }
    void SetPreventStart(bool prevent) override { prevent_ = prevent; }
    void SetAddress(const std::string&) override {}
    std::string PageAddress() const override { return {}; }
    void SetAudioEnabled(bool) override {}
    void SetThemeMode(int) override {}
    void SetAdBlockingEnabled(bool) override {}
    void ApplyWindowsTheme(bool) override {}
    void ConfigureCustomService(const std::string&, const std::string&, std::function<void()>) override {}
    void SetOnPageAddressChanged(std::function<void()>) override {}
    void FormActivate() override {}
    void Show() override { widget_->show(); }
    void Hide() override { widget_->hide(); }
    void Close() override {}
    bool BrowserInitialized() const override { return false; }
    bool CanCloseBrowser() const override { return true; }
    bool CloseCompleted() const override { return true; }
    int GetUnreadCount() const override { return -1; }
    int GetMediaCaptureState() const override { return 0; }

private:
    QPointer<QWidget> widget_;
    std::string name_;
    std::string profile_;
    int unreadProvider_ = 0;
    bool prevent_ = true;
};

}  // namespace

TServiceViewFactory DefaultServiceViewFactory()
{
    return [](QWidget* owner) -> std::unique_ptr<IServiceView> { return std::make_unique<TBlankServiceView>(owner); };
}

std::function<void(QWidget*, bool)> DefaultTitleBarTheme()
{
    // The desktop's nearest form of a dark title bar comes with the platform glue.
    return [](QWidget*, bool) {};
}
