// The main window's part in downloads: it records what the service views report in the
// download history and serves the Downloads list's buttons.
#include "uContainer.h"

#include "uDiagnostics.h"
#include "uDownloads.h"
#include "uUserErrors.h"

#include <QPointer>

void TContainerForm::WireDownloads(int index, IServiceView& view)
{
    // Reports are posted: a download can end while a dialog is open, and after the view that
    // started it is gone (the account index still names the service).
    QPointer<TContainerForm> self(this);
    view.SetOnDownloadChanged([self, index](const std::string& fileName, const std::string& state) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, index, fileName, state] {
                GuardedTick("Lumivane: ", [&] { self->DownloadChanged(index, fileName, state); });
            },
            Qt::QueuedConnection);
    });
    view.SetOnDownloadDetected([self, index] {
        if (self)
            GuardedTick("Lumivane: ", [&] { self->DownloadDetected(index); });
    });
}

void TContainerForm::DownloadChanged(int index, const std::string& fileName, const std::string& state)
{
    if (Closing() || !DownloadHistory)
        return;
    const auto k = static_cast<std::size_t>(index);
    const std::string service =
        index >= 0 && k < Views.size() && Views[k] && ServiceButtons[k] ? Views[k]->NotificationName() : "Service";
    try {
        DownloadHistory->Update(fileName, service, state);
        downloadSaveFailureShown_ = false;
    } catch (const std::exception& e) {
        // The entry stays in the list; the file keeps its last good content until a save works.
        const std::string line = std::string("Lumivane: unable to save download history: ") + e.what();
        WriteDiagnostic(line);
        if (!downloadSaveFailureShown_) {
            downloadSaveFailureShown_ = true;
            dialogs_->ShowErrorBox(ToQ(line));
        }
    }
    // A download that starts opens the Downloads list; the list redraws on every change of the
    // history.
    if (state == "Downloading" && RightPanelMode != 2)
        ToggleRightPanel(2);
}

void TContainerForm::DownloadDetected(int)
{
    // A save dialog is about to open: the list shows what becomes of it.
    if (!Closing() && RightPanelMode != 2)
        ToggleRightPanel(2);
}

void TContainerForm::ClearDownloads()
{
    if (!DownloadHistory)
        return;
    try {
        DownloadHistory->Clear();
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("Unable to clear the download list: ") + ToQ(e.what());
        WriteDiagnostic("Lumivane: " + FromQ(text));
        dialogs_->ShowErrorBox(text);
    }
}

void TContainerForm::OpenDownloadsFolder()
{
    try {
        openFolder_(SystemDownloadsFolder());
    } catch (const std::exception&) {
        dialogs_->ShowMessage(QStringLiteral("Unable to open the downloads folder."));
    }
}
