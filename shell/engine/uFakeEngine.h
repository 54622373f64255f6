#pragma once
// A fake engine behind the engine interface, for tests of the views' rules without Chromium.
// Browsers record what was asked of them; tests raise the engine's events through Events().
// Like the real engine it reports "created" and "closed" through the event queue; tests that
// need the gaps in between hold those notices back and release them by hand.
#include "uEngine.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace lumivane::engine {

class FakeEngine;

class FakeProfile : public IEngineProfile {
public:
    explicit FakeProfile(std::string folder) : folder_(std::move(folder)) {}
    std::string Folder() const override { return folder_; }
    void AddDocumentScript(const DocumentScript& s) override { scripts.push_back(s); }
    void SetRequestInterceptor(std::function<bool(const ResourceRequest&)> f) override { interceptor = std::move(f); }
    void ClearHttpCache() override { ++cacheClears; }

    std::vector<DocumentScript> scripts;
    std::function<bool(const ResourceRequest&)> interceptor;
    int cacheClears = 0;

private:
    std::string folder_;
};

class FakeBrowser : public QObject, public IEngineBrowser {
public:
    FakeBrowser(FakeEngine& engine, std::shared_ptr<IEngineProfile> profile, IEngineEvents& events,
                const BrowserOptions& options);
    ~FakeBrowser() override;

    QWidget* Widget() override { return surface_.data(); }
    void LoadUrl(const std::string& url) override { loads.push_back(url); url_ = url; }
    std::string Url() const override { return url_; }
    void Reload() override { ++reloads; }
    void GoBack() override {}
    void GoForward() override {}
    bool CanGoBack() const override { return false; }
    bool CanGoForward() const override { return false; }
    void SetAudioMuted(bool m) override { audioMuted = m; }
    void SetZoomLevel(double level) override { zoomLevel = level; }
    double ZoomLevel() const override { return zoomLevel; }
    void ExecuteEdit(EditCommand c) override { edits.push_back(c); }
    void RunScript(const std::string& s) override { scriptsRun.push_back(s); }
    void AddDocumentScript(const DocumentScript& s) override { documentScripts.push_back(s); }
    void SetFocus(bool f) override { focused = f; ++focusCalls; }
    void SetVisible(bool v) override { visible = v; }
    void AnswerPermission(std::uint64_t ticket, bool granted) override { answers.emplace_back(ticket, granted); }
    void Close() override;
    bool IsClosing() const override { return closeCalls > 0; }

    // The listener, for raising engine events.
    IEngineEvents& Events() { return events_; }
    const std::shared_ptr<IEngineProfile>& Profile() const { return profile_; }
    const BrowserOptions& Options() const { return options_; }
    // Posts the held-back notices (see FakeEngine::holdCreated / holdClosed).
    void ReleaseCreated();
    void ReleaseClosed();

    std::vector<std::string> loads;
    std::vector<std::string> scriptsRun;
    std::vector<DocumentScript> documentScripts;
    std::vector<EditCommand> edits;
    std::vector<std::pair<std::uint64_t, bool>> answers;
    bool audioMuted = false;
    bool focused = false;
    bool visible = true;
    double zoomLevel = 0;
    int reloads = 0;
    int focusCalls = 0;
    int closeCalls = 0;

private:
    FakeEngine& engine_;
    std::shared_ptr<IEngineProfile> profile_;
    IEngineEvents& events_;
    BrowserOptions options_;
    std::string url_;
    QPointer<QWidget> surface_;
};

class FakeEngine : public IEngine {
public:
    std::shared_ptr<IEngineProfile> OpenProfile(const std::string& folder) override;
    std::unique_ptr<IEngineBrowser> CreateBrowser(std::shared_ptr<IEngineProfile> profile, IEngineEvents& events,
                                                  const BrowserOptions& options) override;

    // Knobs.
    bool refuseProfiles = false;
    bool refuseBrowsers = false;
    bool holdCreated = false;   // "created" waits for FakeBrowser::ReleaseCreated
    bool holdClosed = false;    // "closed" waits for FakeBrowser::ReleaseClosed

    // What happened.
    int profilesMade = 0;
    int browsersMade = 0;
    // The live browsers, oldest first.
    std::vector<FakeBrowser*> Browsers() const;
    FakeBrowser* Last() const;

private:
    friend class FakeBrowser;
    ProfileRegistry registry_;
    std::vector<FakeBrowser*> live_;
};

} // namespace lumivane::engine
