#pragma once
// The main window. For now it only holds the account list, loaded in the constructor so that an
// invalid saved list ends the start-up before any window is shown.
#include "uServiceRegistry.h"

#include <QMainWindow>

class TContainerForm : public QMainWindow {
    Q_OBJECT
public:
    // Raises ELumivaneError when the saved account list breaks a registry rule.
    explicit TContainerForm(QWidget* parent = nullptr);

    const TServiceAccounts& Accounts() const { return FAccounts; }

private:
    TServiceAccounts FAccounts;
};
