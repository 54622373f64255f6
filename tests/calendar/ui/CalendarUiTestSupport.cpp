/*
 * Sets up a Qt application for the whole test program, a calendar store on a temporary database
 * file, and mouse input sent straight to a view's canvas. Calendars and events go in through the
 * store or through a separate SQLite connection to its file, and the checking queries read that
 * file, so they see what was stored and not what a view holds. The hit helpers read the lists left
 * by a paint, so a test paints first and then looks up hits or clicks.
 */
#include "CalendarUiTestSupport.h"

#include "QtTestApplication.h"
#include "uCalendarPaintBox.h"
#include "uLumivaneError.h"
#include "uPaths.h"
#include "uSqlite.h"

#include <QDir>
#include <QFontDatabase>
#include <QLocale>

#include <gtest/gtest.h>

namespace calendartest {

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        app_ = testsupport::MakeTestApplication("calendar_ui_tests");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The font database needs a living application object, so the fonts are loaded after app_
        // is made.
        const QDir Fonts(QString::fromStdString(AssetsPath("fonts/")));
        for (const QString& File : Fonts.entryList({QStringLiteral("*.ttf")}))
            QFontDatabase::addApplicationFont(Fonts.filePath(File));
    }
    // Ends the application while main still runs; otherwise it would last until googletest deletes
    // its environments at exit.
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

// Exists for its initializer, which registers the environment before main starts. googletest takes
// ownership of the object, so nothing here deletes it.
const auto* const registered = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

void SendMouse(TComboCalendarView& View, QEvent::Type Type, QPoint At, Qt::MouseButton Button, Qt::MouseButtons Buttons)
{
    QWidget* Canvas = View.Canvas();
    const QPointF Local(At);
    QMouseEvent Event(Type, Local, Local, QPointF(Canvas->mapToGlobal(At)), Button, Buttons, Qt::NoModifier);
    // sendEvent delivers synchronously, so the canvas has handled the event when this returns.
    QApplication::sendEvent(Canvas, &Event);
}

} // namespace

void TRecordingView::MoveRemoteEvent(const TComboEvent& Event, TDayNumber NewDate, int32_t NewStart)
{
    // Throws before recording, so a failed move leaves RemoteMoves as it was. The text is not
    // cleared here: later moves fail too until the test empties it.
    if (!RemoteFailure.empty())
        throw ELumivaneError(RemoteFailure);
    RemoteMoves.push_back({Event, NewDate, NewStart});
}

// Members are initialized in declaration order, folder, path, store, and each needs the one
// before. Destruction runs backwards, so the store goes before the folder.
TTestStore::TTestStore() : File_(Dir_.file("combo-calendar.sqlite3")), Store_(std::make_unique<TComboCalendarStore>(File_))
{
}

void TTestStore::AddLocalCalendar(const std::string& Id, const std::string& Name, const std::string& Color, bool Visible)
{
    // Writes past the store through a connection that lives for this call. Nothing here tells an
    // open view, so the fixture adds its calendars before opening one.
    TSqlConnection Db(File_);
    TSqlStatement I(Db, "INSERT INTO calendars(id,name,color,visible,is_sample) VALUES(:id,:name,:color,:visible,1)");
    I.Bind(":id", Id);
    I.Bind(":name", Name);
    I.Bind(":color", Color);
    I.Bind(":visible", Visible);
    I.Execute();
}

std::string TTestStore::AddLocalEvent(const std::string& CalendarId, const std::string& Title, TDayNumber Day, int Start,
                                      int End)
{
    std::string Id;
    // A refused event is a non-fatal failure that names the title; the test goes on with whatever
    // Id holds. Start and End are minutes of the day, so 9:00 is 540.
    EXPECT_TRUE(Store_->CreateLocalEvent(CalendarId, Title, Day, Start, End, Id)) << Title;
    return Id;
}

void TTestStore::AddRemoteCalendar(const std::string& Id, const std::string& Name)
{
    // Account and user are the same for each call, so a second call adds another calendar to the
    // same account.
    Store_->AddRemoteCalendars("{5D1C1E8A-2222-4A3B-8C4D-1234567890AB}", "ann@example.test",
                               {{Id, Name, "https://dav.example.test/" + Name + "/", isAdvertised, ckGeneric}});
}

void TTestStore::ReplaceOccurrences(const std::string& CalendarId, TDayNumber First, TDayNumber End,
                                    const TCalendarOccurrences& Occurrences)
{
    Store_->ReplaceRemoteOccurrences(CalendarId, First, End, Occurrences);
}

std::string TTestStore::LocalEvent(const std::string& Id)
{
    TSqlConnection Db(File_);
    TSqlStatement Q(Db, "SELECT event_date, start_minute, end_minute FROM events WHERE id=:id");
    Q.Bind(":id", Id);
    // A missing event gives a text that can be compared like any other result.
    if (!Q.Step())
        return "(none)";
    return Q.ColumnText(0) + " " + Q.ColumnText(1) + " " + Q.ColumnText(2);
}

std::vector<std::string> TTestStore::CachedRows(const std::string& Title)
{
    TSqlConnection Db(File_);
    TSqlStatement Q(Db, "SELECT event_date, start_minute, end_minute, occurrence_start FROM remote_occurrences WHERE "
                        "title=:title ORDER BY event_date");
    Q.Bind(":title", Title);
    std::vector<std::string> Rows;
    while (Q.Step())
        Rows.push_back(Q.ColumnText(0) + " " + Q.ColumnText(1) + " " + Q.ColumnText(2) + " " + Q.ColumnText(3));
    return Rows;
}

TCalendarOccurrence Occurrence(const std::string& Title, TLocalDateTime Start, TLocalDateTime End, bool AllDay)
{
    TCalendarOccurrence O;
    // UID and resource are derived from the title, "Offsite@uid" and "/dav/Offsite.ics" for
    // example, so different titles make different occurrences.
    O.UID = Title + "@uid";
    O.Title = Title;
    O.StartLocal = Start;
    O.EndLocal = End;
    O.AllDay = AllDay;
    O.ResourceURL = "/dav/" + Title + ".ics";
    return O;
}

TLocalDateTime At(TDayNumber Day, int Hour, int Minute)
{
    return TLocalDateTime::FromDayMinute(Day, Hour * 60 + Minute);
}

void ProcessEvents()
{
    // Handling one event can post others, such as a paint after a layout, so one round may not be
    // enough. Three is a fixed number, not a wait for an empty queue.
    for (int I = 0; I < 3; ++I)
        QCoreApplication::processEvents();
}

void ShowAt(QWidget& View, int Width, int Height)
{
    View.resize(Width, Height);
    View.show();
    ProcessEvents();
}

QImage PaintCanvas(TComboCalendarView& View)
{
    // RGB32 has no transparency, so pixels can be compared with plain opaque colours.
    return View.Canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

std::vector<std::string> HitTitles(const TComboCalendarView& View)
{
    std::vector<std::string> Titles;
    // EventIndex points into Events(). Pane 0 adds no suffix, while a "Review" drawn in pane 2
    // becomes "Review@2".
    for (const TCalendarHit& H : View.Hits())
        Titles.push_back(View.Events()[static_cast<size_t>(H.EventIndex)].Title +
                         (H.PaneIndex ? "@" + std::to_string(H.PaneIndex) : std::string()));
    return Titles;
}

TCalendarHit HitOf(const TComboCalendarView& View, const std::string& Title)
{
    for (const TCalendarHit& H : View.Hits())
        if (View.Events()[static_cast<size_t>(H.EventIndex)].Title == Title)
            return H;
    // The failure does not stop the caller, which goes on with a default hit.
    ADD_FAILURE() << "no hit for " << Title;
    return {};
}

std::vector<std::string> DateHitDays(const TComboCalendarView& View)
{
    std::vector<std::string> Days;
    for (const TCalendarDateHit& H : View.DateHits())
        Days.push_back(FormatDayText(H.Value));
    return Days;
}

void Press(TComboCalendarView& View, QPoint At)
{
    SendMouse(View, QEvent::MouseButtonPress, At, Qt::LeftButton, Qt::LeftButton);
}

void MoveTo(TComboCalendarView& View, QPoint At, bool Held)
{
    // A move has no button of its own; a drag shows in the held buttons alone.
    SendMouse(View, QEvent::MouseMove, At, Qt::NoButton, Held ? Qt::LeftButton : Qt::NoButton);
}

void Release(TComboCalendarView& View, QPoint At)
{
    SendMouse(View, QEvent::MouseButtonRelease, At, Qt::LeftButton, Qt::NoButton);
}

void Click(TComboCalendarView& View, QPoint At)
{
    Press(View, At);
    Release(View, At);
}

bool SaveArtifact(const QImage& Image, const std::string& Name)
{
    const std::string Folder = testsupport::BuildDir() + "test-artifacts/calendar_ui/";
    if (!ForceDirectories(Folder))
        return false;
    return Image.save(QString::fromStdString(Folder + Name + ".png"));
}

CalendarFixture::CalendarFixture()
{
    S.AddLocalCalendar(Home, "Home", "#aa0000");
    S.AddLocalCalendar(Work, "Work", "#00aa00");
    S.AddRemoteCalendar(Team, "Team");
}

TRecordingView& CalendarFixture::Open()
{
    // Opening again replaces the view and ends the life of the reference returned earlier.
    View = std::make_unique<TRecordingView>();
    ShowAt(*View);
    // The view already has its size when the store is attached, and the paint that follows fills
    // the hit lists the tests read.
    View->AttachStore(&S.Store());
    PaintCanvas(*View);
    return *View;
}

} // namespace calendartest
