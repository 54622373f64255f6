/*
 * Registers the bundled font files with Qt and sets the font for tooltips and menus; it needs a
 * running QApplication.
 */
#include "uFonts.h"

#include "uDiagnostics.h"
#include "uPaths.h"
#include "uUserErrors.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QToolTip>

bool ConfigureLumivaneFonts(const std::string& FontDirectory)
{
    bool result = true;
    std::string folder = FontDirectory.empty() ? AssetsPath("fonts/") : FontDirectory;
    if (folder.back() != '/')
        folder += '/';
    for (const char* file : LumivaneFontFiles) {
        const std::string path = folder + file;
        if (QFontDatabase::addApplicationFont(ToQ(path)) < 0) {
            // One failed file does not stop the loop, so the remaining fonts still load.
            result = false;
            WriteDiagnostic("Lumivane: unable to load bundled font " + path);
        }
    }
    const QFont lato(QString::fromLatin1(LumivaneFontName));
    QToolTip::setFont(lato);
    // Applies to QMenu widgets only.
    QApplication::setFont(lato, "QMenu");
    return result;
}
