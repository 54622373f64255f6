#pragma once
// Fakes for driving the main window headless: a service view that records what the window asks
// of it, scripted dialogs, a hand-turned clock, and a window factory over a temporary
// configuration folder.
#include "uContainer.h"
#include "uFakeEngine.h"

#include "TestSupport.h"
#include "uUserErrors.h"

#include <QTimer>

#include <QPointer>
#include <QWidget>

#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct FakeViewLog {
    std::vector<std::string> starts;  // profile paths, in FormActivate order
};

class FakeServiceView : public IServiceView {
public:
    FakeServiceView(QWidget* owner, FakeViewLog* log) : widget(new QWidget(owner)), log(log) {}
    ~FakeServiceView() override
    {
        delete widget.data();
        if (destroyed)
            ++*destroyed;
    }
    int* destroyed = nullptr;

    QWidget* Widget() override { return widget; }
    void SetServiceProvider(const std::string& p) override { provider = p; }
    std::string NotificationName() const override { return name; }
    void SetNotificationName(const std::string& n) override { name = n; }
    void SetNotificationMuted(int m) override { muted = m; }
    int UnreadProvider() const override { return unreadProvider; }
    void SetUnreadProvider(int p) override { unreadProvider = p; }
    std::string ProfilePath() const override { return profile; }
    void SetProfilePath(const std::string& path) override { profile = path; }
    void SetSharedContextSlot(TRequestContextHandle* s) override { slot = s; }
    void SetSharedRequestContext(const TRequestContextHandle& c) override { context = c; }
    TRequestContextHandle RequestContext() const override { return context; }
    void EnsureRequestContext() override
    {
        if (context)
            return;
        if (slot && *slot) {
            context = *slot;
            return;
        }
        context = std::make_shared<lumivane::engine::FakeProfile>(profile);
        if (slot)
            *slot = context;
    }
    bool PreventStart() const override { return prevent; }
    void SetPreventStart(bool p) override { prevent = p; }
    void SetAddress(const std::string& a) override { address = a; }
    std::string Address() const override { return address; }
    std::string PageAddress() const override { return pageAddress; }
    void SetAudioEnabled(bool a) override { audio = a; }
    void SetThemeMode(int m) override { theme = m; }
    void SetAdBlockingEnabled(bool a) override { adblock = a; }
    int GetBlockedCount() const override { return blocked; }
    void ClearCache() override { ++cacheClears; }
    void AdjustServiceZoom(int direction) override { zoomSteps.push_back(direction); }
    void ApplyWindowsTheme(bool dark) override { darkApplied.push_back(dark); }
    void ConfigureCustomService(const std::string& url, const std::string& icon, std::function<void()> changed) override
    {
        customUrl = url;
        customIcon = icon;
        iconChanged = std::move(changed);
    }
    void SetOnPageAddressChanged(std::function<void()> handler) override { addressChanged = std::move(handler); }
    void SetOnDownloadChanged(std::function<void(const std::string&, const std::string&)> handler) override
    {
        downloadChanged = std::move(handler);
    }
    void SetOnDownloadDetected(std::function<void()> handler) override { downloadDetected = std::move(handler); }
    void FormActivate() override
    {
        if (prevent || started)
            return;
        if (failStart)
            throw std::runtime_error("The browser could not be started.");
        EnsureRequestContext();
        started = true;
        if (log)
            log->starts.push_back(profile);
    }
    void Show() override { shown = true; }
    void Hide() override { shown = false; }
    void Close() override { ++closeCalls; }
    bool BrowserStarted() const override { return started; }
    bool BrowserInitialized() const override { return started && !CloseCompleted(); }
    bool CanCloseBrowser() const override { return !started || (closeCalls > 0 && browserClosed); }
    bool CloseCompleted() const override { return closeCalls > 0 && browserClosed; }
    std::string GmailEmail() const override { return gmailEmail; }
    bool GmailContactCommand(int request, const std::string& query, const std::string& expectedAccount,
                             bool isClose) override
    {
        contactCommands.push_back({request, query, expectedAccount, isClose});
        if (onContactCommand)
            onContactCommand();
        return !failContactCommands;
    }
    void SetOnGmailIdentityChanged(std::function<void()> handler) override { identityChanged = std::move(handler); }
    void SetOnGmailContacts(std::function<void(const std::string&)> handler) override { contacts = std::move(handler); }
    int GetUnreadCount() const override { return unread; }
    int GetMediaCaptureState() const override { return media; }

    QPointer<QWidget> widget;
    FakeViewLog* log = nullptr;
    std::string provider, name, profile, address, pageAddress, customUrl, customIcon;
    int muted = -1, unreadProvider = 0, theme = -1, unread = -1, media = 0, closeCalls = 0;
    int blocked = 0, cacheClears = 0;
    std::vector<int> zoomSteps;
    bool audio = false, adblock = false, prevent = false, started = false, shown = false;
    bool failStart = false;
    bool browserClosed = true;  // the browser reports closed as soon as it is asked
    TRequestContextHandle* slot = nullptr;
    TRequestContextHandle context;
    std::vector<bool> darkApplied;
    std::function<void()> iconChanged, addressChanged, downloadDetected;
    std::function<void(const std::string&, const std::string&)> downloadChanged;
    // Contact lookups: the signed-in address, the commands sent, and the page's reports.
    struct ContactCommand {
        int request = 0;
        std::string query, expectedAccount;
        bool isClose = false;
    };
    std::string gmailEmail;
    std::vector<ContactCommand> contactCommands;
    bool failContactCommands = false;
    std::function<void()> onContactCommand;  // runs while a command is sent
    std::function<void()> identityChanged;
    std::function<void(const std::string&)> contacts;
};

// Answers the window's questions from a script and records every text it was shown.
class ScriptedDialogs : public IContainerDialogs {
public:
    struct Script {
        std::vector<std::string> shown;    // messages, warnings and error boxes, in order
        std::deque<bool> confirmAnswers;   // empty: No
        std::deque<std::string> inputs;    // empty: Cancel
        std::vector<std::string> questions;
        std::function<void()> whileAsking;  // runs while a question is open
    };
    explicit ScriptedDialogs(Script* script) : s(script) {}
    void ShowMessage(const QString& text) override { s->shown.push_back(FromQ(text)); }
    void ShowWarning(const QString& text) override { s->shown.push_back("warning: " + FromQ(text)); }
    void ShowErrorBox(const QString& text) override { s->shown.push_back("error: " + FromQ(text)); }
    bool Confirm(const QString& title, const QString& text) override
    {
        s->questions.push_back(FromQ(title) + " | " + FromQ(text));
        if (s->whileAsking)
            s->whileAsking();
        if (s->confirmAnswers.empty())
            return false;
        const bool answer = s->confirmAnswers.front();
        s->confirmAnswers.pop_front();
        return answer;
    }
    bool InputText(const QString& title, const QString& prompt, QString& value) override
    {
        s->questions.push_back(FromQ(title) + " | " + FromQ(prompt));
        if (s->inputs.empty())
            return false;
        value = ToQ(s->inputs.front());
        s->inputs.pop_front();
        return true;
    }

private:
    Script* s;
};

// One window over a temporary configuration folder with fake views, scripted dialogs and a
// clock the test turns.
class WindowHarness {
public:
    WindowHarness() : xdg_("XDG_CONFIG_HOME", dir_.path().c_str()) {}

    std::string config() const { return dir_.path() + "Lumivane/"; }
    std::string prefsPath() const { return config() + "preferences.ini"; }
    void writePrefs(const std::string& text);
    std::string readPrefs() const;

    // Builds a new window (the previous one is destroyed first).
    TContainerForm& open();
    void destroy() { window_.reset(); views.clear(); }
    TContainerForm& window() { return *window_; }
    // Runs one tick at `now` + 250 ms and then the posted calls.
    void tick();
    // Processes posted calls (messages shown after the tick).
    static void flush();
    // Runs the event loop until `done` or `timeoutMs` passed; returns done().
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000);
    // The user's close request; true when the window accepted it.
    bool requestClose();

    FakeServiceView& view(int index) { return *views.at(static_cast<std::size_t>(index)); }

    std::vector<FakeServiceView*> views;  // in creation order = account index
    FakeViewLog log;
    ScriptedDialogs::Script dialogs;
    std::uint64_t now = 1000;
    std::vector<bool> titleBar;
    // Set: the window gets the engine-backed service view over this engine instead of fakes.
    lumivane::engine::IEngine* realViewEngine = nullptr;
    bool failNewViews = false;  // views made from now on cannot start their browser
    // The calendar provider dialogs of windows opened from now on (empty: the real ones).
    TComboSettings::TAccountDialogs accountDialogs;
    std::vector<std::string> foldersOpened;  // what the window asked the file manager to open
    bool failOpenFolder = false;
    int viewsDestroyed = 0;
    int timerInterval = 0;
    bool timerWasActive = false;

private:
    testsupport::TempDir dir_;
    testsupport::ScopedEnv xdg_;
    std::unique_ptr<TContainerForm> window_;
};
