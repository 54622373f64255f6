// The event details: the dialog of a connected calendar's event with a hostile description, the
// small dialog of a local event, and what the view does with the choice made in them. Modal
// dialogs are driven by watchers that wait for them to open (offscreen).
#include "CalendarUiTestSupport.h"
#include "uEventDetailsForm.h"
#include "uLumivaneError.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QtTest/QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace calendartest;

namespace {

// Runs Work on the modal dialog named Name as soon as it is open (polled, with a generous
// deadline after which every open modal dialog is closed and the test fails).
void WhenDialogOpens(const QString& Name, std::function<void(QWidget*)> Work)
{
    // The timer belongs to the application, so it outlives this call. Callers arm their watchers
    // first and then make the call that blocks in the modal dialog, whose event loop fires the
    // timer. Several watchers can wait side by side, because each one reacts to its own object
    // name and lets other dialogs pass.
    auto* Poll = new QTimer(qApp);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The connection owns this lambda and with it Work. deleteLater puts the end of the timer off
    // until Work has returned, and stop keeps it from firing again if Work runs the event loop
    // itself. Both branches do this, so a watcher acts at most once.
    QObject::connect(Poll, &QTimer::timeout, [Poll, Name, Work = std::move(Work), Deadline] {
        QWidget* Dialog = QApplication::activeModalWidget();
        if (Dialog && Dialog->objectName() == Name) {
            Poll->deleteLater();
            Poll->stop();
            Work(Dialog);
        } else if (std::chrono::steady_clock::now() > Deadline) {
            Poll->deleteLater();
            Poll->stop();
            ADD_FAILURE() << "dialog " << Name.toStdString() << " did not open";
            // Closing the open dialogs lets the blocked calls return, so a dialog that never came
            // ends as a failed test rather than as a hanging one.
            while (QWidget* Open = QApplication::activeModalWidget())
                Open->close();
        }
    });
    Poll->start(5);
}

// Takes the first push button whose object name or caption equals the text exactly. The object
// name matters for the answer buttons: the current answer is captioned with a check mark, as in "✓
// Yes", so "Yes" can find it only by name. With no match the dialog is closed, so that the caller
// blocked in it gets control back.
void ClickButton(QWidget* Dialog, const QString& ObjectNameOrText)
{
    for (QPushButton* B : Dialog->findChildren<QPushButton*>())
        if (B->objectName() == ObjectNameOrText || B->text() == ObjectNameOrText) {
            B->click();
            return;
        }
    ADD_FAILURE() << "no button " << ObjectNameOrText.toStdString();
    Dialog->close();
}

// Arms a watcher for the yes/no question and must be called before the action that raises it.
// Text, if given, receives "title | question"; the pointer is written when the box opens, so the
// string has to live until the blocking call is over.
void AnswerConfirmation(bool Yes, QString* Text = nullptr)
{
    WhenDialogOpens(QStringLiteral("ConfirmDialog"), [Yes, Text](QWidget* W) {
        auto* Box = static_cast<QMessageBox*>(W);
        if (Text)
            *Text = Box->windowTitle() + QStringLiteral(" | ") + Box->text();
        // The question quotes the event's title, which may hold markup. With the plain text format
        // it is shown literally instead of being interpreted.
        EXPECT_EQ(Box->textFormat(), Qt::PlainText);
        Box->button(Yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
}

// A view whose editor and remote writes are recorded; the details are its own.
class TDetailsView : public TComboCalendarView {
public:
    TDetailsView() : TComboCalendarView(nullptr, TestNow) {}

    // One line per choice that got through, in call order, for example "edit Standup one" or
    // "delete Standup series". A choice that is cancelled adds nothing, so one comparison of the
    // whole list also proves what did not happen.
    std::vector<std::string> Calls;
    std::string Failure; // raised by the next writes when not empty

    // Stands in for the real editor, so that choosing Edit opens no further dialog. Returning
    // false tells the view that nothing was saved.
    bool ShowEventEditor(const TComboEvent& Event, bool IsNew, bool, bool EditSeries) override
    {
        Calls.push_back("edit " + Event.Title + (IsNew ? " new" : "") + (EditSeries ? " series" : " one"));
        return false;
    }
    void DeleteRemoteEvent(const TComboEvent& Event, bool DeleteSeries) override
    {
        Write("delete " + Event.Title + (DeleteSeries ? " series" : " one"));
    }
    void RespondToRemoteEvent(const TComboEvent& Event, const std::string& Response) override
    {
        Write("respond " + Event.Title + " " + Response);
    }

private:
    // Throws before it records, so a failed write leaves no trace in Calls. Failure is not cleared
    // here and stays in force until a test empties it.
    void Write(const std::string& Call)
    {
        if (!Failure.empty())
            throw ELumivaneError(Failure);
        Calls.push_back(Call);
    }
};

// A description written to do harm: scripts, frames, handlers, links with other schemes,
// remote and local images, style sheets and nesting far beyond any real mail program.
std::string HostileDescription()
{
    // The address with "a=1&amp;b=2" is the one link here that the dialog is expected to keep;
    // decoded it reads "a=1&b=2", which is the form the tests compare. The words used in scripts,
    // styles and handlers (steal, background, alert) do not occur in the visible text, so finding
    // one of them in the panel means that code leaked into it.
    std::string HTML =
        "<html><head><link rel=\"stylesheet\" href=\"https://evil.example/s.css\"><style>body{background:"
        "url(https://evil.example/bg.png)}</style><script>document.location='https://evil.example/'</script></head>"
        "<body onload=\"steal()\"><p>Agenda for <b>Thursday</b></p>"
        "<img src=\"https://evil.example/pixel.gif\"><img src=\"file:///etc/hostname\">"
        "<a href=\"javascript:alert(document.cookie)\">Click me</a> "
        "<a href=\"data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==\">Data</a> "
        "<a href=\"https://docs.example.org/plan?a=1&amp;b=2\" onclick=\"steal()\">Plan</a>"
        "<iframe src=\"https://evil.example/frame\"></iframe><object data=\"https://evil.example/x.swf\"></object>";
    // Opens 200,000 elements inside each other around a single word, and the second loop closes
    // them in reverse order. At 11 characters for the opening pair and 13 for the closing pair
    // this adds about 2.4 million characters, which a parser that recursed for each level would
    // have to survive on its stack.
    for (int I = 0; I < 100000; ++I)
        HTML += "<div><span>";
    HTML += "bottom";
    for (int I = 0; I < 100000; ++I)
        HTML += "</span></div>";
    return HTML + "</body></html>";
}

// An event with every section of the dialog filled in, and markup in the fields that are shown as
// plain labels. The expected label list is derived from these values, so a change here has to be
// followed there. Tests that need another case copy the event and change single fields.
TComboEvent ConnectedEvent()
{
    TComboEvent E;
    E.Id = "remote-{00000000-0000-4000-8000-000000000001}";
    E.CalendarId = Team;
    E.Title = "<b>Quarterly</b> review <img src=\"https://evil.example/t.png\">";
    E.EventDate = May(21);
    E.StartMinute = 14 * 60;
    E.EndMinute = 15 * 60 + 30;
    E.IsRemote = true;
    // The full stop ends the sentence and is not part of the address: the location is shown with
    // it, while the Links section is expected to list the address without it.
    E.Location = "Room <i>4</i>, https://maps.example.com/room4.";
    E.HTMLDescription = HostileDescription();
    E.Description = "plain fallback";
    // Each entry covers one way to print a person. Carol has a name and an address and is the
    // organizer; Dave's name is his address in other capitals, so it is shown once; the third name
    // is markup and must appear literally. The statuses come in upper and lower case.
    E.Participants =
        R"([{"name":"Carol","address":"carol@example.org","status":"ACCEPTED","organizer":true},)"
        R"({"name":"DAVE@example.org","address":"dave@example.org","status":"needs-action"},)"
        R"({"name":"<script>x</script>","address":"eve@example.org","status":"DECLINED"}])";
    E.ResponseStatus = "ACCEPTED";
    E.ResourceURL = "https://dav.example.test/Team/review.ics";
    // The offset is in seconds relative to the start: -900 / 60 gives the "15 minutes before" in
    // the dialog.
    E.Reminders = R"([{"method":"popup","related":"start","offset":-900}])";
    E.WebURL = "https://calendar.example.com/event/1";
    E.MeetingURL = "https://meet.example.com/abc";
    E.ConferenceDetails = "Dial in: https://meet.example.com/abc (PIN 1234)";
    E.EventStatus = "CONFIRMED";
    // The second literal needs its own delimiter J, because its text contains a closing
    // parenthesis followed by a quote, which would end a plain raw string early. That attachment
    // has no title and an address that must not become a link, so it is expected to show as the
    // bare word "Attachment".
    E.Attachments = R"([{"title":"Slides","url":"https://files.example.com/slides.pdf"},)"
                    R"J({"title":"","url":"javascript:alert(1)"}])J";
    E.OriginalTimeZone = "America/New_York";
    E.OccurrenceStart = At(May(21), 14, 0);
    E.OccurrenceEnd = At(May(21), 15, 30);
    return E;
}

std::vector<std::string> Texts(const std::vector<QLabel*>& Labels)
{
    std::vector<std::string> Result;
    for (const QLabel* L : Labels)
        Result.push_back(L->text().toStdString());
    return Result;
}

// The labels of the dialog's content from top to bottom.
std::vector<QLabel*> ContentLabels(const TEventDetailsForm& Form)
{
    // findChildren returns the labels in the order of the object tree, not by their place on the
    // screen, hence the sort. It is stable, so labels at the same height keep their tree order.
    // The positions mean something once the form has been laid out, so show it first.
    std::vector<QLabel*> Labels;
    for (QLabel* L : Form.Content()->findChildren<QLabel*>())
        Labels.push_back(L);
    std::stable_sort(Labels.begin(), Labels.end(), [](QLabel* A, QLabel* B) { return A->y() < B->y(); });
    return Labels;
}

std::vector<std::string> BarButtons(const QWidget& Dialog)
{
    // Collects every push button of the dialog, not just those of a certain bar, and orders them
    // by their left edge. A new button anywhere in the dialog therefore changes the expected
    // lists.
    std::vector<QPushButton*> Buttons;
    for (QPushButton* B : Dialog.findChildren<QPushButton*>())
        Buttons.push_back(B);
    std::sort(Buttons.begin(), Buttons.end(), [](QPushButton* A, QPushButton* B) { return A->x() < B->x(); });
    std::vector<std::string> Result;
    for (QPushButton* B : Buttons)
        Result.push_back(B->text().toStdString());
    return Result;
}

QString BarButtonsText(const QWidget* Dialog)
{
    QStringList Captions;
    for (const std::string& Caption : BarButtons(*Dialog))
        Captions << QString::fromStdString(Caption);
    return Captions.join(QStringLiteral(", "));
}

// The place of the first anchor of the panel's document, in viewport coordinates.
QPoint FirstAnchor(QTextBrowser& Browser, QString& Href)
{
    // Walks the document block by block and fragment by fragment, since a link is a character
    // format on a fragment and not an object of its own. Without any anchor the result is a null
    // point and Href keeps its old value, so Href tells the caller whether a link was found.
    for (QTextBlock Block = Browser.document()->begin(); Block.isValid(); Block = Block.next())
        for (auto It = Block.begin(); !It.atEnd(); ++It) {
            const QTextFragment F = It.fragment();
            if (F.charFormat().isAnchor()) {
                Href = F.charFormat().anchorHref();
                QTextCursor Cursor(Browser.document());
                // One character past the start of the fragment puts the cursor inside the link. At
                // the start itself it would stand on the border to the text before it, and a click
                // there could miss the link.
                Cursor.setPosition(F.position() + 1);
                return Browser.cursorRect(Cursor).center();
            }
        }
    return {};
}

class EventDetailsTest : public CalendarFixture {
protected:
    TDetailsView& OpenDetailsView()
    {
        Details = std::make_unique<TDetailsView>();
        ShowAt(*Details);
        Details->AttachStore(&S.Store());
        return *Details;
    }
    // Kept in the fixture so that the view lives on after OpenDetailsView returns. As a member of
    // the derived class it is destroyed before the members of the base fixture.
    std::unique_ptr<TDetailsView> Details;
};

} // namespace

TEST_F(EventDetailsTest, AHostileConnectedEventIsShownAsTextWithSafeLinksOnly)
{
    std::vector<std::string> Opened;
    // The last argument replaces the step that opens an address, so clicks are collected in Opened
    // and no browser is started.
    TEventDetailsForm Form(nullptr, ConnectedEvent(), QStringLiteral("Team <b>calendar</b>"), false,
                           [&](const std::string& URL) { Opened.push_back(URL); });
    // Showing the form and handling the pending events settles sizes and positions, on which the
    // sorted label list and the click on the link below depend.
    Form.show();
    ProcessEvents();
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("Event details"));
    EXPECT_EQ(Form.size(), QSize(520, 660));
    EXPECT_EQ(BarButtons(Form), (std::vector<std::string>{"\u2713 Yes", "Maybe", "No", "Edit", "Delete", "Close"}));

    const std::vector<QLabel*> Labels = ContentLabels(Form);
    for (QLabel* L : Labels)
        EXPECT_EQ(L->textFormat(), Qt::PlainText) << L->text().toStdString();
    // The list pins both text and order. The meeting address appears once under Meeting although
    // the dial-in text contains it too, and it is not repeated under Links. Links holds the
    // addresses from the description, the location and the event's web page, in that order.
    EXPECT_EQ(Texts(Labels), (std::vector<std::string>{
                                 "<b>Quarterly</b> review <img src=\"https://evil.example/t.png\">",
                                 "When",
                                 "Thursday, May 21, 2026\n2:00 pm \u2013 3:30 pm\nYour time zone\n"
                                 "Original time zone: America/New_York",
                                 "3 participant(s)",
                                 "Carol  <carol@example.org>  \u00b7  Organizer",
                                 "DAVE@example.org  \u00b7  Pending",
                                 "<script>x</script>  <eve@example.org>  \u00b7  No",
                                 "Location",
                                 "Room <i>4</i>, https://maps.example.com/room4.",
                                 "Meeting",
                                 "Dial in: https://meet.example.com/abc (PIN 1234)",
                                 "https://meet.example.com/abc",
                                 "Calendar",
                                 "Team <b>calendar</b>",
                                 "Status",
                                 "CONFIRMED",
                                 "Reminders",
                                 "15 minutes before \u00b7 Notification",
                                 "Attachments",
                                 "Slides",
                                 "https://files.example.com/slides.pdf",
                                 "Attachment",
                                 "Description",
                                 "Links",
                                 "https://docs.example.org/plan?a=1&b=2",
                                 "https://maps.example.com/room4",
                                 "https://calendar.example.com/event/1",
                             }));

    // The description panel holds the text and the one safe link, nothing else, and loads nothing.
    TCalendarDescriptionView* Panel = Form.Description();
    ASSERT_NE(Panel, nullptr);
    // With both switches off the browser neither navigates to a clicked link nor hands it to the
    // desktop. It just emits anchorClicked, and the form decides what happens.
    EXPECT_FALSE(Panel->openLinks());
    EXPECT_FALSE(Panel->openExternalLinks());
    const QString Shown = Panel->document()->toPlainText();
    EXPECT_TRUE(Shown.contains(QStringLiteral("Agenda for Thursday"))) << Shown.toStdString();
    EXPECT_TRUE(Shown.contains(QStringLiteral("Click me")));
    for (const char* Absent : {"document.location", "steal", "background", "alert"})
        EXPECT_FALSE(Shown.contains(QString::fromUtf8(Absent))) << Absent;
    // The plain text cannot show attributes or image sources, so the panel's markup is searched as
    // well. The host evil.example stands for the style sheet, the images, the frame and the object
    // all at once.
    const QString Html = Panel->toHtml();
    for (const char* Absent : {"<img", "javascript:", "data:", "evil.example", "onclick", "<script", "<iframe"})
        EXPECT_FALSE(Html.contains(QString::fromUtf8(Absent))) << Absent;
    EXPECT_EQ(Panel->RefusedResources(), 0);
    QString Href;
    const QPoint Anchor = FirstAnchor(*Panel, Href);
    EXPECT_EQ(Href, QStringLiteral("https://docs.example.org/plan?a=1&b=2"));

    // A click on the panel's link goes to the system browser; the panel itself goes nowhere.
    QTest::mouseClick(Panel->viewport(), Qt::LeftButton, {}, Anchor);
    EXPECT_EQ(Opened, (std::vector<std::string>{"https://docs.example.org/plan?a=1&b=2"}));
    EXPECT_TRUE(Panel->source().isEmpty());
    EXPECT_TRUE(Panel->document()->toPlainText() == Shown);
    // A link line the same way; an address that is not safe is never opened.
    for (QLabel* L : Labels)
        if (L->text() == QStringLiteral("https://files.example.com/slides.pdf"))
            QTest::mouseClick(L, Qt::LeftButton);
    // The document no longer holds links with these schemes, so there is nothing to click.
    // Emitting the signal by hand reaches the form's own handler and proves that it refuses such
    // addresses independently of how the description was prepared.
    emit Panel->anchorClicked(QUrl(QStringLiteral("javascript:alert(1)")));
    emit Panel->anchorClicked(QUrl(QStringLiteral("file:///etc/hostname")));
    EXPECT_EQ(Opened, (std::vector<std::string>{"https://docs.example.org/plan?a=1&b=2",
                                                "https://files.example.com/slides.pdf"}));
}

TEST_F(EventDetailsTest, ALinkThatCannotBeOpenedIsReported)
{
    TComboEvent E = ConnectedEvent();
    // Without an HTML description the plain one is shown, and the address in it becomes a link
    // that FirstAnchor can find.
    E.HTMLDescription.clear();
    E.Description = "See https://docs.example.org/x";
    TEventDetailsForm Form(nullptr, E, QStringLiteral("Team"), true,
                           [](const std::string&) { throw ELumivaneError("Unable to open the system browser."); });
    Form.show();
    ProcessEvents();
    QString Href;
    const QPoint Anchor = FirstAnchor(*Form.Description(), Href);
    // The capture starts before the click, because the message is written while the click is
    // handled. The exception from the opener must end in the form: it may not travel out through
    // Qt's event handling.
    testsupport::StderrCapture Err;
    QTest::mouseClick(Form.Description()->viewport(), Qt::LeftButton, {}, Anchor);
    EXPECT_NE(Err.text().find("Unable to open the link: Unable to open the system browser."), std::string::npos);
}

// Whatever markup reaches the panel, it fetches and reads nothing.
TEST_F(EventDetailsTest, TheDescriptionPanelLoadsNoResource)
{
    TCalendarDescriptionView Panel(nullptr);
    // The check below means something only while this image exists. If the file were moved, the
    // resource would be invalid even for a panel that does read files.
    const QString Local = QString::fromStdString(testsupport::SourceDir() + "/assets/services/account-row-left.png");
    // The markup goes straight into the panel, past whatever the details form does with a
    // description. It names the same local image as a file address and as a bare path, and adds a
    // remote style sheet, a remote image and an embedded one.
    Panel.setHtml(QStringLiteral("<link rel=\"stylesheet\" href=\"https://evil.example/s.css\"><p>x<img src=\"file://") + Local + QStringLiteral("\"><img src=\"") + Local +
                  QStringLiteral("\"><img src=\"https://evil.example/p.gif\"><img src=\"data:image/png;base64,"
                                 "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==\"></p>"));
    Panel.show();
    ProcessEvents();
    (void)Panel.grab(); // paints every image the document holds
    // For a name that is not stored, resource() asks the document's loader again, so this is a
    // second, direct attempt to read the file in both spellings.
    for (const QString& Name : {QStringLiteral("file://") + Local, Local})
        EXPECT_FALSE(Panel.document()->resource(QTextDocument::ImageResource, QUrl(Name)).isValid()) << Name.toStdString();
}

TEST_F(EventDetailsTest, AnswerButtonsShowTheCurrentAnswer)
{
    // An event without an answer status offers no answer buttons at all, while "needs-action"
    // offers them without a check mark. The status is compared regardless of case, which the
    // lower-case "tentative" and the upper-case "DECLINED" cover.
    const struct {
        const char* Status;
        std::vector<std::string> Buttons;
    } Cases[] = {
        {"", {"Edit", "Delete", "Close"}},
        {"needs-action", {"Yes", "Maybe", "No", "Edit", "Delete", "Close"}},
        {"tentative", {"Yes", "\u2713 Maybe", "No", "Edit", "Delete", "Close"}},
        {"DECLINED", {"Yes", "Maybe", "\u2713 No", "Edit", "Delete", "Close"}},
    };
    for (const auto& C : Cases) {
        TComboEvent E = ConnectedEvent();
        E.ResponseStatus = C.Status;
        const TEventDetailsForm Form(nullptr, E, QStringLiteral("Team"), false);
        EXPECT_EQ(BarButtons(Form), C.Buttons) << C.Status;
    }
}

TEST_F(EventDetailsTest, WhenTextNamesDaysTimesAndRepeats)
{
    // Leaves StartMinute and EndMinute at their defaults, so the texts expected below can come
    // only from the occurrence times.
    const auto Event = [](TLocalDateTime Start, TLocalDateTime End, bool AllDay, bool Recurring) {
        TComboEvent E;
        E.EventDate = Start.Day();
        E.OccurrenceStart = Start;
        E.OccurrenceEnd = End;
        E.IsAllDay = AllDay;
        E.Recurring = Recurring;
        return E;
    };
    // The end of an all-day event is exclusive: May 3 to May 6 at midnight covers the 3rd, 4th and
    // 5th, hence "through May 5". The next case ends one day after it starts and so names no
    // second day.
    EXPECT_EQ(EventWhenText(Event(At(May(3), 0, 0), At(May(6), 0, 0), true, false)),
              QStringLiteral("Sunday, May 3, 2026\nAll day through May 5, 2026"));
    EXPECT_EQ(EventWhenText(Event(At(May(3), 0, 0), At(May(4), 0, 0), true, true)),
              QStringLiteral("Sunday, May 3, 2026\nAll day\nRepeating event"));
    // An event that crosses midnight repeats the date in front of its end time; without it, 1:05
    // am would seem to lie before the start.
    EXPECT_EQ(EventWhenText(Event(At(May(20), 22, 0), At(May(21), 1, 5), false, false)),
              QString::fromUtf8("Wednesday, May 20, 2026\n10:00 pm \u2013 May 21, 2026 1:05 am\nYour time zone"));
    // Without stored occurrence times the row's own day and minutes are used.
    TComboEvent Row;
    Row.EventDate = May(22);
    Row.StartMinute = 9 * 60;
    Row.EndMinute = 9 * 60 + 30;
    EXPECT_EQ(EventWhenText(Row), QString::fromUtf8("Friday, May 22, 2026\n9:00 am \u2013 9:30 am\nYour time zone"));
}

TEST_F(EventDetailsTest, ChoicesInConnectedDetailsReachTheWrites)
{
    TDetailsView& V = OpenDetailsView();
    TComboEvent Single = ConnectedEvent();
    Single.Title = "Review";
    TComboEvent Series = Single;
    Series.Title = "Standup";
    Series.Recurring = true;
    Series.SeriesId = "standup@example.test";

    // Both watchers are armed before OpenEventDetails, which returns only after the details and
    // the question that follows them have been closed. Question can therefore be checked right
    // after the call.
    QString Question;
    WhenDialogOpens(QStringLiteral("EventDetailsDialog"), [](QWidget* D) { ClickButton(D, QStringLiteral("Delete")); });
    AnswerConfirmation(true, &Question);
    V.OpenEventDetails(Single);
    EXPECT_EQ(Question, QStringLiteral("Delete event | Delete \"Review\" from the connected calendar?"));

    WhenDialogOpens(QStringLiteral("EventDetailsDialog"), [](QWidget* D) { ClickButton(D, QStringLiteral("Delete")); });
    AnswerConfirmation(false);
    V.OpenEventDetails(Single);

    QString Scope;
    // For a repeating event the question about the scope takes the place of the yes/no
    // confirmation, so no watcher for ConfirmDialog is set here.
    WhenDialogOpens(QStringLiteral("EventDetailsDialog"), [](QWidget* D) { ClickButton(D, QStringLiteral("Delete")); });
    WhenDialogOpens(QStringLiteral("RecurringScope"), [&](QWidget* D) {
        Scope = D->windowTitle() + QStringLiteral(" | ") + BarButtonsText(D);
        ClickButton(D, QStringLiteral("Entire series"));
    });
    V.OpenEventDetails(Series);
    EXPECT_EQ(Scope, QStringLiteral("Delete recurring event | This occurrence, Entire series, Cancel"));

    WhenDialogOpens(QStringLiteral("EventDetailsDialog"), [](QWidget* D) { ClickButton(D, QStringLiteral("Edit")); });
    WhenDialogOpens(QStringLiteral("RecurringScope"),
                    [](QWidget* D) { ClickButton(D, QStringLiteral("This occurrence")); });
    V.OpenEventDetails(Series);

    WhenDialogOpens(QStringLiteral("EventDetailsDialog"), [](QWidget* D) { ClickButton(D, QStringLiteral("Edit")); });
    WhenDialogOpens(QStringLiteral("RecurringScope"), [](QWidget* D) { ClickButton(D, QStringLiteral("Cancel")); });
    V.OpenEventDetails(Series);

    // An answer goes to the write without asking for a scope, even for a series. The event is
    // already accepted, and choosing Yes again is still sent.
    for (const char* Answer : {"Yes", "Maybe", "No"}) {
        WhenDialogOpens(QStringLiteral("EventDetailsDialog"),
                        [Answer](QWidget* D) { ClickButton(D, QString::fromUtf8(Answer)); });
        V.OpenEventDetails(Series);
    }
    WhenDialogOpens(QStringLiteral("EventDetailsDialog"), [](QWidget* D) { ClickButton(D, QStringLiteral("Close")); });
    V.OpenEventDetails(Single);

    // Nine openings give six entries. The three without one are the deletion answered with No, the
    // scope question answered with Cancel, and the dialog left with Close.
    EXPECT_EQ(V.Calls, (std::vector<std::string>{"delete Review one", "delete Standup series", "edit Standup one",
                                                 "respond Standup ACCEPTED", "respond Standup TENTATIVE",
                                                 "respond Standup DECLINED"}));

    // A write that fails says why and changes nothing.
    V.Failure = "The event changed on the server. Refresh it and try again.";
    testsupport::StderrCapture Err;
    WhenDialogOpens(QStringLiteral("EventDetailsDialog"), [](QWidget* D) { ClickButton(D, QStringLiteral("Maybe")); });
    V.OpenEventDetails(Single);
    EXPECT_NE(Err.text().find("Unable to update event: The event changed on the server. Refresh it and try again."),
              std::string::npos);
}

TEST_F(EventDetailsTest, ALocalEventHasItsSmallDialog)
{
    const std::string Id = S.AddLocalEvent(Home, "<script>alert(1)</script> & <b>lunch</b>", May(20), 12 * 60, 13 * 60);
    TDetailsView& V = OpenDetailsView();
    V.RefreshWeek();
    // Looks the event up afresh on each call, because the view replaces its list when it reloads.
    // An event with an empty Id stands for "not there", which the check after the deletion relies
    // on.
    const auto Loaded = [&] {
        for (const TComboEvent& E : V.Events())
            if (E.Id == Id)
                return E;
        return TComboEvent();
    };
    ASSERT_EQ(Loaded().Id, Id);

    std::vector<std::string> Shown;
    WhenDialogOpens(QStringLiteral("LocalEventDetailsDialog"), [&](QWidget* D) {
        EXPECT_EQ(D->size(), QSize(480, 245));
        for (const char* Name : {"Title", "When", "Calendar"}) {
            auto* L = D->findChild<QLabel*>(QString::fromUtf8(Name));
            ASSERT_NE(L, nullptr) << Name;
            EXPECT_EQ(L->textFormat(), Qt::PlainText);
            Shown.push_back(L->text().toStdString());
        }
        EXPECT_EQ(BarButtons(*D), (std::vector<std::string>{"Edit", "Delete", "Close"}));
        ClickButton(D, QStringLiteral("Edit"));
    });
    V.OpenEventDetails(Loaded());
    EXPECT_EQ(Shown, (std::vector<std::string>{"<script>alert(1)</script> & <b>lunch</b>",
                                               "Wednesday, May 20, 2026   12:00 PM - 1:00 PM", "Calendar: Home"}));
    // The recorded editor call returns false, so the event is unchanged and can be used again for
    // the deletions below.
    EXPECT_EQ(V.Calls, (std::vector<std::string>{"edit <script>alert(1)</script> & <b>lunch</b> one"}));

    // Delete asks first; No keeps the event, Yes deletes it and the view shows it gone.
    WhenDialogOpens(QStringLiteral("LocalEventDetailsDialog"), [](QWidget* D) { ClickButton(D, QStringLiteral("Delete")); });
    AnswerConfirmation(false);
    V.OpenEventDetails(Loaded());
    EXPECT_NE(S.LocalEvent(Id), "(none)");

    QString Question;
    WhenDialogOpens(QStringLiteral("LocalEventDetailsDialog"), [](QWidget* D) { ClickButton(D, QStringLiteral("Delete")); });
    AnswerConfirmation(true, &Question);
    V.OpenEventDetails(Loaded());
    EXPECT_EQ(Question, QStringLiteral("Delete event | Delete \"<script>alert(1)</script> & <b>lunch</b>\"?"));
    EXPECT_EQ(S.LocalEvent(Id), "(none)");
    // No refresh is requested between the deletion and this check, so the view must have reloaded
    // its events on its own.
    EXPECT_EQ(Loaded().Id, "");

    // An event that is already gone cannot be deleted, and says so.
    TComboEvent Gone;
    // Carries the Id that was just deleted. The dialog still opens, since it shows the event it is
    // given; the missing row comes to light when the deletion is carried out.
    Gone.Id = Id;
    Gone.CalendarId = Home;
    Gone.Title = "Gone";
    Gone.EventDate = May(20);
    testsupport::StderrCapture Err;
    WhenDialogOpens(QStringLiteral("LocalEventDetailsDialog"), [](QWidget* D) { ClickButton(D, QStringLiteral("Delete")); });
    AnswerConfirmation(true);
    V.OpenEventDetails(Gone);
    EXPECT_NE(Err.text().find("Unable to update event: This event could not be deleted."), std::string::npos);
}

// A write the view refuses (here: the calendar was removed meanwhile) raises, and the main window
// is not told that anything was written.
TEST_F(EventDetailsTest, ARefusedWriteAnnouncesNothing)
{
    // The plain view is used here on purpose: TDetailsView overrides the delete and the answer
    // with recorders, so they would never reach the check for the calendar.
    TComboCalendarView V(nullptr, TestNow);
    V.AttachStore(&S.Store());
    int Written = 0;
    QObject::connect(&V, &TComboCalendarView::OnCalendarWrite, [&] { ++Written; });
    TComboEvent Gone = ConnectedEvent();
    Gone.CalendarId = "caldav-{00000000-0000-4000-8000-0000000000FF}";
    // Covers each kind of remote write, as every one has to find the calendar before it does
    // anything else. The times 600 and 660 are minutes of the day, 10:00 to 11:00.
    const std::vector<std::function<void()>> Writes = {
        [&] { V.SaveRemoteEvent(Gone.CalendarId, Gone, false, "T", May(21), 600, 660, {}, {}, false, false, ""); },
        [&] { V.DeleteRemoteEvent(Gone, false); },
        [&] { V.MoveRemoteEvent(Gone, May(22), 600); },
        [&] { V.RespondToRemoteEvent(Gone, "ACCEPTED"); },
    };
    for (const auto& Write : Writes) {
        try {
            Write();
            // Reached only if the write did not throw.
            ADD_FAILURE() << "written";
        } catch (const ELumivaneError& Error) {
            EXPECT_STREQ(Error.what(), "The connected calendar was not found.");
        }
    }
    EXPECT_EQ(Written, 0);
}
