// The bare Qt WebEngine program that the start-up benchmark measures Lumivane against: one
// window with N views, each in its own persistent profile, each opening its page at once.
//
//   bare_webengine N BASE_URL FOLDER    (page i is BASE_URL + "page" + i)
#include <QApplication>
#include <QHBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    if (geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const int count = std::atoi(argv[1]);
    const QString base = QString::fromLocal8Bit(argv[2]);
    const QString folder = QString::fromLocal8Bit(argv[3]);
    // Profiles outlive the window and its pages.
    std::vector<std::unique_ptr<QWebEngineProfile>> profiles;
    auto window = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(window.get());
    for (int i = 0; i < count; ++i) {
        auto profile = std::make_unique<QWebEngineProfile>(QStringLiteral("bare-%1").arg(i));
        profile->setPersistentStoragePath(folder + QStringLiteral("/Profile-%1").arg(i));
        profile->setCachePath(folder + QStringLiteral("/Profile-%1").arg(i));
        auto* view = new QWebEngineView(window.get());
        view->setPage(new QWebEnginePage(profile.get(), view));
        view->load(QUrl(base + QStringLiteral("page%1").arg(i)));
        layout->addWidget(view);
        profiles.push_back(std::move(profile));
    }
    window->resize(1100, 750);
    window->show();
    const int status = app.exec();
    window.reset();
    return status;
}
