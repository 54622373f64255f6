#pragma once
// The Combo Calendar section of the Settings page and the calendar's entry points in the main
// window: switching the calendar on and off, overlay, how long past events stay cached, Zoom,
// one card per calendar provider, and the list of calendars (show or hide, colour, name,
// removal, use as a contact source); also the sidebar's calendar button with its "New Event"
// entry, the Calendar page's empty state and the two legal links.
//
// The section is rebuilt from the calendar store after every change. Its controls are often
// the ones whose handler asked for the rebuild, so the old controls are only hidden and freed
// once the event loop has returned from every handler; handlers take what they need (the
// calendar's id, name) before anything can open a dialog.
#include "uCalDAVAddAccount.h"
#include "uComboCalendar.h"
#include "uGuestLookupRules.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;
class TAccountRow;
class TCalendarViewChoice;
class TContainerForm;
class TServiceCard;

class TComboSettings : public QObject {
    Q_OBJECT
public:
    // The provider dialogs the cards open; each reports its own errors and returns true when it
    // registered calendars (or connected Zoom). Tests put their own in place.
    struct TAccountDialogs {
        std::function<bool(QWidget*, TComboCalendarStore&, TCalendarProvider)> AddCalDAV;
        std::function<bool(QWidget*, TComboCalendarStore&)> AddGoogle;
        std::function<bool(QWidget*, TComboCalendarStore&, bool)> AddMicrosoft;
        std::function<bool(QWidget*)> ConnectZoom;
    };
    static TAccountDialogs DefaultAccountDialogs();

    // Owned by the window, which frees it before its widgets.
    TComboSettings(TContainerForm& form, TAccountDialogs dialogs);

    // Rebuilds the section from the store (nothing while the calendar is off or the store
    // cannot be opened).
    void RefreshComboSettings();
    // Lays the section out for the scroll box's width.
    void ResizeComboOptions();
    // The visibility marks of the rows from the store, without a rebuild.
    void SyncComboCalendarRows();
    // The calendar view, or the empty state while no calendar is connected.
    void UpdateComboWelcome();

    // Handlers of the section's controls. `index` is the calendar's place in ComboInfos.
    void SetComboEnabled();
    void SetComboOverlay();
    void SidebarComboOverlayChanged();
    void SetComboRetention(int itemIndex);
    void AddZoomAccount();
    void DisconnectZoomAccount();
    void AddGoogleComboCalendar();
    // `tag` 1: a work or school account; 2: a personal one.
    void AddMicrosoftComboCalendar(int tag);
    // `tag`: the TCalendarProvider ordinal.
    void AddComboCalendar(int tag);
    void RefreshConnectedCalendars();
    void ToggleComboCalendar(int index);
    void ChangeComboCalendarColor(int index);
    void RenameComboCalendar(int index);
    void RemoveComboCalendar(int index);

    // The contact-source switches: caption, state and availability of each, and a click on one.
    void SyncGmailContactChecks();
    void SetCalendarGmailContacts(int index);
    // How the calendar's account matches the signed-in mail views (the window's guest lookup
    // sets it; no view matches until then).
    std::function<TContactMatch(const std::string& calendarId)> ContactMatch;

    // The sidebar's calendar button, its "New Event" entry, the empty state's button and the
    // legal links of the Settings page (0 privacy policy, 1 terms of service).
    void SelectComboCalendar();
    void NewComboCalendarEvent();
    void AddFirstCalendar();
    void OpenLegalPage(int tag);

    // The section's controls, valid from one rebuild to the next (null before the first).
    QCheckBox* ComboOverlayCheck = nullptr;
    TCalendarViewChoice* ComboRetentionChoice = nullptr;
    QPushButton* ComboZoomButton = nullptr;
    QPushButton* ComboZoomDisconnect = nullptr;
    QLabel* ComboZoomStatus = nullptr;
    QLabel* ComboProvidersHeading = nullptr;
    QLabel* ComboCalendarsHeading = nullptr;
    std::vector<TServiceCard*> ComboProviderCards;
    QPushButton* ComboRefreshButton = nullptr;
    QLabel* ComboSyncLabel = nullptr;
    // The calendars as last read, in the store's order, and their controls (null where a
    // calendar has none: no Remove for a local calendar, no contact switch for most).
    TComboCalendarInfos ComboInfos;
    std::vector<TAccountRow*> ComboRows;
    std::vector<QPushButton*> ComboColorButtons;
    std::vector<QPushButton*> ComboRenameButtons;
    std::vector<QPushButton*> ComboRemoveButtons;
    std::vector<QCheckBox*> ComboContactChecks;

protected:
    // The scroll box's resizes lay the section out again.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ForgetControls();
    void BuildFixedControls(QWidget* content);
    void BuildCalendarRow(QWidget* content, std::size_t i, const TRemoteCalendars& remote);
    bool ValidIndex(int index) const;
    // Marks both calendar syncs pending and redraws the view after an account was added.
    void AccountAdded();
    // The contact preference section of a calendar and whether it is a Zoho calendar.
    std::string ContactPreferenceSection(const std::string& calendarId) const;
    bool IsZohoCalendar(const std::string& calendarId) const;
    void ShowMessage(const QString& text);

    TContainerForm& Form;
    TAccountDialogs Dialogs;
};

// The question asked before a connected calendar is removed.
QString RemoveCalendarQuestion(const std::string& name);
