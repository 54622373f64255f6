#pragma once
// The one QApplication of a Qt test program, made in its gtest Environment, and waiting on the
// event loop. Header only: the support library itself does not link Qt.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace testsupport {

// Draws offscreen unless QT_QPA_PLATFORM says otherwise, shares OpenGL contexts (Qt WebEngine
// needs that before the application exists) and turns Chromium's sandbox off when running as
// root, where Chromium refuses to start with it. Call once per process.
inline std::unique_ptr<QApplication> MakeTestApplication(const char* programName)
{
    if (geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    static std::string name(programName);
    static int argc = 1;
    static char* argv[] = {name.data(), nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

// Runs the event loop until `done` holds or `timeoutMs` have passed; returns done().
inline bool WaitForEvents(const std::function<bool()>& done, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Acts in the modal dialogs a test's step opens: each time a dialog named `objectName` is shown
// (every exec of it), the next step runs with it from the event loop while it is open. A
// showing with no step left is rejected and counted, so that a test never waits on a person.
class ModalScript : public QObject {
public:
    using Step = std::function<void(QDialog&)>;
    ModalScript(const QString& objectName, std::vector<Step> steps) : name_(objectName), steps_(std::move(steps))
    {
        qApp->installEventFilter(this);
    }
    ~ModalScript() override { qApp->removeEventFilter(this); }

    std::size_t ran() const { return next_; }
    int unexpected = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == name_) {
            if (auto* dialog = qobject_cast<QDialog*>(watched)) {
                QPointer<QDialog> shown(dialog);
                QTimer::singleShot(0, this, [this, shown] {
                    if (!shown)
                        return;
                    if (next_ < steps_.size()) {
                        steps_[next_++](*shown);
                    } else {
                        ++unexpected;
                        shown->reject();
                    }
                });
            }
        }
        return false;
    }

private:
    QString name_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
};

// Runs `action` on the first modal dialog of type T once it is open (a dialog whose exec()
// is what the caller is about to start).
template <typename T>
inline void WhenModal(std::function<void(T*)> action)
{
    auto* timer = new QTimer(qApp);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action, started] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(dialog);
        } else if (started->elapsed() > 60000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal dialog opened";
        }
    });
    timer->start(10);
}

} // namespace testsupport
