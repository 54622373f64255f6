#include "ContainerTestSupport.h"
#include "QtTestApplication.h"

#include "uAtomicFile.h"
#include "uMainFormServiceView.h"
#include "uPaths.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>

#include <gtest/gtest.h>


namespace {

// One QApplication for the whole test program.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        app_ = testsupport::MakeTestApplication("shell_ui_tests");
        QCoreApplication::setApplicationName(QStringLiteral("Lumivane"));
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

void WindowHarness::writePrefs(const std::string& text)
{
    ForceDirectories(config());
    WriteFileAtomically(prefsPath(), text);
}

std::string WindowHarness::readPrefs() const
{
    std::string text;
    ReadWholeFile(prefsPath(), text);
    return text;
}

TContainerForm& WindowHarness::open()
{
    destroy();
    TContainerForm::TOptions options;
    options.ViewFactory = [this](QWidget* owner) -> std::unique_ptr<IServiceView> {
        if (realViewEngine)
            return std::make_unique<TMainFormServiceView>(owner, realViewEngine);
        auto view = std::make_unique<FakeServiceView>(owner, &log);
        view->failStart = failNewViews;
        view->destroyed = &viewsDestroyed;
        views.push_back(view.get());
        return view;
    };
    options.Dialogs = std::make_unique<ScriptedDialogs>(&dialogs);
    options.Clock = [this] { return now; };
    options.TitleBarTheme = [this](QWidget*, bool dark) { titleBar.push_back(dark); };
    options.AccountDialogs = accountDialogs;
    options.OpenFolder = [this](const std::string& folder) {
        foldersOpened.push_back(folder);
        if (failOpenFolder)
            throw std::runtime_error("no file manager");
    };
    window_ = std::make_unique<TContainerForm>(std::move(options));
    timerInterval = window_->Timer->interval();
    timerWasActive = window_->Timer->isActive();
    // The test turns the clock; the timer stays active (as the close protocol reads it) but
    // never fires by itself.
    window_->Timer->start(24 * 3600 * 1000);
    return *window_;
}

void WindowHarness::flush()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

bool WindowHarness::waitFor(const std::function<bool()>& done, int timeoutMs)
{
    return testsupport::WaitForEvents(done, timeoutMs);
}

void WindowHarness::tick()
{
    now += 250;
    window_->OnTick();
    flush();
}

bool WindowHarness::requestClose()
{
    QCloseEvent event;
    QCoreApplication::sendEvent(window_.get(), &event);
    return event.isAccepted();
}
