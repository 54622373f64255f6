#pragma once
// The modal dialog that connects a Microsoft work, school or personal account: "Sign in" starts
// a background sign-in and opens the identity platform's page in the browser; once the thread
// has the account's token and calendars, the user chooses which calendars to show, and the
// dialog stores the refresh token in the keyring and registers the calendars. The dialog
// refuses to close while the sign-in runs: closing asks the thread to stop and waits for it.
#include "uComboCalendar.h"
#include "uMicrosoftOAuthSession.h"
#include "uSignInDialog.h"

#include <functional>
#include <string>

// What the dialog signs in with and how it opens the browser: the build's client id,
// Microsoft's addresses and the system browser unless a test names its own.
struct TMicrosoftAddSettings {
    TMicrosoftOAuthSession::TOptions Session;
    std::function<void(const std::string& URL)> OpenBrowser;
};
TMicrosoftAddSettings DefaultMicrosoftAddSettings();

class TMicrosoftAddDialog : public TSignInDialog<TMicrosoftOAuthSession> {
    Q_OBJECT
public:
    // CreateForStore: the dialog for a work or school account (`WorkAccount`) or a personal one
    // over `Store` (not owned).
    TMicrosoftAddDialog(QWidget* AOwner, TComboCalendarStore& Store, bool WorkAccount);
    TMicrosoftAddDialog(QWidget* AOwner, TComboCalendarStore& Store, bool WorkAccount,
                        TMicrosoftAddSettings Settings);
    ~TMicrosoftAddDialog() override;

    // "Sign in": starts the thread and opens the browser; nothing while a thread exists.
    void StartConnection() override;

protected:
    // Once the thread has finished: the calendar choice and the registration.
    void ConnectionFinished() override;

private:
    void Register();

    TComboCalendarStore& FStore;
    bool FWorkAccount;
    TMicrosoftAddSettings FSettings;
};

// Shows the dialog modally over `AOwner`; true when calendars were registered.
bool AddMicrosoftCalendarAccount(QWidget* AOwner, TComboCalendarStore& Store, bool Work);
