/*
 * Answers the engine's download and file chooser requests by asking the user and waiting for the
 * reply inside the call. Both paths take the file dialog turn, ask through the view's prompts, and
 * then check that the view still exists and is not closing, because the wait can outlive either
 * condition. An accepted download carries a TDownloadReport, which passes its end to the shared
 * handler without touching the view.
 */
#include "uServiceDownloads.h"

#include "uDownloads.h"
#include "uUserErrors.h"
#include "uViewPrompts.h"
#include "umainform.h"

#include <QFileInfo>

using namespace lumivane::engine;

namespace {

// What one accepted download reports: its end, once (the engine may report it again).
class TDownloadReport {
public:
    // Shares ownership of the handler, so it can still be called after the TServiceDownloads that
    // supplied it is gone.
    explicit TDownloadReport(std::shared_ptr<const TDownloadChangedHandler> handler) : handler_(std::move(handler)) {}
    void operator()(const DownloadUpdate& update)
    {
        const QString state = TServiceDownloads::StateText(update.state);
        if (reported_ || state.isEmpty() || update.fullPath.empty())
            return;
        // Set before the call, so an update that arrives while the handler runs is not reported a
        // second time.
        reported_ = true;
        if (handler_ && *handler_)
            (*handler_)(ToQ(update.fullPath), state);
    }

private:
    std::shared_ptr<const TDownloadChangedHandler> handler_;
    bool reported_ = false;
};

} // namespace

TServiceDownloads::TServiceDownloads(TMainForm& view) : QObject(&view), FView(view) {}

void TServiceDownloads::SetOnDownloadChanged(TDownloadChangedHandler handler)
{
    // Makes a new shared handler instead of changing the old one: downloads already running keep
    // reporting to the handler they started with.
    FOnDownloadChanged = std::make_shared<const TDownloadChangedHandler>(std::move(handler));
}

// Shares the handlers as they are now. Setting another one on the opener later does not reach the
// pop-out.
void TServiceDownloads::CopyHandlersTo(TServiceDownloads& other) const
{
    other.FOnDownloadChanged = FOnDownloadChanged;
    other.FOnDownloadDetected = FOnDownloadDetected;
}

QString TServiceDownloads::StateText(DownloadState state)
{
    switch (state) {
    case DownloadState::Complete: return QStringLiteral("Complete");
    case DownloadState::Canceled: return QStringLiteral("Canceled");
    case DownloadState::Interrupted: return QStringLiteral("Interrupted");
    case DownloadState::InProgress: break;
    }
    return QString();
}

// An empty decision refuses the download. The detected handler runs before the dialog opens, so it
// also hears of downloads the user then cancels.
DownloadDecision TServiceDownloads::DownloadRequest(const lumivane::engine::DownloadRequest& request)
{
    const std::string name = CleanSuggestedDownloadName(request.suggestedName);
    // Code called from here may delete the view, and this object with it, so the pointer is tested
    // before FView is used again.
    QPointer<TMainForm> view(&FView);
    TFileDialogTurn turn(&FView);
    if (!turn.Acquired() || !view || FView.Closing())
        return {};
    if (FOnDownloadDetected)
        FOnDownloadDetected();
    if (!view)
        return {};
    const std::shared_ptr<IViewPrompts> prompts = FView.Prompts();
    const TSaveDownloadAsk ask{SystemDownloadsFolder(), name};
    const auto release = turn.Releaser();
    // The inner callback holds its captures by value, so it stays valid if the prompt answers
    // after this wait has ended. It gives the turn back before it delivers the answer.
    const std::optional<std::string> chosen = WaitForAnswer<std::string>(&FView, [&](auto answer) {
        prompts->AskSaveDownload(&FView, ask, [release, answer](const std::string& path) {
            release();
            answer(path);
        });
    });
    // Cancelled, or the view went or began to close meanwhile: nothing starts, nothing is reported.
    if (!view || !chosen || chosen->empty() || FView.Closing())
        return {};
    // "D:/files/report.pdf" passes unless a folder has that name; "D:/files/" has no file name and
    // "report.pdf" is not absolute, so both are refused.
    const QFileInfo target(ToQ(*chosen));
    if (!target.isAbsolute() || target.fileName().isEmpty() || target.isDir())
        return {};
    const QString path = target.absoluteFilePath();
    if (FOnDownloadChanged && *FOnDownloadChanged)
        (*FOnDownloadChanged)(path, QStringLiteral("Downloading"));
    DownloadDecision decision;
    decision.accept = true;
    decision.fullPath = FromQ(path);
    decision.progress = TDownloadReport(FOnDownloadChanged);
    return decision;
}

std::optional<std::vector<std::string>> TServiceDownloads::FileChooser(const FileChooserRequest& request)
{
    // nullopt leaves the request to the engine, while an empty list is an answer: nothing was
    // chosen.
    if (request.mode != FileChooserMode::Open && request.mode != FileChooserMode::OpenMultiple)
        return std::nullopt;
    QPointer<TMainForm> view(&FView);
    if (FView.Closing())
        return std::vector<std::string>();
    TFileDialogTurn turn(&FView);
    if (!turn.Acquired() || !view || FView.Closing())
        return std::vector<std::string>();
    const std::shared_ptr<IViewPrompts> prompts = FView.Prompts();
    // The engine names no title for the dialog.
    const TChooseFilesAsk ask{"Choose files", request.mode == FileChooserMode::OpenMultiple};
    const auto release = turn.Releaser();
    const auto chosen = WaitForAnswer<std::vector<std::string>>(&FView, [&](auto answer) {
        prompts->AskChooseFiles(&FView, ask, [release, answer](const std::vector<std::string>& files) {
            release();
            answer(files);
        });
    });
    if (!view || !chosen || FView.Closing())
        return std::vector<std::string>();
    std::vector<std::string> files;
    // Drops folders and files that no longer exist; the rest keep their order.
    for (const std::string& f : *chosen)
        if (QFileInfo(ToQ(f)).isFile())
            files.push_back(f);
    // One file only where the page asked for one.
    if (!ask.Multiple && files.size() > 1)
        files.resize(1);
    return files;
}
