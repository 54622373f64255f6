#pragma once
// What the calendar's widget tests share: the application with the bundled fonts and an
// English locale, a store on a temporary file with calendars the test fills, a view whose
// hand-overs to the editor, the details and the remote writes are recorded, pointer events on
// the canvas, and screenshots kept as test artifacts.
#include "TestSupport.h"
#include "uComboCalendarView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>

#include <memory>
#include <string>
#include <vector>

namespace calendartest {

inline TDayNumber May(int Day)
{
    return EncodeDayNumber(2026, 5, Day);
}

// Wednesday 20 May 2026, 12:34: the "now" of every view the tests make.
inline TLocalDateTime TestNow()
{
    return TLocalDateTime::FromDayMinute(May(20), 12 * 60 + 34);
}

// A view that records its hand-overs instead of opening the editor or the details.
class TRecordingView : public TComboCalendarView {
public:
    explicit TRecordingView(TClock Clock = TestNow) : TComboCalendarView(nullptr, std::move(Clock)) {}

    struct Opened {
        TComboEvent Event;
        bool IsNew = false, FromGrid = false, EditSeries = false;
    };
    std::vector<TComboEvent> Details;
    std::vector<Opened> Editors;
    struct Move {
        TComboEvent Event;
        TDayNumber NewDate = 0;
        int32_t NewStart = 0;
    };
    std::vector<Move> RemoteMoves;
    std::string RemoteFailure; // raised by the next remote moves when not empty

    void OpenEventDetails(const TComboEvent& Event) override { Details.push_back(Event); }
    bool ShowEventEditor(const TComboEvent& Event, bool IsNew, bool FromGrid, bool EditSeries) override
    {
        Editors.push_back({Event, IsNew, FromGrid, EditSeries});
        return false;
    }
    void MoveRemoteEvent(const TComboEvent& Event, TDayNumber NewDate, int32_t NewStart) override;
};

// A store on a temporary file. Local calendars are written directly (the system itself never
// makes them); connected ones are registered and filled as a sync would.
class TTestStore {
public:
    TTestStore();
    TComboCalendarStore& Store() { return *Store_; }
    void AddLocalCalendar(const std::string& Id, const std::string& Name, const std::string& Color, bool Visible = true);
    // Returns the event's id.
    std::string AddLocalEvent(const std::string& CalendarId, const std::string& Title, TDayNumber Day, int Start, int End);
    void AddRemoteCalendar(const std::string& Id, const std::string& Name);
    void ReplaceOccurrences(const std::string& CalendarId, TDayNumber First, TDayNumber End,
                            const TCalendarOccurrences& Occurrences);
    // "day start end" of a local event, or of the cached rows of an occurrence by title.
    std::string LocalEvent(const std::string& Id);
    std::vector<std::string> CachedRows(const std::string& Title);
    std::string File() const { return File_; }

private:
    testsupport::TempDir Dir_;
    std::string File_;
    std::unique_ptr<TComboCalendarStore> Store_;
};

TCalendarOccurrence Occurrence(const std::string& Title, TLocalDateTime Start, TLocalDateTime End, bool AllDay = false);
TLocalDateTime At(TDayNumber Day, int Hour, int Minute);

// Shows the view at a fixed size on the offscreen screen and lets it lay itself out.
void ShowAt(QWidget& View, int Width = 1240, int Height = 860);
void ProcessEvents();

// Paints the whole canvas (as a paint event would) and returns the picture; the hit lists
// are those of this paint.
QImage PaintCanvas(TComboCalendarView& View);

// Titles of the drawn events, in drawing order, with their pane.
std::vector<std::string> HitTitles(const TComboCalendarView& View);
// The hit of the event titled Title; fails the test when there is none.
TCalendarHit HitOf(const TComboCalendarView& View, const std::string& Title);
// Days of the drawn date cells, as "yyyy-mm-dd".
std::vector<std::string> DateHitDays(const TComboCalendarView& View);

// Pointer events on the canvas, in canvas coordinates.
void Press(TComboCalendarView& View, QPoint At);
void MoveTo(TComboCalendarView& View, QPoint At, bool Held = true);
void Release(TComboCalendarView& View, QPoint At);
void Click(TComboCalendarView& View, QPoint At);

// Saves Image as <build>/test-artifacts/calendar_ui/<Name>.png; false when it could not.
bool SaveArtifact(const QImage& Image, const std::string& Name);

// The y of a minute of the time grid of a canvas GridHeight + 110 high.
inline int MinuteY(int GridHeight, int Minute)
{
    return Minute * GridHeight / 1440 + 98;
}

// Home and Work (local, red and green) and Team (connected, the default blue).
inline const std::string Home = "local-home";
inline const std::string Work = "local-work";
inline const std::string Team = "caldav-{0A6B1F44-6B7E-4E0C-9D40-2F1B5C0D9E11}";

// A store with Home, Work and Team, and the view the test opens on it.
class CalendarFixture : public ::testing::Test {
protected:
    CalendarFixture();
    // The view on the store, shown and painted.
    TRecordingView& Open();

    TTestStore S;
    std::unique_ptr<TRecordingView> View;
};

} // namespace calendartest
