/*
 * Brings up the one QApplication that the whole test program shares and supplies the helpers its
 * tests use to drive views. A global gtest environment prepares the process environment, then the
 * engine, then the application, and takes them down in reverse. The waiting helpers run the event
 * loop by hand, since no exec() runs underneath them. Load and Eval start asynchronous work on a
 * view's page and wait through WaitFor, while the page server and the scripted dialogs do their
 * part from events delivered during such waits.
 */
#include "EngineTestSupport.h"

#include "QtTestApplication.h"
#include "umainform.h"
#include "TestSupport.h"
#include "uQtEngine.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <memory>

namespace enginetest {

namespace {

// Lives from SetUp to TearDown; TestConfigFolder dereferences it, so it may be called only in
// between.
std::unique_ptr<testsupport::TempDir> g_config;

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_config = std::make_unique<testsupport::TempDir>();
        // The environment must be complete before the application and the engine read it. The
        // configuration folder is overwritten, but Chromium flags already set by the caller win,
        // because the last argument of their setenv is 0.
        setenv("XDG_CONFIG_HOME", g_config->path().c_str(), 1);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
        lumivane::engine::PrepareEngineEnvironment();
        app_ = testsupport::MakeTestApplication("shell_engine_tests");
    }
    void TearDown() override
    {
        // Lets pending events and deferred deletes finish while there is still an application to
        // run them.
        Pump(200);
        app_.reset();
        g_config.reset();
    }

private:
    std::unique_ptr<QApplication> app_;
};

// Registration happens during static initialisation, before the tests run, and gtest takes
// ownership of the object.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

std::string TestConfigFolder() { return g_config->path() + "Lumivane/"; }

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        // Time is checked only after a failed check of the condition, which then gets one last
        // chance before giving up.
        if (t.elapsed() > timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Repeated processEvents() calls leave deleteLater() requests undone, so without this line
        // a test waiting for a view to disappear would time out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
}

LoopbackServer::LoopbackServer()
{
    // Port 0 lets the system pick a free port, which Port() reads back.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            s->setParent(this);
            connect(s, &QTcpSocket::readyRead, this, [this, s] { Serve(s); });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

std::string LoopbackServer::Url(const QString& path) const
{
    return "http://127.0.0.1:" + std::to_string(Port()) + path.toStdString();
}

void LoopbackServer::Serve(QTcpSocket* socket)
{
    // A request may arrive in pieces: the bytes so far wait in a property of the socket until the
    // blank line that ends the headers.
    QByteArray data = socket->property("pending").toByteArray() + socket->readAll();
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("pending", data);
        return;
    }
    const QList<QByteArray> lines = data.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    // For "GET /a?x=1 HTTP/1.1" the target is "/a?x=1", which goes into the request list, and the
    // path "/a" finds the page.
    const QString target = QString::fromLatin1(first.value(1));
    const QString path = target.section(QLatin1Char('?'), 0, 0);
    requests << target;
    // Cleared first, so that a request without the header does not keep the value of an earlier
    // one.
    cookies[path] = QByteArray();
    for (const QByteArray& l : lines)
        if (l.toLower().startsWith("cookie:"))
            cookies[path] = l.mid(7).trimmed();
    QByteArray reply;
    if (pages_.contains(path)) {
        const Page& p = pages_[path];
        reply = "HTTP/1.1 200 OK\r\nContent-Type: " + p.contentType + "\r\nContent-Length: " +
                QByteArray::number(p.body.size()) + "\r\nCache-Control: no-store\r\n" + p.extraHeaders +
                "Connection: close\r\n\r\n" + p.body;
    } else {
        reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    socket->write(reply);
    // Closes only after the reply has been written out.
    socket->disconnectFromHost();
}

QWebEnginePage* Page(TMainForm& v)
{
    return qobject_cast<QWebEngineView*>(v.Browser()->Widget())->page();
}

bool Load(TMainForm& v, const std::string& url)
{
    bool done = false;
    // Connected before the load starts so the signal cannot be missed. The success flag is
    // ignored: a failed load also counts as finished.
    auto c = QObject::connect(Page(v), &QWebEnginePage::loadFinished, [&](bool) { done = true; });
    v.Browser()->LoadUrl(url);
    const bool ok = WaitFor([&] { return done; });
    QObject::disconnect(c);
    Pump(100);
    return ok;
}

QString Eval(TMainForm& v, const QString& js)
{
    QString result;
    bool done = false;
    Page(v)->runJavaScript(js, [&](const QVariant& r) {
        result = r.toString();
        done = true;
    });
    WaitFor([&] { return done; }, 10000);
    return result;
}

void Click(TMainForm& v, QPoint at)
{
    // The web view hands input to its focus proxy, so events must go there; with no proxy yet,
    // nothing is clicked.
    QWidget* surface = v.Browser()->Widget()->focusProxy();
    if (!surface)
        return;
    QMouseEvent press(QEvent::MouseButtonPress, at, surface->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, surface->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(surface, &press);
    QApplication::sendEvent(surface, &release);
}

void ScriptedPrompts::Later(QObject* owner, std::function<void()> answer)
{
    ++open;
    maxOpen = std::max(maxOpen, open);
    QPointer<QObject> alive(owner);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [this, alive, answer, poll] {
        if (!alive) {   // the view went: its question is gone too
            --open;
            *poll = nullptr;
            return;
        }
        if (!ready()) {
            // Using the member as timer context cancels the polling when this object is destroyed.
            QTimer::singleShot(10, &context_, *poll);
            return;
        }
        // Counted down before answering, so a follow-up question asked from within the answer does
        // not raise maxOpen to 2.
        --open;
        answer();
        *poll = nullptr;
    };
    QTimer::singleShot(0, &context_, *poll);
}

void ScriptedPrompts::AskSaveDownload(QWidget* owner, const TSaveDownloadAsk& ask,
                                      std::function<void(const std::string&)> answer)
{
    saveAsks.push_back(ask);
    // The answer function is looked up when the question is answered, so a test may replace it
    // while the question is open.
    Later(owner, [this, ask, answer] { answer(save(ask)); });
}

void ScriptedPrompts::AskChooseFiles(QWidget* owner, const TChooseFilesAsk& ask,
                                     std::function<void(const std::vector<std::string>&)> answer)
{
    fileAsks.push_back(ask);
    Later(owner, [this, ask, answer] { answer(files(ask)); });
}

void ScriptedPrompts::AskMediaPermission(QWidget* owner, const TMediaPromptText& text, std::function<void(bool)> answer)
{
    mediaAsks.push_back(text);
    Later(owner, [this, text, answer] { answer(media(text)); });
}

} // namespace enginetest
