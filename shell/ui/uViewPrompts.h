#pragma once
// The dialogs a service view asks its user: where to save a download, which files to upload,
// and whether a page may use the camera or the microphone. They sit behind one small interface
// so that the views can be driven without a person (tests answer them); the program uses Qt's
// file dialogs and the view's own permission prompt.
//
// Every Ask shows its dialog owned by `owner` and returns at once; `answer` is called once when
// the user has answered, and never when the owner goes first.
#include "uMediaPermissions.h"

#include <QEventLoop>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

struct TSaveDownloadAsk {
    std::string Folder;     // the folder the dialog opens in (with a trailing "/"; may be empty)
    std::string FileName;   // the proposed name, already made safe
};

struct TChooseFilesAsk {
    std::string Title;
    bool Multiple = false;
};

class IViewPrompts {
public:
    virtual ~IViewPrompts() = default;
    // The chosen full path; empty when cancelled.
    virtual void AskSaveDownload(QWidget* owner, const TSaveDownloadAsk& ask,
                                 std::function<void(const std::string&)> answer) = 0;
    // The chosen existing files; empty when cancelled.
    virtual void AskChooseFiles(QWidget* owner, const TChooseFilesAsk& ask,
                                std::function<void(const std::vector<std::string>&)> answer) = 0;
    // true only when the user allowed.
    virtual void AskMediaPermission(QWidget* owner, const TMediaPromptText& text, std::function<void(bool)> answer) = 0;
};

// Qt's file dialogs and the permission prompt; where nobody could answer (offscreen), every
// question is answered Cancel / Deny at once.
std::shared_ptr<IViewPrompts> DefaultViewPrompts();

// One file dialog of the service views at a time, across the process. A request that comes
// while one is open (the engine asks from inside that dialog's event loop) waits here, in an
// event loop of its own, until the open one is answered. Waiters deeper in the stack go after
// those above them: an outer loop cannot return before the inner ones.
class TFileDialogTurn {
public:
    // Waits for the turn. Not acquired when `guard` was destroyed meanwhile.
    explicit TFileDialogTurn(QObject* guard);
    ~TFileDialogTurn();
    TFileDialogTurn(const TFileDialogTurn&) = delete;
    TFileDialogTurn& operator=(const TFileDialogTurn&) = delete;
    bool Acquired() const { return held_ != nullptr; }
    // Passes the turn on (idempotent); call it as soon as the dialog is answered, before the
    // answer is acted on.
    std::function<void()> Releaser() const;
    // How many requests wait for a turn right now.
    static int Waiting();

private:
    std::shared_ptr<bool> held_;
};

// Runs `ask`, then an event loop until its answer comes; nullopt when `guard` was destroyed
// first.
template <typename T>
std::optional<T> WaitForAnswer(QObject* guard, const std::function<void(std::function<void(const T&)>)>& ask)
{
    struct Slot {
        std::optional<T> value;
        QPointer<QEventLoop> loop;
    };
    auto slot = std::make_shared<Slot>();
    QPointer<QObject> alive(guard);
    ask([slot](const T& value) {
        if (slot->value)
            return;
        slot->value = value;
        if (slot->loop)
            slot->loop->quit();
    });
    if (!slot->value && alive) {
        QEventLoop loop;
        slot->loop = &loop;
        QObject::connect(guard, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!alive)
        return std::nullopt;
    return slot->value;
}
