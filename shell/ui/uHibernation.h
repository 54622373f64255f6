#pragma once
// Hibernation of the accounts the user pauses: a hibernated account's browser is closed (its
// renderer ends), its sidebar button is hidden, its badge and notifications stop, and its page
// shows "This service is hibernated" with a wake button. Waking builds a new view in place of a
// closed one (a closed view never starts again) and starts it. The state is stored per account,
// so a hibernated account starts no browser at all at the next start. Linked services never
// hibernate: they run in their parent's profile and have no screen.
#include <QObject>

#include <vector>

class QAction;
class QLabel;
class QPushButton;
class QWidget;
class TContainerForm;

class THibernation : public QObject {
public:
    explicit THibernation(TContainerForm& form);

    // The screen over account `index`'s page (accounts without parent), shown while hibernated.
    void CreateHibernateScreen(int index);
    // Keeps the screen's content centred.
    void ResizeHibernateScreen(int index);
    // `waking`: "Waking this service…" with the button disabled.
    void ShowHibernateScreen(int index, bool visible, bool waking);
    // The one place that changes the state.
    void SetHibernated(int index, bool value);
    // Starts (or rebuilds and starts) the account's view when it may run.
    void WakeService(int index);

    // The hibernated-services menu of the bottom bar.
    void BuildParkedMenu();
    void ShowParkedServices();
    void WakeParkedService(int index);

    // Indexed by account index; null where the account has no screen.
    std::vector<QWidget*> HibernateScreens;
    std::vector<QWidget*> HibernateContent;
    std::vector<QLabel*> HibernateLabels;
    std::vector<QPushButton*> WakeButtons;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReplaceClosedView(int index);
    // The state did not change: the list's box and the menu show the stored state again.
    void RestoreControls(int index);

    TContainerForm& form_;
};
