/*
 * Joins the calendar jobs to the window in both directions. The window leaves its requests as
 * flags and a task generation on the form; CheckComboSync collects them and hands them to the
 * jobs. The jobs answer through the host methods, which read the form's state or update its view,
 * panel and settings label. The view and the settings may be null, so the methods that use them
 * test for that first.
 */
#include "uContainerCalendarJobs.h"

#include "uCalendarNotifications.h"
#include "uComboSettings.h"
#include "uContainer.h"
#include "uPreferences.h"
#include "uUserErrors.h"

#include <QLabel>
#include <QMetaObject>
#include <QPointer>

TContainerCalendarJobs::TContainerCalendarJobs(TContainerForm& form, TCalendarNotifier* notifier,
                                               std::function<void(const QString&)> showError,
                                               TCalendarJobs::TOptions options)
    : form_(form), showError_(std::move(showError))
{
    options.Notifier = notifier;
    jobs_ = std::make_unique<TCalendarJobs>(*this, std::move(options));
    jobs_->RetentionDays = form_.ComboRetentionDays;
    // Starts level with the form, so the first CheckComboSync drops tasks only if the generation
    // has moved since construction.
    taskGeneration_ = form_.TaskGeneration;
}

TContainerCalendarJobs::~TContainerCalendarJobs()
{
    // Workers first, while the view they report to still exists.
    jobs_.reset();
}

bool TContainerCalendarJobs::Closing() const
{
    return form_.Closing();
}

bool TContainerCalendarJobs::ComboEnabled() const
{
    return form_.ComboEnabled;
}

int TContainerCalendarJobs::RightPanelMode() const
{
    return form_.RightPanelMode;
}

bool TContainerCalendarJobs::GlobalMuted() const
{
    return form_.GlobalMuted;
}

void TContainerCalendarJobs::VisibleDateRange(TDayNumber& Start, TDayNumber& End)
{
    // Without a view the caller gets 0 for both ends, not whatever its variables held.
    Start = End = 0;
    if (form_.ComboView)
        form_.ComboView->VisibleDateRange(Start, End);
}

void TContainerCalendarJobs::AttachStore(TComboCalendarStore* Store)
{
    form_.ComboStore = Store;
    if (form_.ComboView)
        form_.ComboView->AttachStore(Store);
}

void TContainerCalendarJobs::CheckComboSync()
{
    if (form_.ComboSyncPending) {
        // Cleared before the call, so a request raised while it runs is kept for the next tick.
        form_.ComboSyncPending = false;
        jobs_->RequestComboSync();
    }
    if (form_.AgendaSyncPending) {
        form_.AgendaSyncPending = false;
        jobs_->RequestAgendaSync();
    }
    // Several raises between two ticks count once: going from 3 to 5 gives a single
    // InvalidateTasks. This goes before the task request below, so the invalidation does not fall
    // on the sync asked for in the same tick.
    if (form_.TaskGeneration != taskGeneration_) {
        taskGeneration_ = form_.TaskGeneration;
        jobs_->InvalidateTasks();
    }
    if (form_.TaskPending) {
        form_.TaskPending = false;
        jobs_->RequestTaskSync();
    }
    jobs_->CheckComboSync();
}

void TContainerCalendarJobs::PruneComboCache()
{
    // The jobs hold their own copy of the retention, so it is renewed before each pruning.
    jobs_->RetentionDays = form_.ComboRetentionDays;
    jobs_->PruneComboCache();
}

void TContainerCalendarJobs::ShowConnectionStatus(const std::string& Text, bool SettingsToo)
{
    const QString text = ToQ(Text);
    if (form_.ComboView)
        form_.ComboView->SetConnectionStatus(Text);
    // Kept on the form even when the label is left alone or does not exist.
    form_.ComboSyncMessage = Text;
    if (!SettingsToo)
        return;
    if (form_.ComboSettings && form_.ComboSettings->ComboSyncLabel) {
        // Plain text makes any markup in a message appear literally.
        form_.ComboSettings->ComboSyncLabel->setTextFormat(Qt::PlainText);
        form_.ComboSettings->ComboSyncLabel->setText(text);
    }
}

void TContainerCalendarJobs::RefreshView()
{
    if (form_.ComboView)
        form_.ComboView->RefreshWeek();
}

void TContainerCalendarJobs::RefreshRightPanel()
{
    form_.RefreshCalendarPanel();
}

void TContainerCalendarJobs::SyncContactChecks()
{
    // A merge may have brought a Microsoft calendar's account address.
    if (form_.ComboSettings)
        form_.ComboSettings->SyncGmailContactChecks();
}

void TContainerCalendarJobs::ShowStoreError(const std::string& Text)
{
    // Never a modal box inside a tick or the window's construction: it is posted.
    QPointer<QObject> alive(&form_);
    // The lambda runs later from the event loop, so it takes copies of the text and the callback
    // and does not depend on this object.
    const QString text = ToQ(Text);
    auto show = showError_;
    QMetaObject::invokeMethod(
        &form_, [alive, text, show] {
            if (alive && show)
                show(text);
        },
        Qt::QueuedConnection);
}

void TContainerCalendarJobs::ComboViewModeChanged()
{
    if (!form_.ComboView)
        return;
    const int mode = static_cast<int>(form_.ComboView->ViewMode());
    TLumivanePrefs prefs;
    prefs.WriteInteger(ComboCalendarSection, "view_mode", mode);
    // Other modes leave the stored custom days and start untouched.
    if (mode == 8) {
        prefs.WriteInteger(ComboCalendarSection, "custom_days", form_.ComboView->CustomDays());
        prefs.WriteInteger(ComboCalendarSection, "custom_start", form_.ComboView->AnchorDate());
    }
}

void TContainerCalendarJobs::ComboCalendarColorChanged()
{
    // Only the agenda (1) is redrawn for a colour change.
    if (form_.RightPanelMode == 1)
        form_.RefreshCalendarPanel();
}
