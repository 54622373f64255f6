// The event editor on the offscreen screen against a real store: creating, changing and
// cancelling local events, the checks and their messages, repeat rules handed to the remote
// write of a connected calendar, the live preview of a new event from the grid, the Zoom
// bookkeeping, and the guest field with its suggestions and keys.
#include "CalendarUiTestSupport.h"

#include "QtTestApplication.h"
#include "uCalendarControls.h"
#include "uCalendarDatePicker.h"
#include "uEventEditor.h"
#include "uGuestEntry.h"
#include "uLumivaneError.h"
#include "uPaths.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

using namespace calendartest;
using testsupport::ModalScript;

namespace {

const std::string Gmail = "google-{7C2D1E8A-3333-4A3B-8C4D-1234567890AB}";
// The editor lists calendars by name, so this one comes first and a new event starts on it. Its
// server does not advertise scheduling, which is why the tests that need guests or a local
// calendar choose another one explicitly.
const std::string Closed = "caldav-{7C2D1E8A-4444-4A3B-8C4D-1234567890AB}";

// A view whose writes to connected calendars and Zoom meetings are recorded.
class TEditorView : public TComboCalendarView {
public:
    TEditorView() : TComboCalendarView(nullptr, TestNow) {}

    // One record per call of SaveRemoteEvent. The records are filled by position, so the order of
    // these fields must stay the same as the order of the values in the override below.
    struct Write {
        std::string CalendarId;
        TComboEvent Existing;
        bool IsNew = false;
        std::string Title;
        TDayNumber Date = 0;
        int32_t Start = 0, End = 0;
        std::vector<std::string> Guests;
        TRecurrenceSpec Rule;
        bool EditSeries = false, Conference = false;
        std::string Extra;
    };
    std::vector<Write> Writes;
    std::string WriteFailure; // raised by the next writes when not empty
    int Meetings = 0;
    std::string MeetingFailure;
    // Tells the editor, through MeetingRequested, whether a failed attempt may already have
    // reached Zoom. That decides whether the user may simply try again.
    bool MeetingFailsAfterRequest = false;

    void SaveRemoteEvent(const std::string& CalendarId, const TComboEvent& Existing, bool IsNew, const std::string& Title,
                         TDayNumber EventDate, int32_t StartMinute, int32_t EndMinute, const TGuestAddresses& Guests,
                         const TRecurrenceSpec& Recurrence, bool EditSeries, bool CreateConference,
                         const std::string& ExtraDescription) override
    {
        // Records before it throws, so a failed write is counted too. The Zoom test depends on
        // this: it expects exactly one entry after a write that failed and a retry that was
        // blocked.
        Writes.push_back({CalendarId, Existing, IsNew, Title, EventDate, StartMinute, EndMinute, Guests.Items(), Recurrence,
                          EditSeries, CreateConference, ExtraDescription});
        if (!WriteFailure.empty())
            throw ELumivaneError(WriteFailure);
    }

    TZoomMeeting CreateZoomMeeting(const std::string&, TDayNumber, int32_t, int32_t, bool& MeetingRequested) override
    {
        // Counts the attempt and sets MeetingRequested before a possible throw, because the caller
        // can read the reference after the exception but would get no return value. The id and the
        // address returned on success turn up again in the editor's messages and in the
        // description of the event.
        ++Meetings;
        MeetingRequested = MeetingFailsAfterRequest;
        if (!MeetingFailure.empty())
            throw ELumivaneError(MeetingFailure);
        return {"8675309", "https://zoom.us/j/8675309"};
    }
};

// Finds a control by its object name. These names tie the tests to the editor: renaming a control
// there means renaming it here as well.
template <typename T>
T* Child(QDialog& D, const char* Name)
{
    T* W = D.findChild<T*>(QString::fromLatin1(Name));
    EXPECT_NE(W, nullptr) << Name;
    return W;
}

QLineEdit* TitleEdit(QDialog& D) { return Child<QLineEdit>(D, "EventTitle"); }
QLineEdit* GuestEdit(QDialog& D) { return Child<QLineEdit>(D, "EventGuests"); }
QComboBox* Choice(QDialog& D, const char* Name) { return Child<QComboBox>(D, Name); }
QString ErrorText(QDialog& D) { return Child<QLabel>(D, "EventError")->text(); }
TCalendarSuggestionList* Suggestions(QDialog& D) { return Child<TCalendarSuggestionList>(D, "EventGuestSuggestions"); }

// Types into the edit fields of the two boxes instead of choosing a row, so times that are not in
// the lists, and malformed ones, can be entered.
void SetTimes(QDialog& D, const QString& Start, const QString& Finish)
{
    Choice(D, "EventStart")->setEditText(Start);
    Choice(D, "EventEnd")->setEditText(Finish);
}

// Sets the date from code, which also works while the button is disabled for the user.
void SetDate(QDialog& D, TDayNumber Day)
{
    Child<TEventDateButton>(D, "EventDate")->SetSelectedDate(Day);
}

void ChooseCalendar(QDialog& D, const QString& Name)
{
    QComboBox* C = Choice(D, "EventCalendar");
    const int Row = C->findText(Name);
    // findText compares the whole name including its case, and -1 means that the calendar is not
    // offered. Setting the row afterwards triggers the editor's reaction to a change of calendar,
    // just like a choice made by hand.
    ASSERT_GE(Row, 0) << Name.toStdString();
    C->setCurrentIndex(Row);
}

// Ends the current showing of the editor. If a check refuses the input, the editor is shown again
// with its message, and the next step of the script runs there.
void Save(QDialog& D) { Child<QPushButton>(D, "SaveEvent")->click(); }
void Cancel(QDialog& D) { Child<QPushButton>(D, "CancelEvent")->click(); }

std::vector<std::string> Rows(QComboBox* C)
{
    std::vector<std::string> R;
    for (int I = 0; I < C->count(); ++I)
        R.push_back(C->itemText(I).toStdString());
    return R;
}

class EventEditor : public ::testing::Test {
protected:
    // Points the configuration folder at a temporary directory before the view is made, so no test
    // reads or changes the preferences of the person running it.
    EventEditor() : Xdg_("XDG_CONFIG_HOME", Config_.path().c_str())
    {
        S.AddLocalCalendar(Home, "Home", "#aa0000");
        S.AddLocalCalendar(Work, "Work", "#00aa00");
        S.AddRemoteCalendar(Team, "Team");
        S.AddRemoteCalendar(Gmail, "Gmail");
        // Added through the store directly, because this calendar needs the setting that its
        // server does not advertise scheduling. The editor then hides the guest field and gives
        // the reason.
        S.Store().AddRemoteCalendars("{5D1C1E8A-2222-4A3B-8C4D-1234567890AB}", "ann@example.test",
                                     {{Closed, "Closed", "https://dav.example.test/closed/", isNotAdvertised, ckGeneric}});
        View = std::make_unique<TEditorView>();
        ShowAt(*View);
        View->AttachStore(&S.Store());
        PaintCanvas(*View);
    }

    void WritePrefs(const std::string& Text)
    {
        // The folder name is appended without a separator, so the temporary path has to end in a
        // slash. The view already exists when a test writes these preferences, so they take effect
        // only because they are read later than that.
        const std::string Folder = Config_.path() + "Lumivane/";
        ASSERT_TRUE(ForceDirectories(Folder));
        std::ofstream(Folder + "preferences.ini") << Text;
    }

    // Opens the editor for a new event (not from the grid) and runs Steps, one per showing.
    bool NewEvent(std::vector<ModalScript::Step> Steps)
    {
        // The script has to exist before the editor opens, since ShowEventEditor blocks until the
        // dialog is finally closed. A showing beyond the given steps is counted as unexpected and
        // fails the test here.
        ModalScript Script(QStringLiteral("EventEditor"), std::move(Steps));
        const bool Saved = View->ShowEventEditor(TComboEvent(), true, false, false);
        EXPECT_EQ(Script.unexpected, 0) << "the editor was shown more often than the test expected";
        return Saved;
    }

    // Series selects between editing the whole series and editing the one occurrence that Event
    // describes. The result is true only if the change was saved.
    bool EditEvent(const TComboEvent& Event, std::vector<ModalScript::Step> Steps, bool Series = false)
    {
        ModalScript Script(QStringLiteral("EventEditor"), std::move(Steps));
        const bool Saved = View->ShowEventEditor(Event, false, false, Series);
        EXPECT_EQ(Script.unexpected, 0);
        return Saved;
    }

    // The loaded event titled Title.
    TComboEvent Loaded(const std::string& Title)
    {
        // Returns a copy, so the event stays usable after the view has reloaded its list. Some
        // tests rely on that to edit an event that no longer exists.
        for (const TComboEvent& E : View->Events())
            if (E.Title == Title)
                return E;
        ADD_FAILURE() << "no event " << Title;
        return {};
    }

    // The order of these four members matters. The environment variable takes its value from the
    // folder, so the folder comes first; the view is attached to the store, so it comes last and
    // is destroyed before it.
    testsupport::TempDir Config_;
    testsupport::ScopedEnv Xdg_;
    TTestStore S;
    std::unique_ptr<TEditorView> View;
};

} // namespace

TEST_F(EventEditor, ANewLocalEventIsCheckedThenSaved)
{
    // The editor is shown six times below, once for each refused save and once for the one that
    // succeeds. The signal must come once, when the editor is really done, and not for every
    // showing.
    int Closings = 0;
    QObject::connect(View.get(), &TComboCalendarView::OnGuestLookupClosed, [&] { ++Closings; });
    const bool Saved = NewEvent({
        [](QDialog& D) {
            EXPECT_EQ(D.windowTitle(), QStringLiteral("New Event"));
            EXPECT_EQ(D.size(), QSize(570, 620));
            // A new event offers every calendar, hidden ones marked, and picks the first visible.
            EXPECT_EQ(Rows(Choice(D, "EventCalendar")),
                      (std::vector<std::string>{"Closed", "Gmail", "Home", "Team", "Work"}));
            // First in the list by name and visible. The later steps must change it before the
            // event can be saved as a local one.
            EXPECT_EQ(Choice(D, "EventCalendar")->currentText(), QStringLiteral("Closed"));
            EXPECT_EQ(Choice(D, "EventStart")->currentText(), QStringLiteral("9:00 AM"));
            EXPECT_EQ(Choice(D, "EventEnd")->currentText(), QStringLiteral("10:00 AM"));
            // One row for every half hour of the day: 24 * 2 = 48.
            EXPECT_EQ(Choice(D, "EventStart")->count(), 48);
            EXPECT_EQ(Child<TEventDateButton>(D, "EventDate")->SelectedDate(), May(20));
            // The proposed end of a repetition lies one month after the event's day, May 20.
            EXPECT_EQ(Child<TEventDateButton>(D, "RepeatEndDate")->SelectedDate(), EncodeDayNumber(2026, 6, 20));
            SaveArtifact(D.grab().toImage(), "event_editor_new");
            // Every label shows its text as written, never as markup.
            for (QLabel* L : D.findChildren<QLabel*>())
                EXPECT_EQ(L->textFormat(), Qt::PlainText) << L->text().toStdString();
            Save(D);
        },
        [](QDialog& D) {
            EXPECT_EQ(ErrorText(D), QStringLiteral("Enter an event title."));
            TitleEdit(D)->setText(QStringLiteral("  Dentist <b>now</b>"));
            // The minutes need two digits, so "9:5 AM" is refused rather than read as 9:05.
            SetTimes(D, QStringLiteral("9:5 AM"), QStringLiteral("10:00 AM"));
            Save(D);
        },
        [](QDialog& D) {
            EXPECT_EQ(ErrorText(D), QStringLiteral("Enter a start time such as 9:00 AM."));
            EXPECT_EQ(TitleEdit(D)->text(), QStringLiteral("  Dentist <b>now</b>")) << "entries are kept";
            // The start is valid now, so the check moves on to the finish. The suffix "(tomorrow)"
            // is unknown; the one the editor itself writes and reads back is "(next day)".
            SetTimes(D, QStringLiteral("2:00 PM"), QStringLiteral("12:00 AM (tomorrow)"));
            Save(D);
        },
        [](QDialog& D) {
            EXPECT_EQ(ErrorText(D), QStringLiteral("Enter a finish time such as 10:30 AM."));
            // Equal times are refused as well, because an event must have a length. Midnight to
            // midnight is the exception and has its own test.
            SetTimes(D, QStringLiteral("2:00 PM"), QStringLiteral("2:00 PM"));
            Save(D);
        },
        [](QDialog& D) {
            EXPECT_EQ(ErrorText(D), QStringLiteral("Finish time must be after start time on this date."));
            SetTimes(D, QStringLiteral("2:00 pm"), QStringLiteral("3:15 PM"));
            ChooseCalendar(D, QStringLiteral("Home"));
            // A local calendar takes no guests: the field gives way to the reason.
            EXPECT_TRUE(GuestEdit(D)->isHidden());
            EXPECT_EQ(Child<QLabel>(D, "EventGuestWarning")->text(),
                      QStringLiteral("Invitations are available for connected calendars only."));
            // The enum value doubles as the row of the box, so the rows must stay in the order of
            // the enum. The local calendar chosen above makes this rule unacceptable, which the
            // next step sees as a message.
            Choice(D, "RepeatFrequency")->setCurrentIndex(rfWeekly);
            Save(D);
        },
        [](QDialog& D) {
            EXPECT_EQ(ErrorText(D), QStringLiteral("Recurring events require a connected calendar."));
            Choice(D, "RepeatFrequency")->setCurrentIndex(rfNone);
            SetDate(D, May(22));
            Save(D);
        },
    });
    EXPECT_TRUE(Saved);
    EXPECT_EQ(Closings, 1);
    EXPECT_EQ(View->OpenEditor(), nullptr);
    // The store keeps titles trimmed; the view moved to the event's day.
    const TComboEvent E = Loaded("Dentist <b>now</b>");
    // The times are minutes of the day: 2:00 pm is 14 * 60 = 840 and 3:15 PM is 15 * 60 + 15 =
    // 915. The lower-case "pm" was accepted.
    EXPECT_EQ(S.LocalEvent(E.Id), "2026-05-22 840 915");
    EXPECT_EQ(E.CalendarId, Home);
    EXPECT_EQ(View->AnchorDate(), May(22));
    // A local event is saved in the store and must not pass through the remote write.
    EXPECT_TRUE(View->Writes.empty());
}

TEST_F(EventEditor, AWholeDayEventEndsAtTheNextMidnight)
{
    EXPECT_TRUE(NewEvent({[](QDialog& D) {
        TitleEdit(D)->setText(QStringLiteral("Holiday"));
        ChooseCalendar(D, QStringLiteral("Work"));
        SetDate(D, May(25));
        // Both texts read as minute 0, which would fail the rule that the finish comes after the
        // start. A finish at midnight is taken as the end of the day instead, so the event is
        // stored as 0 to 1440, that is 24 * 60.
        SetTimes(D, QStringLiteral("12:00 AM"), QStringLiteral("12:00 AM"));
        Save(D);
    }}));
    const TComboEvent E = Loaded("Holiday");
    EXPECT_EQ(S.LocalEvent(E.Id), "2026-05-25 0 1440");

    // Opened again it shows the end as the next midnight, and takes that text back unchanged.
    EXPECT_TRUE(EditEvent(E, {[](QDialog& D) {
        EXPECT_EQ(D.windowTitle(), QStringLiteral("Edit Event"));
        // The form for an existing event is 120 pixels shorter than the one for a new event,
        // because it has neither the repeat block nor the Zoom box. findChild is called directly
        // here, as the Child helper would report a missing control as a failure.
        EXPECT_EQ(D.size(), QSize(570, 500));
        EXPECT_EQ(Choice(D, "EventEnd")->currentText(), QStringLiteral("12:00 AM (next day)"));
        EXPECT_EQ(D.findChild<QComboBox*>(QStringLiteral("RepeatFrequency")), nullptr) << "no repeat block";
        EXPECT_EQ(D.findChild<QCheckBox*>(QStringLiteral("AddZoomMeeting")), nullptr);
        TitleEdit(D)->setText(QStringLiteral("Long holiday"));
        Save(D);
    }}));
    // The title was the one thing changed, so the times prove that "12:00 AM (next day)" is read
    // back as 1440 and not as 0.
    EXPECT_EQ(S.LocalEvent(E.Id), "2026-05-25 0 1440");
    EXPECT_EQ(Loaded("Long holiday").Id, E.Id);
}

TEST_F(EventEditor, ChangingAndCancellingALocalEvent)
{
    const std::string Id = S.AddLocalEvent(Home, "Standup", May(19), 600, 630);
    // The event was added to the store behind the view's back, so the view has to reload before
    // Loaded can find it.
    View->RefreshWeek();
    const TComboEvent E = Loaded("Standup");

    // Cancel keeps everything as it was.
    EXPECT_FALSE(EditEvent(E, {[](QDialog& D) {
        TitleEdit(D)->setText(QStringLiteral("Changed"));
        SetTimes(D, QStringLiteral("11:00 AM"), QStringLiteral("11:30 AM"));
        Cancel(D);
    }}));
    EXPECT_EQ(S.LocalEvent(Id), "2026-05-19 600 630");
    EXPECT_EQ(Loaded("Standup").Id, Id);

    // An existing local event offers only local calendars; it moves to another one.
    EXPECT_TRUE(EditEvent(E, {[](QDialog& D) {
        EXPECT_EQ(Rows(Choice(D, "EventCalendar")), (std::vector<std::string>{"Home", "Work"}));
        EXPECT_EQ(Choice(D, "EventCalendar")->currentText(), QStringLiteral("Home"));
        EXPECT_EQ(Child<QLabel>(D, "EventGuestWarning")->text(),
                  QStringLiteral("Invitations are available for connected calendars only."));
        ChooseCalendar(D, QStringLiteral("Work"));
        SetDate(D, May(21));
        SetTimes(D, QStringLiteral("1:00 PM"), QStringLiteral("1:45 PM"));
        Save(D);
    }}));
    // The Id stays the same while day, time and calendar change, so the event was moved rather
    // than deleted and created anew. 1:00 PM is 13 * 60 = 780 and 1:45 PM is 825.
    EXPECT_EQ(S.LocalEvent(Id), "2026-05-21 780 825");
    EXPECT_EQ(Loaded("Standup").CalendarId, Work);

    // An event the store refuses to change (its row went meanwhile) keeps the dialog open.
    ASSERT_TRUE(S.Store().DeleteLocalEvent(Id));
    EXPECT_FALSE(EditEvent(E, {[](QDialog& D) { Save(D); },
                               [](QDialog& D) {
                                   EXPECT_EQ(ErrorText(D), QStringLiteral("The event could not be saved to this calendar."));
                                   Cancel(D);
                               }}));
}

TEST_F(EventEditor, EveryRepeatRuleReachesTheRemoteWriteAsChosen)
{
    // The first five fields are what a user enters, the numbers as text. Expected is the rule that
    // must come out of them. An EndDate of 0 leaves the proposed date alone.
    struct Row {
        int Frequency;
        const char* Interval;
        int Ending;
        const char* Count;
        TDayNumber EndDate;
        TRecurrenceSpec Expected;
    };
    const TDayNumber Until = EncodeDayNumber(2026, 9, 1);
    // Fields that do not apply are normalised. Without a repetition everything is empty, including
    // the interval. Weekdays ignore the entered 9 and use 1. The count is 0 unless the rule ends
    // after a count, so the "10" in the daily row is dropped while " 15 " becomes 15. The end date
    // travels with every repeating rule, by default as June 20, even where the rule does not end
    // on a date.
    const Row Table[] = {
        {rfNone, "1", reNever, "10", 0, {rfNone, 0, reNever, TLocalDateTime(), 0}},
        {rfDaily, "2", reNever, "10", 0, {rfDaily, 2, reNever, TLocalDateTime::FromDay(EncodeDayNumber(2026, 6, 20)), 0}},
        {rfWeekdays, "9", reAfterCount, " 15 ", 0,
         {rfWeekdays, 1, reAfterCount, TLocalDateTime::FromDay(EncodeDayNumber(2026, 6, 20)), 15}},
        {rfWeekly, "1", reOnDate, "10", Until, {rfWeekly, 1, reOnDate, TLocalDateTime::FromDay(Until), 0}},
        {rfMonthly, " 3 ", reAfterCount, "4", 0,
         {rfMonthly, 3, reAfterCount, TLocalDateTime::FromDay(EncodeDayNumber(2026, 6, 20)), 4}},
        {rfYearly, "1", reOnDate, "10", Until, {rfYearly, 1, reOnDate, TLocalDateTime::FromDay(Until), 0}},
    };
    for (const Row& R : Table) {
        // The view is shared by all rows of the table, so the record of the previous row has to go
        // before the count below can be 1.
        View->Writes.clear();
        EXPECT_TRUE(NewEvent({[&](QDialog& D) {
            TitleEdit(D)->setText(QStringLiteral(" Review "));
            ChooseCalendar(D, QStringLiteral("Team"));
            SetTimes(D, QStringLiteral("4:00 PM"), QStringLiteral("5:00 PM"));
            Choice(D, "RepeatFrequency")->setCurrentIndex(R.Frequency);
            Child<QLineEdit>(D, "RepeatInterval")->setText(QString::fromLatin1(R.Interval));
            Choice(D, "RepeatEnding")->setCurrentIndex(R.Ending);
            Child<QLineEdit>(D, "RepeatCount")->setText(QString::fromLatin1(R.Count));
            if (R.EndDate)
                Child<TEventDateButton>(D, "RepeatEndDate")->SetSelectedDate(R.EndDate);
            // The block follows the choices.
            EXPECT_EQ(Child<QLineEdit>(D, "RepeatInterval")->isEnabled(), R.Frequency != rfNone && R.Frequency != rfWeekdays);
            EXPECT_EQ(Choice(D, "RepeatEnding")->isEnabled(), R.Frequency != rfNone);
            // isHidden tells whether the control itself was hidden, independently of whether its
            // parents are on the screen. The count and the date show up only for the ending that
            // uses them.
            EXPECT_EQ(!Child<QLineEdit>(D, "RepeatCount")->isHidden(), R.Frequency != rfNone && R.Ending == reAfterCount);
            EXPECT_EQ(!Child<TEventDateButton>(D, "RepeatEndDate")->isHidden(), R.Frequency != rfNone && R.Ending == reOnDate);
            Save(D);
        }})) << R.Frequency;
        ASSERT_EQ(View->Writes.size(), 1u) << R.Frequency;
        const TEditorView::Write& W = View->Writes[0];
        EXPECT_EQ(W.CalendarId, Team);
        EXPECT_TRUE(W.IsNew);
        // A local save trims the title in the store, but the remote write receives the spaces too.
        // Anything that trims them for a connected calendar has to come after this call.
        EXPECT_EQ(W.Title, " Review ") << "the title goes as typed";
        EXPECT_EQ(W.Date, May(20));
        EXPECT_EQ(W.Start, 16 * 60);
        EXPECT_EQ(W.End, 17 * 60);
        EXPECT_TRUE(W.Guests.empty());
        EXPECT_FALSE(W.EditSeries);
        EXPECT_FALSE(W.Conference);
        EXPECT_EQ(W.Extra, "");
        // The parts of the rule are compared one by one, so a failure names the part that is wrong
        // along with the frequency of its row.
        EXPECT_EQ(W.Rule.Frequency, R.Expected.Frequency) << R.Frequency;
        EXPECT_EQ(W.Rule.Interval, R.Expected.Interval) << R.Frequency;
        EXPECT_EQ(W.Rule.EndKind, R.Expected.EndKind) << R.Frequency;
        EXPECT_EQ(W.Rule.EndDate, R.Expected.EndDate) << R.Frequency;
        EXPECT_EQ(W.Rule.Count, R.Expected.Count) << R.Frequency;
    }
    // A remote write never touches the store; the next sync brings the event.
    EXPECT_TRUE(View->Events().empty());
}

TEST_F(EventEditor, AConnectedCalendarGetsTheGuestsTheMeetingAndTheExactEvent)
{
    // The Zoom box is offered only for a connected account, so the preferences are written before
    // the editor opens.
    WritePrefs("[zoom]\nconnected=1\nclient_id=abc\n");
    // Puts the event into the store as a synchronised occurrence, with the range given by the two
    // days around it. The view must reload to see it.
    S.ReplaceOccurrences(Gmail, May(10), May(31), {Occurrence("Sync", At(May(21), 15, 0), At(May(21), 16, 0))});
    View->RefreshWeek();
    const TComboEvent Sync = Loaded("Sync");

    EXPECT_TRUE(NewEvent({[](QDialog& D) {
        TitleEdit(D)->setText(QStringLiteral("Kick-off"));
        ChooseCalendar(D, QStringLiteral("Gmail"));
        auto* Meet = Child<QCheckBox>(D, "AddOnlineMeeting");
        auto* Zoom = Child<QCheckBox>(D, "AddZoomMeeting");
        // The caption and the state of this box follow the chosen calendar: here it offers Google
        // Meet, while for a local calendar it says that online meetings are not available.
        EXPECT_EQ(Meet->text(), QStringLiteral("Add Google Meet"));
        EXPECT_TRUE(Meet->isEnabled());
        EXPECT_TRUE(Zoom->isEnabled());
        // The two meeting boxes exclude each other.
        Meet->setChecked(true);
        // Each box clears the other in both directions, so one event can never ask for two
        // meetings. Google Meet is ticked last and therefore wins.
        Zoom->setChecked(true);
        EXPECT_FALSE(Meet->isChecked());
        Meet->setChecked(true);
        EXPECT_FALSE(Zoom->isChecked());
        // Semicolon, comma and line break all separate addresses. The second one differs from the
        // first only in case, so it is dropped and the first spelling is kept, leaving two guests.
        GuestEdit(D)->setText(QStringLiteral("ann@example.com; ANN@example.com,\nbob@example.com"));
        Save(D);
    }}));
    ASSERT_EQ(View->Writes.size(), 1u);
    EXPECT_EQ(View->Writes[0].CalendarId, Gmail);
    EXPECT_EQ(View->Writes[0].Guests, (std::vector<std::string>{"ann@example.com", "bob@example.com"}));
    // The online meeting is passed on as a flag of the write, whereas a Zoom meeting is created by
    // a separate call before it. That is why no Zoom meeting is counted here.
    EXPECT_TRUE(View->Writes[0].Conference);
    EXPECT_EQ(View->Meetings, 0);

    // An existing connected event offers only its own calendar and is handed over whole.
    View->Writes.clear();
    EXPECT_TRUE(EditEvent(Sync, {[](QDialog& D) {
        EXPECT_EQ(Rows(Choice(D, "EventCalendar")), (std::vector<std::string>{"Gmail"}));
        SetTimes(D, QStringLiteral("3:30 PM"), QStringLiteral("4:30 PM"));
        GuestEdit(D)->setText(QStringLiteral("carl@example.com"));
        Save(D);
    }}));
    ASSERT_EQ(View->Writes.size(), 1u);
    EXPECT_FALSE(View->Writes[0].IsNew);
    EXPECT_EQ(View->Writes[0].Existing.Id, Sync.Id);
    // The write needs the event exactly as it was loaded, including its address on the server, to
    // find what it has to change.
    EXPECT_EQ(View->Writes[0].Existing.ResourceURL, Sync.ResourceURL);
    EXPECT_EQ(View->Writes[0].Start, 15 * 60 + 30);
    EXPECT_EQ(View->Writes[0].Guests, std::vector<std::string>{"carl@example.com"});
    // The form for an existing event has no repeat block, so it hands over a rule without a
    // repetition.
    EXPECT_EQ(View->Writes[0].Rule.Frequency, rfNone);

    // The Zoom meeting is made once; a failed write after it blocks every retry and is reported
    // with the meeting's id.
    View->Writes.clear();
    // The writes fail from here on, but creating the Zoom meeting still succeeds. This is the
    // critical order: the meeting exists while it is unknown whether the calendar has the event.
    View->WriteFailure = "The event changed on the server.";
    testsupport::StderrCapture Err;
    EXPECT_FALSE(NewEvent({[](QDialog& D) {
                               TitleEdit(D)->setText(QStringLiteral("Zoom call"));
                               ChooseCalendar(D, QStringLiteral("Team"));
                               Choice(D, "RepeatFrequency")->setCurrentIndex(rfDaily);
                               Child<QCheckBox>(D, "AddZoomMeeting")->setChecked(true);
                               Save(D);
                           },
                           [this](QDialog& D) {
                               EXPECT_EQ(ErrorText(D), QStringLiteral("Zoom meetings for repeating events are not supported yet."));
                               // The repeat rule is checked before Zoom is asked, so the refused
                               // save has not left a meeting behind.
                               EXPECT_EQ(View->Meetings, 0);
                               Choice(D, "RepeatFrequency")->setCurrentIndex(rfNone);
                               Save(D);
                           },
                           [this](QDialog& D) {
                               EXPECT_EQ(ErrorText(D), QStringLiteral("Calendar save uncertain. Check the calendar and Zoom "
                                                                      "meeting 8675309 before retrying."));
                               // The meeting was created before the calendar write failed, and its
                               // id is in the message so that the user can find it. Saving again
                               // must stop at the editor's own mark.
                               EXPECT_EQ(View->Meetings, 1);
                               Save(D);
                           },
                           [this](QDialog& D) {
                               EXPECT_EQ(ErrorText(D), QStringLiteral("The calendar may have saved the event. Check the "
                                                                      "calendar and Zoom before retrying."));
                               // The blocked retry reached neither Zoom nor the calendar, since
                               // either of them could have produced a duplicate.
                               EXPECT_EQ(View->Meetings, 1) << "no second meeting";
                               Cancel(D);
                           }}));
    const std::string Text = Err.text();
    // One entry in spite of two attempts with a valid form: the first was recorded and failed, the
    // second was stopped before the write. The recorded call carries the address to join in the
    // extra description.
    ASSERT_EQ(View->Writes.size(), 1u);
    EXPECT_EQ(View->Writes[0].Extra, "Join Zoom Meeting: https://zoom.us/j/8675309");
    EXPECT_NE(Text.find("Zoom meeting 8675309 was created. The calendar save may also have succeeded. Check both "
                        "before retrying or cancelling the meeting."),
              std::string::npos)
        << Text;
}

TEST_F(EventEditor, ZoomFailuresBeforeAndAfterTheMeetingWasAskedFor)
{
    // The account counts as connected, so the box can be ticked, but there is no client id. The
    // failure therefore comes while saving and not while filling in the form.
    WritePrefs("[zoom]\nconnected=1\n");
    // The view's own Zoom step: without the Zoom app's client id nothing is asked of Zoom or of
    // the calendar, and the user may try again.
    TComboCalendarView Plain(nullptr, TestNow);
    // The plain view is needed because TEditorView replaces CreateZoomMeeting, and it is the real
    // function whose early failure is tested here.
    ShowAt(Plain);
    Plain.AttachStore(&S.Store());
    {
        // The script lives in its own block so that it is gone before NewEvent below sets up
        // another one for the same dialog name.
        ModalScript Script(QStringLiteral("EventEditor"),
                           {[](QDialog& D) {
                                TitleEdit(D)->setText(QStringLiteral("Plan"));
                                ChooseCalendar(D, QStringLiteral("Team"));
                                Child<QCheckBox>(D, "AddZoomMeeting")->setChecked(true);
                                Save(D);
                            },
                            [](QDialog& D) {
                                EXPECT_EQ(ErrorText(D), QStringLiteral("Unable to save: Connect your Zoom account again."));
                                Save(D);
                            },
                            [](QDialog& D) {
                                EXPECT_EQ(ErrorText(D), QStringLiteral("Unable to save: Connect your Zoom account again."))
                                    << "no flag blocks a retry";
                                Cancel(D);
                            }});
        EXPECT_FALSE(Plain.ShowEventEditor(TComboEvent(), true, false, false));
        // The second save ran into the same error instead of a message that blocks it, so all
        // three steps must have been used.
        EXPECT_EQ(Script.ran(), 3u);
    }

    // A meeting request that may have reached Zoom blocks retries; cancelling says so.
    View->MeetingFailure = "Zoom returned HTTP 500.";
    // The request is reported as sent although the call fails, so a meeting may exist without
    // anyone knowing its id. The editor must then refuse a second attempt.
    View->MeetingFailsAfterRequest = true;
    testsupport::StderrCapture Err;
    EXPECT_FALSE(NewEvent({[](QDialog& D) {
                               TitleEdit(D)->setText(QStringLiteral("Call"));
                               ChooseCalendar(D, QStringLiteral("Gmail"));
                               Child<QCheckBox>(D, "AddZoomMeeting")->setChecked(true);
                               Save(D);
                           },
                           [](QDialog& D) {
                               EXPECT_EQ(ErrorText(D), QStringLiteral("Zoom may have created the meeting. Check Zoom before "
                                                                      "starting again."));
                               // This save is stopped before Zoom is asked again. The different
                               // wording in the next step shows that the editor's mark answered
                               // and not a new failure.
                               Save(D);
                           },
                           [](QDialog& D) {
                               EXPECT_EQ(ErrorText(D), QStringLiteral("Zoom may have created the meeting. Check Zoom before "
                                                                      "starting a new event to avoid duplicates."));
                               Cancel(D);
                           }}));
    EXPECT_NE(Err.text().find("Zoom may have created the meeting. Check your Zoom account before retrying."), std::string::npos);
    // Without a known meeting the calendar is never written, since the event would lack the
    // address to join.
    EXPECT_TRUE(View->Writes.empty());

    // A failure before the request leaves the user free to retry; a local calendar disables Zoom.
    View->MeetingFailsAfterRequest = false;
    View->MeetingFailure = "Connect your Zoom account again.";
    EXPECT_FALSE(NewEvent({[](QDialog& D) {
                               TitleEdit(D)->setText(QStringLiteral("Call"));
                               ChooseCalendar(D, QStringLiteral("Team"));
                               Child<QCheckBox>(D, "AddZoomMeeting")->setChecked(true);
                               Save(D);
                           },
                           [this](QDialog& D) {
                               EXPECT_EQ(ErrorText(D), QStringLiteral("Unable to save: Connect your Zoom account again."));
                               View->MeetingFailure.clear();
                               ChooseCalendar(D, QStringLiteral("Home"));
                               // A change to a local calendar must clear the tick and not just
                               // lock the box; otherwise the hidden choice would still ask for a
                               // meeting on saving.
                               EXPECT_FALSE(Child<QCheckBox>(D, "AddZoomMeeting")->isEnabled());
                               EXPECT_FALSE(Child<QCheckBox>(D, "AddZoomMeeting")->isChecked());
                               EXPECT_EQ(Child<QCheckBox>(D, "AddOnlineMeeting")->text(),
                                         QStringLiteral("Online meeting available for Google and Microsoft calendars"));
                               Cancel(D);
                           }}));
}

TEST_F(EventEditor, SeriesAndOccurrencesOfConnectedCalendars)
{
    // An occurrence counts as part of a series through the Recurring flag and the SeriesId. The
    // window title and the limits checked below follow from that and from the last argument of
    // EditEvent.
    TCalendarOccurrence O = Occurrence("Weekly", At(May(19), 9, 0), At(May(19), 10, 0));
    O.Recurring = true;
    O.SeriesId = "series-1";
    S.ReplaceOccurrences(Team, May(10), May(31), {O});
    View->RefreshWeek();
    const TComboEvent E = Loaded("Weekly");
    // One occurrence of a CalDAV series takes no new guests here.
    EXPECT_FALSE(EditEvent(E, {[](QDialog& D) {
        EXPECT_EQ(D.windowTitle(), QStringLiteral("Edit this occurrence"));
        EXPECT_FALSE(GuestEdit(D)->isEnabled());
        Cancel(D);
    }}));
    // The whole series keeps its date.
    EXPECT_FALSE(EditEvent(
        E,
        {[](QDialog& D) {
             EXPECT_EQ(D.windowTitle(), QStringLiteral("Edit entire series"));
             EXPECT_FALSE(Child<TEventDateButton>(D, "EventDate")->isEnabled());
             // The button is locked for the user, but setting its date from code still works. This
             // reaches the check made on saving, which has to hold even if the control were
             // enabled by mistake.
             SetDate(D, May(20));
             Save(D);
         },
         [](QDialog& D) {
             EXPECT_EQ(ErrorText(D), QStringLiteral("For a whole series, change its date in the calendar provider."));
             Cancel(D);
         }},
        true));
    // Neither the cancelled nor the refused edit may reach the calendar.
    EXPECT_TRUE(View->Writes.empty());
}

TEST_F(EventEditor, ThePreviewOfAGridEventMovesTheViewAndCancelPutsItBack)
{
    View->ChangeView(cvWork);
    PaintCanvas(*View);
    const TDayNumber Anchor = View->AnchorDate();
    View->Scroller()->verticalScrollBar()->setValue(700);
    // Read back instead of assuming 700, because the scroll bar limits the value to its range.
    // This is the position that cancelling has to restore.
    const int Scroll = View->Scroller()->verticalScrollBar()->value();
    // Stands for a slot drawn in the grid: May 20 from 8:00 to 8:30 in the Work calendar. The
    // editor must start from these values and not from the usual defaults.
    TComboEvent Slot;
    Slot.EventDate = May(20);
    Slot.StartMinute = 8 * 60;
    Slot.EndMinute = 8 * 60 + 30;
    Slot.CalendarId = Work;
    // Painted before the editor opens, as the picture without a preview. It is compared twice: it
    // must differ while the event is being shaped and match again after cancelling.
    const QImage Before = PaintCanvas(*View);
    TCalendarRect Box;
    // Asks for the box that the preview will fill, so a single pixel in its middle is enough to
    // tell whether the preview is drawn.
    ASSERT_TRUE(PreviewBox(View->Frame(), 0, May(20), 8 * 60, 8 * 60 + 30, Box));
    const QPoint Centre((Box.Left + Box.Right) / 2, (Box.Top + Box.Bottom) / 2);
    ModalScript Script(QStringLiteral("EventEditor"), {[&](QDialog& D) {
                                                           EXPECT_NE(PaintCanvas(*View).pixel(Centre), Before.pixel(Centre))
                                                               << "the grid shows the event being shaped";
                                                           // The grid's pane decides the calendar.
                                                           EXPECT_EQ(Choice(D, "EventCalendar")->currentText(),
                                                                     QStringLiteral("Work"));
                                                           EXPECT_EQ(Choice(D, "EventStart")->currentText(),
                                                                     QStringLiteral("8:00 AM"));
                                                           TitleEdit(D)->setText(QStringLiteral("Early"));
                                                           // Typing a title leaves the view alone; only a day
                                                           // that the work week cannot show makes it change.
                                                           EXPECT_EQ(View->ViewMode(), cvWork);
                                                           // Saturday has no column in a work week: the day view shows it.
                                                           SetDate(D, May(23));
                                                           // May 20, 2026 is a Wednesday, so the 23rd is a
                                                           // Saturday. The view follows the date in mode,
                                                           // anchor and selector together.
                                                           EXPECT_EQ(View->ViewMode(), cvDay);
                                                           EXPECT_EQ(View->AnchorDate(), May(23));
                                                           EXPECT_EQ(View->ViewChoice()->currentIndex(), cvDay);
                                                           // Scrolled so that 8:00 can be seen.
                                                           EXPECT_LT(View->Scroller()->verticalScrollBar()->value(), 700);
                                                           // While times are being typed the finish may lie
                                                           // before the start for a moment. The live preview
                                                           // has to cope with 9:00 to 8:00 until the next line
                                                           // makes the range valid again.
                                                           SetTimes(D, QStringLiteral("9:00 AM"), QStringLiteral("8:00 AM"));
                                                           SetTimes(D, QStringLiteral("8:00 AM"), QStringLiteral("9:00 AM"));
                                                           Cancel(D);
                                                       }});
    // The third argument marks the event as coming from the grid, which turns the live preview on.
    // NewEvent passes false there and so cannot be used for this test.
    EXPECT_FALSE(View->ShowEventEditor(Slot, true, true, false));
    EXPECT_EQ(Script.ran(), 1u);
    // The preview changed the mode, the day and the scroll position of the real view. Cancelling
    // has to put back all three, and the selector has to agree with the mode.
    EXPECT_EQ(View->ViewMode(), cvWork);
    EXPECT_EQ(View->AnchorDate(), Anchor);
    EXPECT_EQ(View->ViewChoice()->currentIndex(), cvWork);
    EXPECT_EQ(View->Scroller()->verticalScrollBar()->value(), Scroll);
    EXPECT_TRUE(View->Events().empty());
    EXPECT_EQ(PaintCanvas(*View).pixel(Centre), Before.pixel(Centre)) << "the preview is gone";
}

TEST_F(EventEditor, OpeningWithoutCalendarsOrForAnotherCalendarFailsSoftly)
{
    // Declared before the view that is attached to it, so that it is destroyed after that view.
    TTestStore Empty;
    TEditorView Bare;
    ShowAt(Bare);
    EXPECT_FALSE(Bare.ShowEventEditor(TComboEvent(), true, false, false)) << "no store";
    Bare.AttachStore(&Empty.Store());
    {
        testsupport::StderrCapture Err;
        // A script without steps: should an editor open after all, it has nothing to run for it,
        // and the showing counts as unexpected.
        ModalScript Script(QStringLiteral("EventEditor"), {});
        EXPECT_FALSE(Bare.ShowEventEditor(TComboEvent(), true, false, false));
        EXPECT_NE(Err.text().find("There are no available calendars."), std::string::npos);
    }
    // A local event whose calendar is not a local one has no row to be edited in.
    TComboEvent Stray;
    // IsRemote keeps its default, so the editor looks for a local calendar with this id. Team is a
    // connected one and is not among them.
    Stray.CalendarId = Team;
    {
        testsupport::StderrCapture Err;
        ModalScript Script(QStringLiteral("EventEditor"), {});
        EXPECT_FALSE(View->ShowEventEditor(Stray, false, false, false));
        EXPECT_NE(Err.text().find("This calendar cannot be edited here."), std::string::npos);
    }
    TComboEvent Foreign;
    Foreign.IsRemote = true;
    // Marked as connected, but no calendar with this id exists. An existing connected event is
    // offered its own calendar alone, so the list is empty and the message is the same as without
    // any calendar.
    Foreign.CalendarId = "caldav-{00000000-0000-0000-0000-000000000000}";
    testsupport::StderrCapture Err;
    ModalScript Script(QStringLiteral("EventEditor"), {});
    EXPECT_FALSE(View->ShowEventEditor(Foreign, false, false, false));
    EXPECT_NE(Err.text().find("There are no available calendars."), std::string::npos);
    EXPECT_EQ(Script.unexpected, 0);
}

// ---- Guests ----

class GuestField : public EventEditor {
protected:
    // One emitted request for suggestions. The number ties an answer to its question; an answer
    // with another number is ignored.
    struct Lookup {
        std::string CalendarId, Query;
        int Request = 0;
    };
    std::vector<Lookup> Lookups;

    void SetUp() override
    {
        // SetUp runs after the constructor of the base fixture, so the view is already there and
        // has its store.
        QObject::connect(View.get(), &TComboCalendarView::OnGuestLookup,
                         [this](const QString& Id, const QString& Query, int Request) {
                             Lookups.push_back({Id.toStdString(), Query.toStdString(), Request});
                         });
    }

    // The editor exists only while it is shown, so this may be called just from within a step of
    // the script.
    TGuestEntry* Guests() { return View->OpenEditor()->Guests(); }

    // Types Text at the end of the guest field, as a person would.
    static void Type(QDialog& D, const QString& Text)
    {
        // Sends real key events, because the lookup is meant to react to typing. The caret goes to
        // the end first, without selecting anything: a selection would be replaced by the new
        // text, and a lookup is made only with the caret at the end.
        QLineEdit* E = GuestEdit(D);
        E->setFocus();
        E->end(false);
        QTest::keyClicks(E, Text);
    }

    // Runs the event loop until the pause timer has fired and the given number of lookups, counted
    // from the start of the test, has been recorded.
    bool WaitForLookup(size_t Count) { return testsupport::WaitForEvents([&] { return Lookups.size() >= Count; }); }
};

TEST_F(GuestField, TypingAsksAfterAPauseAndTheAnswerFillsTheList)
{
    EXPECT_TRUE(NewEvent({[this](QDialog& D) {
        TitleEdit(D)->setText(QStringLiteral("Lunch"));
        ChooseCalendar(D, QStringLiteral("Gmail"));
        Type(D, QStringLiteral("ann@example.com, b"));
        // One letter after the comma asks nothing.
        EXPECT_FALSE(Guests()->LookupTimer()->isActive());
        // The text after the last comma is now "bo", and two letters are enough to start the
        // pause. Only this part is sent as the query, not the address before it.
        Type(D, QStringLiteral("o"));
        EXPECT_TRUE(Guests()->LookupTimer()->isActive());
        ASSERT_TRUE(WaitForLookup(1));
        EXPECT_EQ(Lookups[0].CalendarId, Gmail);
        EXPECT_EQ(Lookups[0].Query, "bo");
        EXPECT_EQ(Lookups[0].Request, View->GuestRequest());

        // An answer to an older lookup is dropped.
        const int Request = Lookups[0].Request;
        // The answer is matched by the number passed next to it and not by the one in its text:
        // answers in the next test carry no number at all and are accepted. The second contact has
        // no label, so its address has to serve as the row's text.
        const std::string Answer = R"({"request":1,"status":"ok","contacts":[)"
                                   R"({"email":"bob@example.com","label":"<b>Bob</b> Stone - bob@example.com"},)"
                                   R"({"email":"bo@example.com"},{"email":"bea@example.com","label":"Bea"},)"
                                   R"({"email":"bert@example.com","label":"Bert"}]})";
        // One less than the current number, as if the answer to an earlier lookup had arrived
        // late. The list must stay hidden.
        View->AcceptGuestSuggestions(Request - 1, Answer);
        TCalendarSuggestionList* List = Suggestions(D);
        EXPECT_TRUE(List->isHidden());
        View->AcceptGuestSuggestions(Request, Answer);
        ASSERT_FALSE(List->isHidden());
        ASSERT_EQ(List->count(), 4);
        // The page's label is shown as text: the markup stays in it literally.
        EXPECT_EQ(List->item(0)->text(), QStringLiteral("<b>Bob</b> Stone - bob@example.com"));
        // The addresses are kept beside the rows in the same order, so taking a row inserts the
        // bare address and not its label.
        EXPECT_EQ(Guests()->SuggestionEmails()[1], "bo@example.com");
        EXPECT_EQ(List->height(), 3 * GuestSuggestionRowHeight + 2) << "three rows at a time";
        SaveArtifact(List->grab().toImage(), "guest_suggestions");

        // Down goes into the list, Enter takes the row.
        QTest::keyClick(GuestEdit(D), Qt::Key_Down);
        EXPECT_EQ(List->currentRow(), 0);
        QTest::keyClick(List, Qt::Key_Down);
        QTest::keyClick(List, Qt::Key_Return);
        // The typed "bo" is replaced by the whole address, the earlier guest stays, and the
        // separator is added so that the next address can be typed at once.
        EXPECT_EQ(GuestEdit(D)->text(), QStringLiteral("ann@example.com, bo@example.com, "));
        EXPECT_EQ(GuestEdit(D)->cursorPosition(), GuestEdit(D)->text().length());
        EXPECT_TRUE(List->isHidden());
        EXPECT_FALSE(Guests()->LookupTimer()->isActive()) << "taking a row asks nothing";
        // Taking a row raises the number, so an answer to "bo" that is still on its way no longer
        // matches and cannot open the list again.
        EXPECT_GT(View->GuestRequest(), Request);
        EXPECT_TRUE(D.isVisible()) << "Enter in the list does not save";
        Save(D);
    }}));
    // The trailing comma left by the suggestion does not count as an empty third guest.
    ASSERT_EQ(View->Writes.size(), 1u);
    EXPECT_EQ(View->Writes[0].Guests, (std::vector<std::string>{"ann@example.com", "bo@example.com"}));
}

TEST_F(GuestField, AnswersThatChangeNothingOrHideTheList)
{
    EXPECT_FALSE(NewEvent({[this](QDialog& D) {
        ChooseCalendar(D, QStringLiteral("Team"));
        Type(D, QStringLiteral("ca"));
        ASSERT_TRUE(WaitForLookup(1));
        const int Request = View->GuestRequest();
        TCalendarSuggestionList* List = Suggestions(D);
        // Carries just the status and the contacts, without a request number. It is used several
        // times below to bring the list back before the next way of hiding it.
        const std::string Two = R"({"status":"ok","contacts":[{"email":"carl@example.com"},{"email":"cat@example.com"}]})";

        // Busy: the same lookup is asked again after the pause.
        View->AcceptGuestSuggestions(Request, R"({"status":"busy"})");
        EXPECT_TRUE(Guests()->LookupTimer()->isActive());
        ASSERT_TRUE(WaitForLookup(2));
        // The repeated question keeps its number, because the text has not changed. The answers
        // below can therefore go on using Request.
        EXPECT_EQ(Lookups[1].Request, Request);
        EXPECT_EQ(Lookups[1].Query, "ca");

        View->AcceptGuestSuggestions(Request, Two);
        ASSERT_EQ(List->count(), 2);
        // The list shrinks with its content: two rows plus the frame of 2, where four contacts
        // showed three rows.
        EXPECT_EQ(List->height(), 2 * GuestSuggestionRowHeight + 2);
        // Escape in the field hides the list and keeps the dialog open.
        QTest::keyClick(GuestEdit(D), Qt::Key_Escape);
        EXPECT_TRUE(List->isHidden());
        EXPECT_TRUE(D.isVisible());
        // Escape in the list goes back to the field.
        View->AcceptGuestSuggestions(Request, Two);
        QTest::keyClick(GuestEdit(D), Qt::Key_Down);
        // The key goes to the list now. A dialog closes on Escape by default, so both the field
        // and the list have to keep the key to themselves.
        QTest::keyClick(List, Qt::Key_Escape);
        EXPECT_TRUE(List->isHidden());
        EXPECT_TRUE(D.isVisible());

        // Malformed answers hide the list; other JSON leaves it as it is.
        View->AcceptGuestSuggestions(Request, Two);
        // Valid JSON, but not an object with a status, so it says nothing about the list. Text
        // that cannot be parsed at all, as in the next answer, hides it.
        View->AcceptGuestSuggestions(Request, "[1]");
        EXPECT_FALSE(List->isHidden());
        View->AcceptGuestSuggestions(Request, "{broken");
        EXPECT_TRUE(List->isHidden());

        // With the caret moved back, an answer only hides the list.
        View->AcceptGuestSuggestions(Request, Two);
        // The suggestions complete the text at the end of the field. With the caret elsewhere,
        // taking one would not fit what the user is editing.
        GuestEdit(D)->setCursorPosition(0);
        View->AcceptGuestSuggestions(Request, Two);
        EXPECT_TRUE(List->isHidden());

        // No suggestions available: the help line says so until the next change.
        GuestEdit(D)->end(false);
        View->AcceptGuestSuggestions(Request, R"({"request":3,"status":"cleanup-required","contacts":[]})");
        QLabel* Help = nullptr;
        // The help line is found by its place in the form, 488 pixels from the top. If the layout
        // moves it, this number has to move as well, or the assertion below stops the step.
        for (QLabel* L : D.findChildren<QLabel*>())
            if (L->geometry().top() == 488)
                Help = L;
        ASSERT_NE(Help, nullptr);
        EXPECT_EQ(Help->text(), QStringLiteral("Contact suggestions are unavailable. Check the mail service."));
        Type(D, QStringLiteral("r"));
        EXPECT_EQ(Help->text(), QStringLiteral("Separate addresses with commas."));

        // The caret away from the end when the pause is over: nothing is asked.
        const size_t Asked = Lookups.size();
        GuestEdit(D)->setCursorPosition(1);
        // Calls the timer's handler directly instead of waiting for the pause, so the missing
        // lookup is a decision of the handler and not a matter of time.
        Guests()->GuestLookupTimer();
        EXPECT_EQ(Lookups.size(), Asked);

        // A calendar without invitations hides the field and keeps its text for later.
        ChooseCalendar(D, QStringLiteral("Closed"));
        EXPECT_TRUE(GuestEdit(D)->isHidden());
        EXPECT_EQ(Child<QLabel>(D, "EventGuestWarning")->text(),
                  QStringLiteral("Invitations are unavailable: this calendar does not advertise automatic scheduling."));
        ChooseCalendar(D, QStringLiteral("Gmail"));
        EXPECT_FALSE(GuestEdit(D)->isHidden());
        // The "ca" typed at the start and the "r" added later. Switching to a calendar without
        // invitations hid the field but did not empty it.
        EXPECT_EQ(GuestEdit(D)->text(), QStringLiteral("car"));
        Cancel(D);
    }}));
    // After the editor closed, answers go nowhere.
    View->AcceptGuestSuggestions(View->GuestRequest(), R"({"status":"ok","contacts":[]})");
    // The call above ran without an editor, so the view must not reach for one when an answer
    // arrives late.
    EXPECT_EQ(View->OpenEditor(), nullptr);
}

TEST_F(EventEditor, OccurrenceOrSeries)
{
    // Opens the question, answers it with the button of the given caption and returns what the
    // view reports. An empty caption closes the dialog without any button. The title and the
    // question are checked on every call, so they are the same whatever the answer.
    const auto Choose = [&](const QString& Button) {
        QString Caption, Question;
        ModalScript Script(QStringLiteral("RecurringScope"), {[&](QDialog& D) {
                                                                 Caption = D.windowTitle();
                                                                 Question = D.findChild<QLabel*>()->text();
                                                                 if (Button.isEmpty()) {
                                                                     // Ends the dialog the way Escape or the window's
                                                                     // close button does.
                                                                     D.reject();
                                                                     return;
                                                                 }
                                                                 for (QPushButton* B : D.findChildren<QPushButton*>())
                                                                     if (B->text() == Button)
                                                                         B->click();
                                                             }});
        // Blocks until the step above has answered, so Caption and Question are filled when it
        // returns. The word passed in starts both the title and the question.
        const int Result = View->ChooseRecurringScope(QStringLiteral("Delete"));
        EXPECT_EQ(Caption, QStringLiteral("Delete recurring event"));
        EXPECT_EQ(Question, QStringLiteral("Delete only this occurrence, or the entire series?"));
        return Result;
    };
    EXPECT_EQ(Choose(QStringLiteral("This occurrence")), 6);
    EXPECT_EQ(Choose(QStringLiteral("Entire series")), 7);
    // Cancel and closing the dialog give the same number, so callers have a single result to treat
    // as "do nothing".
    EXPECT_EQ(Choose(QStringLiteral("Cancel")), 2);
    EXPECT_EQ(Choose(QString()), 2) << "closing the form is Cancel";
}
