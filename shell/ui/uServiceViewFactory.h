#pragma once
// The production pieces the main window uses unless a test hands it others: the service view
// and the title bar's light or dark look.
#include "uServiceViewHost.h"

#include <functional>

class QWidget;

TServiceViewFactory DefaultServiceViewFactory();

std::function<void(QWidget*, bool)> DefaultTitleBarTheme();
