/*
 * Shows the service views' questions as dialogs that report through a callback, and lets file
 * dialogs take turns. Each Ask opens its dialog and returns; the answer comes from the dialog's
 * finished signal, or at once where nobody could respond. TFileDialogTurn works on one
 * process-wide gate: its constructor waits in a nested event loop while the gate is busy, and its
 * releaser frees the gate and wakes the waiters.
 */
#include "uViewPrompts.h"

#include "uMediaPermissionPrompt.h"
#include "uUserErrors.h"

#include <QFileDialog>

#include <algorithm>

namespace {

// The waiting loops live on the stacks of TFileDialogTurn constructors; the list only refers to
// them and owns none.
struct TGate {
    bool busy = false;
    std::vector<QPointer<QEventLoop>> waiters;
};

TGate& Gate()
{
    static TGate gate;
    return gate;
}

class TQtViewPrompts : public IViewPrompts {
public:
    void AskSaveDownload(QWidget* owner, const TSaveDownloadAsk& ask,
                         std::function<void(const std::string&)> answer) override
    {
        if (NoInteractiveDisplay()) {
            // This runs before the Ask returns, so callers must cope with an immediate answer;
            // WaitForAnswer does so by checking its slot before it starts a loop.
            answer(std::string());
            return;
        }
        auto* dialog = new QFileDialog(owner, QStringLiteral("Save download"), ToQ(ask.Folder));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
        dialog->setSizeGripEnabled(true);
        dialog->selectFile(ToQ(ask.FileName));
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer](int result) {
            // Deletion on close is deferred to the event loop, so the dialog can still be queried
            // here. The result must be tested as well, since a cancelled dialog may still report a
            // selection.
            const QStringList files = dialog->selectedFiles();
            answer(result == QDialog::Accepted && !files.isEmpty() ? FromQ(files.front()) : std::string());
        });
        dialog->open();
    }

    void AskChooseFiles(QWidget* owner, const TChooseFilesAsk& ask,
                        std::function<void(const std::vector<std::string>&)> answer) override
    {
        if (NoInteractiveDisplay()) {
            answer({});
            return;
        }
        auto* dialog = new QFileDialog(owner, ToQ(ask.Title));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(ask.Multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        dialog->setSizeGripEnabled(true);
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer](int result) {
            std::vector<std::string> files;
            if (result == QDialog::Accepted)
                for (const QString& f : dialog->selectedFiles())
                    files.push_back(FromQ(f));
            answer(files);
        });
        dialog->open();
    }

    void AskMediaPermission(QWidget* owner, const TMediaPromptText& text, std::function<void(bool)> answer) override
    {
        if (NoInteractiveDisplay()) {
            answer(false);
            return;
        }
        auto* dialog = new TMediaPermissionDialog(text, owner);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Any result other than Accepted counts as a refusal.
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [answer](int result) { answer(result == QDialog::Accepted); });
        dialog->open();
    }
};

} // namespace

std::shared_ptr<IViewPrompts> DefaultViewPrompts()
{
    static const std::shared_ptr<IViewPrompts> prompts = std::make_shared<TQtViewPrompts>();
    return prompts;
}

TFileDialogTurn::TFileDialogTurn(QObject* guard)
{
    QPointer<QObject> alive(guard);
    TGate& gate = Gate();
    // A loop rather than a single test, because a release wakes every waiter and all but the first
    // to run find the gate busy again.
    while (gate.busy) {
        if (!alive)
            return;
        QEventLoop loop;
        gate.waiters.push_back(&loop);
        // Destroying the guard also ends the wait; the tests of `alive` then leave the turn
        // unacquired.
        QObject::connect(guard, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
        // The entry must go before the loop leaves scope, as Waiting counts entries, including
        // those whose loop is gone.
        gate.waiters.erase(std::remove_if(gate.waiters.begin(), gate.waiters.end(),
                                          [&](const QPointer<QEventLoop>& w) { return w.isNull() || w == &loop; }),
                           gate.waiters.end());
    }
    if (!alive)
        return;
    gate.busy = true;
    held_ = std::make_shared<bool>(true);
}

TFileDialogTurn::~TFileDialogTurn()
{
    if (held_)
        Releaser()();
}

std::function<void()> TFileDialogTurn::Releaser() const
{
    // Captures the shared flag instead of `this`, so it may run after the turn object is gone. All
    // copies share the flag, so a second call cannot free a turn that someone else has taken
    // since.
    return [held = held_] {
        if (!held || !*held)
            return;
        *held = false;
        // quit only tells a loop to end, so no waiter runs or changes the list during this walk.
        TGate& gate = Gate();
        gate.busy = false;
        // Every waiter looks again; only the innermost one can run now, and it takes the turn.
        for (const QPointer<QEventLoop>& w : gate.waiters)
            if (w)
                w->quit();
    };
}

int TFileDialogTurn::Waiting() { return static_cast<int>(Gate().waiters.size()); }
