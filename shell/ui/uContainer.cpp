#include "uContainer.h"

#include "uPreferences.h"

TContainerForm::TContainerForm(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Lumivane"));
    TLumivanePrefs prefs;
    LoadServices(prefs, FAccounts);
    const TWindowSettings window = ReadWindowSettings(prefs);
    resize(window.Bounds.Width, window.Bounds.Height);
}
