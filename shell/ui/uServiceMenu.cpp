/*
 * Builds the context menu of each service button and carries out its commands. CreateServiceMenu
 * turns the model's items into actions whose "Tag" property identifies the account and, in
 * submenus, the choice; AccountOf unpacks it again when an action is triggered. The command
 * methods generally store the setting in the preferences first and then apply it to the view, the
 * button or an open settings page. SyncAccountMenu brings the ticks back in line with the stored
 * and running state, at creation and each time a menu opens. The form's account, view and button
 * lists are parallel, and one index addresses them all.
 */
#include "uServiceMenu.h"

#include "uAccountPages.h"
#include "uAdBlock.h"
#include "uContainer.h"
#include "uContainerWidgets.h"
#include "uHibernation.h"
#include "uHibernationRules.h"
#include "uPreferences.h"
#include "uServiceMenuModel.h"
#include "uUserErrors.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QMenu>
#include <QSignalBlocker>

#include <optional>

namespace {

const QString MessagePrefix = QStringLiteral("Lumivane: ");

// Sets a settings page box without its signals, so that showing a change made in the menu does not
// run the box's own handler and apply it again. A null box is skipped.
void TickSilently(QCheckBox* box, bool ticked)
{
    if (!box)
        return;
    const QSignalBlocker blocker(box);
    box->setChecked(ticked);
}

}  // namespace

TServiceMenus::TServiceMenus(TContainerForm& form) : QObject(&form), form_(form) {}

// Returns the account index, or -1 for a null item, an index out of range or an account without a
// view. On failure *choice keeps its old value. `choices` must be the number the tag was packed
// with, which is 1 for items without a choice.
int TServiceMenus::AccountOf(const QAction* item, int choices, int* choice) const
{
    if (!item)
        return -1;
    const TMenuTag tag = UnpackMenuTag(item->property("Tag").toInt(), choices);
    const auto k = static_cast<std::size_t>(tag.Account);
    if (tag.Account < 0 || k >= form_.Views.size() || !form_.Views[k])
        return -1;
    if (choice)
        *choice = tag.Choice;
    return tag.Account;
}

// The index is not checked here: the account's button and view must already exist.
void TServiceMenus::CreateServiceMenu(int index, const TIniFile& prefs)
{
    const auto k = static_cast<std::size_t>(index);
    TSidebarButton* button = form_.ServiceButtons[k];
    const TServiceAccount& account = form_.Accounts[k];
    const TAccountOptions options = form_.AccountOptions(prefs, index);
    TServiceMenuAccount model;
    model.Index = index;
    model.Provider = account.Provider;
    model.Linked = !account.ParentId.empty();
    model.Hibernated = form_.Hibernated[k];
    // Lists still being read leave the item off until the menu is first shown.
    model.AdBlockReady = !AdBlockRulesLoading() && AdBlockRulesReady();
    model.AdBlock = options.AdBlock;
    model.ShowUnread = button->ShowUnreadCount;
    model.Dot = button->DotIndicator;
    // Provider 5 has no unread count to show; SetUnreadStyle applies the same test.
    model.CountAvailable = form_.Views[k]->UnreadProvider() != 5;
    model.MuteNotifications = options.MuteNotifications;
    model.Theme = static_cast<int>(options.Theme);

    // The lists are indexed by account and may still be shorter than this index.
    GrowTo(Menus, k + 1);
    GrowTo(AdBlockItems, k + 1);
    auto* menu = new QMenu(button);
    // A std::function because the lambda calls itself for submenus. By-reference captures are
    // enough, since it runs only within this method; the connections it makes capture by value.
    std::function<void(QMenu*, const std::vector<TServiceMenuItem>&)> add = [&](QMenu* into, const std::vector<TServiceMenuItem>& items) {
        // One group per menu level, made when the first radio item appears, so choices in
        // different submenus do not clear each other.
        QActionGroup* radios = nullptr;
        for (const TServiceMenuItem& item : items) {
            if (!item.Items.empty()) {
                QMenu* sub = into->addMenu(ToQ(item.Caption));
                sub->menuAction()->setProperty("Tag", item.Tag);
                add(sub, item.Items);
                continue;
            }
            QAction* action = into->addAction(ToQ(item.Caption));
            action->setProperty("Tag", item.Tag);
            action->setCheckable(item.AutoCheck);
            action->setChecked(item.Checked);
            action->setEnabled(item.Enabled);
            if (item.Radio) {
                if (!radios)
                    radios = new QActionGroup(into);
                radios->addAction(action);
            }
            // Kept by pointer because ServiceMenuPopup puts the blocked count into the caption, so
            // the item cannot be found by its text later.
            if (item.Command == TServiceMenuCommand::AdBlock)
                AdBlockItems[k] = action;
            // Copied because the item list is a temporary that is gone by the time the action is
            // triggered.
            const TServiceMenuCommand command = item.Command;
            // triggered fires when the user picks an item, not on setChecked, so SyncAccountMenu
            // can set ticks without running commands. When it fires, a checkable action already
            // has its new state.
            QObject::connect(action, &QAction::triggered, this, [this, action, command] {
                GuardedCall(&form_, MessagePrefix, [&] {
                    const int tag = action->property("Tag").toInt();
                    using C = TServiceMenuCommand;
                    switch (command) {
                    case C::AccountSettings: form_.AccountPages->ShowAccountSettings(tag); break;
                    case C::Hibernate: form_.Hibernation->SetHibernated(tag, action->isChecked()); break;
                    case C::AdBlock: SetServiceAdBlock(action); break;
                    case C::ShowUnread: SetShowUnread(action); break;
                    case C::UnreadStyle: SetUnreadStyle(action); break;
                    case C::MuteNotifications: SetServiceMute(action); break;
                    case C::ClearCache: ClearServiceCache(action); break;
                    case C::Zoom: ServiceZoomMenuClick(action); break;
                    case C::AddLinkedService: form_.AddLinkedService(tag); break;
                    case C::RemoveService: form_.RemoveService(tag); break;
                    case C::Theme: SetServiceTheme(action); break;
                    default: break;
                    }
                });
            });
        }
    };
    add(menu, ServiceMenuItems(model));
    Menus[k] = menu;

    button->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is the connection's context, so the connection ends with the menu and the captured
    // pointer is not used afterwards.
    QObject::connect(button, &QWidget::customContextMenuRequested, menu,
                     [menu, button](const QPoint& pos) { menu->popup(button->mapToGlobal(pos)); });
    QObject::connect(menu, &QMenu::aboutToShow, this,
                     [this, index] { GuardedCall(&form_, MessagePrefix, [&] { ServiceMenuPopup(index); }); });
    // Passes on the caller's open preferences, so no second object is opened for them.
    SyncAccountMenu(index, &prefs);
}

// Finds most items by their visible caption, so these texts must match those from ServiceMenuItems
// exactly; an item renamed in one place only would silently keep its old state. Without openPrefs
// it opens the preferences itself.
void TServiceMenus::SyncAccountMenu(int index, const TIniFile* openPrefs)
{
    const auto k = static_cast<std::size_t>(index);
    if (!form_.ViewIndexWithButton(index) || k >= Menus.size() || !Menus[k])
        return;
    const TSidebarButton* button = form_.ServiceButtons[k];
    const std::string& id = form_.Accounts[k].Id;
    // Filled only when the caller passed no preferences. It is declared out here so that the
    // object lives as long as the reference to it.
    std::optional<TLumivanePrefs> own;
    const TIniFile& prefs = openPrefs ? *openPrefs : own.emplace();
    for (QAction* item : Menus[k]->actions()) {
        const QString caption = item->text();
        if (caption == QLatin1String("Hibernate")) {
            // Hibernation comes from the running state, not from the preferences.
            item->setChecked(form_.Hibernated[k]);
            item->setEnabled(form_.AccountActiveAtStartup[k]);
        } else if (caption == QLatin1String("Show Unread Indicator")) {
            // An account without a stored value shows the indicator, whereas muting and ad
            // blocking default to off.
            item->setChecked(prefs.ReadBool(id, "show_unread", true));
        } else if (caption == QLatin1String("Unread Indicator Style") && item->menu()) {
            // Expects the count style first and the dot second; with any other number of entries
            // the ticks stay as they are.
            const QList<QAction*> styles = item->menu()->actions();
            if (styles.size() == 2) {
                // The ticked one first: the exclusive group clears the other.
                styles[button->DotIndicator ? 1 : 0]->setChecked(true);
                styles[button->DotIndicator ? 0 : 1]->setChecked(false);
            }
        } else if (caption == QLatin1String("Mute Notifications")) {
            item->setChecked(prefs.ReadBool(id, "mute_notifications", false));
        } else if (k < AdBlockItems.size() && item == AdBlockItems[k] && !AdBlockRulesLoading()) {
            // While the lists load, the branch is skipped and the item stays as it was. Once
            // loading is over without usable rules, it is disabled and unticked whatever the
            // preference says.
            const bool ready = AdBlockRulesReady();
            item->setEnabled(ready);
            item->setChecked(ready && prefs.ReadBool(id, "adblock", false));
        }
    }
}

void TServiceMenus::ServiceMenuPopup(int index)
{
    const auto k = static_cast<std::size_t>(index);
    if (index < 0 || k >= form_.Views.size() || !form_.Views[k])
        return;
    AdBlockRules();  // the ad-block item shows the loaded rules: wait for lists still being read
    // Has to follow AdBlockRules(), because the ad-block item is left alone while the lists are
    // still loading.
    SyncAccountMenu(index);
    if (k < AdBlockItems.size() && AdBlockItems[k])
        AdBlockItems[k]->setText(ToQ(AdBlockCaption(form_.Views[k]->GetBlockedCount())));
}

void TServiceMenus::SetServiceAdBlock(QAction* item)
{
    const int i = AccountOf(item, 1);
    if (i < 0)
        return;
    const bool on = item->isChecked();
    {
        // The inner block ends the preferences object before the view is told; the other commands
        // do the same.
        TLumivanePrefs prefs;
        prefs.WriteBool(form_.Accounts[static_cast<std::size_t>(i)].Id, "adblock", on);
    }
    form_.Views[static_cast<std::size_t>(i)]->SetAdBlockingEnabled(on);
}

void TServiceMenus::SetShowUnread(QAction* item)
{
    const int i = AccountOf(item, 1);
    if (i < 0 || !form_.ServiceButtons[static_cast<std::size_t>(i)])
        return;
    const auto k = static_cast<std::size_t>(i);
    const bool show = item->isChecked();
    {
        TLumivanePrefs prefs;
        prefs.WriteBool(form_.Accounts[k].Id, "show_unread", show);
    }
    // The button paints from this field, so it is set before the repaint is requested.
    form_.ServiceButtons[k]->ShowUnreadCount = show;
    form_.ServiceButtons[k]->update();
    if (form_.AccountPages->ShowingAccount(i))
        TickSilently(form_.AccountPages->UnreadCheck, show);
}

void TServiceMenus::SetUnreadStyle(QAction* item)
{
    int choice = 0;
    const int i = AccountOf(item, UnreadStyleChoices, &choice);
    if (i < 0 || !form_.ServiceButtons[static_cast<std::size_t>(i)])
        return;
    const auto k = static_cast<std::size_t>(i);
    // The provider takes part in the decision, so the stored style can differ from the entry that
    // was clicked.
    const bool dot = UnreadStyleIsDot(choice, form_.Views[k]->UnreadProvider() != 5);
    {
        TLumivanePrefs prefs;
        prefs.WriteString(form_.Accounts[k].Id, "unread_style", UnreadStyleText(dot));
    }
    form_.ServiceButtons[k]->DotIndicator = dot;
    form_.ServiceButtons[k]->update();
    // Puts the ticks back in line with DotIndicator in case the click was overruled.
    SyncAccountMenu(i);
}

void TServiceMenus::SetServiceMute(QAction* item)
{
    const int i = AccountOf(item, 1);
    if (i < 0)
        return;
    const bool muted = item->isChecked();
    {
        TLumivanePrefs prefs;
        prefs.WriteBool(form_.Accounts[static_cast<std::size_t>(i)].Id, "mute_notifications", muted);
    }
    // Reads the value just written, so it must come after the block above.
    ApplyNotificationMute();
    // The page's box means notifications are on, the opposite of muted.
    if (form_.AccountPages->ShowingAccount(i))
        TickSilently(form_.AccountPages->NotificationsCheck, !muted);
}

// Recomputes every account from the global switch and its own stored setting, so switching the
// global mute off brings back the individual choices.
void TServiceMenus::ApplyNotificationMute()
{
    TLumivanePrefs prefs;
    for (std::size_t i = 0; i < form_.Views.size(); ++i) {
        if (!form_.Views[i] || !form_.ServiceButtons[i])
            continue;
        const bool own = prefs.ReadBool(form_.Accounts[i].Id, "mute_notifications", false);
        form_.Views[i]->SetNotificationMuted(NotificationMutedFor(form_.GlobalMuted, own));
    }
}

void TServiceMenus::ToggleGlobalMute()
{
    const bool muted = !form_.GlobalMuted;
    {
        TLumivanePrefs prefs;
        prefs.WriteBool(NotificationsSection, "muted", muted);
    }
    // Must be set before ApplyNotificationMute, which reads it. The accounts' own settings are not
    // changed.
    form_.GlobalMuted = muted;
    TSidebarButton* button = form_.MuteButton;
    button->setToolTip(muted ? QStringLiteral("Unmute all notifications") : QStringLiteral("Mute all notifications"));
    SetIconFile(button, ServiceAsset(muted ? "notifications-muted.png" : "notifications.png"));
    button->update();
    ApplyNotificationMute();
}

void TServiceMenus::ClearServiceCache(QAction* item)
{
    const int i = AccountOf(item, 1);
    if (i >= 0)
        form_.Views[static_cast<std::size_t>(i)]->ClearCache();
}

// The choice in the tag selects the direction of the zoom step; nothing is written to the
// preferences here.
void TServiceMenus::ServiceZoomMenuClick(QAction* item)
{
    int choice = 0;
    const int i = AccountOf(item, ZoomChoices, &choice);
    if (i >= 0)
        form_.Views[static_cast<std::size_t>(i)]->AdjustServiceZoom(ZoomDirection(choice));
}

void TServiceMenus::SetServiceTheme(QAction* item)
{
    int theme = 0;
    const int i = AccountOf(item, ThemeChoices, &theme);
    if (i < 0)
        return;
    {
        TLumivanePrefs prefs;
        // The choice number itself is stored and handed to the view, so the order of the theme
        // entries is part of the saved format: reordering them would change what existing
        // preferences mean.
        prefs.WriteInteger(form_.Accounts[static_cast<std::size_t>(i)].Id, "theme", theme);
    }
    form_.Views[static_cast<std::size_t>(i)]->SetThemeMode(theme);
}
