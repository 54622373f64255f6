/*
 * Supplies the main window's default collaborators as callables: one builds a TMainFormServiceView
 * for an owner, the other forwards to ApplyWindowsTitleBarTheme.
 */
#include "uServiceViewFactory.h"

#include "uMainFormServiceView.h"
#include "uWindowsUi.h"

TServiceViewFactory DefaultServiceViewFactory()
{
    return [](QWidget* owner) -> std::unique_ptr<IServiceView> { return std::make_unique<TMainFormServiceView>(owner); };
}

std::function<void(QWidget*, bool)> DefaultTitleBarTheme()
{
    return [](QWidget* window, bool dark) { ApplyWindowsTitleBarTheme(window, dark); };
}
