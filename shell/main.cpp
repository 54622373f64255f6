#include "uCurlRuntime.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    // The HTTP and XML libraries are set up once, before any thread starts, and torn down last.
    const TConnectorLibraries connectorLibraries;
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Lumivane"));
    window.show();
    return app.exec();
}
