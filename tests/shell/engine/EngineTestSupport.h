#pragma once
// Shared by the engine and service-view tests: the QApplication (set up as the program sets it
// up for Qt WebEngine), waiting on the event loop, and a tiny HTTP server on 127.0.0.1.
#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QPoint>
#include <QTcpServer>

#include "uViewPrompts.h"

#include <functional>
#include <string>
#include <vector>

class QWebEnginePage;
class TMainForm;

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

// The engine page behind a view on the real engine.
QWebEnginePage* Page(TMainForm& v);
// Loads `url` in the view and waits until it has finished loading.
bool Load(TMainForm& v, const std::string& url);
// Evaluates `js` in the page's main world and returns its value as text.
QString Eval(TMainForm& v, const QString& js);
// A left click of the user at `at` on the view's page.
void Click(TMainForm& v, QPoint at = QPoint(200, 200));

// Answers a view's dialogs without a person. Each question is answered from the event loop
// (never from inside the Ask call) once `ready` says so, which lets a test act while the
// question is open; the answers come from the functions below.
class ScriptedPrompts : public IViewPrompts {
public:
    void AskSaveDownload(QWidget* owner, const TSaveDownloadAsk& ask,
                         std::function<void(const std::string&)> answer) override;
    void AskChooseFiles(QWidget* owner, const TChooseFilesAsk& ask,
                        std::function<void(const std::vector<std::string>&)> answer) override;
    void AskMediaPermission(QWidget* owner, const TMediaPromptText& text, std::function<void(bool)> answer) override;

    // Default: save under the proposed name in the proposed folder; choose nothing; deny.
    std::function<std::string(const TSaveDownloadAsk&)> save = [](const TSaveDownloadAsk& a) {
        return a.Folder + a.FileName;
    };
    std::function<std::vector<std::string>(const TChooseFilesAsk&)> files = [](const TChooseFilesAsk&) {
        return std::vector<std::string>();
    };
    std::function<bool(const TMediaPromptText&)> media = [](const TMediaPromptText&) { return false; };
    // Polled every 10 ms while a question is open; true answers it.
    std::function<bool()> ready = [] { return true; };

    std::vector<TSaveDownloadAsk> saveAsks;
    std::vector<TChooseFilesAsk> fileAsks;
    std::vector<TMediaPromptText> mediaAsks;
    int open = 0;      // questions open right now
    int maxOpen = 0;   // the most that were open at once

private:
    void Later(QObject* owner, std::function<void()> answer);
    QObject context_;
};

} // namespace enginetest
