#include "EngineTestSupport.h"

#include "QtTestApplication.h"
#include "TestSupport.h"
#include "uQtEngine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace enginetest {

namespace {

std::unique_ptr<testsupport::TempDir> g_config;

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_config = std::make_unique<testsupport::TempDir>();
        setenv("XDG_CONFIG_HOME", g_config->path().c_str(), 1);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
        lumivane::engine::PrepareEngineEnvironment();
        app_ = testsupport::MakeTestApplication("shell_engine_tests");
    }
    void TearDown() override
    {
        Pump(200);
        app_.reset();
        g_config.reset();
    }

private:
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

std::string TestConfigFolder() { return g_config->path() + "Lumivane/"; }

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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
    QByteArray data = socket->property("pending").toByteArray() + socket->readAll();
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("pending", data);
        return;
    }
    const QList<QByteArray> lines = data.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    const QString target = QString::fromLatin1(first.value(1));
    const QString path = target.section(QLatin1Char('?'), 0, 0);
    requests << target;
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
    socket->disconnectFromHost();
}

} // namespace enginetest
