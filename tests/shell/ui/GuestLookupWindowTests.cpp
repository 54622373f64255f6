// The main window's guest lookup through mail views, with fake views: which view is asked, whose
// answers reach the event editor, the clean-up of the temporary drafts when the editor closes,
// and the contact switches following the views' addresses.
#include "ContainerTestSupport.h"

#include "QtTestApplication.h"
#include "uCalendarControls.h"
#include "uGuestContactLookup.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using testsupport::ModalScript;
using testsupport::StderrCapture;

namespace {

const std::string Google = "google-{0D3B2A6F-5C1E-4B8A-9F00-1234567890AB}";
const std::string Microsoft = "mswork-{1D3B2A6F-5C1E-4B8A-9F00-1234567890AB}";

// Three Gmail accounts and an Outlook one; the calendar is on and the Google calendar's contact
// switch too.
const std::string MailAccounts = "[services]\nversion=1\ncount=4\nid0=gmail-a\nid1=gmail-b\nid2=gmail-c\nid3=outlook-d\n"
                                 "[service-gmail-a]\nprovider=gmail\nparent=\n"
                                 "[service-gmail-b]\nprovider=gmail\nparent=\n"
                                 "[service-gmail-c]\nprovider=gmail\nparent=\n"
                                 "[service-outlook-d]\nprovider=outlook\nparent=\n"
                                 "[sidebar]\norder=gmail-a,gmail-b,gmail-c,outlook-d\n"
                                 "[combo-calendar]\nenabled=1\n"
                                 "[calendar-gmail-contacts]\n" +
                                 Google + "=1\n[calendar-outlook-contacts]\n" + Microsoft + "=1\n";

class GuestLookupWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        h.writePrefs(MailAccounts);
        w = &h.open();
        w->ComboStore->AddRemoteCalendars("{AAAAAAAA-5C1E-4B8A-9F00-1234567890AB}", "ann@example.com",
                                          {{Google, "Ann", "primary", isUnknown, ckLegacy},
                                           {Microsoft, "Work", "AAMk", isUnknown, ckLegacy}});
        w->RefreshComboSettings();
        h.tick();
        h.view(0).gmailEmail = "ann@example.com";
        h.view(1).gmailEmail = "bob@example.com";
        h.view(2).gmailEmail = "carl@example.com";
        h.view(3).gmailEmail = "ann@example.com";
    }

    std::vector<IServiceView*> Listed(std::initializer_list<int> Indexes)
    {
        std::vector<IServiceView*> Views;
        for (int I : Indexes)
            Views.push_back(&h.view(I));
        return Views;
    }

    QCheckBox* GoogleSwitch() const
    {
        const TComboSettings& S = *w->ComboSettings;
        for (std::size_t I = 0; I < S.ComboInfos.size(); ++I)
            if (S.ComboInfos[I].Id == Google)
                return S.ComboContactChecks[I];
        return nullptr;
    }

    WindowHarness h;
    TContainerForm* w = nullptr;
};

} // namespace

TEST_F(GuestLookupWindow, OnlyTheAskedViewAnswersTheEditorAndItsDraftIsDiscardedAfterwards)
{
    ModalScript Editor(QStringLiteral("EventEditor"), {[&](QDialog& D) {
        auto* Guests = D.findChild<QLineEdit*>(QStringLiteral("EventGuests"));
        auto* List = D.findChild<TCalendarSuggestionList*>(QStringLiteral("EventGuestSuggestions"));
        ASSERT_TRUE(Guests && List);
        QTest::keyClicks(Guests, QStringLiteral("da"));
        ASSERT_TRUE(WindowHarness::waitFor([&] { return !h.view(0).contactCommands.empty(); }));
        const FakeServiceView::ContactCommand Sent = h.view(0).contactCommands[0];
        EXPECT_EQ(Sent.request, w->ComboView->GuestRequest());
        EXPECT_EQ(Sent.query, "da");
        EXPECT_EQ(Sent.expectedAccount, "ann@example.com");
        EXPECT_FALSE(Sent.isClose);
        EXPECT_EQ(w->GmailLookupViews, Listed({0}));
        for (int Other : {1, 2, 3})
            EXPECT_TRUE(h.view(Other).contactCommands.empty()) << Other;

        const auto Answer = [](int Request) {
            return R"({"request":)" + std::to_string(Request) +
                   R"(,"status":"ok","contacts":[{"email":"dave@example.com","label":"Dave"}]})";
        };
        // Another signed-in mail page answering the same lookup is not heard.
        h.view(1).contacts(Answer(Sent.request));
        EXPECT_TRUE(List->isHidden());
        // Nor the asked page answering an older lookup.
        h.view(0).contacts(Answer(Sent.request - 1));
        EXPECT_TRUE(List->isHidden());
        h.view(0).contacts(Answer(Sent.request));
        ASSERT_FALSE(List->isHidden());
        ASSERT_EQ(List->count(), 1);
        EXPECT_EQ(List->item(0)->text(), QStringLiteral("Dave"));
        D.reject();
    }});
    EXPECT_FALSE(w->ComboView->ShowEventEditor(TComboEvent(), true, false, false));
    EXPECT_EQ(Editor.ran(), 1u);

    // The editor closed: the asked view discards its draft within 15 seconds.
    ASSERT_EQ(h.view(0).contactCommands.size(), 2u);
    EXPECT_EQ(h.view(0).contactCommands[1].request, 0);
    EXPECT_TRUE(h.view(0).contactCommands[1].isClose);
    EXPECT_EQ(w->Tick.LookupCleanupDeadline(), h.now + TGuestContactLookup::CleanupTimeout);
    // A clean-up answer from a view that owes none changes nothing and says nothing.
    const std::size_t Shown = h.dialogs.shown.size();
    h.view(1).contacts(R"({"request":0,"status":"cleanup-required","contacts":[]})");
    EXPECT_EQ(w->GmailLookupViews, Listed({0}));
    EXPECT_EQ(h.dialogs.shown.size(), Shown);
    // Neither does a request number too large for 32 bits.
    h.view(0).contacts(R"({"request":4294967296,"status":"cleanup-required","contacts":[]})");
    EXPECT_EQ(w->GmailLookupViews, Listed({0}));
    // The asked view's own answer ends the clean-up, also when its page kept the draft.
    h.view(0).contacts(R"({"request":0,"status":"cleanup-required","contacts":[]})");
    EXPECT_TRUE(w->GmailLookupViews.empty());
    EXPECT_EQ(w->Tick.LookupCleanupDeadline(), 0u);
    ASSERT_EQ(h.dialogs.shown.size(), Shown + 1);
    EXPECT_EQ(h.dialogs.shown.back(),
              "Lumivane could not discard its temporary draft. Please open the mail service and discard that draft.");
}

TEST_F(GuestLookupWindow, WhenALookupIsSentAtAll)
{
    TGuestContactLookup& L = *w->GuestLookup;
    EXPECT_EQ(L.ContactMatch(Google), cmUnique);
    // A Microsoft calendar has no address before a sync reports one: no view matches.
    EXPECT_EQ(L.ContactMatch(Microsoft), cmUnavailable);
    L.GmailGuestLookup(Microsoft, "da", 3);
    EXPECT_TRUE(h.view(3).contactCommands.empty());

    // Switched off: nothing is sent.
    {
        TLumivanePrefs Prefs;
        Prefs.WriteBool(GmailContactsSection, Google, false);
    }
    L.GmailGuestLookup(Google, "da", 4);
    EXPECT_TRUE(h.view(0).contactCommands.empty());
    {
        TLumivanePrefs Prefs;
        Prefs.WriteBool(GmailContactsSection, Google, true);
    }

    // Two signed-in views with the calendar's address (letter case and blanks aside).
    h.view(2).gmailEmail = " ANN@example.com";
    EXPECT_EQ(L.ContactMatch(Google), cmAmbiguous);
    L.GmailGuestLookup(Google, "da", 5);
    EXPECT_TRUE(h.view(0).contactCommands.empty());
    EXPECT_TRUE(h.view(2).contactCommands.empty());
    // One of them hibernated leaves the other unique; both out of use, the match is signed out.
    w->Hibernated[2] = true;
    EXPECT_EQ(L.ContactMatch(Google), cmUnique);
    w->HibernateClosing[0] = true;
    EXPECT_EQ(L.ContactMatch(Google), cmSignedOut);
    w->HibernateClosing[0] = false;

    // A command that cannot be sent takes a newly listed view off the list again, but not one
    // that still owes a clean-up.
    h.view(0).failContactCommands = true;
    L.GmailGuestLookup(Google, "da", 6);
    ASSERT_EQ(h.view(0).contactCommands.size(), 1u);
    EXPECT_TRUE(w->GmailLookupViews.empty());
    w->GmailLookupViews = Listed({0});
    L.GmailGuestLookup(Google, "da", 7);
    EXPECT_EQ(w->GmailLookupViews, Listed({0}));
}

TEST_F(GuestLookupWindow, ClosingTheEditorCleansUpEveryAskedViewAndReportsTheUnreachableOnce)
{
    TGuestContactLookup& L = *w->GuestLookup;
    // Nothing asked: no deadline.
    L.GmailGuestLookupClosed();
    EXPECT_EQ(w->Tick.LookupCleanupDeadline(), 0u);
    EXPECT_TRUE(h.dialogs.shown.empty());

    w->GmailLookupViews = Listed({0, 1, 2});
    h.view(2).failContactCommands = true;
    // The commands go out last to first; while view 1's is sent, view 0's page answers a clean-up
    // and leaves the list under the loop.
    h.view(1).onContactCommand = [&] { h.view(0).contacts(R"({"request":0,"status":"ok","contacts":[]})"); };
    L.GmailGuestLookupClosed();
    EXPECT_EQ(w->GmailLookupViews, Listed({1}));
    EXPECT_EQ(h.view(2).contactCommands.size(), 1u);
    ASSERT_EQ(h.view(1).contactCommands.size(), 1u);
    EXPECT_TRUE(h.view(1).contactCommands[0].isClose);
    EXPECT_TRUE(h.view(0).contactCommands.empty()) << "its draft is gone already";
    // One message, after the loop.
    EXPECT_EQ(h.dialogs.shown, std::vector<std::string>{"Lumivane could not reach the mail service to discard its "
                                                        "temporary draft. Please check that service."});
    EXPECT_EQ(w->Tick.LookupCleanupDeadline(), h.now + TGuestContactLookup::CleanupTimeout);
    // The listed account is not removed meanwhile.
    h.dialogs.confirmAnswers = {true};
    w->RemoveService(1);
    EXPECT_EQ(h.dialogs.shown.back(), "Please wait for the contact lookup to finish cleaning up its temporary draft.");
    EXPECT_TRUE(w->ServiceButtons[1]);

    // What pages send that is not an answer.
    StderrCapture Err;
    h.view(1).contacts("{not json");
    h.view(1).contacts("[0]");
    const std::string Text = Err.text();
    EXPECT_NE(Text.find("Lumivane: invalid contact response.\n"), std::string::npos);
    EXPECT_EQ(Text.find("invalid contact response", Text.find("invalid contact response") + 1), std::string::npos)
        << "a JSON text that is not an object is dropped silently";
    EXPECT_EQ(w->GmailLookupViews, Listed({1}));
}

TEST_F(GuestLookupWindow, TheContactSwitchFollowsThePagesAddresses)
{
    QCheckBox* Switch = GoogleSwitch();
    ASSERT_NE(Switch, nullptr);
    // Built before the views started: no address was known yet.
    EXPECT_EQ(Switch->text(), QStringLiteral("Gmail contacts: sign in to the matching Gmail service"));
    h.view(0).identityChanged();
    EXPECT_EQ(GoogleSwitch()->text(), QStringLiteral("Use matching Gmail account for contact suggestions"));
    EXPECT_TRUE(GoogleSwitch()->isChecked());
    h.view(1).gmailEmail = "ann@example.com";
    h.view(1).identityChanged();
    EXPECT_EQ(GoogleSwitch()->text(), QStringLiteral("Gmail contacts: multiple matching accounts"));
    EXPECT_TRUE(GoogleSwitch()->isEnabled()) << "a ticked switch can still be turned off";
}
