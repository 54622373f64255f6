#pragma once
// Connecting a Google account to the calendar: the dialog finds the Google desktop client secret
// (stored from an earlier sign-in, else Google's credentials file in Downloads, else a file the
// user picks), runs one sign-in thread while the user signs in in the browser, lets the user
// choose the calendars to show, then stores the refresh token in the keyring and registers the
// calendars. An account connected before keeps its id and its known calendars.
// The window stays responsive while the thread waits and refuses to close while it runs
// (TSignInDialog).
#include "uComboCalendar.h"
#include "uGoogleOAuthSession.h"
#include "uSignInDialog.h"

#include <functional>
#include <string>

// As whom, where and how the dialog signs in: the build's client id, Google, the system browser
// and the user's home folder, unless a test puts its own in place.
struct TGoogleAddSettings {
    std::string ClientId = LumivaneGoogleClientId;
    TGoogleOAuthSession::TOptions SignIn;
    std::function<void(const std::string& URL)> OpenBrowser;
    std::string HomeFolder; // empty: the user's home folder
};
TGoogleAddSettings DefaultGoogleAddSettings();

class TGoogleAddDialog : public TSignInDialog<TGoogleOAuthSession> {
    Q_OBJECT
public:
    // CreateForStore: the form over `Store` (not owned).
    TGoogleAddDialog(QWidget* AOwner, TComboCalendarStore& Store);
    TGoogleAddDialog(QWidget* AOwner, TComboCalendarStore& Store, TGoogleAddSettings Settings);
    ~TGoogleAddDialog() override;

    // "Sign in": finds the client secret, starts the sign-in thread and opens the browser;
    // nothing while a thread exists.
    void StartConnection() override;

protected:
    // Lets the user choose and stores the result, or shows the failure.
    void ConnectionFinished() override;

private:
    // The secret of the desktop client, stored on first use; empty when the user cancelled the
    // choice of the credentials file.
    std::string ClientSecret();
    // The signed-in account's calendars chosen and stored; false when the user cancelled.
    bool StoreSelection();

    TComboCalendarStore& FStore;
    TGoogleAddSettings FSettings;
};

// Shows the Google add dialog over `AOwner`; true when calendars were registered in `Store`.
bool AddGoogleCalendarAccount(QWidget* AOwner, TComboCalendarStore& Store);
