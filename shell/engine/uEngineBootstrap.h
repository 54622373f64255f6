#pragma once
// The start-up engine on Qt WebEngine. Qt starts its engine on the first profile, inside the
// application object, and serves every engine sub-process from its own helper executable, so:
// Configure sets what must be in place before the application object (the sandbox switch,
// shared GL contexts), Start opens the default context's profile (which brings the engine up
// synchronously) and signals the context as ready, Shutdown lets that profile go.
#include "uEngine.h"
#include "uStartup.h"

#include <memory>

class TEngineBootstrap : public IStartupEngine {
public:
    TEngineBootstrap() = default;
    ~TEngineBootstrap() override;
    TEngineBootstrap(const TEngineBootstrap&) = delete;
    TEngineBootstrap& operator=(const TEngineBootstrap&) = delete;

    // As root the engine's sandbox cannot start: QTWEBENGINE_DISABLE_SANDBOX=1 then, and only then.
    void Configure(const TEngineSettings& Settings) override;
    bool Start() override;
    bool WaitForContext(int TimeoutMs) override;
    // Appends to ConfigFolder() + "cef-debug.log".
    void DebugLog(TEngineLogSeverity Severity, const std::string& Text) override;
    void Shutdown() override;

    const TEngineSettings& Settings() const { return FSettings; }

private:
    TEngineSettings FSettings;
    TContextReadyEvent FReady;
    std::shared_ptr<lumivane::engine::IEngineProfile> FDefaultProfile;
};
