#pragma once
// The popup menu of each sidebar service button (a right click): account settings,
// hibernation, ad blocking with the count of blocked requests, the unread badge and its style,
// notification mute, cache clearing, zoom, linked services, removal and the page theme; and the
// bottom bar's mute button, which mutes the page notifications of every account at once. Each
// item carries its account (and its choice) in its "Tag" property; each handler changes the
// view, the button and preferences.ini.
#include <QObject>

#include <vector>

class QAction;
class QMenu;
class TIniFile;
class TContainerForm;

class TServiceMenus : public QObject {
public:
    explicit TServiceMenus(TContainerForm& form);

    // Builds the menu of account `index` on its sidebar button from the open settings file.
    void CreateServiceMenu(int index, const TIniFile& prefs);
    // Brings the ticks of account `index`'s menu in line with the settings (the open file, or
    // the file read anew).
    void SyncAccountMenu(int index, const TIniFile* prefs = nullptr);

    // Handlers; each takes its item and does nothing for an account without a view.
    void ServiceMenuPopup(int index);
    void SetServiceAdBlock(QAction* item);
    void SetShowUnread(QAction* item);
    void SetUnreadStyle(QAction* item);
    void SetServiceMute(QAction* item);
    void ClearServiceCache(QAction* item);
    void ServiceZoomMenuClick(QAction* item);
    void SetServiceTheme(QAction* item);
    // Every view's mute flag from the global mute and the account's own switch.
    void ApplyNotificationMute();
    // The bottom bar's mute button.
    void ToggleGlobalMute();

    // Indexed by account index; null where the account has no menu.
    std::vector<QMenu*> Menus;
    std::vector<QAction*> AdBlockItems;

private:
    // The account an item's Tag names with `choices` choices, and whether it has a view.
    int AccountOf(const QAction* item, int choices, int* choice = nullptr) const;

    TContainerForm& form_;
};
