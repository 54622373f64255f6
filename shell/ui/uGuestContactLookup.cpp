/*
 * Turns a calendar id into at most one mail view, sends guest queries to that view and sorts the
 * answers that come back later through a callback. Two records tie the steps together: the pending
 * view and request number decide whether a suggestion answer is handed on, and the host's list of
 * lookup views holds those that still owe a clean-up. Closing the editor clears the first, sets a
 * deadline and sends a close command to the views still listed. The lookup class reaches the
 * window through its host interface, implemented here over the window's per-account vectors.
 * Form.GuestLookup, ComboView and ComboSettings must exist before WireContainerGuestLookup runs.
 */
#include "uGuestContactLookup.h"

#include "uComboCalendar.h"
#include "uComboCalendarView.h"
#include "uContainer.h"
#include "uDiagnostics.h"
#include "uIniFile.h"
#include "uPreferences.h"
#include "uUserErrors.h"

#include <algorithm>

namespace {

const QString MessagePrefix = QStringLiteral("Lumivane: ");

// Compares addresses without dereferencing them, so the close loop can ask about a pointer from
// its copy before it uses the view.
bool Listed(const std::vector<IServiceView*>& Views, const IServiceView* View)
{
    return std::find(Views.begin(), Views.end(), View) != Views.end();
}

} // namespace

// The main window as the lookup's host.
class TContainerLookupHost final : public IGuestLookupHost {
public:
    explicit TContainerLookupHost(TContainerForm& Form) : Form_(Form) {}

    bool Closing() const override { return Form_.Closing(); }
    TComboCalendarStore* CalendarStore() override { return Form_.ComboStore; }

    std::vector<TContactCandidate> ContactCandidates(const std::string& Provider) override
    {
        std::vector<TContactCandidate> Candidates;
        // The account vectors run in parallel and the bound comes from Accounts, so Views,
        // ServiceButtons and the state flags need an entry for each account.
        for (std::size_t K = 0; K < Form_.Accounts.size(); ++K) {
            IServiceView* View = Form_.Views[K].get();
            if (Form_.Accounts[K].Provider != Provider || !Form_.ServiceButtons[K] || !View)
                continue;
            TContactCandidate C;
            C.View = View;
            C.Service.Id = Form_.Accounts[K].Id;
            C.Service.Provider = Provider;
            C.Service.Email = View->GmailEmail();
            // A sleeping account stays a candidate but counts as not signed in. HibernateClosing
            // is tested on its own because waking clears Hibernated at once, while the old browser
            // may still be closing.
            C.Service.SignedIn = Form_.AccountActiveAtStartup[K] && !Form_.Hibernated[K] && !Form_.HibernateClosing[K] &&
                                 View->BrowserStarted();
            Candidates.push_back(std::move(C));
        }
        return Candidates;
    }

    // Known once a visible-range sync has fetched the calendar.
    std::string MicrosoftCalendarEmail(const std::string& CalendarId) override
    {
        // No jobs object and an id without a reported address both give an empty string, which the
        // matching rule then receives as the calendar's address.
        if (!Form_.CalendarJobs)
            return {};
        const auto& Emails = Form_.CalendarJobs->Jobs().MicrosoftCalendarEmails();
        const auto Found = Emails.find(CalendarId);
        return Found != Emails.end() ? Found->second : std::string();
    }

    void AcceptGuestSuggestions(int32_t Request, const std::string& Payload) override
    {
        if (Form_.ComboView)
            Form_.ComboView->AcceptGuestSuggestions(Request, Payload);
    }

    // This is the window's own list, not a copy: THibernation::SetHibernated searches it and
    // refuses to put a listed view to sleep.
    std::vector<IServiceView*>& LookupViews() override { return Form_.GmailLookupViews; }
    void SetLookupCleanupDeadline(std::uint64_t Deadline) override { Form_.Tick.SetLookupCleanupDeadline(Deadline); }
    std::uint64_t Now() override { return Form_.clock_(); }
    void ShowMessage(const QString& Text) override { Form_.dialogs_->ShowMessage(Text); }

    void SyncContactChecks() override
    {
        if (Form_.ComboSettings)
            Form_.ComboSettings->SyncGmailContactChecks();
    }

private:
    TContainerForm& Form_;
};

TGuestContactLookup::TGuestContactLookup(IGuestLookupHost& Host) : Host_(Host) {}

// OwnedHost_ is declared before Host_ in the class and so is initialised first. With the two
// members swapped, Host_ would be bound through a pointer that is not set yet. The host passed in
// must not be null.
TGuestContactLookup::TGuestContactLookup(std::unique_ptr<IGuestLookupHost> Host)
    : OwnedHost_(std::move(Host)), Host_(*OwnedHost_)
{
}

IServiceView* TGuestContactLookup::MatchingGmailView(const std::string& CalendarId, TContactMatch& Match)
{
    // Set first so that the early returns below (store not open, no contact provider, unknown
    // calendar) report cmUnavailable.
    Match = cmUnavailable;
    TComboCalendarStore* Store = Host_.CalendarStore();
    if (!Store)
        return nullptr;
    const TRemoteCalendars Calendars = Store->RemoteCalendars();
    const bool Zoho = IsZohoCalendar(Calendars, CalendarId);
    const std::string Provider = ContactProviderOfCalendar(CalendarId, Zoho);
    if (Provider.empty())
        return nullptr;
    const auto Calendar =
        std::find_if(Calendars.begin(), Calendars.end(), [&](const TRemoteCalendar& C) { return C.Id == CalendarId; });
    if (Calendar == Calendars.end())
        return nullptr;
    // A Microsoft calendar is matched by the address its sync reported, any other by the Username
    // kept with the calendar.
    const std::string Address =
        IsMicrosoftCalendar(CalendarId) ? Host_.MicrosoftCalendarEmail(CalendarId) : Calendar->Username;
    const std::vector<TContactCandidate> Candidates = Host_.ContactCandidates(Provider);
    // The matching rule gets plain account data and answers with an id; the loop after it turns
    // that id back into a view.
    TContactServices Services;
    for (const TContactCandidate& C : Candidates)
        Services.push_back(C.Service);
    std::string ServiceId;
    Match = MatchCalendarContactService(CalendarId, Zoho, Address, Services, ServiceId);
    if (Match != cmUnique)
        return nullptr;
    for (const TContactCandidate& C : Candidates)
        if (C.Service.Id == ServiceId)
            return C.View;
    // Reached only when ServiceId names none of the candidates. The result is then null although
    // Match is cmUnique, so a caller has to test the pointer, as GmailGuestLookup does.
    return nullptr;
}

// Runs the same search as a real lookup and drops the view, so the settings' switches and the
// lookups follow one rule.
TContactMatch TGuestContactLookup::ContactMatch(const std::string& CalendarId)
{
    TContactMatch Match = cmUnavailable;
    MatchingGmailView(CalendarId, Match);
    return Match;
}

void TGuestContactLookup::GmailGuestLookup(const std::string& CalendarId, const std::string& Query, int32_t Request)
{
    if (Host_.Closing())
        return;
    TComboCalendarStore* Store = Host_.CalendarStore();
    if (!Store)
        return;
    // The calendar's contact switch decides; off, the editor simply gets no suggestions.
    {
        const TLumivanePrefs Prefs;
        const std::string Section = ContactPreferenceSection(CalendarId, IsZohoCalendar(Store->RemoteCalendars(), CalendarId));
        if (!ReadContactSuggestions(Prefs, Section, CalendarId))
            return;
    }
    TContactMatch Match = cmUnavailable;
    IServiceView* View = MatchingGmailView(CalendarId, Match);
    if (!View)
        return;
    std::vector<IServiceView*>& Views = Host_.LookupViews();
    // Remembers whether an earlier lookup already listed the view. If query 1 was accepted and
    // query 2 is refused, the entry must stay, because the clean-up for query 1 is still owed;
    // only an entry added by this call is taken back.
    const bool WasListed = Listed(Views, View);
    // Listed first: the view owes a clean-up from the moment its page may open a draft.
    if (!WasListed)
        Views.push_back(View);
    if (View->GmailContactCommand(Request, Query, View->GmailEmail(), false)) {
        // Only the last accepted lookup stays pending: once request 5 is accepted, a late answer
        // to request 4 is dropped in GmailContactsReceived.
        PendingView_ = View;
        PendingRequest_ = Request;
    } else if (!WasListed) {
        std::erase(Host_.LookupViews(), View);
    }
}

void TGuestContactLookup::GmailGuestLookupClosed()
{
    // Cleared before anything else, and even when no view is listed, so that a late suggestion
    // answer cannot reach an editor that has closed.
    PendingView_ = nullptr;
    PendingRequest_ = 0;
    std::vector<IServiceView*>& Views = Host_.LookupViews();
    if (Views.empty())
        return;
    // The deadline is a point on the window's clock, not a duration: at 40000 ms it becomes 55000.
    // It is set before the commands go out, so an answer that empties the list during the loop can
    // still cancel it.
    Host_.SetLookupCleanupDeadline(Host_.Now() + CleanupTimeout);
    // A copy: an answer, or the deadline, may change the list while a command is sent. The
    // user hears of unreachable views once the loop is over.
    const std::vector<IServiceView*> Snapshot = Views;
    bool Unreachable = false;
    for (auto It = Snapshot.rbegin(); It != Snapshot.rend(); ++It) {
        IServiceView* View = *It;
        if (!Listed(Host_.LookupViews(), View))
            continue;
        // Request 0 marks the clean-up, and its answer comes back with the same number. When the
        // command is refused no answer can be waited for, so the view leaves the list here.
        if (!View->GmailContactCommand(0, std::string(), std::string(), true)) {
            std::erase(Host_.LookupViews(), View);
            Unreachable = true;
        }
    }
    if (Host_.LookupViews().empty())
        Host_.SetLookupCleanupDeadline(0);
    if (Unreachable)
        Host_.ShowMessage(QStringLiteral(
            "Lumivane could not reach the mail service to discard its temporary draft. Please check that service."));
}

void TGuestContactLookup::GmailContactsReceived(IServiceView* Sender, const std::string& Payload)
{
    if (Host_.Closing())
        return;
    const TContactAnswerHead Head = ReadContactAnswerHead(Payload);
    if (Head.Kind == TContactAnswerHead::caInvalid) {
        WriteDiagnostic("Lumivane: invalid contact response.");
        return;
    }
    // A payload that is valid but no answer is dropped without a diagnostic.
    if (Head.Kind != TContactAnswerHead::caAnswer)
        return;
    // A non-zero number is a suggestion answer, zero a clean-up answer. Sender is tested for null
    // first, because PendingView_ is null when nothing is pending and two null pointers would
    // compare equal.
    if (Head.Request != 0) {
        // Only the asked view, and only for the lookup in flight.
        if (Sender && Sender == PendingView_ && Head.Request == PendingRequest_)
            Host_.AcceptGuestSuggestions(Head.Request, Payload);
        return;
    }
    std::vector<IServiceView*>& Views = Host_.LookupViews();
    if (!Sender || !Listed(Views, Sender))
        return;
    // The view leaves the list whatever the status says, so a failed clean-up does not hold up the
    // window or hibernation; the user is asked to discard the draft instead.
    std::erase(Views, Sender);
    if (Views.empty())
        Host_.SetLookupCleanupDeadline(0);
    if (Head.Status == "cleanup-required")
        Host_.ShowMessage(QStringLiteral(
            "Lumivane could not discard its temporary draft. Please open the mail service and discard that draft."));
}

// Matching depends on the address a page reports, so the contact switches have to be worked out
// again when it changes.
void TGuestContactLookup::GmailIdentityChanged()
{
    if (!Host_.Closing() && Host_.CalendarStore())
        Host_.SyncContactChecks();
}

// The callbacks keep the view's own address as Sender, which is how an answer is tied to the page
// it came from. They also keep this object's address, so it must outlive their use.
void TGuestContactLookup::WireView(IServiceView& View)
{
    IServiceView* Sender = &View;
    QWidget* Owner = View.Widget();
    View.SetOnGmailIdentityChanged([this, Owner] { GuardedCall(Owner, MessagePrefix, [&] { GmailIdentityChanged(); }); });
    View.SetOnGmailContacts([this, Sender, Owner](const std::string& Payload) {
        GuardedCall(Owner, MessagePrefix, [&] { GmailContactsReceived(Sender, Payload); });
    });
}

std::unique_ptr<TGuestContactLookup> MakeContainerGuestLookup(TContainerForm& Form)
{
    return std::make_unique<TGuestContactLookup>(std::make_unique<TContainerLookupHost>(Form));
}

void WireContainerGuestLookup(TContainerForm& Form)
{
    // The raw pointer is copied into the connections and the ContactMatch callback. Replacing
    // Form.GuestLookup later would leave them with the old one, so wire again after such a change.
    TGuestContactLookup* Lookup = Form.GuestLookup.get();
    TContainerForm* W = &Form;
    QObject::connect(Form.ComboView, &TComboCalendarView::OnGuestLookup, W,
                     [W, Lookup](const QString& CalendarId, const QString& Query, int Request) {
                         GuardedCall(W, MessagePrefix,
                                     [&] { Lookup->GmailGuestLookup(FromQ(CalendarId), FromQ(Query), Request); });
                     });
    QObject::connect(Form.ComboView, &TComboCalendarView::OnGuestLookupClosed, W,
                     [W, Lookup] { GuardedCall(W, MessagePrefix, [&] { Lookup->GmailGuestLookupClosed(); }); });
    Form.ComboSettings->ContactMatch = [Lookup](const std::string& CalendarId) { return Lookup->ContactMatch(CalendarId); };
}
