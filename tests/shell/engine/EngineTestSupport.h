#pragma once
// Shared by the engine and service-view tests: the QApplication (set up as the program sets it
// up for Qt WebEngine), waiting on the event loop, and a tiny HTTP server on 127.0.0.1.
#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <string>

namespace enginetest {

// Runs the event loop until `done` is true or `timeoutMs` passed; returns `done()`.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 15000);

// Runs the event loop for `ms`.
void Pump(int ms = 50);

// The configuration folder of this test run (XDG_CONFIG_HOME points into a temporary folder).
std::string TestConfigFolder();

// Serves fixed pages on 127.0.0.1, one request per connection.
class LoopbackServer : public QObject {
public:
    struct Page {
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray body;
        QByteArray extraHeaders;   // complete header lines, each ending in "\r\n"
    };
    LoopbackServer();
    void Add(const QString& path, const Page& page) { pages_[path] = page; }
    void AddHtml(const QString& path, const QByteArray& html) { pages_[path] = Page{"text/html; charset=utf-8", html, {}}; }
    int Port() const { return server_.serverPort(); }
    std::string Url(const QString& path) const;
    // The paths asked for, in order (query strings included).
    QStringList requests;
    // The Cookie header of the last request for each path (without query).
    QMap<QString, QByteArray> cookies;

private:
    void Serve(QTcpSocket* socket);
    QTcpServer server_;
    QMap<QString, Page> pages_;
};

} // namespace enginetest
