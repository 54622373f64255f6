/*
 * Builds and runs the ComboCalendar section of the settings, and switches the Calendar page
 * between its welcome panel and the calendar view. RefreshComboSettings reads the store, drops the
 * old controls and builds new ones; ResizeComboOptions then gives them their places, and runs
 * again whenever the box changes its width. The vectors of rows, buttons and check boxes run
 * parallel to ComboInfos, so an index held by a handler refers to the last rebuild. Changes go to
 * the store, the view or the preferences first, and the controls are then synchronised or rebuilt
 * from there. Syncing itself is only requested here, through pending flags on the form.
 */
#include "uComboSettings.h"

#include "uCalDAVAddDialog.h"
#include "uCalDAVCredentials.h"
#include "uCalendarColor.h"
#include "uCalendarControls.h"
#include "uCalendarProviderIcons.h"
#include "uComboSettingsLayout.h"
#include "uContainer.h"
#include "uGoogleCalendarAddDialog.h"
#include "uMicrosoftCalendarAddDialog.h"
#include "uPreferences.h"
#include "uServiceCatalog.h"
#include "uSettingsColors.h"
#include "uShellControls.h"
#include "uSystemBrowser.h"
#include "uUserErrors.h"
#include "uZoomAddDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>

namespace {

const QColor Secondary(192, 192, 192);

// The retention choices and their days.
const int RetentionDays[] = {0, 30, 60, 90, 180, 365};
// Runs parallel to RetentionDays: item 2 reads "60 days" and stands for RetentionDays[2], which is
// 60. Both lists must change together, along with the count of six used in the loop and in the
// range check.
const char* const RetentionItems[] = {"Forever", "30 days", "60 days", "90 days", "180 days", "365 days"};

// What Tag means depends on Kind: for Microsoft, 1 is Office 365 and 2 the personal brand; for
// CalDAV it is the ordinal of the provider; for Google it is not used.
struct TProviderCard {
    const char* Caption;  // null: the personal Outlook brand of the service catalogue
    const char* Icon;
    int Kind;  // 0 Google, 1 Microsoft, 2 CalDAV
    int Tag;
};
// The array takes its size from ComboProviderCardCount. A card's position here is also its index
// in the places that ResizeComboOptions asks for.
const TProviderCard ProviderCards[ComboProviderCardCount] = {
    {"Google", "google-calendar.png", 0, 0}, {"Office 365", "office365.png", 1, 1}, {nullptr, "outlook.png", 1, 2},
    {"Zoho", "zoho.png", 2, cpZoho},         {"Fastmail", "fastmail.png", 2, cpFastmail},
    {"iCloud", "icloud.svg", 2, cpICloud},   {"CalDAV", "combo-calendar.png", 2, cpGeneric},
};

// The keyring entry that is deleted when Zoom is disconnected.
const char* const ZoomCredentialKey = "zoom-oauth";

QLabel* AddLabel(QWidget* parent, const QString& text, const QRect& bounds, const QColor& color, bool wrap = false)
{
    auto* label = new QLabel(text, parent);
    // Plain text, so that a message containing angle brackets is shown as written and not read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setGeometry(bounds);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QPushButton* AddButton(QWidget* parent, const QString& caption, const QRect& bounds)
{
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(bounds);
    return button;
}

QRect ToQRect(const TOptionsRect& r)
{
    return QRect(r.Left, r.Top, r.Width, r.Height);
}

} // namespace

QString RemoveCalendarQuestion(const std::string& name)
{
    return QStringLiteral("Remove \"") + ToQ(name) +
           QStringLiteral("\" from ComboCalendar? This does not delete it from the calendar server.");
}

TComboSettings::TAccountDialogs TComboSettings::DefaultAccountDialogs()
{
    // The values are matched by position, so they must stay in the order CalDAV, Google,
    // Microsoft, Zoom.
    return {AddCalDAVAccount, AddGoogleCalendarAccount, AddMicrosoftCalendarAccount, ConnectZoomAccount};
}

TComboSettings::TComboSettings(TContainerForm& form, TAccountDialogs dialogs)
    : Form(form), Dialogs(std::move(dialogs))
{
    // Each dialog is filled in on its own, so a caller can replace one and leave the others empty
    // to get the usual ones.
    const TAccountDialogs defaults = DefaultAccountDialogs();
    if (!Dialogs.AddCalDAV)
        Dialogs.AddCalDAV = defaults.AddCalDAV;
    if (!Dialogs.AddGoogle)
        Dialogs.AddGoogle = defaults.AddGoogle;
    if (!Dialogs.AddMicrosoft)
        Dialogs.AddMicrosoft = defaults.AddMicrosoft;
    if (!Dialogs.ConnectZoom)
        Dialogs.ConnectZoom = defaults.ConnectZoom;
    // Until another lookup is assigned, no contact source counts as available:
    // SyncGmailContactChecks then lets a box be switched off but not on.
    ContactMatch = [](const std::string&) { return cmUnavailable; };
    // The form's scroll box has to exist before this object is made. Its viewport stays through
    // rebuilds, so one installation serves them all.
    Form.ComboOptions->viewport()->installEventFilter(this);
}

bool TComboSettings::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Form.ComboOptions->viewport() && event->type() == QEvent::Resize)
        GuardedCall(&Form, QStringLiteral("Lumivane: "), [&] { ResizeComboOptions(); });
    return QObject::eventFilter(watched, event);
}

void TComboSettings::ShowMessage(const QString& text)
{
    Form.dialogs_->ShowMessage(text);
}

bool TComboSettings::ValidIndex(int index) const
{
    // An index is checked against the last rebuild, not against what the store holds now. Negative
    // values are refused before the cast to an unsigned type.
    return index >= 0 && static_cast<std::size_t>(index) < ComboInfos.size();
}

// ---- Rebuild and layout ---------------------------------------------------------------------

void TComboSettings::ForgetControls()
{
    // Only the pointers are dropped; the widgets belong to the old content and go with it. Methods
    // that may run before the new controls exist, such as ResizeComboOptions, find null and leave
    // things alone.
    ComboOverlayCheck = nullptr;
    ComboRetentionChoice = nullptr;
    ComboZoomButton = ComboZoomDisconnect = nullptr;
    ComboZoomStatus = ComboProvidersHeading = ComboCalendarsHeading = nullptr;
    ComboProviderCards.clear();
    ComboRefreshButton = nullptr;
    ComboSyncLabel = nullptr;
    ComboRows.clear();
    ComboColorButtons.clear();
    ComboRenameButtons.clear();
    ComboRemoveButtons.clear();
    ComboContactChecks.clear();
}

void TComboSettings::RefreshComboSettings()
{
    if (!Form.ComboEnabled || !Form.EnsureComboStore())
        return;
    TComboCalendarStore& store = *Form.ComboStore;
    // Read first: a store that fails leaves the section as it was.
    TComboCalendarInfos infos = store.Calendars();
    // Read once for all rows, so that every row is built from the same list.
    const TRemoteCalendars remote = store.RemoteCalendars();

    // The new section shows where the old one was scrolled (a rebuild is often asked for by a
    // row's own button, far down the list).
    const int scrolled = Form.ComboOptions->verticalScrollBar()->value();
    // The old controls may be running a handler right now (this rebuild is often what it
    // asked for): hide them and free them once the event loop has returned from it.
    ForgetControls();
    if (QWidget* old = Form.ComboOptions->takeWidget()) {
        old->hide();
        // Still owned by the window should it close before the event loop runs again.
        old->setParent(Form.ComboOptions);
        old->deleteLater();
    }
    // Built before it goes into the scroll box: the box shows its widget at once, and children
    // made under a widget already shown would stay hidden.
    auto* content = new QWidget;

    // Replaced after the old controls are forgotten and before the vectors are sized, so that
    // ComboInfos and the vectors always describe the same calendars.
    ComboInfos = std::move(infos);
    UpdateComboWelcome();
    const std::size_t count = ComboInfos.size();
    // Filled with null because not every calendar gets every control: a local one has no "Remove"
    // button, and only some have a contact box.
    ComboRows.assign(count, nullptr);
    ComboColorButtons.assign(count, nullptr);
    ComboRenameButtons.assign(count, nullptr);
    ComboRemoveButtons.assign(count, nullptr);
    ComboContactChecks.assign(count, nullptr);

    BuildFixedControls(content);
    for (std::size_t i = 0; i < count; ++i)
        BuildCalendarRow(content, i, remote);
    ComboSyncLabel = AddLabel(content, ToQ(Form.ComboSyncMessage), QRect(28, 0, 590, 40), Secondary, true);
    Form.ComboOptions->setWidget(content);

    // The contact boxes were made without text or state; this gives them both.
    SyncGmailContactChecks();
    ResizeComboOptions();
    // Must follow the resize, because a scroll bar cuts a value down to its current range. If the
    // list has become shorter, the section lands at its new end.
    Form.ComboOptions->verticalScrollBar()->setValue(scrolled);
    Form.ApplySettingsColors();
}

void TComboSettings::BuildFixedControls(QWidget* content)
{
    ComboOverlayCheck = new QCheckBox(QStringLiteral("Overlay calendars"), content);
    ComboOverlayCheck->setGeometry(26, 6, 450, 30);
    ComboOverlayCheck->setChecked(Form.ComboOverlay);
    // Connected to clicked and not to toggled: setChecked does not emit clicked, so setting the
    // box from code never calls SetComboOverlay.
    connect(ComboOverlayCheck, &QCheckBox::clicked, this,
            [this] { GuardedCall(&Form, QStringLiteral("Lumivane: "), [&] { SetComboOverlay(); }); });

    AddLabel(content, QStringLiteral("Keep past cached events"), QRect(28, 46, 350, 22), Qt::white);
    ComboRetentionChoice = new TCalendarViewChoice(content);
    ComboRetentionChoice->setEditable(false);
    ComboRetentionChoice->setGeometry(28, 70, 180, 32);
    ComboRetentionChoice->SetEventFieldHeight(32);
    ComboRetentionChoice->SetDarkMode(Form.ComboDarkMode);
    // A setting of 90 days matches entry 3 and selects "90 days". A number that matches no entry
    // leaves the first item selected.
    int selected = 0;
    for (int i = 0; i < 6; ++i) {
        ComboRetentionChoice->addItem(QString::fromLatin1(RetentionItems[i]));
        if (RetentionDays[i] == Form.ComboRetentionDays)
            selected = i;
    }
    ComboRetentionChoice->setCurrentIndex(selected);
    // activated is emitted for the user's choice only, so setCurrentIndex above does not store or
    // prune anything.
    connect(ComboRetentionChoice, &QComboBox::activated, this, [this](int item) {
        GuardedCall(&Form, QStringLiteral("Lumivane: "), [&] { SetComboRetention(item); });
    });
    AddLabel(content, QStringLiteral("Only cached copies are removed; events remain on their calendars."),
             QRect(220, 74, 600, 38), Secondary, true);

    // One flag decides the caption, the status text and whether "Remove locally" shows. It is read
    // again at each rebuild, which is why connecting and disconnecting both end in one.
    bool zoomConnected = false;
    {
        TLumivanePrefs prefs;
        zoomConnected = ReadZoomSettings(prefs).Connected;
    }
    ComboZoomButton = AddButton(content, zoomConnected ? QStringLiteral("Reconnect Zoom") : QStringLiteral("Connect Zoom (beta)"),
                                QRect(28, 115, 162, 30));
    connect(ComboZoomButton, &QPushButton::clicked, this,
            [this] { GuardedCall(&Form, QStringLiteral("Lumivane: "), [&] { AddZoomAccount(); }); });
    ComboZoomDisconnect = AddButton(content, QStringLiteral("Remove locally"), QRect(198, 115, 120, 30));
    // The button is made in either case and merely hidden when Zoom is not connected.
    ComboZoomDisconnect->setVisible(zoomConnected);
    connect(ComboZoomDisconnect, &QPushButton::clicked, this,
            [this] { GuardedCall(&Form, QStringLiteral("Lumivane: "), [&] { DisconnectZoomAccount(); }); });
    ComboZoomStatus = AddLabel(content,
                               zoomConnected ? QStringLiteral("Zoom connected; revoke access in Zoom")
                                             : QStringLiteral("Connect Zoom to add meetings"),
                               QRect(330, 122, 350, 22), Secondary);

    ComboProvidersHeading = AddLabel(content, QStringLiteral("Add calendar account"), QRect(28, 168, 400, 25), Qt::white);
    QFont heading = ComboProvidersHeading->font();
    heading.setPointSize(13);
    heading.setBold(true);
    ComboProvidersHeading->setFont(heading);

    for (const TProviderCard& card : ProviderCards) {
        auto* button = new TServiceCard(content);
        // The personal Outlook card has no caption of its own and takes the name from the service
        // catalogue, so both places show the same one.
        const char* caption = card.Caption ? card.Caption : ProviderNames[static_cast<std::size_t>(ProviderIndex("outlookcom"))];
        button->setText(QString::fromUtf8(caption));
        button->setProperty("Tag", card.Tag);
        button->resize(174, 108);
        const QString icon = IconFilename(QString::fromUtf8(card.Icon));
        SetButtonIcon(button, icon);
        // Copied into locals so that the handler holds plain values and not the loop's reference.
        const int kind = card.Kind;
        const int tag = card.Tag;
        connect(button, &QAbstractButton::clicked, this, [this, kind, tag] {
            GuardedCall(&Form, QStringLiteral("Lumivane: "), [&] {
                // The kind picks the dialog, and the tag then narrows it: the Zoho card, kind 2,
                // ends in AddComboCalendar(cpZoho).
                if (kind == 0)
                    AddGoogleComboCalendar();
                else if (kind == 1)
                    AddMicrosoftComboCalendar(tag);
                else
                    AddComboCalendar(tag);
            });
        });
        ComboProviderCards.push_back(button);
    }

    // The top of 0 is provisional, here and for the heading below. ResizeComboOptions sets the
    // real top and keeps the x given here.
    ComboRefreshButton = AddButton(content, QStringLiteral("Refresh calendars"), QRect(28, 0, 160, 30));
    connect(ComboRefreshButton, &QPushButton::clicked, this,
            [this] { GuardedCall(&Form, QStringLiteral("Lumivane: "), [&] { RefreshConnectedCalendars(); }); });
    ComboCalendarsHeading = AddLabel(content, QStringLiteral("Calendars \u2014 select which ones to display"),
                                     QRect(28, 0, 590, 25), Qt::white);
    ComboCalendarsHeading->setFont(heading);
}

void TComboSettings::BuildCalendarRow(QWidget* content, std::size_t i, const TRemoteCalendars& remote)
{
    const TComboCalendarInfo& info = ComboInfos[i];
    const int index = static_cast<int>(i);
    auto* row = new TAccountRow(content);
    row->CalendarMode = true;
    row->CalendarVisible = info.Visible;
    // A colour text that is not a colour draws the default's parts where it is not hexadecimal.
    const TCalendarColor color = ColorFor(info.Color);
    row->CalendarColor = QColor(color.R, color.G, color.B);
    // The name is the server's text: the row paints it as it stands.
    row->setText(ToQ(info.Name));
    row->setProperty("Tag", index);
    QString hint = QStringLiteral("Show or hide this calendar");
    // Both the default for local calendars and the answer for a remote one that is not found in
    // the list. The contact box test further down uses the final value.
    std::string icon = "combo-calendar.png";
    if (!info.IsLocal) {
        for (const TRemoteCalendar& connected : remote) {
            if (connected.Id != info.Id)
                continue;
            icon = CalendarProviderIcon(connected.Id, connected.URL);
            const TCalDAVProviderKind kind = connected.CalDAVProvider;
            // Invitation support is shown for generic and iCloud accounts. A legacy account shows
            // it only if its icon is still the general one: if the icon came out as
            // "fastmail.png", the line is left out.
            const bool showsInvitations = kind == ckGeneric || kind == ckICloud ||
                                          (kind == ckLegacy && icon == "combo-calendar.png");
            // The prefix keeps the detail to CalDAV calendars, whatever provider kind the entry
            // carries.
            if (connected.Id.starts_with(CalDAVCalendarIdPrefix) && showsInvitations) {
                row->CalendarDetail = ToQ(InvitationSupportLabel(connected.InvitationSupport));
                hint += QStringLiteral("\n") + row->CalendarDetail;
            }
            break;
        }
    }
    row->setToolTip(hint);
    row->LoadIcon(IconFilename(ToQ(icon)));
    // The index stays right because each rebuild makes new rows with new handlers.
    connect(row, &QAbstractButton::clicked, this,
            [this, index] { GuardedCall(&Form, QStringLiteral("Lumivane: "), [&] { ToggleComboCalendar(index); }); });
    ComboRows[i] = row;

    // The row's buttons get a size but no place yet; ResizeComboOptions puts them beside the row.
    ComboColorButtons[i] = AddButton(content, QStringLiteral("Change color"), QRect(0, 0, 110, 32));
    connect(ComboColorButtons[i], &QPushButton::clicked, this,
            [this, index] { GuardedCall(&Form, QStringLiteral("Lumivane: "), [&] { ChangeComboCalendarColor(index); }); });
    ComboRenameButtons[i] = AddButton(content, QStringLiteral("Rename"), QRect(0, 0, 80, 32));
    connect(ComboRenameButtons[i], &QPushButton::clicked, this,
            [this, index] { GuardedCall(&Form, QStringLiteral("Lumivane: "), [&] { RenameComboCalendar(index); }); });
    // A local calendar gets no "Remove" button, and RemoveComboCalendar refuses one as well.
    if (!info.IsLocal) {
        ComboRemoveButtons[i] = AddButton(content, QStringLiteral("Remove"), QRect(0, 0, 90, 32));
        connect(ComboRemoveButtons[i], &QPushButton::clicked, this,
                [this, index] { GuardedCall(&Form, QStringLiteral("Lumivane: "), [&] { RemoveComboCalendar(index); }); });
    }
    // Google and Microsoft calendars are known by their ids, Zoho ones by the icon chosen above.
    // Other calendars keep a null entry, which the later loops skip.
    if (info.Id.starts_with(GoogleCalendarIdPrefix) || IsMicrosoftCalendar(info.Id) || icon == "zoho.png") {
        auto* check = new QCheckBox(content);
        QPalette palette = check->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        check->setPalette(palette);
        connect(check, &QCheckBox::clicked, this,
                [this, index] { GuardedCall(&Form, QStringLiteral("Lumivane: "), [&] { SetCalendarGmailContacts(index); }); });
        ComboContactChecks[i] = check;
    }
}

void TComboSettings::ResizeComboOptions()
{
    QScrollArea* box = Form.ComboOptions;
    // A resize can arrive before the first build, when there is nothing to place yet.
    if (!box || !ComboProvidersHeading || !ComboCalendarsHeading || !ComboRefreshButton)
        return;
    const int w = box->viewport()->width();
    // All places come from the width and the number of calendars, so a resize needs neither the
    // store nor a rebuild.
    const TComboOptionsPlaces places = ComboOptionsPlaces(w, static_cast<int>(ComboInfos.size()));
    for (std::size_t i = 0; i < ComboProviderCards.size(); ++i)
        ComboProviderCards[i]->setGeometry(ToQRect(places.Cards[i]));
    ComboRefreshButton->move(ComboRefreshButton->x(), places.RefreshButtonTop);
    ComboCalendarsHeading->move(ComboCalendarsHeading->x(), places.CalendarsHeadingTop);
    for (std::size_t j = 0; j < ComboInfos.size(); ++j) {
        if (!ComboRows[j] || !ComboColorButtons[j] || !ComboRenameButtons[j])
            continue;
        const TComboCalendarRowPlaces& p = places.Calendars[j];
        ComboRows[j]->setGeometry(ToQRect(p.Row));
        ComboColorButtons[j]->setGeometry(ToQRect(p.ColorButton));
        ComboRenameButtons[j]->setGeometry(ToQRect(p.RenameButton));
        if (ComboRemoveButtons[j])
            ComboRemoveButtons[j]->setGeometry(ToQRect(p.RemoveButton));
        if (ComboContactChecks[j])
            ComboContactChecks[j]->setGeometry(ToQRect(p.ContactCheck));
    }
    // The lower edge is the refresh button, 30 high, or the status label below it once that
    // exists; 20 more are added as a margin.
    int bottom = places.RefreshButtonTop + 30;
    if (ComboSyncLabel) {
        ComboSyncLabel->move(ComboSyncLabel->x(), places.StatusTop);
        bottom = places.StatusTop + ComboSyncLabel->height();
    }
    // Rows never get narrower than their smallest width: on a narrow box the section is as wide
    // as its cards and row buttons need, and scrolls sideways to them.
    int right = w;
    // The width starts at the viewport's and grows to the furthest control plus 26. In a box 600
    // wide, a card that ends at 700 makes the content 726 wide.
    for (const TOptionsRect& card : places.Cards)
        right = std::max(right, card.Left + card.Width + 26);
    for (std::size_t j = 0; j < ComboInfos.size(); ++j) {
        const TComboCalendarRowPlaces& p = places.Calendars[j];
        // The last button of a row is "Remove" for a connected calendar and "Rename" for a local
        // one, which has no "Remove".
        const TOptionsRect& last = ComboRemoveButtons[j] ? p.RemoveButton : p.RenameButton;
        right = std::max(right, last.Left + last.Width + 26);
    }
    if (QWidget* content = box->widget())
        content->resize(std::max(right, 0), bottom + 20);
}

void TComboSettings::SyncComboCalendarRows()
{
    if (!Form.ComboStore)
        return;
    // Takes over visibility alone, matched by id, and repaints the rows in place. Calendars added
    // or removed in the store show up only after RefreshComboSettings. As no widget is replaced, a
    // row's own click can end here.
    const TComboCalendarInfos stored = Form.ComboStore->Calendars();
    for (std::size_t i = 0; i < ComboInfos.size(); ++i) {
        for (const TComboCalendarInfo& calendar : stored) {
            if (calendar.Id != ComboInfos[i].Id)
                continue;
            ComboInfos[i].Visible = calendar.Visible;
            if (i < ComboRows.size() && ComboRows[i]) {
                ComboRows[i]->CalendarVisible = calendar.Visible;
                ComboRows[i]->update();
            }
            break;
        }
    }
}

// ---- Switches -------------------------------------------------------------------------------

void TComboSettings::SetComboEnabled()
{
    QCheckBox* check = Form.ComboEnableCheck;
    // Without a store the feature cannot be switched on: the box goes back, and neither the form
    // nor the preferences change. The blocker keeps that step from raising another signal.
    if (check->isChecked() && !Form.EnsureComboStore()) {
        const QSignalBlocker blocker(check);
        check->setChecked(false);
        return;
    }
    Form.ComboEnabled = check->isChecked();
    if (Form.ComboEnabled) {
        // Only marks that an agenda sync is wanted; the sync itself does not run here.
        Form.AgendaSyncPending = true;
        if (Form.RightPanelMode == 3)
            Form.RefreshRightPanel();
    } else {
        Form.DiscardTasks();
    }
    {
        TLumivanePrefs prefs;
        prefs.WriteBool(ComboCalendarSection, "enabled", Form.ComboEnabled);
    }
    Form.ComboOptions->setVisible(Form.ComboEnabled);
    Form.ComboButton->setVisible(Form.ComboEnabled);
    // Switching on builds the section at once. Switching off while the Calendar page is in front
    // moves to the settings, since that page's button has just been hidden.
    if (Form.ComboEnabled)
        RefreshComboSettings();
    else if (Form.Pages->ActivePage() == Form.ComboPage)
        Form.ShowSettings(nullptr);
    // The calendar button was shown or hidden above, so the sidebar is laid out again.
    Form.PositionServices();
}

void TComboSettings::SetComboOverlay()
{
    try {
        Form.ComboView->SetOverlay(ComboOverlayCheck->isChecked());
        // Read back from the view and not from the box, so that what is stored is what the view
        // really uses.
        Form.ComboOverlay = Form.ComboView->Overlay();
        {
            TLumivanePrefs prefs;
            prefs.WriteBool(ComboCalendarSection, "overlay", Form.ComboOverlay);
        }
        SyncComboCalendarRows();
    } catch (const std::exception& e) {
        // After a failure the box goes back to the overlay state that the view still reports.
        if (ComboOverlayCheck) {
            const QSignalBlocker blocker(ComboOverlayCheck);
            ComboOverlayCheck->setChecked(Form.ComboView->Overlay());
        }
        ShowMessage(QStringLiteral("Unable to change calendar overlay: ") + ToQ(e.what()));
    }
}

void TComboSettings::SidebarComboOverlayChanged()
{
    // The opposite direction to SetComboOverlay: the view has already changed, so its state is
    // copied to the form, the preferences and the box. The box may be missing when the section has
    // not been built yet.
    Form.ComboOverlay = Form.ComboView->Overlay();
    {
        TLumivanePrefs prefs;
        prefs.WriteBool(ComboCalendarSection, "overlay", Form.ComboOverlay);
    }
    if (ComboOverlayCheck) {
        const QSignalBlocker blocker(ComboOverlayCheck);
        ComboOverlayCheck->setChecked(Form.ComboOverlay);
    }
    SyncComboCalendarRows();
}

void TComboSettings::SetComboRetention(int itemIndex)
{
    if (itemIndex < 0 || itemIndex > 5)
        return;
    try {
        // The choice is set and stored before the cache is pruned, so it stays in force if pruning
        // fails.
        Form.ComboRetentionDays = RetentionDays[itemIndex];
        {
            TLumivanePrefs prefs;
            prefs.WriteInteger(ComboCalendarSection, "cache_retention_days", Form.ComboRetentionDays);
        }
        Form.PruneComboCache();
        // Pruning has just been done, so the next scheduled run is put off by one full interval
        // from now.
        Form.Tick.SetNextCalendarPrune(Form.clock_() + TSchedulerTick::PruneInterval);
    } catch (const std::exception& e) {
        ShowMessage(QStringLiteral("Unable to clean the calendar cache: ") + ToQ(e.what()));
    }
}

// ---- Accounts -------------------------------------------------------------------------------

void TComboSettings::AccountAdded()
{
    // The flags ask for a sync of calendars and agenda. The view and this section are refreshed
    // straight away from what the store already holds.
    Form.ComboSyncPending = true;
    Form.AgendaSyncPending = true;
    Form.ComboView->RefreshWeek();
    RefreshComboSettings();
}

void TComboSettings::AddGoogleComboCalendar()
{
    // The dialog opens only once the store is there, as it is passed in by reference. A dialog
    // that returns false changes nothing here.
    if (Form.EnsureComboStore() && Dialogs.AddGoogle(&Form, *Form.ComboStore))
        AccountAdded();
}

void TComboSettings::AddMicrosoftComboCalendar(int tag)
{
    // The flag is true for the Office 365 card, tag 1, and false for the personal Outlook card,
    // tag 2.
    if (Form.EnsureComboStore() && Dialogs.AddMicrosoft(&Form, *Form.ComboStore, tag == 1))
        AccountAdded();
}

void TComboSettings::AddComboCalendar(int tag)
{
    TCalendarProvider provider = cpGeneric;
    // The tag is a plain number from the card; one that names no provider ends here, before the
    // store or a dialog is opened.
    if (!CalendarProviderFromOrdinal(tag, provider))
        return;
    if (Form.EnsureComboStore() && Dialogs.AddCalDAV(&Form, *Form.ComboStore, provider))
        AccountAdded();
}

void TComboSettings::RefreshConnectedCalendars()
{
    Form.ComboSyncPending = true;
    Form.AgendaSyncPending = true;
    // Kept on the form as well as in the label, so that a section rebuilt later starts with the
    // same message.
    Form.ComboSyncMessage = "Calendar refresh requested.";
    if (ComboSyncLabel)
        ComboSyncLabel->setText(ToQ(Form.ComboSyncMessage));
}

void TComboSettings::AddZoomAccount()
{
    // Zoom adds no calendar, so no sync is requested; the rebuild only brings the button captions
    // and the status up to date.
    if (Dialogs.ConnectZoom(&Form))
        RefreshComboSettings();
}

void TComboSettings::DisconnectZoomAccount()
{
    try {
        // The credential goes first and the flag second. If the keyring refuses, Zoom still counts
        // as connected and "Remove locally" stays available for another try.
        DeleteCalendarPassword(ZoomCredentialKey);
        {
            TLumivanePrefs prefs;
            prefs.WriteBool(ZoomSection, "connected", false);
        }
    } catch (const std::exception& e) {
        ShowMessage(QStringLiteral("Could not disconnect Zoom: ") + ToQ(e.what()));
        return;
    }
    RefreshComboSettings();
}

// ---- The calendar list ----------------------------------------------------------------------

void TComboSettings::ToggleComboCalendar(int index)
{
    if (!Form.ComboStore || !ValidIndex(index))
        return;
    const TComboCalendarInfo calendar = ComboInfos[static_cast<std::size_t>(index)];
    // The wanted state is the opposite of the one the row shows. SyncComboCalendarRows then takes
    // the result from the store, so the row follows what was really saved.
    Form.ComboView->SetCalendarVisibility(calendar.Id, !calendar.Visible);
    Form.ComboView->RefreshWeek();
    SyncComboCalendarRows();
}

void TComboSettings::ChangeComboCalendarColor(int index)
{
    if (!ValidIndex(index))
        return;
    // The view does the choosing and storing; the rebuild then reads the colour back, whatever
    // came of it.
    Form.ComboView->ChooseCalendarColor(ComboInfos[static_cast<std::size_t>(index)].Id);
    RefreshComboSettings();
}

void TComboSettings::RenameComboCalendar(int index)
{
    if (!ValidIndex(index))
        return;
    // Works like the colour change: the id goes to the view, and the rebuild shows the name that
    // the store then holds.
    Form.ComboView->RenameCalendar(ComboInfos[static_cast<std::size_t>(index)].Id);
    RefreshComboSettings();
}

void TComboSettings::RemoveComboCalendar(int index)
{
    if (!ValidIndex(index) || !Form.ComboStore)
        return;
    // A copy, because the rebuild at the end replaces ComboInfos, and a reference into it would
    // not survive one that happened while the question was open.
    const TComboCalendarInfo calendar = ComboInfos[static_cast<std::size_t>(index)];
    if (calendar.IsLocal)
        return;
    if (!Form.dialogs_->Confirm(QStringLiteral("Remove calendar"), RemoveCalendarQuestion(calendar.Name)))
        return;
    try {
        std::string accountId;
        bool lastForAccount = false;
        // When the store reports that nothing was removed, the keyring and the pending flags are
        // left alone.
        if (!Form.ComboStore->RemoveRemoteCalendar(calendar.Id, accountId, lastForAccount))
            return;
        Form.DiscardTasks();
        // Calendars of one account share its password. With two of them connected, removing the
        // first keeps the password and removing the second deletes it.
        if (lastForAccount) {
            // Has its own handler because the calendar is already gone at this point: a keyring
            // failure is reported, but the refresh below must still run.
            try {
                DeleteCalendarPassword(accountId);
            } catch (const std::exception& e) {
                ShowMessage(QStringLiteral("The calendar was removed, but its password could not be removed from "
                                           "the desktop keyring: ") +
                            ToQ(e.what()));
            }
        }
        Form.ComboSyncPending = true;
        Form.ComboView->RefreshWeek();
        RefreshComboSettings();
    } catch (const std::exception& e) {
        ShowMessage(QStringLiteral("Unable to remove the calendar: ") + ToQ(e.what()));
    }
}

// ---- Contact sources ------------------------------------------------------------------------

bool TComboSettings::IsZohoCalendar(const std::string& calendarId) const
{
    // The leading :: picks the free function; without it the name would find this method, which
    // hides it. With no store the answer is false.
    return Form.ComboStore && ::IsZohoCalendar(Form.ComboStore->RemoteCalendars(), calendarId);
}

std::string TComboSettings::ContactPreferenceSection(const std::string& calendarId) const
{
    // The section depends on whether the calendar is a Zoho one, so reading and writing both go
    // through here and always agree on the place.
    return ::ContactPreferenceSection(calendarId, IsZohoCalendar(calendarId));
}

void TComboSettings::SyncGmailContactChecks()
{
    if (!Form.ComboStore)
        return;
    TLumivanePrefs prefs;
    for (std::size_t i = 0; i < ComboContactChecks.size() && i < ComboInfos.size(); ++i) {
        QCheckBox* check = ComboContactChecks[i];
        if (!check)
            continue;
        const std::string& id = ComboInfos[i].Id;
        const TContactMatch match = ContactMatch(id);
        const std::string service = ContactServiceWord(id, IsZohoCalendar(id));
        // The stored choice is shown even when its source is not available now, so that the user
        // can still switch it off.
        const bool on = ReadContactSuggestions(prefs, ContactPreferenceSection(id), id);
        {
            const QSignalBlocker blocker(check);
            check->setChecked(on);
        }
        // A source that is not available can be switched off, not on.
        check->setEnabled(match == cmUnique || on);
        // The caption depends on both the match and the service, so it is set again at every
        // synchronisation.
        check->setText(ToQ(ContactCheckCaption(match, service)));
    }
}

void TComboSettings::SetCalendarGmailContacts(int index)
{
    if (!ValidIndex(index) || static_cast<std::size_t>(index) >= ComboContactChecks.size())
        return;
    QCheckBox* check = ComboContactChecks[static_cast<std::size_t>(index)];
    if (!check)
        return;
    const std::string id = ComboInfos[static_cast<std::size_t>(index)].Id;
    const bool on = check->isChecked();
    // Switching on needs exactly one matching source. Otherwise nothing is written, and the
    // synchronisation puts the box back to the stored choice.
    if (on && ContactMatch(id) != cmUnique) {
        SyncGmailContactChecks();
        return;
    }
    TLumivanePrefs prefs;
    // Switching off gets here without a look at the match, so a choice can be withdrawn even after
    // its source has gone.
    prefs.WriteBool(ContactPreferenceSection(id), id, on);
}

// ---- The Calendar page ----------------------------------------------------------------------

void TComboSettings::UpdateComboWelcome()
{
    if (!Form.ComboWelcome || !Form.ComboView || !Form.ComboStore)
        return;
    // Only connected calendars count: with nothing but local ones the welcome panel is shown,
    // raised above its siblings, and the view is hidden.
    if (Form.ComboStore->RemoteCalendars().empty()) {
        Form.ComboView->hide();
        Form.ComboWelcome->show();
        Form.ComboWelcome->raise();
    } else {
        Form.ComboView->show();
        Form.ComboWelcome->hide();
    }
}

void TComboSettings::SelectComboCalendar()
{
    if (!Form.ComboEnabled || !Form.EnsureComboStore())
        return;
    // All buttons are released before the calendar's own is pressed, so that it alone stays down.
    Form.ReleaseButtons();
    Form.PressButton(Form.ComboButton);
    // The week and the welcome panel are brought up to date before the page comes to the front, so
    // old content is not shown first.
    Form.ComboView->RefreshWeek();
    UpdateComboWelcome();
    Form.Pages->SetActivePage(Form.ComboPage);
}

void TComboSettings::NewComboCalendarEvent()
{
    if (!Form.ComboEnabled || !Form.EnsureComboStore())
        return;
    SelectComboCalendar();
    // isHidden tells whether the panel itself was hidden, regardless of its parents.
    // SelectComboCalendar has just set that, so a new event opens only if at least one calendar is
    // connected.
    if (Form.ComboWelcome->isHidden())
        Form.ComboView->OpenNewEvent();
}

void TComboSettings::AddFirstCalendar()
{
    // The settings page is opened first, and the section is then chosen on it.
    Form.ShowSettings(nullptr);
    Form.ShowSettingsSection(3);
}

void TComboSettings::OpenLegalPage(int tag)
{
    // Tag 0 stands for the privacy policy and any other value for the terms. An empty address
    // leads to a message, and the browser is not started.
    const std::string address = tag == 0 ? LUMIVANE_PRIVACY_POLICY_URL : LUMIVANE_TERMS_OF_SERVICE_URL;
    if (address.empty()) {
        ShowMessage(tag == 0 ? QStringLiteral("The privacy policy is not available in this build.")
                             : QStringLiteral("The terms of service are not available in this build."));
        return;
    }
    try {
        OpenSystemBrowser(address);
    } catch (const std::exception& e) {
        ShowMessage(QStringLiteral("Could not open your browser: ") + ToQ(e.what()));
    }
}
