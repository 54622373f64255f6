/*
 * Builds the account list and the page of a single account as new widget trees, and passes what
 * the user changes there to the preferences and the form. A build fills a widget that has no
 * parent yet, gives it to a scroll box through ReplaceContent, and then has the form colour it.
 * Row handlers carry an account index, which also indexes the vectors of rows and boxes. The
 * account page works on SelectedAccount, so ShowAccountSettings has to run before a name is saved
 * or a switch is handled. A drag reorders form_.ServiceOrder while the pointer moves, and the drop
 * saves that order.
 */
#include "uAccountPages.h"

#include "uAccountList.h"
#include "uCalendarText.h"
#include "uContainer.h"
#include "uContainerWidgets.h"
#include "uHibernation.h"
#include "uIconImages.h"
#include "uPreferences.h"
#include "uServiceMenu.h"
#include "uUserErrors.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>

namespace {

const QString MessagePrefix = QStringLiteral("Lumivane: ");
const QColor HintColor(192, 192, 192);
const QColor OptionBoxDark(25, 38, 55);

void Place(QWidget* widget, const TSidebarRect& r)
{
    widget->setGeometry(r.Left, r.Top, r.Width, r.Height);
}

QPushButton* MakeButton(QWidget* parent, const QString& caption, const QRect& bounds)
{
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(bounds);
    return button;
}

}  // namespace

// The form is also the QObject parent, so it deletes this object with its other children unless
// something else has deleted it earlier.
TAccountPages::TAccountPages(TContainerForm& form) : QObject(&form), form_(form) {}

QWidget* TAccountPages::ReplaceContent(QScrollArea* scrollBox, std::unique_ptr<QWidget> content)
{
    // setWidget would delete the widget it replaces at once. Taking the old content out first
    // passes its ownership here, which makes the delayed deletion possible.
    if (QWidget* old = scrollBox->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // Built before it is shown, so that every control in it shows with it.
    QWidget* installed = content.release();
    // The scroll box owns the content from here on; callers get a borrowed pointer that is good
    // until the next replacement.
    scrollBox->setWidget(installed);
    installed->show();
    return installed;
}

QWidget* TAccountPages::ListContent() const
{
    return form_.AccountsList ? form_.AccountsList->widget() : nullptr;
}

bool TAccountPages::IsListTarget(const QWidget* target) const
{
    QWidget* content = ListContent();
    // Rows are direct children of the content, so one parent test is enough. A heading, a button
    // or a "Hibernated" box in the list does not count as a target.
    return target && content && (target == content || (target->parentWidget() == content && qobject_cast<const TAccountRow*>(target)));
}

void TAccountPages::BuildAccountList()
{
    QScrollArea* list = form_.AccountsList;
    if (!list)
        return;
    // The viewport stays while its content is replaced at each rebuild, so the filter is installed
    // only the first time.
    if (!watchingList_) {
        list->viewport()->installEventFilter(this);
        watchingList_ = true;
    }
    const std::size_t count = form_.Accounts.size();
    // Cleared before the old content goes, so that no entry names a row of the previous build. An
    // account that ServiceOrder leaves out keeps its null.
    AccountRows.assign(count, nullptr);
    HibernateChecks.assign(count, nullptr);
    EmptyLine = nullptr;
    auto built = std::make_unique<QWidget>();
    QWidget* content = built.get();

    MakeLabel(content, QStringLiteral("Existing Accounts"), 26, 24, 20, true, Qt::white)->setFixedSize(300, 30);
    MakeLabel(content, QStringLiteral("Drag the dots to reorder accounts, or select an account to edit it."), 26, 65, 10,
              false, HintColor)
        ->setFixedSize(480, 25);
    auto* add = MakeButton(content, QStringLiteral("+ Add service"), QRect(26, 96, 145, 30));
    add->setProperty("Tag", 0);
    QObject::connect(add, &QPushButton::clicked, this,
                     [this] { GuardedCall(&form_, MessagePrefix, [&] { form_.ShowSettingsSection(0); }); });

    TLumivanePrefs prefs;
    // The loop follows the sidebar order, but rows are stored by account index. With ServiceOrder
    // {2, 0, 1} the first row built belongs to account 2 and goes to AccountRows[2];
    // PositionAccountRows later puts it at the top.
    for (const auto i : form_.ServiceOrder) {
        const auto k = static_cast<std::size_t>(i);
        const TAccountOptions options = form_.AccountOptions(prefs, i);
        QString caption = ToQ(options.Name);
        if (!options.Active)
            caption += QStringLiteral(" (inactive)");
        auto* row = new TAccountRow(content);
        row->setText(caption);
        // AccountDragOver reads this property back to learn which account is being moved.
        row->setProperty("Tag", i);
        row->setToolTip(QStringLiteral("Drag the dots to reorder, or click to edit"));
        form_.AddAccountRowDrag(row);
        QObject::connect(row, &QAbstractButton::clicked, this,
                         [this, i] { GuardedCall(&form_, MessagePrefix, [&] { ShowAccountSettings(i); }); });
        row->LoadIcon(ToQ(form_.ServiceIconFilename(i)));
        AccountRows[k] = row;

        auto* box = new QCheckBox(QStringLiteral("Hibernated"), content);
        box->setProperty("Tag", i);
        // Set before the toggled handler is connected, so that building the list does not ask for
        // any account to be hibernated or woken.
        box->setChecked(form_.Hibernated[k]);
        // An account with a ParentId was spawned by another one; its box still shows the state but
        // cannot be changed here.
        const bool linked = !form_.Accounts[k].ParentId.empty();
        box->setEnabled(!linked);
        box->setToolTip(linked ? QStringLiteral("Spawned services cannot be hibernated")
                               : QStringLiteral("Pause this service until you wake it"));
        QObject::connect(box, &QCheckBox::toggled, this, [this, i](bool ticked) {
            GuardedCall(&form_, MessagePrefix, [&] { form_.Hibernation->SetHibernated(i, ticked); });
        });
        HibernateChecks[k] = box;
    }
    if (form_.ServiceOrder.empty()) {
        EmptyLine = MakeLabel(content, QStringLiteral("No accounts added yet."), 26, 150, 10, false, HintColor);
        EmptyLine->setFixedSize(300, 30);
    }
    ReplaceContent(list, std::move(built));
    // Placing comes after the replacement, because PositionAccountRows finds the content through
    // the scroll box and would otherwise see the old one.
    PositionAccountRows();
    form_.ApplySettingsColors();
}

void TAccountPages::PositionAccountRows()
{
    QWidget* content = ListContent();
    if (!content)
        return;
    const QWidget* viewport = form_.AccountsList->viewport();
    const int client = viewport->width();
    const int width = AccountRowWidth(client);
    int position = 0;
    for (const auto i : form_.ServiceOrder) {
        const auto k = static_cast<std::size_t>(i);
        // An order changed since the last build may name an account without a row. It is passed
        // over here, but still counts as a position.
        if (k < AccountRows.size() && AccountRows[k])
            Place(AccountRows[k], AccountRowBounds(position, width));
        if (k < HibernateChecks.size() && HibernateChecks[k])
            Place(HibernateChecks[k], HibernateBoxBounds(position, width));
        ++position;
    }
    // The content is as tall as its rows, so that the list scrolls when they do not fit.
    const int rowsBottom = AccountListFirstRowTop + AccountListRowPitch * position + 26;
    // After the loop `position` equals the length of the order: three accounts give the first
    // row's top, three pitches and 26 pixels of margin. The viewport height is the lower limit, so
    // a short list still fills the box.
    content->resize(client, std::max(viewport->height(), rowsBottom));
}

bool TAccountPages::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is only observed; the event then goes on to the viewport as usual.
    if (form_.AccountsList && watched == form_.AccountsList->viewport() && event->type() == QEvent::Resize)
        GuardedCall(&form_, MessagePrefix, [&] { PositionAccountRows(); });
    return QObject::eventFilter(watched, event);
}

bool TAccountPages::AccountDragOver(QWidget* target, QPoint pos, QWidget* source, bool leaving)
{
    auto* row = qobject_cast<TAccountRow*>(source);
    QWidget* content = ListContent();
    // The row must belong to the content shown now, so a row left over from a replaced build is
    // refused.
    if (!row || !content || row->parentWidget() != content || !target)
        return false;
    // Leaving the list is accepted but moves nothing: the order stays as the last step of the drag
    // left it.
    if (leaving)
        return true;
    // In content coordinates, which already count the list's scroll position.
    const QPoint at = content->mapFromGlobal(target->mapToGlobal(pos));
    // Each step of the drag changes the order in memory, and the sidebar and the list follow at
    // once. The rows are moved, not rebuilt, since a rebuild would replace the very row being
    // dragged.
    MoveService(form_.ServiceOrder, row->property("Tag").toInt(), AccountRowTarget(at.y()));
    form_.PositionServices();
    PositionAccountRows();
    return true;
}

void TAccountPages::AccountDragDrop(QWidget* target, QPoint pos, QWidget* source)
{
    // The drop makes one last move for its own position and then saves; a refused source or target
    // saves nothing.
    if (AccountDragOver(target, pos, source, false))
        form_.SaveDroppedOrder();
}

QCheckBox* TAccountPages::AddOption(QWidget* box, const char* caption, int top, int tag, bool ticked)
{
    auto* check = new QCheckBox(QString::fromLatin1(caption), box);
    check->setGeometry(18, top, 560, 28);
    check->setProperty("Tag", tag);
    // Ticked before the handler is attached: building the page changes nothing.
    check->setChecked(ticked);
    // The handler gets the tag only; AccountOptionChanged reads the new state from the box itself.
    QObject::connect(check, &QCheckBox::toggled, this,
                     [this, tag] { GuardedCall(&form_, MessagePrefix, [&] { AccountOptionChanged(tag); }); });
    return check;
}

void TAccountPages::ShowAccountSettings(int index)
{
    if (!form_.ViewIndexWithButton(index))
        return;
    // The handlers of the page take their account from here, not from a captured index.
    SelectedAccount = index;
    TAccountOptions options;
    {
        TLumivanePrefs prefs;
        // The options are copied out of this block, so the preferences object is gone before the
        // page is built.
        options = form_.AccountOptions(prefs, index);
    }
    auto built = std::make_unique<QWidget>();
    QWidget* page = built.get();

    // Without a usable icon the picture is left out, and the heading keeps its place beside the
    // gap.
    const QImage icon = LoadIconImage(ToQ(form_.ServiceIconFilename(index)), 50);
    if (!icon.isNull()) {
        auto* picture = new QLabel(page);
        picture->setGeometry(26, 16, 50, 50);
        picture->setPixmap(QPixmap::fromImage(icon));
    }
    AccountHeading = MakeLabel(page, ToQ(options.Name), 88, 25, 20, true, Qt::white);
    AccountHeading->setFixedSize(330, 30);
    auto* back = MakeButton(page, QStringLiteral("Back to Accounts"), QRect(460, 25, 176, 30));
    back->setProperty("Tag", 2);
    QObject::connect(back, &QPushButton::clicked, this,
                     [this] { GuardedCall(&form_, MessagePrefix, [&] { form_.ShowSettingsSection(2); }); });

    // The boxes are stacked by hand with gaps of 20: 75 + 125 ends at 200 and the next starts at
    // 220; 220 + 105 ends at 325 and the last starts at 345. A change of height means moving the
    // boxes below it and the page size.
    auto makeBox = [&](const char* heading, int top, int height) {
        QWidget* box = MakePanel(page, OptionBoxDark);
        box->setGeometry(26, top, 610, height);
        MakeLabel(box, QString::fromLatin1(heading), 18, 14, 12, true, Qt::white)->setFixedSize(400, 25);
        return box;
    };
    QWidget* configuration = makeBox("Configuration", 75, 125);
    MakeLabel(configuration, QStringLiteral("Service name"), 18, 46, 10, false, Qt::white)->setFixedSize(300, 20);
    AccountNameEdit = new QLineEdit(ToQ(options.Name), configuration);
    AccountNameEdit->setGeometry(18, 72, 440, 30);
    auto* save = MakeButton(configuration, QStringLiteral("Save name"), QRect(468, 72, 120, 30));
    QObject::connect(save, &QPushButton::clicked, this,
                     [this] { GuardedCall(&form_, MessagePrefix, [&] { SaveAccountName(); }); });

    QWidget* general = makeBox("General", 220, 105);
    ActiveCheck = AddOption(general, "Service active", 45, 0, options.Active);
    MakeLabel(general, QStringLiteral("Changes to the active state take effect after restarting Lumivane."), 40, 76, 9, false,
              HintColor)
        ->setFixedSize(500, 20);

    QWidget* notifications = makeBox("Notifications and audio", 345, 170);
    // The preference says "mute" while the box says "notify", so the value is inverted here and
    // again when it is written.
    NotificationsCheck = AddOption(notifications, "Desktop notifications", 45, 1, !options.MuteNotifications);
    AudioCheck = AddOption(notifications, "Audio and media playback", 80, 2, options.Audio);
    UnreadCheck = AddOption(notifications, "Unread badge", 115, 3, options.ShowUnread);
    // The size is 662 by 541: the last box ends at 515, and a margin of 26 is added below it and
    // on both sides. The scroll box needs it, as no layout sets it.
    page->resize(26 + 610 + 26, 345 + 170 + 26);
    // By now the heading, the edit field and the four switches all point to the new page, so none
    // of them refers to the one being dropped.
    ReplaceContent(form_.AccountDetails, std::move(built));

    for (QWidget* section : {form_.CatalogPanel, form_.AppearancePanel, form_.AccountsPanel, form_.ComboSettingsPanel})
        section->hide();
    form_.AccountPanel->show();
    // Releasing comes before the settings button is checked, so that this button ends up as the
    // pressed one.
    form_.ReleaseButtons();
    form_.Pages->SetActivePage(form_.SettingsPage);
    form_.SettingsButton->setChecked(true);
    form_.ApplySettingsColors();
}

bool TAccountPages::ShowingAccount(int index) const
{
    // The test for a negative index keeps -1, the value before any page was opened, from counting
    // as a match.
    return index >= 0 && SelectedAccount == index && ActiveCheck;
}

void TAccountPages::SaveAccountName()
{
    const int i = SelectedAccount;
    if (!form_.ViewIndexWithButton(i) || !AccountNameEdit)
        return;
    const auto k = static_cast<std::size_t>(i);
    const std::string name = TrimText(FromQ(AccountNameEdit->text()));
    if (name.empty()) {
        form_.dialogs_->ShowMessage(QStringLiteral("Please enter a service name."));
        return;
    }
    {
        // Written before anything on screen changes: if the write throws, the tooltip, the heading
        // and the view keep the old name.
        TLumivanePrefs prefs;
        prefs.WriteString(form_.Accounts[k].Id, "name", name);
    }
    form_.ServiceButtons[k]->setToolTip(ToQ(name));
    form_.Views[k]->SetNotificationName(name);
    AccountHeading->setText(ToQ(name));
    // The field shows the trimmed name, the same text that was stored.
    AccountNameEdit->setText(ToQ(name));
}

void TAccountPages::AccountOptionChanged(int tag)
{
    const int i = SelectedAccount;
    // The order must match the tags given to AddOption, since the tag is the index. The range test
    // below comes before the lookup in the same condition.
    QCheckBox* const boxes[] = {ActiveCheck, NotificationsCheck, AudioCheck, UnreadCheck};
    if (!form_.ViewIndexWithButton(i) || tag < 0 || tag > 3 || !boxes[tag])
        return;
    const auto k = static_cast<std::size_t>(i);
    QCheckBox* box = boxes[tag];
    const bool ticked = box->isChecked();
    const std::string& id = form_.Accounts[k].Id;
    // Puts the box back to its state before the click, in either direction. The blocker stops that
    // from raising toggled and entering this method again.
    auto untick = [&] {
        const QSignalBlocker blocker(box);
        box->setChecked(!ticked);
    };
    try {
        TLumivanePrefs prefs;
        switch (tag) {
        case 0: {
            // The check sees the wanted state before it is written and reads the other accounts
            // from the same preferences; one without an "active" entry counts as active.
            const std::string refusal =
                ActiveChangeRefusal(form_.Accounts, form_.ServiceOrder, i, ticked, [&](int other) {
                    return prefs.ReadBool(form_.Accounts[static_cast<std::size_t>(other)].Id, "active", true);
                });
            if (!refusal.empty()) {
                untick();
                form_.dialogs_->ShowMessage(ToQ(refusal));
                return;
            }
            // Takes effect at the next start: AccountActiveAtStartup stays as it is.
            prefs.WriteBool(id, "active", ticked);
            break;
        }
        case 1:
            prefs.WriteBool(id, "mute_notifications", !ticked);
            break;
        case 2:
            prefs.WriteBool(id, "audio", ticked);
            form_.Views[k]->SetAudioEnabled(ticked);
            break;
        default:
            prefs.WriteBool(id, "show_unread", ticked);
            form_.ServiceButtons[k]->ShowUnreadCount = ticked;
            form_.ServiceButtons[k]->update();
            break;
        }
    } catch (...) {
        // Nothing was stored: the box shows what the file still says.
        untick();
        // Passed on to the GuardedCall around the handler once the box is back.
        throw;
    }
    // Outside the try block, so that a failure in the menus does not turn back a box whose value
    // is already stored.
    if (tag == 1)
        form_.ServiceMenus->ApplyNotificationMute();
    form_.ServiceMenus->SyncAccountMenu(i);
}
