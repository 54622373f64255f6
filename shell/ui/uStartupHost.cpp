#include "uStartupHost.h"

#include "uDiagnostics.h"
#include "uFonts.h"
#include "uPaths.h"
#include "uUserErrors.h"

#include <QIcon>
#include <QImageReader>
#include <QPixmap>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The self-pipe of the termination signals: the handler only writes a byte; the notifier on the
// read end acts on the UI thread.
int SignalPipe[2] = {-1, -1};

extern "C" void OnSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    ssize_t ignored = ::write(SignalPipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

void InstallTerminationHandlers()
{
    if (SignalPipe[0] >= 0)
        return;
    if (::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        SignalPipe[0] = SignalPipe[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

void LoadLumivaneIcon(const std::string& IconFile)
{
    if (!FileExists(IconFile))
        return;
    QImageReader reader(ToQ(IconFile));
    const QImage image = reader.read();
    if (image.isNull()) {
        WriteDiagnostic("Lumivane: unable to load application icon: " + FromQ(reader.errorString()));
        return;
    }
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

TStartupHost::TStartupHost(int& argc, char** argv) : FArgc(argc), FArgv(argv)
{
    InstallTerminationHandlers();
}

TStartupHost::~TStartupHost()
{
    FMainWindow.reset();
    FSignalNotifier.reset();
    FApplication.reset();
}

void TStartupHost::CreateApplication()
{
    FApplication = std::make_unique<QApplication>(FArgc, FArgv);
    if (SignalPipe[0] >= 0) {
        FSignalNotifier = std::make_unique<QSocketNotifier>(SignalPipe[0], QSocketNotifier::Read);
        QObject::connect(FSignalNotifier.get(), &QSocketNotifier::activated, FApplication.get(),
                         [this] { GuardedTick("Lumivane: ", [this] { OnTerminationSignal(); }); });
    }
}

void TStartupHost::OnTerminationSignal()
{
    char buffer[64];
    while (::read(SignalPipe[0], buffer, sizeof buffer) > 0) {
    }
    // The window closes as if its user closed it. Without one, a dialog of the start-up (the
    // failure message) is closed, which ends its own loop.
    if (FMainWindow && FMainWindow->isVisible()) {
        FMainWindow->close();
        return;
    }
    if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
    QCoreApplication::quit();
}

void TStartupHost::ConfigureFonts()
{
    ConfigureLumivaneFonts("");
}

void TStartupHost::LoadApplicationIcon()
{
    LoadLumivaneIcon(ExecutableFolder() + "../assets/lumivane-glass.ico");
}

void TStartupHost::CreateMainWindow()
{
    FMainWindow = std::make_unique<TContainerForm>();
}

int TStartupHost::RunMessageLoop()
{
    FMainWindow->show();
    return QApplication::exec();
}

void TStartupHost::DestroyMainWindow()
{
    FMainWindow.reset();
}

void TStartupHost::ShowStartupError(const std::string& Message)
{
    // Standard error already has the line; a dialog only where a person can answer it.
    if (FApplication && !NoInteractiveDisplay())
        ShowUserError(nullptr, QStringLiteral("Lumivane: "), Message);
}
