#include "uEngineBootstrap.h"

#include "uEngineLog.h"
#include "uPaths.h"

#include <QCoreApplication>

#include <cstdlib>

TEngineBootstrap::~TEngineBootstrap()
{
    FDefaultProfile.reset();
}

void TEngineBootstrap::Configure(const TEngineSettings& Settings)
{
    FSettings = Settings;
    if (Settings.NoSandbox)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    // Qt WebEngine shares OpenGL contexts with the widgets; this must precede the application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

bool TEngineBootstrap::Start()
{
    // The default context's profile; persistent cookies and autoplay without a gesture are
    // settings of every profile the engine layer opens.
    if (!ForceDirectories(FSettings.Cache))
        return false;
    FDefaultProfile = lumivane::engine::DefaultEngine().OpenProfile(FSettings.Cache);
    if (!FDefaultProfile)
        return false;
    DebugLog(TEngineLogSeverity::Info, "Browser engine started (Qt WebEngine " + std::string(qVersion()) + ")");
    FReady.Set();
    return true;
}

bool TEngineBootstrap::WaitForContext(int TimeoutMs)
{
    return FReady.WaitFor(TimeoutMs);
}

void TEngineBootstrap::DebugLog(TEngineLogSeverity Severity, const std::string& Text)
{
    using lumivane::engine::EngineLogSeverity;
    EngineLogSeverity s = EngineLogSeverity::Info;
    switch (Severity) {
    case TEngineLogSeverity::Verbose: s = EngineLogSeverity::Verbose; break;
    case TEngineLogSeverity::Info: s = EngineLogSeverity::Info; break;
    case TEngineLogSeverity::Warning: s = EngineLogSeverity::Warning; break;
    case TEngineLogSeverity::Error: s = EngineLogSeverity::Error; break;
    }
    lumivane::engine::EngineLogLine(s, Text);
}

void TEngineBootstrap::Shutdown()
{
    FDefaultProfile.reset();
}
