#pragma once
// Downloads and the file chooser of a service view. The engine asks from inside its own call
// and takes the answer when the call returns, so the view waits for its dialog in an event loop
// of its own; one file dialog is open at a time across all views (TFileDialogTurn).
//
// A download's progress reaches the handler the main window set, for as long as the download
// lives: a download may end after the view that started it is gone.
#include "uEngine.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TMainForm;

// A download started ("Downloading", with the chosen file) or ended (with the engine's full
// path and "Complete", "Canceled" or "Interrupted").
using TDownloadChangedHandler = std::function<void(const QString& fileName, const QString& state)>;

class TServiceDownloads : public QObject {
public:
    explicit TServiceDownloads(TMainForm& view);

    void SetOnDownloadChanged(TDownloadChangedHandler handler);
    void SetOnDownloadDetected(std::function<void()> handler) { FOnDownloadDetected = std::move(handler); }
    // For a pop-out: the same handlers as its opener.
    void CopyHandlersTo(TServiceDownloads& other) const;

    // The engine's download request (a save dialog in the Downloads folder).
    lumivane::engine::DownloadDecision DownloadRequest(const lumivane::engine::DownloadRequest& request);
    // The page's file chooser: one file or several are chosen in the view's own dialog; a folder
    // or a save chooser is left to the engine (nullopt).
    std::optional<std::vector<std::string>> FileChooser(const lumivane::engine::FileChooserRequest& request);

    // The state text of an engine state; empty while the download runs.
    static QString StateText(lumivane::engine::DownloadState state);

private:
    TMainForm& FView;
    std::shared_ptr<const TDownloadChangedHandler> FOnDownloadChanged;
    std::function<void()> FOnDownloadDetected;
};
