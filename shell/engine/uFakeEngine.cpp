#include "uFakeEngine.h"

#include <algorithm>

namespace lumivane::engine {

FakeBrowser::FakeBrowser(FakeEngine& engine, std::shared_ptr<IEngineProfile> profile, IEngineEvents& events,
                         const BrowserOptions& options)
    : engine_(engine), profile_(std::move(profile)), events_(events), options_(options), surface_(new QWidget)
{
    surface_->setFocusPolicy(Qt::StrongFocus);
    engine_.live_.push_back(this);
    documentScripts = options_.scripts;
    if (!options_.startUrl.empty())
        LoadUrl(options_.startUrl);
    if (!engine_.holdCreated)
        ReleaseCreated();
}

FakeBrowser::~FakeBrowser()
{
    delete surface_.data();
    auto& live = engine_.live_;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void FakeBrowser::ReleaseCreated()
{
    QMetaObject::invokeMethod(this, [this] { events_.OnBrowserCreated(); }, Qt::QueuedConnection);
}

void FakeBrowser::Close()
{
    if (closeCalls++ > 0)
        return;
    if (surface_)
        surface_->hide();
    if (!engine_.holdClosed)
        ReleaseClosed();
}

void FakeBrowser::ReleaseClosed()
{
    QMetaObject::invokeMethod(this, [this] {
        delete surface_.data();
        events_.OnBrowserClosed();
    }, Qt::QueuedConnection);
}

std::shared_ptr<IEngineProfile> FakeEngine::OpenProfile(const std::string& folder)
{
    if (refuseProfiles)
        return nullptr;
    return registry_.Open(folder, [this](const std::string& key) -> std::shared_ptr<IEngineProfile> {
        ++profilesMade;
        return std::make_shared<FakeProfile>(key);
    });
}

std::unique_ptr<IEngineBrowser> FakeEngine::CreateBrowser(std::shared_ptr<IEngineProfile> profile,
                                                          IEngineEvents& events, const BrowserOptions& options)
{
    if (refuseBrowsers || !profile)
        return nullptr;
    ++browsersMade;
    return std::make_unique<FakeBrowser>(*this, std::move(profile), events, options);
}

std::vector<FakeBrowser*> FakeEngine::Browsers() const { return live_; }

FakeBrowser* FakeEngine::Last() const { return live_.empty() ? nullptr : live_.back(); }

} // namespace lumivane::engine
