#pragma once
// What the sign-in dialogs (Google, Microsoft, Zoom) share: their form (an intro, a status line,
// "Sign in" and "Cancel", built in code with the Lato font and centred on the screen), one
// sign-in thread at a time polled every 200 ms, and a window that refuses to close while that
// thread runs: closing the window, Escape and "Cancel" ask the thread to stop, and the dialog
// closes with "cancel" on the first poll after it has ended.
//
// `TSession` is the provider's sign-in thread: Start, Finished, Terminate, WaitFor and the
// RefreshToken it hands over. The provider's dialog starts it (StartConnection) and takes its
// results (ConnectionFinished).
#include "uSecretText.h"
#include "uUserErrors.h"

#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <memory>

template <typename TSession>
class TSignInDialog : public QDialog {
public:
    // "Sign in": the provider's start of a sign-in; nothing while a thread exists.
    virtual void StartConnection() = 0;

    // "Cancel": closes the idle dialog, or asks the running thread to stop.
    void CancelConnection()
    {
        FClosing = true;
        if (!FWorker) {
            QDialog::reject();
            return;
        }
        FWorker->Terminate();
        FStatus->setText(QStringLiteral("Cancelling sign-in..."));
        FCancel->setEnabled(false);
    }

    // The 200 ms poll: nothing until the thread has finished; then a cancelled dialog closes,
    // and otherwise the provider takes the thread's results.
    void CheckConnection()
    {
        if (!FWorker || !FWorker->Finished())
            return;
        FTimer->stop();
        if (FClosing) {
            ReleaseWorker();
            QDialog::reject();
            return;
        }
        ConnectionFinished();
    }

    bool Connecting() const { return FWorker != nullptr; }

    // Escape ends here: while signing in it cancels instead of closing.
    void reject() override
    {
        if (FWorker) {
            CancelConnection();
            return;
        }
        QDialog::reject();
    }

    QLabel* FStatus = nullptr;
    QPushButton* FConnect = nullptr;
    QPushButton* FCancel = nullptr;
    QTimer* FTimer = nullptr;

protected:
    // Where the parts of the form go.
    struct TForm {
        QString Caption;
        QSize Size;
        QString Intro;
        QRect IntroBounds;
        QRect StatusBounds;
        QRect ConnectBounds;
        QRect CancelBounds;
        QString StartFailurePrefix; // shown before an exception of StartConnection
    };

    explicit TSignInDialog(QWidget* AOwner) : QDialog(AOwner) {}
    // A thread still running (the dialog went with its owner) is stopped and waited for by the
    // session's own destructor.
    ~TSignInDialog() override = default;

    // Builds the form; the provider adds its own controls afterwards.
    void BuildForm(const TForm& Form)
    {
        setWindowTitle(Form.Caption);
        setFont(QFont(QStringLiteral("Lato")));
        setFixedSize(Form.Size);
        AddLabel(Form.Intro, Form.IntroBounds);
        FStatus = AddLabel(QString(), Form.StatusBounds);

        FConnect = new QPushButton(QStringLiteral("Sign in"), this);
        FConnect->setGeometry(Form.ConnectBounds);
        FConnect->setDefault(true);
        const QString prefix = Form.StartFailurePrefix;
        QObject::connect(FConnect, &QPushButton::clicked, this,
                         [this, prefix] { GuardedCall(this, prefix, [&] { StartConnection(); }); });
        FCancel = new QPushButton(QStringLiteral("Cancel"), this);
        FCancel->setGeometry(Form.CancelBounds);
        FCancel->setAutoDefault(false);
        QObject::connect(FCancel, &QPushButton::clicked, this,
                         [this] { GuardedCall(this, QString(), [&] { CancelConnection(); }); });

        FTimer = new QTimer(this);
        FTimer->setInterval(200);
        QObject::connect(FTimer, &QTimer::timeout, this,
                         [this] { GuardedTick("Sign-in: ", [&] { CheckConnection(); }); });

        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }

    // A label of plain text (text from outside never becomes markup), word-wrapped unless `Wrap`
    // is false.
    QLabel* AddLabel(const QString& Text, const QRect& Bounds, bool Wrap = true)
    {
        auto* label = new QLabel(Text, this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(Wrap);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setGeometry(Bounds);
        return label;
    }

    // The provider's part once the thread has finished and the dialog was not cancelled.
    virtual void ConnectionFinished() = 0;
    // The provider's own controls (enabled again when the form is idle).
    virtual void SetInputEnabled(bool) {}

    // Drops the thread (waiting for it), wiping its token, and makes the form idle again.
    void ReleaseWorker()
    {
        FTimer->stop();
        if (FWorker) {
            FWorker->Terminate();
            FWorker->WaitFor();
            WipeSecret(FWorker->RefreshToken);
            FWorker.reset();
        }
        FConnect->setEnabled(true);
        FCancel->setEnabled(true);
        SetInputEnabled(true);
    }

    // QueryClose: the window closes only without a running sign-in.
    void closeEvent(QCloseEvent* event) override
    {
        if (FWorker) {
            event->ignore();
            CancelConnection();
            return;
        }
        QDialog::closeEvent(event);
    }

    std::unique_ptr<TSession> FWorker;
    bool FClosing = false;
};
