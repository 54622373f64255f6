/*
 * Puts an account to sleep by recording the state, closing its browser and covering its page with
 * a screen, and wakes it again. SetHibernated is the way in for both the wake button and the
 * parked menu; on waking it hands over to WakeService, which lets WakeStep decide and may have
 * ReplaceClosedView build a new view first. The state lives in the window's per-account vectors,
 * while the vectors here hold the screen's widgets under the same index. Closing may outlast the
 * call: HibernateClosing marks a browser whose close the window's tick has to finish.
 */
#include "uHibernation.h"

#include "uAccountList.h"
#include "uAccountPages.h"
#include "uContainer.h"
#include "uContainerWidgets.h"
#include "uHibernationRules.h"
#include "uIconImages.h"
#include "uPaths.h"
#include "uPreferences.h"
#include "uServiceMenu.h"
#include "uUserErrors.h"

#include <QCheckBox>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace {

const QString MessagePrefix = QStringLiteral("Lumivane: ");
const QColor ScreenColor(12, 25, 42);
constexpr int ContentWidth = 420;
constexpr int ContentHeight = 150;

// MakeLabel takes only a position; the geometry set afterwards gives the label its full box,
// without which AlignCenter would have no set area to centre the text in.
QLabel* CentredLabel(QWidget* parent, const QString& text, const QRect& bounds, int pointSize, bool bold, const QColor& color)
{
    QLabel* label = MakeLabel(parent, text, bounds.x(), bounds.y(), pointSize, bold, color);
    label->setGeometry(bounds);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A menu shows "&" as a shortcut marker; an account's name is shown as it is.
QString MenuText(const std::string& text)
{
    return ToQ(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

THibernation::THibernation(TContainerForm& form) : QObject(&form), form_(form) {}

// The account's page and its Hibernated entry must exist already. The four vectors grow and are
// filled together, so other methods check only HibernateScreens before they use the rest.
void THibernation::CreateHibernateScreen(int index)
{
    const auto k = static_cast<std::size_t>(index);
    GrowTo(HibernateScreens, k + 1);
    GrowTo(HibernateContent, k + 1);
    GrowTo(HibernateLabels, k + 1);
    GrowTo(WakeButtons, k + 1);
    QWidget* page = form_.ServicePages[k];
    QWidget* screen = MakePanel(page, ScreenColor);
    // The tag carries the account index to eventFilter, which gets nothing but the watched object.
    screen->setProperty("Tag", index);
    FillWith(page, screen);
    screen->installEventFilter(this);
    QWidget* content = MakePanel(screen, ScreenColor);
    content->resize(ContentWidth, ContentHeight);
    QLabel* title = CentredLabel(content, QStringLiteral("This service is hibernated"), QRect(0, 8, 420, 32), 18, true, Qt::white);
    CentredLabel(content, QStringLiteral("Notifications are paused while this service sleeps."), QRect(0, 48, 420, 26), 10,
                 false, QColor(192, 192, 192));
    auto* wake = new QPushButton(QStringLiteral("Wake service"), content);
    // Centred by hand in the content panel: 145 + 130 + 145 = 420, the value of ContentWidth. A
    // new width means new numbers here and in the label boxes.
    wake->setGeometry(145, 90, 130, 34);
    wake->setProperty("Tag", index);
    QObject::connect(wake, &QPushButton::clicked, this,
                     [this, index] { GuardedCall(&form_, MessagePrefix, [&] { SetHibernated(index, false); }); });
    HibernateScreens[k] = screen;
    HibernateContent[k] = content;
    HibernateLabels[k] = title;
    WakeButtons[k] = wake;
    // Needed once by hand, because a resize that came before the vectors were filled found no
    // screen to work on.
    ResizeHibernateScreen(index);
    ShowHibernateScreen(index, form_.Hibernated[k], false);
}

void THibernation::ResizeHibernateScreen(int index)
{
    const auto k = static_cast<std::size_t>(index);
    // A negative index turns into a huge unsigned value and is caught by the same bound.
    if (k >= HibernateScreens.size() || !HibernateScreens[k])
        return;
    const QWidget* screen = HibernateScreens[k];
    // A 1000 x 700 screen puts the content at (290, 275). On a screen narrower than the content
    // the offset goes negative and both sides are cut alike: width 400 gives -10.
    HibernateContent[k]->move((screen->width() - ContentWidth) / 2, (screen->height() - ContentHeight) / 2);
}

bool THibernation::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        const QVariant tag = watched->property("Tag");
        if (tag.isValid())
            GuardedCall(&form_, MessagePrefix, [&] { ResizeHibernateScreen(tag.toInt()); });
    }
    // The event is only observed and then passed on, so the screen still handles its own resize.
    return QObject::eventFilter(watched, event);
}

void THibernation::ShowHibernateScreen(int index, bool visible, bool waking)
{
    const auto k = static_cast<std::size_t>(index);
    if (index < 0 || k >= HibernateScreens.size() || !HibernateScreens[k])
        return;
    HibernateLabels[k]->setText(waking ? QStringLiteral("Waking this service\u2026") : QStringLiteral("This service is hibernated"));
    WakeButtons[k]->setEnabled(!waking);
    HibernateScreens[k]->setVisible(visible);
    // The account's browser widget shares this page and could otherwise lie on top of the screen.
    if (visible)
        HibernateScreens[k]->raise();
}

void THibernation::RestoreControls(int index)
{
    const auto k = static_cast<std::size_t>(index);
    const auto& checks = form_.AccountPages->HibernateChecks;
    if (k < checks.size() && checks[k]) {
        // Without the blocker, setting the box would send its change signals as if the user had
        // clicked it.
        const QSignalBlocker blocker(checks[k]);
        checks[k]->setChecked(form_.Hibernated[k]);
    }
    form_.ServiceMenus->SyncAccountMenu(index);
}

// A change is checked, marked, stored and shown before the view is touched, so a refused or failed
// one leaves the browser as it was. Each way out after the index check first brings the box and
// the menu back in line with the state.
void THibernation::SetHibernated(int index, bool value)
{
    if (!form_.ViewIndexWithButton(index))
        return;
    const auto k = static_cast<std::size_t>(index);
    IServiceView* view = form_.Views[k].get();
    const auto& lookups = form_.GmailLookupViews;
    // The page still has to discard its draft, which it could not do once its browser is closed.
    // Waking is not held up by this.
    if (value && std::find(lookups.begin(), lookups.end(), view) != lookups.end()) {
        RestoreControls(index);
        form_.dialogs_->ShowMessage(QStringLiteral("Please wait for the contact lookup to finish cleaning up its temporary draft."));
        return;
    }
    if ((value && !form_.Accounts[k].ParentId.empty()) || value == form_.Hibernated[k]) {
        RestoreControls(index);
        return;
    }
    // Marked before it is stored. Equal values have already returned above, so !value in the catch
    // block is exactly the earlier state.
    form_.Hibernated[k] = value;
    try {
        TLumivanePrefs prefs;
        prefs.WriteBool(form_.Accounts[k].Id, "hibernated", value);
    } catch (...) {
        // Not stored: nothing changes.
        form_.Hibernated[k] = !value;
        RestoreControls(index);
        throw;
    }
    RestoreControls(index);
    form_.PositionServices();

    if (value) {
        // Stays set until WakeService clears it, so the view cannot be started while its account
        // sleeps.
        view->SetPreventStart(true);
        TSidebarButton* button = form_.ServiceButtons[k];
        button->UnreadCount = -1;
        button->update();
        ShowHibernateScreen(index, true, false);
        // A browser that never started has nothing to close; the tick finishes (and retries)
        // the close of one that did.
        if (view->BrowserStarted() && !view->CloseCompleted()) {
            // A browser that has started but is not yet initialized gets only this mark; its Close
            // is left to the tick.
            form_.HibernateClosing[k] = true;
            if (view->BrowserInitialized())
                view->Close();
        }
        return;
    }
    // Shown first because WakeService may return without starting anything; the screen then goes
    // on saying that the service is waking.
    ShowHibernateScreen(index, true, true);
    if (form_.Started() && form_.AccountActiveAtStartup[k])
        WakeService(index);
    else if (!form_.AccountActiveAtStartup[k])
        ShowHibernateScreen(index, false, false);  // it starts with the next program start
    // Before the first tick the waking screen stays until the tick starts the account.
}

void THibernation::WakeService(int index)
{
    const auto k = static_cast<std::size_t>(index);
    if (index < 0 || k >= form_.Views.size() || !form_.Views[k])
        return;
    // Valid only up to the rebuild below, which puts another object into the slot; the view is
    // therefore fetched again afterwards.
    const IServiceView& current = *form_.Views[k];
    TWakeCheck check;
    check.ServicesStarted = form_.Started();
    check.WindowClosing = form_.Closing();
    check.Hibernated = form_.Hibernated[k];
    check.ActiveAtStartup = form_.AccountActiveAtStartup[k];
    check.HibernateClosing = form_.HibernateClosing[k];
    check.BrowserStarted = current.BrowserStarted();
    check.CloseCompleted = current.CloseCompleted();
    const TWakeStep step = WakeStep(check);
    if (step == TWakeStep::None)
        return;
    if (step == TWakeStep::Rebuild)
        ReplaceClosedView(index);

    IServiceView& view = *form_.Views[k];
    const TServiceAccount& account = form_.Accounts[k];
    // Replaces the address that a rebuild copied from the old view, so a Yahoo account wakes at
    // its inbox.
    if (account.Provider == "yahoo")
        view.SetAddress(YahooInboxURL);
    // A linked account runs on its parent's profile and request context. The context is ensured
    // before it is read, and with no parent view the method leaves while the start is still
    // prevented.
    if (!account.ParentId.empty()) {
        const int parent = ParentAccountIndex(form_.Accounts, index);
        if (parent < 0 || !form_.Views[static_cast<std::size_t>(parent)])
            return;
        IServiceView& parentView = *form_.Views[static_cast<std::size_t>(parent)];
        parentView.EnsureRequestContext();
        view.SetProfilePath(parentView.ProfilePath());
        view.SetSharedRequestContext(parentView.RequestContext());
    }
    // Cleared only now, with address, profile and context in place, so that the browser cannot
    // start with the old ones.
    view.SetPreventStart(false);
    // Waking from the list or the menu does not switch pages by itself.
    TLumivanePage* shown = form_.Pages->ActivePage();
    TLumivanePage* page = form_.ServicePages[k];
    form_.Pages->SetActivePage(page);
    view.Show();
    form_.ActivateView(view);
    ShowHibernateScreen(index, false, false);
    if (shown != page)
        form_.Pages->SetActivePage(shown);
}

// Carries context, address and profile from the closed view to a new one. The old view keeps its
// slot until the new one is ready, so an exception before RetireView leaves the account with the
// view it had.
void THibernation::ReplaceClosedView(int index)
{
    const auto k = static_cast<std::size_t>(index);
    std::unique_ptr<IServiceView>& slot = form_.Views[k];
    const TRequestContextHandle context = slot->RequestContext();
    const std::string address = slot->Address();
    const std::string profile = slot->ProfilePath();
    std::unique_ptr<IServiceView> fresh = form_.viewFactory_(&form_);
    // Comes before the configuration, so nothing in it can start the browser; WakeService lifts
    // the block.
    fresh->SetPreventStart(true);
    form_.ConfigureServiceView(index, *fresh);
    fresh->SetAddress(address);
    fresh->SetProfilePath(profile);
    fresh->SetSharedRequestContext(context);
    fresh->ApplyWindowsTheme(form_.ComboDarkMode);
    if (QWidget* widget = fresh->Widget()) {
        widget->setParent(form_.ServicePages[k]);
        FillWith(form_.ServicePages[k], widget);
    }
    form_.RetireView(std::move(slot));
    slot = std::move(fresh);
    // A newly parented widget lands on top of its siblings, so the screen is raised to cover it
    // again.
    if (k < HibernateScreens.size() && HibernateScreens[k])
        HibernateScreens[k]->raise();
}

// Built afresh each time it is shown, so names, icons and the list follow the current state. A
// missing icon file or a null image leaves an entry with text only.
void THibernation::BuildParkedMenu()
{
    QMenu* menu = form_.ParkedMenu;
    menu->clear();
    const std::size_t count = form_.Accounts.size();
    std::vector<bool> hasButton(count), known(count);
    for (std::size_t i = 0; i < count; ++i) {
        hasButton[i] = form_.ServiceButtons[i] != nullptr;
        known[i] = ProviderIndex(form_.Accounts[i].Provider) >= 0;
    }
    const std::vector<int> parked = ParkedServices(form_.ServiceOrder, form_.Hibernated, hasButton, known);
    if (parked.empty()) {
        menu->addAction(QStringLiteral("No hibernated services"))->setEnabled(false);
        return;
    }
    TLumivanePrefs prefs;
    for (const int i : parked) {
        QAction* item = menu->addAction(MenuText(form_.AccountOptions(prefs, i).Name));
        item->setProperty("Tag", i);
        QObject::connect(item, &QAction::triggered, this,
                         [this, i] { GuardedCall(&form_, MessagePrefix, [&] { WakeParkedService(i); }); });
        const std::string icon = form_.ServiceIconFilename(i);
        if (!icon.empty() && FileExists(FromQ(ResolveIconFile(ToQ(icon))))) {
            const QImage image = LoadIconImage(ToQ(icon), 32);
            if (!image.isNull())
                item->setIcon(QIcon(QPixmap::fromImage(image)));
        }
    }
}

void THibernation::ShowParkedServices()
{
    BuildParkedMenu();
    QWidget* button = form_.ParkedButton;
    const TMenuAnchor anchor = ParkedMenuAnchor(form_.BarPosition, button->width(), button->height());
    QPoint at = button->mapToGlobal(QPoint(anchor.X, anchor.Y));
    // The anchor is then the menu's right edge: x 900 with a menu 180 wide opens at 720. The width
    // depends on the entries, so the menu must be built first.
    if (anchor.AlignRight)
        at.rx() -= form_.ParkedMenu->sizeHint().width();
    form_.ParkedMenu->popup(at);
}

void THibernation::WakeParkedService(int index)
{
    if (!form_.ViewIndexWithButton(index))
        return;
    SetHibernated(index, false);
    // Has to follow the wake, because WakeService puts the previously shown page back.
    form_.SelectService(index);
}
