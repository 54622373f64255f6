// What a service view does with its page, on the real engine: pages are served on 127.0.0.1,
// and the provider hosts the rules trust are mapped there by the engine's host-resolver rules
// (set before the engine starts). The HTTPS pages use a certificate made for this run, which
// only these tests accept (through the page's certificate-error answer for that certificate).
#include "EngineTestSupport.h"
#include "TestSupport.h"

#include "QtTestApplication.h"
#include "uAdBlock.h"
#include "uCalendarControls.h"
#include "uComboCalendarView.h"
#include "uGuestContactLookup.h"
#include "uIniFile.h"
#include "uMainFormServiceView.h"
#include "uPreferences.h"
#include "uPaths.h"
#include "uServicePageBehaviour.h"
#include "umainform.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <unistd.h>
#include <cstdlib>
#include <sys/stat.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using enginetest::Click;
using enginetest::Eval;
using enginetest::Load;
using enginetest::Page;
using enginetest::Pump;
using enginetest::WaitFor;

namespace {

// Ports chosen before the engine starts, since its host mapping is fixed at start.
int g_httpPort = 0;
int g_httpsPort = 0;
std::unique_ptr<testsupport::TempDir> g_certDir;

const char* const kOutlookHost = "outlook.live.com";
const char* const kGmailHost = "mail.google.com";
const char* const kAdMainHost = "ads.popads.net";     // under "||popads.net^" of the real list
const char* const kAdResourceHost = "ib.adnxs.com";   // under "||adnxs.com^"

class HostMappingEnvironment : public ::testing::Environment {
public:
    HostMappingEnvironment()
    {
        // Registered at static initialisation, before any test touches the engine.
        g_httpPort = testsupport::FreeLoopbackPort();
        g_httpsPort = testsupport::FreeLoopbackPort();
        while (g_httpsPort == g_httpPort)
            g_httpsPort = testsupport::FreeLoopbackPort();
        std::string flags = getenv("QTWEBENGINE_CHROMIUM_FLAGS") ? getenv("QTWEBENGINE_CHROMIUM_FLAGS") : "--disable-gpu";
        // The engine splits these flags at spaces outside double quotes.
        auto map = [](const std::string& host, int port) { return "MAP " + host + " 127.0.0.1:" + std::to_string(port); };
        flags += " \"--host-resolver-rules=" + map(kOutlookHost, g_httpsPort) + "," + map(kGmailHost, g_httpsPort) + "," + map(kAdMainHost, g_httpPort) + "," +
                 map(kAdResourceHost, g_httpPort) + "\"";
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    }
};
[[maybe_unused]] ::testing::Environment* const g_mapping = ::testing::AddGlobalTestEnvironment(new HostMappingEnvironment);

// Serves fixed pages on 127.0.0.1 at a given port, over HTTP or TLS.
class PageServer : public QObject {
public:
    PageServer(int port, bool tls)
    {
        if (tls) {
            auto* s = new QSslServer(this);
            QSslConfiguration c = QSslConfiguration::defaultConfiguration();
            c.setLocalCertificate(Certificate());
            QFile k(QString::fromStdString(g_certDir->path() + "key.pem"));
            k.open(QIODevice::ReadOnly);
            c.setPrivateKey(QSslKey(k.readAll(), QSsl::Rsa));
            s->setSslConfiguration(c);
            server_ = s;
            connect(s, &QSslServer::pendingConnectionAvailable, this, [this] { Accept(); });
        } else {
            server_ = new QTcpServer(this);
            connect(server_, &QTcpServer::newConnection, this, [this] { Accept(); });
        }
        listening = server_->listen(QHostAddress::LocalHost, static_cast<quint16>(port));
    }
    void Add(const QString& path, const QByteArray& body, const QByteArray& type = "text/html; charset=utf-8")
    {
        pages_[path] = {type, body};
    }
    static QSslCertificate Certificate()
    {
        return QSslCertificate::fromPath(QString::fromStdString(g_certDir->path() + "cert.pem")).value(0);
    }
    bool listening = false;
    QStringList requests;

private:
    void Accept()
    {
        while (QTcpSocket* s = server_->nextPendingConnection()) {
            s->setParent(this);
            connect(s, &QTcpSocket::readyRead, this, [this, s] { Serve(s); });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    }
    void Serve(QTcpSocket* s)
    {
        QByteArray data = s->property("pending").toByteArray() + s->readAll();
        if (data.indexOf("\r\n\r\n") < 0) {
            s->setProperty("pending", data);
            return;
        }
        const QString path = QString::fromLatin1(data.left(data.indexOf("\r\n")).split(' ').value(1)).section('?', 0, 0);
        requests << path;
        QByteArray reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        if (pages_.contains(path)) {
            const auto& [type, body] = pages_[path];
            reply = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                    "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
        }
        s->write(reply);
        s->disconnectFromHost();
    }
    QTcpServer* server_ = nullptr;
    QMap<QString, std::pair<QByteArray, QByteArray>> pages_;
};

// A 1x1 PNG.
QByteArray Png()
{
    return QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
}

class PageBehaviour : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_certDir = std::make_unique<testsupport::TempDir>();
        std::string out;
        const int rc = testsupport::RunProgram(
            {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
             std::string("/CN=") + kOutlookHost, "-addext",
             std::string("subjectAltName=DNS:") + kOutlookHost + ",DNS:" + kGmailHost,
             "-keyout", g_certDir->path() + "key.pem", "-out", g_certDir->path() + "cert.pem"},
            out);
        ASSERT_EQ(rc, 0) << out;
        InitializeAdBlock(AssetsPath("filters"));
    }

    void TearDown() override
    {
        std::vector<TMainForm*> forms;
        for (auto& v : views)
            forms.push_back(v.get());
        for (auto& v : serviceViews)
            forms.push_back(v->Form());
        for (TMainForm* f : forms) {
            if (!f)
                continue;
            QPointer<TMainForm> p(f);
            f->close();
            WaitFor([&] { return p->CloseCompleted(); }, 10000);
        }
        views.clear();
        serviceViews.clear();
        Pump(100);
    }

    // A started view with no page yet; `Load` gives it one.
    // A started view; with `startUrl` it is created on that address, as the window creates it.
    TMainForm* MakeView(const QString& provider, int unreadCode, const std::string& profile, int themeMode = 0,
                        const std::string& startUrl = std::string())
    {
        auto v = std::make_unique<TMainForm>(nullptr);
        Start(v.get(), provider, unreadCode, profile, themeMode, startUrl);
        views.push_back(std::move(v));
        return views.back().get();
    }
    // The same behind the main window's view interface.
    TMainFormServiceView* MakeServiceView(const QString& provider, int unreadCode, const std::string& profile)
    {
        auto v = std::make_unique<TMainFormServiceView>(nullptr);
        Start(v->Form(), provider, unreadCode, profile, 0, std::string());
        serviceViews.push_back(std::move(v));
        return serviceViews.back().get();
    }
    void Start(TMainForm* v, const QString& provider, int unreadCode, const std::string& profile, int themeMode,
               const std::string& startUrl)
    {
        v->SetPreventStart(true);
        v->SetServiceProvider(provider);
        v->SetThemeMode(themeMode);
        if (!startUrl.empty())
            v->SetAddress(QString::fromStdString(startUrl));
        v->SetNotificationName(QStringLiteral("Team"));
        v->SetUnreadProvider(unreadCode);
        v->SetProfilePath(QString::fromStdString(dir.path() + profile));
        v->resize(800, 600);
        v->show();
        v->SetPreventStart(false);
        v->FormActivate();
        // Only the certificate made for this run is accepted, and only by these tests.
        QObject::connect(Page(*v), &QWebEnginePage::certificateError, v, [](const QWebEngineCertificateError& e) {
            QWebEngineCertificateError answer = e;
            if (answer.certificateChain().value(0) == PageServer::Certificate())
                answer.acceptCertificate();
            else
                answer.rejectCertificate();
        });
    }
    std::string HttpUrl(const std::string& host, const std::string& path) const
    {
        return "http://" + host + ":" + std::to_string(g_httpPort) + path;
    }

    testsupport::TempDir dir;
    std::vector<std::unique_ptr<TMainForm>> views;
    std::vector<std::unique_ptr<TMainFormServiceView>> serviceViews;
};

std::vector<std::string> ReadNulSeparated(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> out;
    std::string item;
    while (std::getline(in, item, '\0'))
        out.push_back(item);
    return out;
}

TEST_F(PageBehaviour, PageNotificationReachesTheNotifierWithItsTitleAsTextAndItsBodyEscaped)
{
    PageServer server(g_httpPort, false);
    ASSERT_TRUE(server.listening);
    server.Add("/chat", "<html><body><script>"
                        "window.addEventListener('load', () => setTimeout(() => {"
                        "  new Notification('Build <b>done</b>', {body: 'a < b & c'});"
                        "}, 300));</script></body></html>");
    // The notifier stand-in writes its arguments, each ended by a NUL byte.
    const std::string out = dir.path() + "notifier.out";
    const std::string notifier = dir.path() + "notifier.sh";
    {
        std::ofstream sh(notifier);
        sh << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << out << ".tmp'\nmv '" << out
           << ".tmp' '" << out << "'\n";
    }
    ASSERT_EQ(chmod(notifier.c_str(), 0755), 0);

    TMainForm* v = MakeView(QStringLiteral("slack"), 0, "Profile-chat");
    v->PageBehaviour()->SetNotifierProgram(notifier);
    ASSERT_TRUE(Load(*v, "http://127.0.0.1:" + std::to_string(g_httpPort) + "/chat"));
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(QString::fromStdString(out)); }));
    EXPECT_EQ(ReadNulSeparated(out), (std::vector<std::string>{"--app-name=Lumivane", "--",
                                                               "Team: Build <b>done</b>",
                                                               "a &lt; b &amp; c"}));

    // A muted view takes the message and starts nothing.
    std::remove(out.c_str());
    v->SetNotificationMuted(true);
    v->Browser()->RunScript("new Notification('again')");
    Pump(800);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
}

TEST_F(PageBehaviour, OutlookInboxOnItsOwnHostUpdatesTheUnreadCount)
{
    PageServer server(g_httpsPort, true);
    ASSERT_TRUE(server.listening);
    server.Add("/mail/0/", "<html><body><div role='treeitem' aria-label='Inbox 7 unread'>Inbox</div></body></html>");
    TMainForm* v = MakeView(QStringLiteral("outlook"), 3, "Profile-outlook");
    EXPECT_EQ(v->GetUnreadCount(), -1);
    ASSERT_TRUE(Load(*v, std::string("https://") + kOutlookHost + "/mail/0/"));
    EXPECT_EQ(v->Browser()->Url(), std::string("https://") + kOutlookHost + "/mail/0/");
    ASSERT_TRUE(WaitFor([&] { return v->GetUnreadCount() == 7; })) << v->GetUnreadCount();

    // The page's own report is taken too; a value below -1 is not.
    v->Browser()->RunScript("console.info('LUMIVANE_OUTLOOK_UNREAD:12')");
    ASSERT_TRUE(WaitFor([&] { return v->GetUnreadCount() == 12; }));
    v->Browser()->RunScript("console.info('LUMIVANE_OUTLOOK_UNREAD:-2')");
    Pump(300);
    EXPECT_EQ(v->GetUnreadCount(), 12);
}

TEST_F(PageBehaviour, SameReportFromAnotherHostChangesNothing)
{
    PageServer server(g_httpPort, false);
    ASSERT_TRUE(server.listening);
    server.Add("/mail/0/", "<html><body><script>console.info('LUMIVANE_OUTLOOK_UNREAD:9')</script></body></html>");
    TMainForm* v = MakeView(QStringLiteral("outlook"), 3, "Profile-outlook2");
    ASSERT_TRUE(Load(*v, "http://127.0.0.1:" + std::to_string(g_httpPort) + "/mail/0/"));
    v->Browser()->RunScript("console.info('LUMIVANE_OUTLOOK_UNREAD:9')");
    Pump(300);
    EXPECT_EQ(v->GetUnreadCount(), -1);
}

TEST_F(PageBehaviour, ListedSubResourceIsBlockedAndCountedWhileTheMainFrameLoads)
{
    ASSERT_TRUE(GlobalAdBlockRules && GlobalAdBlockRules->RuleCount() > 0);
    PageServer server(g_httpPort, false);
    ASSERT_TRUE(server.listening);
    const QByteArray page = "<html><head><link rel=icon href='data:,'></head><body><img id=ad src='" + QByteArray::fromStdString(HttpUrl(kAdResourceHost, "/pixel.png")) +
                            "'><img id=own src='http://127.0.0.1:" + QByteArray::number(g_httpPort) + "/own.png'></body></html>";
    server.Add("/", page);
    server.Add("/own.png", Png(), "image/png");
    server.Add("/pixel.png", Png(), "image/png");

    TMainForm* v = MakeView(QStringLiteral("slack"), 0, "Profile-ads");
    v->SetAdBlockingEnabled(true);
    ASSERT_TRUE(Load(*v, HttpUrl(kAdMainHost, "/")));
    EXPECT_TRUE(server.requests.contains("/")) << "a main frame on a listed host is never blocked";
    ASSERT_TRUE(WaitFor([&] { return Eval(*v, "String(document.getElementById('own').naturalWidth)") == "1"; }));
    EXPECT_EQ(v->GetBlockedCount(), 1);
    EXPECT_FALSE(server.requests.contains("/pixel.png"));
    EXPECT_EQ(Eval(*v, "String(document.getElementById('ad').naturalWidth)"), "0");

    // Switched off: the next page's requests go through and the count starts again at 0.
    v->SetAdBlockingEnabled(false);
    ASSERT_TRUE(Load(*v, HttpUrl(kAdMainHost, "/?again")));
    ASSERT_TRUE(WaitFor([&] { return server.requests.contains("/pixel.png"); }));
    EXPECT_EQ(v->GetBlockedCount(), 0);
}

TEST_F(PageBehaviour, OutsideLinkLeavesOnlyWhenTheUserClickedIt)
{
    PageServer server(g_httpPort, false);
    ASSERT_TRUE(server.listening);
    server.Add("/inbox", "<html><body style='margin:0'>"
                         "<a id=out href='https://example.org/clicked' "
                         "style='display:block;width:100vw;height:100vh'>outside</a></body></html>");
    TMainForm* v = MakeView(QStringLiteral("gmail"), 2, "Profile-links");
    std::vector<std::string> opened;
    v->PageBehaviour()->SetSystemBrowserOpener([&](const std::string& url) { opened.push_back(url); });
    const std::string inbox = "http://127.0.0.1:" + std::to_string(g_httpPort) + "/inbox";
    ASSERT_TRUE(Load(*v, inbox));

    // A page's own script, with no input, navigates in the view.
    const int before = v->PageBehaviour()->NavigationGeneration();
    v->Browser()->RunScript("location.href = 'https://example.org/scripted'");
    ASSERT_TRUE(WaitFor([&] { return v->PageBehaviour()->NavigationGeneration() > before; }));
    Pump(500);
    EXPECT_TRUE(opened.empty());
    ASSERT_TRUE(Load(*v, inbox));
    Pump(1200);   // no input within the gesture span

    // The user's click on the same kind of link opens the default browser; the view stays.
    Click(*v);
    ASSERT_TRUE(WaitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/clicked"}));
    Pump(300);
    EXPECT_EQ(v->Browser()->Url(), inbox);
}

TEST_F(PageBehaviour, ThemeOfOneViewReachesItsPageAndSurvivesNavigation)
{
    PageServer server(g_httpPort, false);
    ASSERT_TRUE(server.listening);
    const QByteArray page = "<html><head><style>p{color:rgb(1,2,3)}"
                            "@media (prefers-color-scheme: dark){p{color:rgb(200,100,50)}}</style></head>"
                            "<body><p id=t>text</p></body></html>";
    server.Add("/a", page);
    server.Add("/b", page);
    const std::string base = "http://127.0.0.1:" + std::to_string(g_httpPort);
    TMainForm* themed = MakeView(QStringLiteral("slack"), 0, "Profile-themed");
    TMainForm* other = MakeView(QStringLiteral("slack"), 0, "Profile-other");
    ASSERT_TRUE(Load(*themed, base + "/a"));
    ASSERT_TRUE(Load(*other, base + "/a"));
    const QString darkQuery = QStringLiteral("String(matchMedia('(prefers-color-scheme: dark)').matches)");
    const QString colour = QStringLiteral("getComputedStyle(document.getElementById('t')).color");
    ASSERT_EQ(Eval(*themed, darkQuery), "false");
    EXPECT_FALSE(themed->PageBehaviour()->ThemeChannelAttached()) << "following the system costs nothing";

    testsupport::StderrCapture err;
    themed->SetThemeMode(2);
    EXPECT_TRUE(themed->PageBehaviour()->ThemeChannelAttached());
    ASSERT_TRUE(WaitFor([&] { return Eval(*themed, darkQuery) == "true"; }, 30000)) << err.text();
    EXPECT_EQ(Eval(*themed, colour), "rgb(200, 100, 50)");
    EXPECT_EQ(Eval(*other, darkQuery), "false");

    ASSERT_TRUE(Load(*themed, base + "/b"));
    EXPECT_EQ(Eval(*themed, darkQuery), "true");
    EXPECT_EQ(Eval(*themed, colour), "rgb(200, 100, 50)");

    themed->SetThemeMode(1);
    ASSERT_TRUE(WaitFor([&] { return Eval(*themed, darkQuery) == "false"; }, 10000));
    EXPECT_EQ(Eval(*themed, colour), "rgb(1, 2, 3)");
    EXPECT_EQ(Eval(*themed, QStringLiteral("String(matchMedia('(prefers-color-scheme: light)').matches)")), "true");
    EXPECT_FALSE(other->PageBehaviour()->ThemeChannelAttached());
    EXPECT_EQ(Eval(*other, darkQuery), "false");
    EXPECT_EQ(err.text().find("theme preference"), std::string::npos) << err.text();
}

// Proportional set size in KiB of this process and every process below it (the engine's).
long TreePssKiB()
{
    std::map<int, int> parent;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state;
        int ppid = 0;
        rest >> state >> ppid;
        parent[std::stoi(name)] = ppid;
    }
    const int self = getpid();
    long total = 0;
    for (const auto& [pid, ppid] : parent) {
        int p = pid;
        while (p > 1 && p != self)
            p = parent.count(p) ? parent[p] : 0;
        if (p != self)
            continue;
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string key;
        long kib = 0;
        while (rollup >> key) {
            if (key == "Pss:") {
                rollup >> kib;
                total += kib;
                break;
            }
        }
    }
    return total;
}

// The memory figure of a DevTools channel (run with LUMIVANE_MEASURE_MEMORY=1).
TEST_F(PageBehaviour, AThemeSetBeforeTheBrowserExistsReachesTheFirstScriptOfTheStartPage)
{
    PageServer server(g_httpPort, false);
    ASSERT_TRUE(server.listening);
    // The page notes the scheme in its first inline script and again at load.
    server.Add("/start", "<html><head><script>"
                         "window.firstDark = String(matchMedia('(prefers-color-scheme: dark)').matches);"
                         "window.addEventListener('load', () => {"
                         "  window.loadDark = String(matchMedia('(prefers-color-scheme: dark)').matches); });"
                         "</script></head><body>start</body></html>");
    const std::string start = "http://127.0.0.1:" + std::to_string(g_httpPort) + "/start";
    struct Case {
        int mode;
        const char* dark;
    };
    const Case cases[] = {{2, "true"}, {1, "false"}, {0, "false"}};  // the offscreen desktop is light
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TMainForm* v = MakeView(QStringLiteral("slack"), 0, "Profile-first-" + std::to_string(c.mode), c.mode, start);
        ASSERT_TRUE(WaitFor([&] { return v->Browser()->Url() == start && Eval(*v, "String(window.loadDark)") != "undefined"; },
                            30000))
            << v->Browser()->Url();
        EXPECT_EQ(Eval(*v, "window.firstDark"), c.dark);
        EXPECT_EQ(Eval(*v, "window.loadDark"), c.dark);
        EXPECT_EQ(v->PageBehaviour()->ThemeChannelAttached(), c.mode != 0);
    }
}

TEST_F(PageBehaviour, ThemeChannelMemoryFigure)
{
    if (!getenv("LUMIVANE_MEASURE_MEMORY"))
        GTEST_SKIP() << "a measurement, not a check: set LUMIVANE_MEASURE_MEMORY=1";
    PageServer server(g_httpPort, false);
    ASSERT_TRUE(server.listening);
    server.Add("/a", "<html><body><p>text</p></body></html>");
    const std::string base = "http://127.0.0.1:" + std::to_string(g_httpPort);
    TMainForm* v = MakeView(QStringLiteral("slack"), 0, "Profile-memory");
    ASSERT_TRUE(Load(*v, base + "/a"));
    Pump(3000);
    const long without = TreePssKiB();
    v->SetThemeMode(2);
    ASSERT_TRUE(WaitFor([&] { return Eval(*v, "String(matchMedia('(prefers-color-scheme: dark)').matches)") == "true"; }, 30000));
    Pump(3000);
    const long with = TreePssKiB();
    std::printf("PSS of the process tree: %ld KiB without the channel, %ld KiB with it (+%ld KiB)\n", without, with,
                with - without);
}

QByteArray SolidPng(int size, QColor colour)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

TEST_F(PageBehaviour, CustomServiceTakesItsDeclaredFaviconAtMostEightTimes)
{
    PageServer server(g_httpPort, false);
    ASSERT_TRUE(server.listening);
    const std::string base = "http://127.0.0.1:" + std::to_string(g_httpPort);
    for (int i = 0; i < 10; ++i) {
        const QByteArray n = QByteArray::number(i);
        server.Add("/p" + n, "<html><head><link rel=icon href='/i" + n + ".png'></head><body>" + n + "</body></html>");
        server.Add("/i" + n + ".png", SolidPng(16, QColor(20 * i, 100, 200)), "image/png");
    }
    const std::string background = dir.path() + "background.png";
    {
        QFile f(QString::fromStdString(background));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SolidPng(128, Qt::white));
    }
    const std::string iconFile = dir.path() + "custom-icons/custom-1.png";
    QDir().mkpath(QString::fromStdString(dir.path() + "custom-icons"));

    TMainForm* v = MakeView(QStringLiteral("custom"), 0, "Profile-custom");
    int changes = 0;
    v->ConfigureCustomService(QString::fromStdString(base + "/p0"), QString::fromStdString(iconFile),
                              [&](TMainForm& sender) { changes += &sender == v ? 1 : 100; });
    v->PageBehaviour()->SetCustomBackground(background);
    ASSERT_TRUE(Load(*v, base + "/p0"));
    ASSERT_TRUE(WaitFor([&] { return changes == 1; }));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(iconFile)));

    for (int i = 1; i < 10; ++i) {
        ASSERT_TRUE(Load(*v, base + "/p" + std::to_string(i)));
        WaitFor([&] { return server.requests.contains(QStringLiteral("/i%1.png").arg(i)); }, 3000);
        Pump(200);
    }
    EXPECT_EQ(v->PageBehaviour()->RequestedFaviconCount(), 8);
    EXPECT_EQ(changes, 8);
}

TEST_F(PageBehaviour, GmailPageGetsItsTokenAndAnswersContactCommands)
{
    PageServer server(g_httpsPort, true);
    ASSERT_TRUE(server.listening);
    // The real identity script reads the signed-in address from the title.
    server.Add("/mail/u/0/", "<html><head><title>Inbox - ann@example.com - Gmail</title></head><body>inbox</body></html>");
    TMainForm* v = MakeView(QStringLiteral("gmail"), 2, "Profile-gmail");
    int identityChanges = 0;
    std::vector<QString> payloads;
    QObject::connect(v, &TMainForm::GmailIdentityChanged, [&] { ++identityChanges; });
    QObject::connect(v, &TMainForm::GmailContacts, [&](const QString& p) { payloads.push_back(p); });
    ASSERT_TRUE(Load(*v, std::string("https://") + kGmailHost + "/mail/u/0/"));
    ASSERT_TRUE(WaitFor([&] { return v->GetGmailEmail() == QStringLiteral("ann@example.com"); }));
    EXPECT_EQ(identityChanges, 1);
    // The token reached the page's main world only with the scripts.
    EXPECT_EQ(Eval(*v, "window.__lumivaneGmailToken"), v->PageToken());

    // A page that lost its autocomplete object answers the lookup itself.
    Page(*v)->runJavaScript(QStringLiteral("delete window.__lumivaneGmailAutocomplete;"));
    Pump(100);
    ASSERT_TRUE(v->GmailContactCommand(41, QStringLiteral("an"), QStringLiteral("ann@example.com"), false));
    ASSERT_TRUE(WaitFor([&] { return !payloads.empty(); }));
    EXPECT_EQ(payloads.front(), QStringLiteral(R"({"request":41,"status":"cleanup-required","contacts":[]})"));
}

TEST_F(PageBehaviour, ComposeWindowsTheUserOpensGoToPopoutsThatCloseBeforeTheirView)
{
    PageServer server(g_httpsPort, true);
    ASSERT_TRUE(server.listening);
    // A click anywhere opens the compose window named in window.next.
    server.Add("/mail/u/0/", "<html><head><title>Inbox</title></head><body style='margin:0;height:100vh'>"
                             "<script>document.onclick = () => window.open(window.next, '', 'width=600,height=400');"
                             "</script>inbox</body></html>");
    server.Add("/mail/u/0/compose", "<html><head><title>Compose</title></head><body>compose</body></html>");
    const std::string inbox = std::string("https://") + kGmailHost + "/mail/u/0/";
    TMainForm* v = MakeView(QStringLiteral("gmail"), 2, "Profile-mail");
    v->SetNotificationName(QStringLiteral("Team mail"));
    ASSERT_TRUE(Load(*v, inbox));
    ASSERT_TRUE(WaitFor([&] { return v->PopupReady() != nullptr; }));
    TMainForm* spare = v->PopupReady();
    auto open = [&](const std::string& query) {
        v->Browser()->RunScript("window.next = '" + inbox + "compose" + query + "';");
        Pump(100);
        Click(*v);
    };

    // The same window opened by the page's own script, without the user, opens nowhere.
    v->Browser()->RunScript("window.open('" + inbox + "compose?script', '', 'width=600,height=400')");
    Pump(500);
    EXPECT_TRUE(v->PopupChildren().isEmpty());
    EXPECT_EQ(v->PopupReady(), spare);

    open("");
    ASSERT_TRUE(WaitFor([&] { return server.requests.contains("/mail/u/0/compose"); }));
    ASSERT_EQ(v->PopupChildren(), QList<TMainForm*>{spare});
    ASSERT_TRUE(WaitFor([&] { return spare->isVisible(); }));
    EXPECT_EQ(spare->windowTitle(), QStringLiteral("Team mail \u2014 Message"));
    EXPECT_EQ(spare->SharedRequestContext(), v->SharedRequestContext());
    ASSERT_TRUE(WaitFor([&] { return v->PopupReady() != nullptr; })) << "a new spare follows";

    // A second compose window; its page closes itself.
    open("?two");
    ASSERT_TRUE(WaitFor([&] { return v->PopupChildren().size() == 2; }));
    QPointer<TMainForm> second(v->PopupChildren().at(1));
    ASSERT_TRUE(WaitFor([&] { return second->isVisible(); }));
    second->Browser()->RunScript("window.close()");
    ASSERT_TRUE(WaitFor([&] { return second.isNull(); }));
    EXPECT_EQ(v->PopupChildren(), QList<TMainForm*>{spare});

    // Closing the view closes the remaining pop-out first.
    QPointer<TMainForm> first(spare);
    EXPECT_FALSE(v->close());
    EXPECT_FALSE(v->Closing()) << "the view's own browser waits for its pop-outs";
    ASSERT_TRUE(WaitFor([&] { return first.isNull(); }));
    ASSERT_TRUE(WaitFor([&] { return v->CloseCompleted(); }));
    EXPECT_EQ(v->PopupReady(), nullptr);
}

} // namespace

namespace {

// The main window's side of the lookup over two real mail views and a calendar view.
class LookupHost : public IGuestLookupHost {
public:
    bool Closing() const override { return false; }
    TComboCalendarStore* CalendarStore() override { return store; }
    std::vector<TContactCandidate> ContactCandidates(const std::string& provider) override
    {
        std::vector<TContactCandidate> out;
        for (std::size_t i = 0; i < views.size(); ++i)
            if (provider == "gmail")
                out.push_back({views[i], {"gmail-" + std::to_string(i), "gmail", views[i]->GmailEmail(), true}});
        return out;
    }
    std::string MicrosoftCalendarEmail(const std::string&) override { return {}; }
    void AcceptGuestSuggestions(int32_t request, const std::string& payload) override
    {
        calendar->AcceptGuestSuggestions(request, payload);
    }
    std::vector<IServiceView*>& LookupViews() override { return lookupViews; }
    void SetLookupCleanupDeadline(std::uint64_t d) override { deadline = d; }
    std::uint64_t Now() override { return 1000; }
    void ShowMessage(const QString& text) override { messages.push_back(text.toStdString()); }
    void SyncContactChecks() override {}

    TComboCalendarStore* store = nullptr;
    TComboCalendarView* calendar = nullptr;
    std::vector<IServiceView*> views;
    std::vector<IServiceView*> lookupViews;
    std::uint64_t deadline = 0;
    std::vector<std::string> messages;
};

} // namespace

TEST_F(PageBehaviour, AMailPageAnswersTheEditorsGuestLookupAndAnotherPageIsNotHeard)
{
    PageServer server(g_httpsPort, true);
    ASSERT_TRUE(server.listening);
    // Two signed-in mail pages, each showing some of its contacts.
    server.Add("/mail/u/0/", "<html><head><title>Inbox - ann@example.com - Gmail</title></head><body>"
                             "<span email='dave@example.com' name='Dave Doe'>Dave Doe</span>"
                             "<span email='dana@example.com'>Dana</span>"
                             "<span email='zed@example.com'>Zed</span></body></html>");
    server.Add("/mail/u/1/", "<html><head><title>Inbox - bob@example.com - Gmail</title></head><body>"
                             "<span email='dan@example.com' name='&lt;b&gt;Dan&lt;/b&gt;'>Dan</span></body></html>");
    TMainFormServiceView* ann = MakeServiceView(QStringLiteral("gmail"), 2, "Profile-ann");
    TMainFormServiceView* bob = MakeServiceView(QStringLiteral("gmail"), 2, "Profile-bob");
    ASSERT_TRUE(Load(*ann->Form(), std::string("https://") + kGmailHost + "/mail/u/0/"));
    ASSERT_TRUE(Load(*bob->Form(), std::string("https://") + kGmailHost + "/mail/u/1/"));
    ASSERT_TRUE(WaitFor([&] { return ann->GmailEmail() == "ann@example.com" && bob->GmailEmail() == "bob@example.com"; }));

    // Ann's Google calendar, with its contact switch on.
    const std::string calendarId = "google-{0D3B2A6F-5C1E-4B8A-9F00-1234567890AB}";
    TComboCalendarStore store(dir.file("combo-calendar.sqlite3"));
    store.AddRemoteCalendars("{AAAAAAAA-5C1E-4B8A-9F00-1234567890AB}", "ann@example.com",
                             {{calendarId, "Ann", "primary", isUnknown, ckLegacy}});
    {
        EnsureConfigFolder();
        TLumivanePrefs prefs;
        prefs.WriteBool(GmailContactsSection, calendarId, true);
    }
    TComboCalendarView calendar;
    calendar.resize(1100, 800);
    calendar.show();
    calendar.AttachStore(&store);

    LookupHost host;
    host.store = &store;
    host.calendar = &calendar;
    host.views = {ann, bob};
    TGuestContactLookup lookup(host);
    lookup.WireView(*ann);
    lookup.WireView(*bob);
    QObject::connect(&calendar, &TComboCalendarView::OnGuestLookup, [&](const QString& id, const QString& q, int request) {
        lookup.GmailGuestLookup(id.toStdString(), q.toStdString(), request);
    });
    QObject::connect(&calendar, &TComboCalendarView::OnGuestLookupClosed, [&] { lookup.GmailGuestLookupClosed(); });
    std::vector<QString> bobPayloads;
    QObject::connect(bob->Form(), &TMainForm::GmailContacts, [&](const QString& p) { bobPayloads.push_back(p); });

    std::vector<std::string> shown;
    testsupport::ModalScript editor(QStringLiteral("EventEditor"), {[&](QDialog& d) {
        auto* guests = d.findChild<QLineEdit*>(QStringLiteral("EventGuests"));
        auto* list = d.findChild<TCalendarSuggestionList*>(QStringLiteral("EventGuestSuggestions"));
        ASSERT_TRUE(guests && list);
        guests->setText(QStringLiteral("ann@example.com, da"));
        // Ann's page runs its own recipient search and its answer fills the list.
        ASSERT_TRUE(WaitFor([&] { return !list->isHidden() && list->count() > 0; }));
        for (int i = 0; i < list->count(); ++i)
            shown.push_back(list->item(i)->text().toStdString());
        EXPECT_EQ(host.lookupViews, std::vector<IServiceView*>{ann});

        // Bob's page, with its own valid token, answers the same lookup: not heard.
        const int request = calendar.GuestRequest();
        bob->Form()->Browser()->RunScript("window.__lumivaneGmailAutocomplete.lookup(" + std::to_string(request) +
                                          ", 'da', '');");
        ASSERT_TRUE(WaitFor([&] { return !bobPayloads.empty(); }));
        EXPECT_NE(bobPayloads.back().indexOf(QStringLiteral("dan@example.com")), -1);
        Pump(100);
        std::vector<std::string> after;
        for (int i = 0; i < list->count(); ++i)
            after.push_back(list->item(i)->text().toStdString());
        EXPECT_EQ(after, shown);
        d.reject();
    }});
    EXPECT_FALSE(calendar.ShowEventEditor(TComboEvent(), true, false, false));
    ASSERT_EQ(editor.ran(), 1u);
    EXPECT_EQ(shown, (std::vector<std::string>{"Dave Doe", "Dana"}))
        << "the page's matches for \"da\", its own address left out";

    // Closing the editor asks Ann's page to discard its draft; its answer ends the clean-up.
    EXPECT_EQ(host.deadline, 1000u + TGuestContactLookup::CleanupTimeout);
    ASSERT_TRUE(WaitFor([&] { return host.lookupViews.empty(); }));
    EXPECT_EQ(host.deadline, 0u);
    EXPECT_TRUE(host.messages.empty());
}
