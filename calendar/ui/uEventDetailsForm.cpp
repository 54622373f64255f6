/*
 * Shows one event in a modal dialog and returns the number of the button that ended it. The larger
 * dialog is a single scrolling column: each helper places its widgets at FTop and then moves FTop
 * down, so the order of calls in the constructor is the order on the page. A helper with an empty
 * value leaves FTop alone, so missing details leave no gap. Clicks on link lines and in the
 * description panel meet in LinkClicked, which checks the address before FOpenLink gets it. The
 * smaller dialog keeps no such state and puts three labels at fixed positions.
 */
#include "uEventDetailsForm.h"

#include "uCalendarControls.h"
#include "uCalendarFormat.h"
#include "uCalendarReminders.h"
#include "uCalendarRichText.h"
#include "uEventDetailsText.h"
#include "uEventEditorValues.h"
#include "uPlainText.h"
#include "uSystemBrowser.h"
#include "uUserErrors.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextObjectInterface>

#include <algorithm>

namespace {

struct TDetailsColours {
    QColor Back;
    QColor Text;
    QColor BarButton;
};

// In light mode BarButton equals Back, so the buttons blend into the bar; in dark mode they are a
// shade lighter than it.
TDetailsColours DetailsColours(bool Dark)
{
    if (Dark)
        return {QColor(12, 25, 42), QColor(240, 246, 255), QColor(45, 58, 76)};
    return {QColor(255, 255, 255), QColor(25, 35, 47), QColor(255, 255, 255)};
}

const QColor LinkColour(36, 105, 220);

// Line breaks as the platform's labels want them.
QString DisplayText(const QString& Text)
{
    // The pair has to go first. If single carriage returns were replaced before it, "a\r\nb" would
    // become "a\n\nb" and show an empty line.
    QString Result = Text;
    Result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return Result;
}

QFont LatoFont(int PointSize, bool Bold)
{
    QFont Font(QStringLiteral("Lato"));
    Font.setPointSize(PointSize);
    Font.setBold(Bold);
    return Font;
}

// A fixed-size dialog centred on the screen.
void PlaceDialog(QDialog& Dialog, const QString& Caption, int Width, int Height)
{
    Dialog.setWindowTitle(Caption);
    Dialog.setFixedSize(Width, Height);
    // Without a primary screen the dialog keeps its size and the platform picks the position.
    // Otherwise half the size is taken off the screen centre, 260 and 330 pixels for a 520 by 660
    // dialog.
    if (QScreen* Screen = QGuiApplication::primaryScreen())
        Dialog.move(Screen->availableGeometry().center() - QPoint(Width / 2, Height / 2));
}

// A button of a dialog's top bar in the bar colours that ends the dialog with Result.
QPushButton* AddBarButton(QDialog& Dialog, QWidget* Bar, const QString& Caption, const QRect& Bounds, int Result,
                          bool Dark)
{
    auto* Button = new QPushButton(Caption, Bar);
    // The caption doubles as the object name. A caller whose caption carries a mark has to set the
    // name again, as the answer buttons do.
    Button->setObjectName(Caption);
    Button->setGeometry(Bounds);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // one of them, possibly Delete.
    Button->setAutoDefault(false);
    QObject::connect(Button, &QPushButton::clicked, &Dialog, [&Dialog, Result] { Dialog.done(Result); });
    ApplyCalendarTheme(Button, Dark);
    SetCalendarButtonColors(Button, DetailsColours(Dark).BarButton, Dialog.palette().color(QPalette::WindowText));
    return Button;
}

QWidget* AddTopBar(QWidget* Dialog, int Width, const QColor& Background)
{
    auto* Bar = new QWidget(Dialog);
    Bar->setObjectName(QStringLiteral("ButtonBar"));
    // The scroll area of the larger dialog starts at y = 52, right below this bar, so the two
    // numbers have to change together.
    Bar->setGeometry(0, 0, Width, 52);
    SetCalendarBackground(Bar, Background);
    return Bar;
}

} // namespace

TMeasuredLabel::TMeasuredLabel(const QString& Text, QWidget* Parent) : QLabel(Text, Parent)
{
    // QLabel guesses the format by default and would render markup found in an event's text; this
    // shows the tags as typed.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

// Measures with the label's current font, so the font must be set before the call. The rectangle
// is practically unlimited in height (1 << 24), which leaves the width as the only limit, and a
// width of zero or less is raised to 1. A 10 point font gives at least 15 pixels.
int TMeasuredLabel::WrappedHeight(int AWidth) const
{
    const QRect Needed = fontMetrics().boundingRect(QRect(0, 0, std::max(AWidth, 1), 1 << 24),
                                                    Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text());
    return std::max(Needed.height(), font().pointSize() + 5);
}

void TCalendarLinkLabel::mouseReleaseEvent(QMouseEvent* Event)
{
    TMeasuredLabel::mouseReleaseEvent(Event);
    // Only a left button released inside the label counts, so a user can drag off the link to
    // cancel the click. The address reported is the label's own text, so that text must stay the
    // complete address.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && OnClick)
        OnClick(text());
}

namespace {

// A document that loads nothing: QTextDocument would otherwise read local files and decode
// data: addresses itself whenever the widget's own loader returns nothing.
class TNoResourceDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;
    int Refused = 0;

protected:
    // The empty result is what the document gets for any resource type; the counter is there for
    // RefusedResources to read.
    QVariant loadResource(int, const QUrl&) override
    {
        ++Refused;
        return QVariant();
    }
};

// Draws every image of the document as nothing: Qt's own image handler would read an image
// named by a file path straight from the disk when the document gives it none.
class TNoImageHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    // A zero size keeps an image from taking room in the line, matching drawObject, which paints
    // nothing.
    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat&) override { return QSizeF(0, 0); }
    void drawObject(QPainter*, const QRectF&, QTextDocument*, int, const QTextFormat&) override {}
};

} // namespace

TCalendarDescriptionView::TCalendarDescriptionView(QWidget* Parent) : QTextBrowser(Parent)
{
    auto* Document = new TNoResourceDocument(this);
    // The handler is a child of the document and goes with it. It is registered before the view
    // gets the document, so no content is ever laid out with Qt's own image handler.
    Document->documentLayout()->registerHandler(QTextFormat::ImageObject, new TNoImageHandler(Document));
    setDocument(Document);
    // With links not opened, a click only emits anchorClicked; otherwise QTextBrowser would try to
    // navigate to the address itself.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    // This and the margin below act on the view's current document, so both have to follow
    // setDocument.
    setUndoRedoEnabled(false);
    document()->setDocumentMargin(0);
}

int TCalendarDescriptionView::RefusedResources() const
{
    // The cast holds only while the view keeps the document its constructor installed; giving it
    // another with setDocument would break this method.
    return static_cast<const TNoResourceDocument*>(document())->Refused;
}

// Builds the whole page once from Event; nothing is updated later. An empty OpenLink is replaced
// by OpenSystemBrowser, so FOpenLink can be called without a test.
TEventDetailsForm::TEventDetailsForm(QWidget* AOwner, const TComboEvent& Event, const QString& CalendarName,
                                     bool DarkMode, TCalendarLinkOpener OpenLink)
    : TEventEditorDialog(AOwner, TCalendarPalette::ForMode(DarkMode)),
      FOpenLink(OpenLink ? std::move(OpenLink) : TCalendarLinkOpener(&OpenSystemBrowser))
{
    setObjectName(QStringLiteral("EventDetailsDialog"));
    PlaceDialog(*this, QStringLiteral("Event details"), 520, 660);
    const TDetailsColours Colours = DetailsColours(DarkMode);
    FText = Colours.Text;
    FBack = Colours.Back;
    SetCalendarBackground(this, FBack);
    SetCalendarTextColor(this, FText);

    QWidget* Bar = AddTopBar(this, 520, FBack);
    // An event without a response status gets no answer buttons, and the left part of the bar
    // stays empty.
    if (!Event.ResponseStatus.empty()) {
        const QString Current = ToQ(StatusCaption(Event.ResponseStatus));
        const struct {
            const char* Caption;
            int Left, Width, Result;
        } Answers[] = {{"Yes", 8, 62, ModalResultAccept},
                       {"Maybe", 74, 72, ModalResultTentative},
                       {"No", 150, 62, ModalResultDecline}};
        // The answer already given gets a tick before its caption. The object name is then set
        // back to the bare caption, so a button is found as "Yes" whether or not it is ticked.
        for (const auto& A : Answers) {
            const QString Caption = QString::fromUtf8(A.Caption);
            AddBarButton(*this, Bar, (Caption == Current ? QStringLiteral("\u2713 ") : QString()) + Caption,
                         QRect(A.Left, 9, A.Width, 32), A.Result, DarkMode)
                ->setObjectName(Caption);
        }
    }
    AddBarButton(*this, Bar, QStringLiteral("Edit"), QRect(248, 9, 75, 32), ModalResultEdit, DarkMode);
    AddBarButton(*this, Bar, QStringLiteral("Delete"), QRect(329, 9, 75, 32), ModalResultDelete, DarkMode);
    AddBarButton(*this, Bar, QStringLiteral("Close"), QRect(410, 9, 90, 32), ModalResultClose, DarkMode);

    FScroll = new QScrollArea(this);
    FScroll->setGeometry(0, 52, 520, 660 - 52);
    FScroll->setFrameShape(QFrame::NoFrame);
    FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ApplyCalendarTheme(FScroll, DarkMode);
    SetCalendarBackground(FScroll->viewport(), FBack);
    // Created without a parent and filled first; setWidget at the end hands it to the scroll area,
    // which then owns it and all labels in it.
    FContent = new QWidget;
    FContent->setObjectName(QStringLiteral("DetailsContent"));
    SetCalendarBackground(FContent, FBack);

    AddText(ToQ(Event.Title), 16, true, FText, 26);
    Section(QStringLiteral("When"), EventWhenText(Event));
    AddParticipants(Event.Participants);
    Section(QStringLiteral("Location"), ToQ(Event.Location));
    // Either part is enough for the section. AddText skips empty details and AddLink skips an
    // address that CalendarSafeLink rejects, so testing both here keeps the heading from standing
    // alone.
    if (!Event.ConferenceDetails.empty() || CalendarSafeLink(Event.MeetingURL)) {
        FTop += 12;
        Heading(QStringLiteral("Meeting"));
        AddText(ToQ(Event.ConferenceDetails), 10, false, FText, 42);
        AddLink(Event.MeetingURL);
    }
    Section(QStringLiteral("Calendar"), CalendarName);
    Section(QStringLiteral("Status"), ToQ(Event.EventStatus));
    Section(QStringLiteral("Reminders"), ToQ(FormatCalendarReminders(Event.Reminders)));
    AddAttachments(Event.Attachments);
    AddDescription(Event.HTMLDescription, Event.Description);
    AddLinks(Event);
    FTop += 20;
    // The height is known only after the last section, so it is set here from FTop. The width of
    // 500 leaves 20 of the scroll area's 520 pixels for a vertical scroll bar, as horizontal
    // scrolling is off.
    FContent->setFixedSize(500, FTop);
    FScroll->setWidget(FContent);
}

// Returns null and moves nothing for an empty value. The right edge is fixed at x = 460, so a left
// of 42 gives a width of 418.
QLabel* TEventDetailsForm::AddText(const QString& Value, int FontSize, bool Bold, const QColor& Colour, int Left)
{
    if (Value.isEmpty())
        return nullptr;
    auto* Label = new TMeasuredLabel(DisplayText(Value), FContent);
    Label->setFont(LatoFont(FontSize, Bold));
    SetCalendarTextColor(Label, Colour);
    // Measured after the font is set, since the height depends on it. A measured height of 15
    // gives a label 17 high and moves FTop by 19, which leaves 2 pixels between lines.
    const int Height = Label->WrappedHeight(460 - Left);
    Label->setGeometry(Left, FTop, 460 - Left, Height + 2);
    FTop += Height + 4;
    return Label;
}

void TEventDetailsForm::Heading(const QString& Text)
{
    AddText(Text, 10, true, FText, 26);
}

// Tests the value before drawing the heading, so a missing location or status leaves neither a
// heading nor a gap.
void TEventDetailsForm::Section(const QString& HeadingText, const QString& Value)
{
    if (Value.isEmpty())
        return;
    FTop += 12;
    Heading(HeadingText);
    AddText(Value, 10, false, FText, 42);
}

void TEventDetailsForm::AddLink(const std::string& URL)
{
    // A rejected address is left out without a message, so callers may pass an empty or unchecked
    // one.
    if (!CalendarSafeLink(URL))
        return;
    auto* Label = new TCalendarLinkLabel(ToQ(URL), FContent);
    QFont Font = LatoFont(10, false);
    Font.setUnderline(true);
    Label->setFont(Font);
    SetCalendarTextColor(Label, LinkColour);
    Label->setToolTip(PlainToolTip(ToQ(URL)));
    Label->setCursor(Qt::PointingHandCursor);
    Label->OnClick = [this](const QString& Address) { LinkClicked(Address); };
    // 418 is the width AddText gets at a left of 42, which keeps links aligned with the text lines
    // around them.
    const int Height = Label->WrappedHeight(418);
    Label->setGeometry(42, FTop, 418, Height + 2);
    FTop += Height + 4;
}

void TEventDetailsForm::AddParticipants(const std::string& JSON)
{
    const TParticipantLines Participants = ReadParticipants(JSON);
    if (Participants.Count == 0)
        return;
    FTop += 12;
    // The number comes from Count and the rows from Lines, both as ReadParticipants returned them;
    // they are not compared here.
    Heading(QString::number(Participants.Count) + QStringLiteral(" participant(s)"));
    for (const std::string& Line : Participants.Lines)
        AddText(ToQ(Line), 10, false, FText, 42);
}

void TEventDetailsForm::AddAttachments(const std::string& JSON)
{
    const std::vector<TAttachmentItem> Items = ReadAttachments(JSON);
    if (Items.empty())
        return;
    FTop += 12;
    Heading(QStringLiteral("Attachments"));
    // Title and address are independent: an attachment with a rejected address still shows its
    // title, and one without a title still shows its link.
    for (const TAttachmentItem& Item : Items) {
        AddText(ToQ(Item.Title), 10, false, FText, 42);
        AddLink(Item.URL);
    }
}

// The visible text decides whether there is a section and how high it is, while the panel itself
// is filled from CalendarDescriptionHTML. FDescription stays null when there is nothing to show.
void TEventDetailsForm::AddDescription(const std::string& HTML, const std::string& PlainText)
{
    const std::string Visible = CalendarDescriptionText(HTML, PlainText);
    if (Visible.empty())
        return;
    FTop += 12;
    Heading(QStringLiteral("Description"));
    const auto Lines = static_cast<int64_t>(std::count(Visible.begin(), Visible.end(), '\n'));
    // Guesses one line per 55 bytes plus one per line break, 19 pixels each. 550 bytes with 3
    // breaks give (10 + 1 + 3) * 19 + 14 = 280. A 40 byte text gives 33 and is raised to 62; 2000
    // bytes give 717 and are cut to 300, where the panel scrolls. Clamping in 64 bits comes before
    // the cast, so a huge text cannot overflow int.
    const int64_t Estimate = (static_cast<int64_t>(Visible.size()) / 55 + 1 + Lines) * 19 + 14;
    const int Height = static_cast<int>(std::clamp<int64_t>(Estimate, 62, 300));
    FDescription = new TCalendarDescriptionView(FContent);
    FDescription->setObjectName(QStringLiteral("Description"));
    FDescription->setGeometry(42, FTop, 418, Height);
    QPalette P = FDescription->palette();
    P.setColor(QPalette::Base, FBack);
    P.setColor(QPalette::Text, FText);
    P.setColor(QPalette::Link, LinkColour);
    FDescription->setPalette(P);
    FDescription->document()->setDefaultFont(LatoFont(10, false));
    FDescription->setHtml(QStringLiteral("<html><body>") + ToQ(CalendarDescriptionHTML(HTML, PlainText)) +
                          QStringLiteral("</body></html>"));
    // The fully encoded form turns the parsed link back into a plain address string, which
    // LinkClicked can check like any other.
    connect(FDescription, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& Link) { LinkClicked(Link.toString(QUrl::FullyEncoded)); });
    FTop += Height + 4;
}

void TEventDetailsForm::AddLinks(const TComboEvent& Event)
{
    const std::vector<std::string> Links = EventDetailLinks(Event);
    if (Links.empty())
        return;
    FTop += 12;
    Heading(QStringLiteral("Links"));
    // The meeting address has its own line in the Meeting section and is not repeated here.
    for (const std::string& Link : Links)
        if (Link != Event.MeetingURL)
            AddLink(Link);
}

// The one way out for both kinds of link. Links in the description have not passed AddLink's test,
// so the check has to be here; a rejected address does nothing.
void TEventDetailsForm::LinkClicked(const QString& URL)
{
    GuardedCall(this, QStringLiteral("Unable to open the link: "), [&] {
        const std::string Address = FromQ(URL);
        if (CalendarSafeLink(Address))
            FOpenLink(Address);
    });
}

// Prefers the times of the occurrence and falls back, separately for start and end, to the event's
// date and minutes when one is zero.
QString EventWhenText(const TComboEvent& Event)
{
    const TLocalDateTime Start = Event.OccurrenceStart.IsZero()
                                     ? TLocalDateTime::FromDayMinute(Event.EventDate, Event.StartMinute)
                                     : Event.OccurrenceStart;
    const TLocalDateTime End = Event.OccurrenceEnd.IsZero()
                                   ? TLocalDateTime::FromDayMinute(Event.EventDate, Event.EndMinute)
                                   : Event.OccurrenceEnd;
    QString Text = FormatLongDate(Start.Day());
    if (Event.IsAllDay) {
        Text += QStringLiteral("\nAll day");
        // The end of an all-day event is exclusive. From day 100 to day 103 it adds "through" day
        // 102, hence the day taken off; from 100 to 101 it is a single day and adds nothing.
        if (Start.Day() + 1 < End.Day())
            Text += QStringLiteral(" through ") + FormatMonthDayYear(TLocalDateTime{End.Seconds - SecondsPerDay}.Day());
    } else {
        Text += QLatin1Char('\n') + FormatClockShort(Start.MinuteOfDay()) + QString::fromUtf8(" \u2013 ");
        // The end date appears only when the event ends on another day, such as one from 23:00 to
        // 01:00.
        if (End.Day() != Start.Day())
            Text += FormatMonthDayYear(End.Day()) + QLatin1Char(' ');
        Text += FormatClockShort(End.MinuteOfDay()) + QStringLiteral("\nYour time zone");
        if (!Event.OriginalTimeZone.empty())
            Text += QStringLiteral("\nOriginal time zone: ") + ToQ(Event.OriginalTimeZone);
    }
    if (Event.Recurring)
        Text += QStringLiteral("\nRepeating event");
    return Text;
}

int ShowRemoteEventDialog(QWidget* AOwner, const TComboEvent& Event, const QString& CalendarName, bool DarkMode)
{
    // No opener is given, so links go to the system browser. The form is gone when the result is
    // returned, so the caller has only the number to act on.
    TEventDetailsForm Form(AOwner, Event, CalendarName, DarkMode);
    return Form.ShowEventModal();
}

int ShowLocalEventDialog(QWidget* AOwner, const TComboEvent& Event, const QString& CalendarName,
                         const TCalendarPalette& Palette, bool DarkMode)
{
    TEventEditorDialog Dialog(AOwner, Palette);
    Dialog.setObjectName(QStringLiteral("LocalEventDetailsDialog"));
    PlaceDialog(Dialog, QStringLiteral("Event details"), 480, 245);
    QWidget* Bar = AddTopBar(&Dialog, 480, Palette.Background);
    AddBarButton(Dialog, Bar, QStringLiteral("Edit"), QRect(200, 10, 80, 32), ModalResultEdit, DarkMode);
    AddBarButton(Dialog, Bar, QStringLiteral("Delete"), QRect(290, 10, 80, 32), ModalResultDelete, DarkMode);
    AddBarButton(Dialog, Bar, QStringLiteral("Close"), QRect(380, 10, 80, 32), ModalResultClose, DarkMode);
    // Uses the stored date and minutes directly, unlike EventWhenText, which looks at the
    // occurrence times first.
    const QString When =
        FormatLongDate(Event.EventDate) +
        (Event.IsAllDay ? QStringLiteral("   All day")
                        : QStringLiteral("   ") + ToQ(FormatEventTime(Event.StartMinute)) + QStringLiteral(" - ") +
                              ToQ(FormatEventTime(Event.EndMinute)));
    const struct {
        QString Text;
        QRect Bounds;
        int Size;
        bool Bold;
        const char* Name;
    } Labels[] = {{ToQ(Event.Title), QRect(24, 70, 430, 30), 14, true, "Title"},
                  {When, QRect(24, 120, 430, 26), 10, false, "When"},
                  {QStringLiteral("Calendar: ") + CalendarName, QRect(24, 164, 430, 26), 10, false, "Calendar"}};
    for (const auto& L : Labels) {
        auto* Label = new QLabel(L.Text, &Dialog);
        Label->setObjectName(QString::fromUtf8(L.Name));
        Label->setTextFormat(Qt::PlainText);
        Label->setFont(LatoFont(L.Size, L.Bold));
        Label->setGeometry(L.Bounds);
    }
    return Dialog.ShowEventModal();
}

#include "uEventDetailsForm.moc"
