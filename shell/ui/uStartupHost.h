#pragma once
// The widget side of the start-up: the application object, fonts, icon, main window and message
// loop, and an orderly close on SIGTERM or SIGINT (the main window is closed as if by its user,
// so the program ends through its normal shut-down and exits 0).
#include "uContainer.h"
#include "uStartup.h"

#include <QApplication>
#include <QSocketNotifier>

#include <memory>
#include <string>

// Loads `IconFile` as the application icon when the file exists (a missing file is silently no
// icon). A file that cannot be read writes "Lumivane: unable to load application icon: " + the
// reader's message to standard error. Needs a QGuiApplication.
void LoadLumivaneIcon(const std::string& IconFile);

class TStartupHost : public IStartupHost {
public:
    // Installs the termination-signal handlers at once, so a signal that arrives during the
    // start-up closes the window as soon as the message loop runs. `argc` must outlive the host.
    TStartupHost(int& argc, char** argv);
    ~TStartupHost() override;
    TStartupHost(const TStartupHost&) = delete;
    TStartupHost& operator=(const TStartupHost&) = delete;

    void CreateApplication() override;
    void ConfigureFonts() override;
    void LoadApplicationIcon() override;
    void CreateMainWindow() override;
    int RunMessageLoop() override;
    void DestroyMainWindow() override;
    void ShowStartupError(const std::string& Message) override;

private:
    void OnTerminationSignal();

    int& FArgc;
    char** FArgv;
    std::unique_ptr<QApplication> FApplication;
    std::unique_ptr<QSocketNotifier> FSignalNotifier;
    std::unique_ptr<TContainerForm> FMainWindow;
};
