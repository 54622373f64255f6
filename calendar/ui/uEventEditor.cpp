/*
 * Runs the modal editor that creates or changes an event. Open builds the dialog from the store's
 * calendars, then Run shows it again and again until a save succeeds or the user cancels, and
 * Close puts the view back. FIds, FRemote, FWarnings, FCalendars and the calendar chooser share
 * one row order, so a chooser index is valid in each. FZoom outlives a failed attempt, which lets
 * a retry reuse a meeting already made and lets Close report one left over. A new event started
 * from the grid is also previewed live in the view.
 */
#include "uEventEditor.h"

#include "uCalendarControls.h"
#include "uCalendarDatePicker.h"
#include "uCalendarFormat.h"
#include "uCalendarPaintBox.h"
#include "uCalendarText.h"
#include "uComboCalendarView.h"
#include "uEventEditorDialog.h"
#include "uGuestEntry.h"
#include "uIniFile.h"
#include "uPreferences.h"
#include "uUserErrors.h"
#include "uZoomEventMeeting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace {

const QColor ErrorColor(210, 60, 60);
const std::string LocalWarning = "Invitations are available for connected calendars only.";
const std::string UnverifiedWarning = "Invitations are unavailable: this calendar's scheduling support could not be verified.";

QLabel* MakeLabel(QWidget* Parent, const QString& Text, const QRect& Bounds, const QColor& Color)
{
    // The parent widget deletes the label, so callers that need no later access may drop the
    // pointer.
    auto* L = new QLabel(Parent);
    L->setTextFormat(Qt::PlainText);
    L->setText(Text);
    L->setGeometry(Bounds);
    QPalette P = L->palette();
    P.setColor(QPalette::WindowText, Color);
    L->setPalette(P);
    return L;
}

QLabel* MakeSmallLabel(QWidget* Parent, const QString& Text, const QRect& Bounds, const QColor& Color)
{
    QLabel* L = MakeLabel(Parent, Text, Bounds, Color);
    QFont F = L->font();
    F.setPointSize(9);
    L->setFont(F);
    return L;
}

TCalendarEventEdit* MakeEdit(QWidget* Parent, const QString& Name, const QRect& Bounds, bool Dark)
{
    auto* E = new TCalendarEventEdit(Parent);
    E->setObjectName(Name);
    E->setGeometry(Bounds);
    E->SetDarkMode(Dark);
    ApplyCalendarTheme(E, Dark);
    return E;
}

TCalendarViewChoice* MakeChoice(QWidget* Parent, const QString& Name, const QRect& Bounds, bool Dark)
{
    auto* C = new TCalendarViewChoice(Parent);
    C->setObjectName(Name);
    C->setGeometry(Bounds);
    C->SetEventFieldHeight(Bounds.height());
    C->SetDarkMode(Dark);
    return C;
}

TEventDateButton* MakeDateButton(QWidget* Parent, const QString& Name, const QRect& Bounds, bool Dark,
                                 std::function<TDayNumber()> Today)
{
    auto* B = new TEventDateButton(Parent, std::move(Today));
    B->setObjectName(Name);
    B->setGeometry(Bounds);
    // Keeps Enter for the Save button, which is the dialog's default, while this button has the
    // focus.
    B->setAutoDefault(false);
    B->SetDarkMode(Dark);
    ApplyCalendarTheme(B, Dark);
    return B;
}

QCheckBox* MakeCheck(QWidget* Parent, const QString& Name, const QString& Text, const QRect& Bounds, bool Dark,
                     const QColor& TextColor)
{
    auto* C = new QCheckBox(Text, Parent);
    C->setObjectName(Name);
    C->setGeometry(Bounds);
    ApplyCalendarTheme(C, Dark);
    // The palette is read after the theme is applied, so the text colour is a change on top of the
    // theme and is not overwritten by it.
    QPalette P = C->palette();
    P.setColor(QPalette::WindowText, TextColor);
    C->setPalette(P);
    return C;
}

// The list holds half hours only. 540 minutes is found in row 18 and selected, while 550 has no
// row and is just written into the field. The text is set last because selecting a row replaces
// it.
void SetTimeText(QComboBox* Choice, int32_t Minutes)
{
    const QString Text = ToQ(FormatEventTime(Minutes));
    const int Index = Choice->findText(Text);
    if (Index >= 0)
        Choice->setCurrentIndex(Index);
    Choice->setEditText(Text);
}

bool IsCalDAVOccurrence(const std::string& CalendarId)
{
    // Works by exclusion: an id that is neither Google's nor Microsoft's counts.
    return !IsGoogleCalendar(CalendarId) && !IsMicrosoftCalendar(CalendarId);
}

} // namespace

// Only stores its arguments; nothing is built until Run. The view is kept by reference and must
// outlive the editor.
TEventEditor::TEventEditor(TComboCalendarView& View, const TComboEvent& Existing, bool IsNew, bool FromGrid,
                           bool EditSeries)
    : FView(View), FExisting(Existing), FIsNew(IsNew), FFromGrid(FromGrid), FEditSeries(EditSeries)
{
}

TEventEditor::~TEventEditor()
{
    // Does nothing after a normal Run, which has already closed; it covers an editor destroyed
    // without one.
    Close();
}

bool TEventEditor::Run()
{
    // Closes on every way out, including a failed Open and an exception, so the preview is always
    // taken off the view.
    struct TClosing {
        TEventEditor& E;
        ~TClosing() { E.Close(); }
    } Closing{*this};
    if (!Open())
        return false;
    // A failed save leaves FSaved false, and the same dialog opens again with its fields and the
    // error text intact. Cancelling returns something other than Accepted and ends the loop.
    while (!FSaved && FDialog->ShowEventModal() == QDialog::Accepted)
        SaveOnce();
    return FSaved;
}

// ---- Opening ----

bool TEventEditor::Open()
{
    TComboCalendarView& V = FView;
    // The view's date, scroll position and mode are noted before anything can move them; Close
    // needs them to undo a preview's navigation.
    FOriginalAnchor = V.FAnchorDate;
    FOriginalScrollTop = V.FScroller->verticalScrollBar()->value();
    FPreviewOriginalMode = V.FViewMode;

    // Answers to lookups of an earlier editor are stale from now on.
    ++V.FGuestRequest;
    FDialog = std::make_unique<TEventEditorDialog>(&V, V.FPalette);
    FDialog->setObjectName(QStringLiteral("EventEditor"));
    // The series test comes before the Recurring test, as a series whose event is marked recurring
    // would otherwise be titled as a single occurrence.
    FDialog->setWindowTitle(FIsNew                ? QStringLiteral("New Event")
                            : FEditSeries         ? QStringLiteral("Edit entire series")
                            : FExisting.Recurring ? QStringLiteral("Edit this occurrence")
                                                  : QStringLiteral("Edit Event"));
    // A new event needs the extra height for the meeting boxes and the repeat block; the positions
    // chosen in BuildControls rely on both heights.
    FDialog->setFixedSize(570, FIsNew ? 620 : 500);
    if (QScreen* Screen = QGuiApplication::primaryScreen())
        FDialog->move(Screen->availableGeometry().center() - QPoint(FDialog->width() / 2, FDialog->height() / 2));

    // Has to run before BuildControls, which fills the chooser from FCalendars and passes FIds and
    // FWarnings to the guest entry.
    if (!BuildCalendarRows()) {
        ShowUserMessage(&V, QStringLiteral("Combo Calendar"), QStringLiteral("There are no available calendars."));
        return false;
    }
    BuildControls();
    // A new event always has a row by now, so this concerns an existing event whose calendar is
    // not among the rows.
    if (FSelected < 0) {
        ShowUserMessage(&V, QStringLiteral("Combo Calendar"), QStringLiteral("This calendar cannot be edited here."));
        return false;
    }
    // Selected before the signal is connected, so the first selection does not count as a change
    // by the user. That is why the guest state is updated by hand below.
    FCalendarChoice->setCurrentIndex(FSelected);
    QObject::connect(FCalendarChoice, &QComboBox::currentIndexChanged, FDialog.get(), [this] {
        GuardedTick("Lumivane calendar: ", [&] { EventEditorChanged(FCalendarChoice); });
    });
    FGuests->UpdateGuestAvailability();
    SetInitialValues();
    // Comes last, so that filling the fields does not redraw the preview once per field;
    // StartPreview draws it a single time.
    if (FIsNew && FFromGrid)
        StartPreview();
    return true;
}

// Collects the calendars the event may be saved to and picks the first selection. Returns false
// when there are none.
bool TEventEditor::BuildCalendarRows()
{
    TComboCalendarStore& Store = *FView.FStore;
    FCalendars = Store.Calendars();
    const TRemoteCalendars Registrations = Store.RemoteCalendars();
    const bool ExistingLocal = !FIsNew && !FExisting.IsRemote;
    const bool ExistingRemote = !FIsNew && FExisting.IsRemote;
    TComboCalendarInfos Offered;
    for (const TComboCalendarInfo& C : FCalendars) {
        // A new event is offered every calendar. An existing local event may move between local
        // calendars, while a remote one stays in its own.
        if ((ExistingLocal && !C.IsLocal) || (ExistingRemote && C.Id != FExisting.CalendarId))
            continue;
        // Stays empty for a remote calendar without the CalDAV prefix.
        std::string Warning;
        if (C.IsLocal) {
            Warning = LocalWarning;
        } else if (C.Id.rfind(CalDAVCalendarIdPrefix, 0) == 0) {
            // The starting assumption for CalDAV. It is replaced only if a registration with the
            // same id is found, so a calendar without one keeps this text.
            Warning = UnverifiedWarning;
            for (const TRemoteCalendar& R : Registrations)
                if (R.Id == C.Id) {
                    Warning = CalDAVInvitationWarning(R.CalDAVProvider, R.InvitationSupport, R.URL);
                    break;
                }
        }
        // All the lists must grow together, once per offered calendar; skipping one would make
        // later rows point at another calendar's data.
        FIds.push_back(C.Id);
        FRemote.push_back(!C.IsLocal);
        FWarnings.push_back(std::move(Warning));
        Offered.push_back(C);
    }
    // Narrowed to the offered calendars so that its indexes match FIds.
    FCalendars = std::move(Offered);
    if (FIds.empty())
        return false;
    // A new event that did not come from the grid has no calendar to prefer and goes on to the
    // choice below.
    if (!FIsNew || FFromGrid) {
        const auto Found = std::find(FIds.begin(), FIds.end(), FExisting.CalendarId);
        if (Found != FIds.end())
            FSelected = static_cast<int>(Found - FIds.begin());
    }
    if (FSelected < 0 && FIsNew) {
        // Takes the first visible calendar, or row 0 if all are hidden. With rows hidden, visible,
        // visible it selects row 1.
        const auto Visible = std::find_if(FCalendars.begin(), FCalendars.end(), [](const auto& C) { return C.Visible; });
        FSelected = Visible != FCalendars.end() ? static_cast<int>(Visible - FCalendars.begin()) : 0;
    }
    return true;
}

// Creates every control at a fixed position. The meeting boxes and the repeat controls exist only
// for a new event, so the code that uses those members later tests them for null.
void TEventEditor::BuildControls()
{
    TComboCalendarView& V = FView;
    TEventEditorDialog* D = FDialog.get();
    const bool Dark = V.FDarkMode;
    const QColor Text = V.FPalette.Foreground;
    const QColor Muted = V.FPalette.Muted;
    // The date buttons call this when they need the day, so an editor left open past midnight
    // still gets the current one.
    const auto Today = [&V] { return V.Now().Day(); };

    QLabel* TitleLabel = MakeLabel(D, QStringLiteral("Title"), QRect(24, 18, 522, 20), Text);
    FTitleEdit = MakeEdit(D, QStringLiteral("EventTitle"), QRect(24, 40, 522, 32), Dark);
    TitleLabel->setBuddy(FTitleEdit);

    FDateLabel = MakeLabel(D, FEditSeries ? QStringLiteral("Series date (edit in provider)") : QStringLiteral("Date"),
                           QRect(24, 82, 190, 20), Text);
    FDateButton = MakeDateButton(D, QStringLiteral("EventDate"), QRect(24, 104, 190, 32), Dark, Today);
    FDateButton->setEnabled(!FEditSeries);

    MakeLabel(D, QStringLiteral("Start"), QRect(226, 82, 150, 20), Text);
    FStartChoice = MakeChoice(D, QStringLiteral("EventStart"), QRect(226, 104, 150, 32), Dark);
    MakeLabel(D, QStringLiteral("Finish"), QRect(396, 82, 150, 20), Text);
    FEndChoice = MakeChoice(D, QStringLiteral("EventEnd"), QRect(396, 104, 150, 32), Dark);
    // Both fields take typed text as well as the 48 half hours from 0 to 1410 minutes. NoInsert
    // keeps a typed time such as 9:10 from being added to the list.
    for (TCalendarViewChoice* Choice : {FStartChoice, FEndChoice}) {
        Choice->setEditable(true);
        Choice->setInsertPolicy(QComboBox::NoInsert);
        Choice->setMaxVisibleItems(8);
        for (int32_t Minute = 0; Minute < MinutesPerDay; Minute += 30)
            Choice->addItem(ToQ(FormatEventTime(Minute)));
    }

    MakeLabel(D, QStringLiteral("Calendar"), QRect(24, 148, 522, 20), Text);
    FCalendarChoice = new TEventCalendarChoice(D);
    FCalendarChoice->setObjectName(QStringLiteral("EventCalendar"));
    FCalendarChoice->setGeometry(24, 170, 522, 32);
    FCalendarChoice->SetEventFieldHeight(32);
    FCalendarChoice->setFont(QFont(QStringLiteral("Lato")));
    FCalendarChoice->SetCalendarTheme(Dark);
    // Rows are added in the order of FCalendars, which makes the chooser's index usable in FIds
    // and FRemote. Hidden calendars are offered too, with a note.
    for (const TComboCalendarInfo& C : FCalendars)
        FCalendarChoice->AddCalendar(ToQ(C.Name) + (C.Visible ? QString() : QStringLiteral(" (hidden)")),
                                     ToQColor(ColorFor(C.Color)));

    // The guest field cannot add guests to a whole series, nor to one occurrence of a CalDAV
    // series (the providers that can are Google and Microsoft).
    const bool GuestsLocked =
        FEditSeries || (!FIsNew && FExisting.Recurring && IsCalDAVOccurrence(FExisting.CalendarId));
    FGuestLabel = MakeLabel(D,
                            GuestsLocked ? QStringLiteral("Add guests to this recurring event in its provider")
                            : FIsNew     ? QStringLiteral("Invite people (email addresses)")
                                         : QStringLiteral("Invite additional people (email addresses)"),
                            QRect(24, 214, 522, 20), Text);
    FGuestInput = MakeEdit(D, QStringLiteral("EventGuests"), QRect(24, 236, 522, 32), Dark);
    FGuestInput->setEnabled(!GuestsLocked);
    FGuestLabel->setBuddy(FGuestInput);
    // Covers the room of the guest label and field together, 214 to 268 (54 pixels), and starts
    // hidden. The guest entry receives all three, so the warning can take their place.
    FGuestWarning = MakeLabel(D, QString(), QRect(24, 214, 522, 54), Muted);
    FGuestWarning->setObjectName(QStringLiteral("EventGuestWarning"));
    FGuestWarning->setWordWrap(true);
    FGuestWarning->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FGuestWarning->hide();
    FSuggestions = new TCalendarSuggestionList(D);
    FSuggestions->setObjectName(QStringLiteral("EventGuestSuggestions"));
    FSuggestions->setGeometry(24, 272, 522, 170);
    FSuggestions->SetDarkMode(Dark);
    {
        QPalette P = FSuggestions->palette();
        P.setColor(QPalette::Base, Dark ? QColor(29, 39, 53) : QColor(Qt::white));
        P.setColor(QPalette::Text, Text);
        FSuggestions->setPalette(P);
    }

    // Help, error and buttons are stacked without overlap in both heights. For a new event the
    // error ends at 512 + 42 = 554 and the buttons run from 562 to 596 of 620; otherwise it ends
    // at 428 and they run from 442 to 476 of 500.
    const int HelpTop = FIsNew ? 488 : 360;
    const int ErrorTop = FIsNew ? 512 : 386;
    const int ButtonTop = FIsNew ? 562 : 442;
    if (FIsNew) {
        FConferenceCheck = MakeCheck(D, QStringLiteral("AddOnlineMeeting"), QString(), QRect(24, 315, 240, 28), Dark, Text);
        FZoomCheck = MakeCheck(D, QStringLiteral("AddZoomMeeting"), QStringLiteral("Add Zoom meeting"),
                               QRect(280, 315, 250, 28), Dark, Text);

        MakeLabel(D, QStringLiteral("Repeat"), QRect(24, 360, 175, 20), Text);
        FRepeatFrequency = MakeChoice(D, QStringLiteral("RepeatFrequency"), QRect(24, 382, 180, 32), Dark);
        // The order matters: RecurrenceChoiceChanged compares the index with the rf constants, so
        // a new entry needs a matching constant. The entries of the ending list are tied to the re
        // constants in the same way.
        FRepeatFrequency->addItems({QStringLiteral("Does not repeat"), QStringLiteral("Daily"),
                                    QStringLiteral("Every weekday"), QStringLiteral("Weekly"),
                                    QStringLiteral("Monthly (same date)"), QStringLiteral("Yearly (same date)")});
        FRepeatFrequency->setCurrentIndex(0);
        MakeLabel(D, QStringLiteral("Repeat every"), QRect(220, 360, 140, 20), Text);
        FRepeatInterval = MakeEdit(D, QStringLiteral("RepeatInterval"), QRect(220, 382, 65, 32), Dark);
        FRepeatInterval->setText(QStringLiteral("1"));
        // RecurrenceChoiceChanged finds the repeat controls by object name and does nothing if one
        // is missing, so renaming one here would stop the whole block from updating.
        MakeSmallLabel(D, QString(), QRect(294, 389, 100, 20), Muted)->setObjectName(QStringLiteral("RepeatUnit"));
        MakeLabel(D, QStringLiteral("Repeat ends"), QRect(24, 424, 180, 20), Text);
        FRepeatEnding = MakeChoice(D, QStringLiteral("RepeatEnding"), QRect(24, 446, 180, 32), Dark);
        FRepeatEnding->addItems({QStringLiteral("Never"), QStringLiteral("On date"), QStringLiteral("After occurrences")});
        FRepeatEnding->setCurrentIndex(0);
        FRepeatEndDate = MakeDateButton(D, QStringLiteral("RepeatEndDate"), QRect(220, 446, 190, 32), Dark, Today);
        // Shares its place with the end date button; at most one of the two is visible, depending
        // on the chosen ending.
        FRepeatCount = MakeEdit(D, QStringLiteral("RepeatCount"), QRect(220, 446, 90, 32), Dark);
        FRepeatCount->setText(QStringLiteral("10"));
        MakeSmallLabel(D, QStringLiteral("occurrences"), QRect(318, 453, 110, 20), Muted)
            ->setObjectName(QStringLiteral("RepeatCountLabel"));
        for (QComboBox* Choice : {FRepeatFrequency, FRepeatEnding}) {
            QComboBox* Sender = Choice;
            QObject::connect(Choice, &QComboBox::currentIndexChanged, D, [this, Sender] {
                GuardedTick("Lumivane calendar: ", [&] { RecurrenceChoiceChanged(Sender); });
            });
        }
        // Sets the first enabled and visible state. It has to follow the creation of all repeat
        // controls, because the method gives up when one cannot be found.
        RecurrenceChoiceChanged(FRepeatFrequency);
    }

    TGuestEntry::TControls Guest;
    Guest.Input = FGuestInput;
    Guest.Calendar = FCalendarChoice;
    Guest.Suggestions = FSuggestions;
    Guest.Label = FGuestLabel;
    Guest.Warning = FGuestWarning;
    // This and the Zoom box are null when an existing event is edited.
    Guest.Conference = FConferenceCheck;
    Guest.Zoom = FZoomCheck;
    bool ZoomAvailable = false;
    // The Zoom settings are read only for a new event, as no other has the Zoom box.
    if (FIsNew) {
        const TLumivanePrefs Prefs;
        ZoomAvailable = ReadZoomSettings(Prefs).Connected;
    }
    FHelp = MakeSmallLabel(D, QStringLiteral("Separate addresses with commas."), QRect(24, HelpTop, 522, 20), Muted);
    Guest.Help = FHelp;
    // Created after the controls it is given, the help label included.
    FGuests = new TGuestEntry(V, D, Guest, FIds, FWarnings, ZoomAvailable);

    FError = MakeLabel(D, QString(), QRect(24, ErrorTop, 522, 42), ErrorColor);
    FError->setObjectName(QStringLiteral("EventError"));
    FError->setWordWrap(true);
    FError->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    FSaveButton = new TCalendarPrimaryButton(QStringLiteral("Save"), D);
    FSaveButton->setObjectName(QStringLiteral("SaveEvent"));
    FSaveButton->setGeometry(360, ButtonTop, 88, 34);
    FSaveButton->setDefault(true);
    ApplyCalendarTheme(FSaveButton, Dark);
    // Save only closes the dialog with Accepted; the saving itself happens in Run once the modal
    // call has returned.
    QObject::connect(FSaveButton, &QPushButton::clicked, D, &QDialog::accept);
    FCancelButton = new QPushButton(QStringLiteral("Cancel"), D);
    FCancelButton->setObjectName(QStringLiteral("CancelEvent"));
    FCancelButton->setGeometry(458, ButtonTop, 88, 34);
    FCancelButton->setAutoDefault(false);
    ApplyCalendarTheme(FCancelButton, Dark);
    {
        QPalette P = FCancelButton->palette();
        P.setColor(QPalette::Button, Dark ? QColor(45, 58, 76) : QColor(Qt::white));
        FCancelButton->setPalette(P);
    }
    QObject::connect(FCancelButton, &QPushButton::clicked, D, &QDialog::reject);
    FTitleEdit->setFocus(Qt::OtherFocusReason);
}

// A new event starts on the view's current date from 9:00 (540) to 10:00 (600), unless it came
// from the grid, where FExisting carries the chosen slot. The title is filled only for an existing
// event.
void TEventEditor::SetInitialValues()
{
    TDayNumber Day = FView.FAnchorDate;
    int32_t Start = 540;
    int32_t End = 600;
    if (!FIsNew) {
        FTitleEdit->setText(ToQ(FExisting.Title));
        Day = FExisting.EventDate;
        Start = FExisting.StartMinute;
        End = FExisting.EndMinute;
    } else if (FFromGrid) {
        Day = FExisting.EventDate;
        Start = FExisting.StartMinute;
        End = FExisting.EndMinute;
    }
    FDateButton->SetSelectedDate(Day);
    SetTimeText(FStartChoice, Start);
    SetTimeText(FEndChoice, End);
    // Exists only for a new event; the suggested end of the repetition is one month after the
    // event's day.
    if (FRepeatEndDate)
        FRepeatEndDate->SetSelectedDate(AddMonths(Day, 1));
}

// ---- Live preview ----

void TEventEditor::StartPreview()
{
    FPreviewPane = FView.FEmptyGridPane;
    // Must be set before the call at the end, since EventEditorChanged stops early while no
    // preview is active.
    FPreviewActive = true;
    // Builds one slot per control, each passing its own control as the sender. The dialog is the
    // context of the connections, so they end with it.
    const auto Changed = [this](QObject* Sender) {
        return [this, Sender] { GuardedTick("Lumivane calendar: ", [&] { EventEditorChanged(Sender); }); };
    };
    QObject::connect(FDateButton, &TEventDateButton::OnDateChange, FDialog.get(), Changed(FDateButton));
    // The edit text changes both when a time is typed and when one is picked, so this one signal
    // covers both. Calendar changes are already connected in Open.
    QObject::connect(FStartChoice, &QComboBox::editTextChanged, FDialog.get(), Changed(FStartChoice));
    QObject::connect(FEndChoice, &QComboBox::editTextChanged, FDialog.get(), Changed(FEndChoice));
    QObject::connect(FTitleEdit, &QLineEdit::textChanged, FDialog.get(), Changed(FTitleEdit));
    PlaceBesideSlot();
    EventEditorChanged(nullptr);
}

// Puts the dialog next to the chosen day column so that the preview stays in sight, and keeps it
// within the screen's available area where it fits.
void TEventEditor::PlaceBesideSlot()
{
    const TComboCalendarView& V = FView;
    const TCalendarFrame F = V.Frame();
    // At least 1, because the column width is divided by it. A pane 812 wide with a time column of
    // 60 and 7 days gives (812 - 60 - 12) / 7 = 105 pixels per day.
    const int Days = std::max(1, F.TimeGridDays());
    const int Column = (F.PaneWidth() - F.TimeColumnWidth() - 12) / Days;
    const int SlotLeft = F.PaneWidth() * FPreviewPane + F.TimeColumnWidth() + V.FEmptyGridDay * Column;
    const int SlotRight = SlotLeft + Column;
    const QPoint Press = V.FCanvas->mapToGlobal(QPoint(SlotLeft, V.FDownY));
    const QPoint PressRight = V.FCanvas->mapToGlobal(QPoint(SlotRight, V.FDownY));
    QScreen* Screen = QGuiApplication::screenAt(Press);
    if (!Screen) {
        // The nearest screen of the press.
        int Best = -1;
        for (QScreen* S : QGuiApplication::screens()) {
            const QRect G = S->geometry();
            // Zero when the point lies within the screen's horizontal span, otherwise the distance
            // to the nearer edge: x = 2000 beside a screen ending at 1919 gives 81. The vertical
            // part works alike, and the smallest sum wins.
            const int DX = std::max({G.left() - Press.x(), 0, Press.x() - G.right()});
            const int DY = std::max({G.top() - Press.y(), 0, Press.y() - G.bottom()});
            if (Best < 0 || DX + DY < Best) {
                Best = DX + DY;
                Screen = S;
            }
        }
    }
    if (!Screen)
        return;
    const QRect Work = Screen->availableGeometry();
    const int W = FDialog->width();
    const int H = FDialog->height();
    // The left side is tried first, with a gap of 12. For a 570 wide dialog a column at x = 700
    // gives 118. At 400 it would be -182, so with a 105 wide column it goes to 400 + 105 + 12 =
    // 517 if it fits there, else to the left edge.
    int Left = Press.x() - W - 12;
    if (Left < Work.left())
        Left = PressRight.x() + 12 + W <= Work.left() + Work.width() ? PressRight.x() + 12 : Work.left();
    int Top = Press.y() - 100;
    if (Top + H > Work.top() + Work.height())
        Top = Work.top() + Work.height() - H;
    // Applied after the limit at the bottom, so a dialog higher than the work area keeps its top
    // edge visible and runs over at the bottom.
    Top = std::max(Top, Work.top());
    FDialog->move(Left, Top);
}

// Runs after every change of a connected field. A change of calendar resets the guest and meeting
// choices for any editor; the rest redraws the preview. A null sender means redraw only.
void TEventEditor::EventEditorChanged(QObject* Sender)
{
    TComboCalendarView& V = FView;
    if (Sender && Sender == FCalendarChoice) {
        // A tick does not carry over to another calendar. The boxes are null when an existing
        // event is edited.
        for (QCheckBox* Box : {FConferenceCheck, FZoomCheck})
            if (Box)
                Box->setChecked(false);
        FGuests->UpdateGuestAvailability();
        FGuests->GuestInputChanged();
    }
    if (!FPreviewActive)
        return;
    int32_t Start = 0;
    int32_t End = 0;
    const int Row = FCalendarChoice->currentIndex();
    // Needs a valid row, two readable times and a finish later than the start; equal times fail as
    // well. While a time is half typed the preview is removed instead of showing the previous one.
    FPreviewValid = Row >= 0 && static_cast<size_t>(Row) < FIds.size() &&
                    ParseEventTime(FromQ(FStartChoice->currentText()), false, Start) &&
                    ParseEventTime(FromQ(FEndChoice->currentText()), true, End) && Start < End;
    if (!FPreviewValid) {
        V.ClearEditorPreview();
        return;
    }
    TCalendarPreview Preview;
    Preview.Date = FDateButton->SelectedDate();
    Preview.StartMinute = Start;
    Preview.EndMinute = End;
    Preview.Pane = FPreviewPane;
    Preview.CalendarId = FIds[static_cast<size_t>(Row)];
    Preview.Title = TrimText(FromQ(FTitleEdit->text()));
    // Used only when no offered calendar has the id.
    Preview.Color = std::string(DefaultCalendarColor);
    for (const TComboCalendarInfo& C : FCalendars)
        if (C.Id == Preview.CalendarId)
            Preview.Color = C.Color;

    // A work week has no weekend: a preview on Saturday or Sunday shows its day instead.
    TCalendarViewMode Wanted = FPreviewOriginalMode;
    const int32_t Weekday = DayOfWeek(Preview.Date);
    // Wanted starts from the original mode at each change, so moving the date from Saturday back
    // to Monday also returns from the day view to the work week.
    if (Wanted == cvWork && (Weekday == 0 || Weekday == 6))
        Wanted = cvDay;
    // The range's end is exclusive: with a range of days 10 to 17, day 17 is already outside. The
    // flag tells Close that the view has to be taken back.
    if (V.FViewMode != Wanted || Preview.Date < V.FRangeStart || Preview.Date >= V.FRangeEnd) {
        FPreviewNavigated = true;
        V.ShowModeAt(Wanted, Preview.Date);
    }

    // Scroll the grid so that the preview can be seen.
    int32_t TopEdge = 0;
    int32_t BottomEdge = 0;
    // Read after a possible ShowModeAt, so that the position and sizes belong to the view now
    // shown.
    QScrollBar* Bar = V.FScroller->verticalScrollBar();
    const int Visible = V.FScroller->viewport()->height();
    if (TimeGridEventBounds(Start, End, FirstHour, LastHour, GridTop, V.FCanvas->height() - 110, TopEdge, BottomEdge)) {
        // Scrolls only if an edge is out of sight and leaves 20 pixels beside it. With 600 visible
        // pixels at position 300, a bottom edge at 960 lies below 900 and moves the bar to 960 -
        // 600 + 20 = 380.
        if (TopEdge < Bar->value())
            Bar->setValue(std::max(0, TopEdge - 20));
        else if (BottomEdge > Bar->value() + Visible)
            Bar->setValue(std::max(0, BottomEdge - Visible + 20));
    }
    V.SetEditorPreview(Preview);
}

// ---- Repeat block ----

void TEventEditor::RecurrenceChoiceChanged(QObject* Sender)
{
    // Works from the sender's parent and the object names instead of the members, and changes
    // nothing unless all seven controls are found.
    QWidget* Owner = Sender ? qobject_cast<QWidget*>(Sender->parent()) : nullptr;
    if (!Owner)
        return;
    auto* Frequency = Owner->findChild<QComboBox*>(QStringLiteral("RepeatFrequency"));
    auto* Ending = Owner->findChild<QComboBox*>(QStringLiteral("RepeatEnding"));
    auto* Interval = Owner->findChild<QLineEdit*>(QStringLiteral("RepeatInterval"));
    auto* Count = Owner->findChild<QLineEdit*>(QStringLiteral("RepeatCount"));
    auto* EndDate = Owner->findChild<TEventDateButton*>(QStringLiteral("RepeatEndDate"));
    auto* Unit = Owner->findChild<QLabel*>(QStringLiteral("RepeatUnit"));
    auto* CountLabel = Owner->findChild<QLabel*>(QStringLiteral("RepeatCountLabel"));
    if (!Frequency || !Ending || !Interval || !Count || !EndDate || !Unit || !CountLabel)
        return;
    const int F = Frequency->currentIndex();
    // An index of -1, with nothing selected, counts as not repeating too.
    const bool Repeats = F > rfNone;
    const int E = Ending->currentIndex();
    // "Every weekday" has no interval of its own, so the field is locked and the unit below stays
    // empty.
    Interval->setEnabled(Repeats && F != rfWeekdays);
    Ending->setEnabled(Repeats);
    // The ending keeps its choice while it is disabled; its date or count is only hidden and comes
    // back when a repetition is chosen again.
    EndDate->setVisible(Repeats && E == reOnDate);
    Count->setVisible(Repeats && E == reAfterCount);
    CountLabel->setVisible(Repeats && E == reAfterCount);
    Unit->setText(F == rfDaily     ? QStringLiteral("day(s)")
                  : F == rfWeekly  ? QStringLiteral("week(s)")
                  : F == rfMonthly ? QStringLiteral("month(s)")
                  : F == rfYearly  ? QStringLiteral("year(s)")
                                   : QString());
}

// ---- Saving ----

TEventEditorForm TEventEditor::ReadForm() const
{
    TEventEditorForm Form;
    Form.Title = FromQ(FTitleEdit->text());
    Form.StartText = FromQ(FStartChoice->currentText());
    Form.FinishText = FromQ(FEndChoice->currentText());
    const int Row = FCalendarChoice->currentIndex();
    // Checked before FRemote is indexed on the next line; with no selection both flags are false.
    Form.CalendarSelected = Row >= 0 && static_cast<size_t>(Row) < FIds.size();
    Form.CalendarLocal = Form.CalendarSelected && !FRemote[static_cast<size_t>(Row)];
    // Asks for isHidden because the dialog has already closed when this runs: isVisible would then
    // be false for every field, while isHidden still tells whether this one was hidden itself.
    Form.GuestFieldVisible = !FGuestInput->isHidden();
    Form.GuestText = FromQ(FGuestInput->text());
    Form.IsNew = FIsNew;
    Form.EditSeries = FEditSeries;
    Form.EventDate = FDateButton->SelectedDate();
    Form.ExistingDate = FExisting.EventDate;
    // Without the repeat block the repeat fields of Form keep their defaults.
    if (FRepeatFrequency) {
        Form.RepeatFrequency = FRepeatFrequency->currentIndex();
        Form.IntervalText = FromQ(FRepeatInterval->text());
        Form.RepeatEnding = FRepeatEnding->currentIndex();
        Form.CountText = FromQ(FRepeatCount->text());
        Form.RepeatEndDate = FRepeatEndDate->SelectedDate();
    }
    Form.ZoomChecked = FZoomCheck && FZoomCheck->isChecked();
    return Form;
}

void TEventEditor::ShowError(const std::string& Text)
{
    FError->setText(ToQ(Text));
}

// One attempt to save. It reports failures in the error label and leaves FSaved false, so Run
// shows the dialog again.
void TEventEditor::SaveOnce()
{
    ShowError(std::string());
    const TEventEditorForm Form = ReadForm();
    TEventEditorValues Values;
    const std::string Problem = CheckEventEditorForm(Form, FZoom, Values);
    if (!Problem.empty()) {
        ShowError(Problem);
        return;
    }
    try {
        Save(Values, Form.EventDate);
    } catch (const std::exception& Error) {
        // Tested first because it is set only once a meeting exists, so its message can name the
        // meeting. Other errors are shown with their own text.
        if (FZoom.CalendarUncertain)
            ShowError("Calendar save uncertain. Check the calendar and Zoom meeting " + FZoomMeeting.Id + " before retrying.");
        else if (FZoom.Uncertain)
            ShowError("Zoom may have created the meeting. Check Zoom before starting again.");
        else
            ShowError(std::string("Unable to save: ") + Error.what());
    }
}

// Makes the Zoom meeting first, as the calendar entry carries its description, then writes the
// event, then moves the view to it. Failure shows either as an exception or as FSaved left false.
void TEventEditor::Save(const TEventEditorValues& Values, TDayNumber EventDate)
{
    TComboCalendarView& V = FView;
    const std::string Title = FromQ(FTitleEdit->text());
    const std::string Trimmed = TrimText(Title);
    std::string ExtraDescription;
    if (FZoomCheck && FZoomCheck->isChecked()) {
        // Skipped when an earlier attempt made the meeting but the calendar save failed, so a
        // retry does not create a second one.
        if (!FZoom.Created) {
            bool Requested = false;
            try {
                FZoomMeeting = V.CreateZoomMeeting(Trimmed, EventDate, Values.StartMinute, Values.EndMinute, Requested);
            } catch (...) {
                // A request that went out may have made a meeting; one that never did leaves the
                // user free to retry.
                FZoom.Uncertain = Requested;
                throw;
            }
            FZoom.Created = true;
            // Records what the meeting was made for; CheckEventEditorForm receives it with the
            // form at the next attempt.
            FZoom.Title = Trimmed;
            FZoom.Date = EventDate;
            FZoom.Start = Values.StartMinute;
            FZoom.End = Values.EndMinute;
        }
        ExtraDescription = ZoomMeetingDescription(FZoomMeeting);
    }
    // Needs a selected row: an index of -1 would become a huge number here.
    const size_t Row = static_cast<size_t>(FCalendarChoice->currentIndex());
    const std::string& CalendarId = FIds[Row];
    if (FRemote[Row]) {
        // Set before the call and cleared after it, so it stays true exactly when the call throws
        // while a meeting exists. Without a meeting it stays false and the ordinary error text is
        // shown.
        FZoom.CalendarUncertain = FZoom.Created;
        V.SaveRemoteEvent(CalendarId, FExisting, FIsNew, Title, EventDate, Values.StartMinute, Values.EndMinute,
                          Values.Guests, Values.Recurrence, FEditSeries,
                          FConferenceCheck && FConferenceCheck->isChecked(), ExtraDescription);
        FZoom.CalendarUncertain = false;
        FSaved = true;
    } else if (FIsNew) {
        std::string NewId;
        FSaved = V.FStore->CreateLocalEvent(CalendarId, Title, EventDate, Values.StartMinute, Values.EndMinute, NewId);
    } else {
        // The chosen calendar is passed along, so this also handles a move to another local
        // calendar.
        FSaved = V.FStore->UpdateLocalEvent(FExisting.Id, Title, EventDate, Values.StartMinute, Values.EndMinute,
                                            CalendarId);
    }
    // Only the local calls can lead here, since they report failure by their result;
    // SaveRemoteEvent is taken to have succeeded when it returns.
    if (!FSaved) {
        ShowError("The event could not be saved to this calendar.");
        return;
    }
    // The date, the small month and its title are set before the refresh. Close also reads
    // FAnchorDate, to stay on the saved event's day.
    V.FAnchorDate = EventDate;
    V.FMiniMonth = FirstOfMonth(EventDate);
    V.FMiniTitle->setText(FormatMonthYear(V.FMiniMonth));
    // The event is written: a failing refresh is the calendar's own problem, not the save's.
    GuardedCall(&V, QStringLiteral("Unable to show the calendar: "), [&] { V.RefreshWeek(); });
}

// ---- Closing ----

void TEventEditor::Close() noexcept
{
    // Run's guard and the destructor both come here, and only the first call does the work. The
    // method is noexcept, so the calls into the view go through GuardedCall.
    if (FClosed)
        return;
    FClosed = true;
    TComboCalendarView& V = FView;
    GuardedCall(&V, QStringLiteral("Unable to show the calendar: "), [&] {
        // Switched off first, so that a late field change cannot draw the preview again.
        FPreviewActive = false;
        FPreviewValid = false;
        V.ClearEditorPreview();
        if (FPreviewNavigated) {
            // The original mode comes back either way. After a save the view stays on the event's
            // day; otherwise it returns to the original date, and only then to the old scroll
            // position, since changing the mode comes first.
            V.ShowModeAt(FPreviewOriginalMode, FSaved ? V.FAnchorDate : FOriginalAnchor);
            if (!FSaved)
                V.FScroller->verticalScrollBar()->setValue(FOriginalScrollTop);
        }
    });
    if (FGuests)
        FGuests->Stop();
    FGuests = nullptr;
    FDialog.reset();
    // Tells the user about a meeting that exists while the editor ends unsaved, as after a cancel.
    // It comes after the dialog is gone and therefore uses the view as parent.
    if (!FSaved && FZoom.Created) {
        const std::string Text =
            FZoom.CalendarUncertain
                ? "Zoom meeting " + FZoomMeeting.Id +
                      " was created. The calendar save may also have succeeded. Check both before retrying or "
                      "cancelling the meeting."
                : "Zoom meeting " + FZoomMeeting.Id + " was created but not added to a calendar. Find it in Zoom to "
                                                      "cancel or use it.";
        GuardedCall(&V, QString(), [&] { ShowUserMessage(&V, QStringLiteral("Combo Calendar"), ToQ(Text)); });
    } else if (!FSaved && FZoom.Uncertain) {
        GuardedCall(&V, QString(), [&] {
            ShowUserMessage(&V, QStringLiteral("Combo Calendar"),
                            QStringLiteral("Zoom may have created the meeting. Check your Zoom account before retrying."));
        });
    }
    // The main window lets the mail view discard its temporary lookup draft.
    GuardedCall(&V, QString(), [&] { emit V.OnGuestLookupClosed(); });
}
