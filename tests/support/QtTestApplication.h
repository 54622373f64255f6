#pragma once
// The one QApplication of a Qt test program, made in its gtest Environment, and waiting on the
// event loop. Header only: the support library itself does not link Qt.
#include <QApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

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

} // namespace testsupport
