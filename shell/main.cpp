// The workspace program: start-up, message loop and shut-down (see uStartup.h for the order).
#include "uCurlRuntime.h"
#include "uDiagnostics.h"
#include "uEngineBootstrap.h"
#include "uPaths.h"
#include "uQtEngine.h"
#include "uStartupHost.h"

#include <QCoreApplication>

#include <exception>
#include <memory>

int main(int argc, char* argv[])
{
    // Names the configuration folder and every later query of the application's name.
    QCoreApplication::setApplicationName(QString::fromStdString(LumivaneConfigName()));
    lumivane::engine::PrepareEngineEnvironment();
    std::unique_ptr<TConnectorLibraries> libraries;
    try {
        libraries = std::make_unique<TConnectorLibraries>();
    } catch (const std::exception& e) {
        WriteDiagnostic(std::string("Lumivane: ") + e.what());
        return 1;
    }
    // The host owns the application object; the engine is destroyed first (before it).
    TStartupHost host(argc, argv);
    TEngineBootstrap engine;
    return RunMainSequence(engine, host);
}
