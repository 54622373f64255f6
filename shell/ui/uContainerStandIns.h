#pragma once
// Stand-ins for parts of the main window that later work fills in: the right-hand panel. It
// keeps the name and the calls the window makes and does nothing a user could take for the
// missing feature.
#include "uComboCalendarView.h"

#include <QWidget>

#include <string>

class TWorkspacePanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};
