#pragma once
// The main window's side of guest suggestions from the user's signed-in web mail: which mail
// view may answer for a calendar, the lookups and clean-up commands sent to it, its answers
// handed to the event editor, and the clean-up that keeps the window (and that account) from
// going while the page still has to discard its temporary draft.
//
// Answers are taken only from the view that was asked, for the lookup that is pending, and
// clean-up answers only from a view that still owes one; the pages of other mail views hold
// valid tokens of their own and must not speak for the asked one.
#include "uGuestLookupRules.h"
#include "uServiceViewHost.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TComboCalendarStore;
class TContainerForm;

// One account's view as a possible contact source.
struct TContactCandidate {
    IServiceView* View = nullptr;
    TContactService Service;
};

// What the lookup needs of its window.
class IGuestLookupHost {
public:
    virtual ~IGuestLookupHost() = default;
    virtual bool Closing() const = 0;
    // The calendar store while it is open, else null.
    virtual TComboCalendarStore* CalendarStore() = 0;
    // Every account of Provider that has a sidebar button and a view, in account order, with its
    // page's signed-in address and whether it is usable now (active, awake, browser started).
    virtual std::vector<TContactCandidate> ContactCandidates(const std::string& Provider) = 0;
    // A Microsoft calendar's account address as the last sync reported it; empty before that.
    virtual std::string MicrosoftCalendarEmail(const std::string& CalendarId) = 0;
    // Hands a suggestion answer to the calendar view's open editor.
    virtual void AcceptGuestSuggestions(int32_t Request, const std::string& Payload) = 0;
    // The views that received a lookup and have not yet confirmed that their draft is gone.
    virtual std::vector<IServiceView*>& LookupViews() = 0;
    // 0: none.
    virtual void SetLookupCleanupDeadline(std::uint64_t Deadline) = 0;
    // Milliseconds of the window's monotonic clock.
    virtual std::uint64_t Now() = 0;
    virtual void ShowMessage(const QString& Text) = 0;
    // The contact switches of the calendar settings follow the views' addresses.
    virtual void SyncContactChecks() = 0;
};

class TGuestContactLookup {
public:
    explicit TGuestContactLookup(IGuestLookupHost& Host);
    explicit TGuestContactLookup(std::unique_ptr<IGuestLookupHost> Host);

    static constexpr std::uint64_t CleanupTimeout = 15000;

    // The one view that may answer lookups for the calendar, or null; Match says why.
    IServiceView* MatchingGmailView(const std::string& CalendarId, TContactMatch& Match);
    TContactMatch ContactMatch(const std::string& CalendarId);

    // The calendar view asks for suggestions (OnGuestLookup).
    void GmailGuestLookup(const std::string& CalendarId, const std::string& Query, int32_t Request);
    // The event editor closed (OnGuestLookupClosed): every asked view discards its draft.
    void GmailGuestLookupClosed();
    // A contact payload of Sender's page.
    void GmailContactsReceived(IServiceView* Sender, const std::string& Payload);
    // A page reported a new signed-in address.
    void GmailIdentityChanged();

    // Sends View's identity and contact reports here.
    void WireView(IServiceView& View);

private:
    std::unique_ptr<IGuestLookupHost> OwnedHost_;
    IGuestLookupHost& Host_;
    // The lookup last sent: to which view, with which number.
    IServiceView* PendingView_ = nullptr;
    int32_t PendingRequest_ = 0;
};

// The lookup of the main window, working on its accounts, views, calendar and dialogs.
std::unique_ptr<TGuestContactLookup> MakeContainerGuestLookup(TContainerForm& Form);
// Connects the window's calendar view and its contact switches to Form.GuestLookup.
void WireContainerGuestLookup(TContainerForm& Form);
