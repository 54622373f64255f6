// Painting the calendar canvas into a QImage (a month with 2,000 occurrences, a year with
// 20,000, a week with 2,000) against QPainter drawing the same number of filled rounded
// rectangles with their text (the limit); and the Calendar page switching to the month,
// three-month and year views over a 200,000-row cache, against reading those ranges whole.
// Each benchmark reports ours_ms, limit_ms and their ratio as counters.
#include "BenchCalendarCache.h"
#include "uCalendarPaintBox.h"
#include "uCalendarPainter.h"
#include "uComboCalendarView.h"
#include "uPaths.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLocale>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>

using namespace benchcache;

namespace {

constexpr int CanvasWidth = 1000;

double Milliseconds(std::chrono::steady_clock::duration D)
{
    return std::chrono::duration<double, std::milli>(D).count();
}

const TComboCalendarInfos& ThreeCalendars()
{
    static const TComboCalendarInfos Infos = {{"c1", "Home", "#aa0000", true, true},
                                              {"c2", "Team", "#3488d8", true, false},
                                              {"c3", "Work", "#00aa00", true, true}};
    return Infos;
}

// Count timed events (one in ten all day) spread over [First, First + Days), ordered by day and
// start minute as the store delivers them.
TComboEvents SpreadEvents(int Count, TDayNumber First, int Days)
{
    std::mt19937 Random(7);
    TComboEvents Events;
    for (int I = 0; I < Count; ++I) {
        TComboEvent E;
        E.Id = "local-" + std::to_string(I);
        E.CalendarId = ThreeCalendars()[static_cast<size_t>(I % 3)].Id;
        E.Color = ThreeCalendars()[static_cast<size_t>(I % 3)].Color;
        E.Title = "Meeting number " + std::to_string(I);
        E.EventDate = First + static_cast<TDayNumber>(Random() % static_cast<unsigned>(Days));
        E.IsAllDay = I % 10 == 1;
        E.StartMinute = E.IsAllDay ? 0 : 8 * 60 + static_cast<int>(Random() % 600);
        E.EndMinute = E.IsAllDay ? 1440 : E.StartMinute + 30 + static_cast<int>(Random() % 60);
        FillDayMinuteOccurrenceTimes(E);
        Events.push_back(std::move(E));
    }
    std::stable_sort(Events.begin(), Events.end(), [](const TComboEvent& A, const TComboEvent& B) {
        return A.EventDate != B.EventDate ? A.EventDate < B.EventDate : A.StartMinute < B.StartMinute;
    });
    return Events;
}

// QPainter alone: Count filled rounded rectangles with a line of text each, laid out over the
// same canvas.
void PaintLimit(QImage& Image, int Count)
{
    QPainter P(&Image);
    P.fillRect(Image.rect(), QColor(250, 251, 253));
    QFont Font(QStringLiteral("Lato"));
    Font.setPointSize(9);
    P.setFont(Font);
    const int Columns = 20;
    const int Width = Image.width() / Columns;
    const int Rows = std::max(1, Count / Columns);
    const int Height = std::max(4, Image.height() / Rows);
    for (int I = 0; I < Count; ++I) {
        const QRect R((I % Columns) * Width, ((I / Columns) % Rows) * Height, Width - 2, Height - 2);
        P.setPen(Qt::NoPen);
        P.setBrush(QColor(184, 213, 240));
        P.drawRoundedRect(R, 3, 3);
        P.setPen(QColor(30, 42, 56));
        P.drawText(R, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QStringLiteral("Meeting number ") + QString::number(I));
    }
}

// PaintCalendar of Events in Mode (overlay on, three calendars) against the limit of Count
// rectangles.
void PaintAgainstLimit(benchmark::State& State, TCalendarViewMode Mode, int Count)
{
    TCalendarFrame F;
    F.Mode = Mode;
    F.Overlay = true;
    F.VisibleCalendars = 3;
    F.Width = CanvasWidth;
    F.Height = CalendarCanvasHeight(Mode, 7, 800, 0);
    CalendarRange(Mode, EncodeDayNumber(2026, 5, 20), 7, F.RangeStart, F.RangeEnd);
    TDayNumber LoadStart = F.RangeStart, LoadEnd = F.RangeEnd;
    WidenToWholeWeeks(Mode, LoadStart, LoadEnd);
    const TComboEvents Events = SpreadEvents(Count, LoadStart, LoadEnd - LoadStart);

    const auto B0 = std::chrono::steady_clock::now();
    TCalendarDayBook Book;
    Book.Build(Events, LoadStart, LoadEnd, {"c1", "c2", "c3"}, nullptr);
    const double BookMs = Milliseconds(std::chrono::steady_clock::now() - B0);

    TCalendarPaintInput In;
    In.Frame = F;
    In.Events = &Events;
    In.Book = &Book;
    In.VisibleCalendars = &ThreeCalendars();
    In.Palette = TCalendarPalette::ForMode(false);
    In.Now = TLocalDateTime::FromDayMinute(EncodeDayNumber(2026, 5, 20), 754);
    QImage Canvas(F.Width, F.Height, QImage::Format_RGB32);
    QImage Limit(F.Width, F.Height, QImage::Format_RGB32);
    TCalendarHits Hits;
    TCalendarDateHits DateHits;
    double OursMs = 0, LimitMs = 0;
    for (auto _ : State) {
        const auto T0 = std::chrono::steady_clock::now();
        {
            QPainter P(&Canvas);
            PaintCalendar(P, In, Hits, DateHits);
        }
        const auto T1 = std::chrono::steady_clock::now();
        PaintLimit(Limit, Count);
        const auto T2 = std::chrono::steady_clock::now();
        OursMs += Milliseconds(T1 - T0);
        LimitMs += Milliseconds(T2 - T1);
        State.SetIterationTime(std::chrono::duration<double>(T1 - T0).count());
    }
    const double N = static_cast<double>(State.iterations());
    State.counters["ours_ms"] = OursMs / N;
    State.counters["limit_ms"] = LimitMs / N;
    State.counters["ratio"] = LimitMs > 0 ? OursMs / LimitMs : 0;
    State.counters["day_book_ms"] = BookMs;
    State.counters["hits"] = static_cast<double>(Hits.size() + DateHits.size());
}

void BM_PaintMonth(benchmark::State& State)
{
    PaintAgainstLimit(State, cvMonth, 2000);
}
BENCHMARK(BM_PaintMonth)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PaintYear(benchmark::State& State)
{
    PaintAgainstLimit(State, cvYear, 20000);
}
BENCHMARK(BM_PaintYear)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PaintWeek(benchmark::State& State)
{
    PaintAgainstLimit(State, cvWeek, 2000);
}
BENCHMARK(BM_PaintWeek)->UseManualTime()->Unit(benchmark::kMillisecond);

// The Calendar page on the 200,000-row cache switching from the week to another view: the
// whole time the user-interface thread is held (the store's reads, the refresh and one paint
// of the whole canvas), against reading the view's range whole with EventsForRange.
void BM_SwitchView(benchmark::State& State)
{
    const auto Mode = static_cast<TCalendarViewMode>(State.range(0));
    TComboCalendarStore Store(LargeCache(), OpenTime);
    TComboCalendarView View(nullptr, [] { return TLocalDateTime::FromDayMinute(EncodeDayNumber(2026, 5, 20), 720); });
    View.resize(1240, 860);
    View.show();
    QCoreApplication::processEvents();
    View.AttachStore(&Store);
    double OursMs = 0, FullMs = 0;
    size_t FullRows = 0;
    for (auto _ : State) {
        View.ChangeView(cvWeek);
        View.Canvas()->grab();
        const auto T0 = std::chrono::steady_clock::now();
        View.ChangeView(Mode);
        View.Canvas()->grab();
        const auto T1 = std::chrono::steady_clock::now();
        TDayNumber Start = 0, End = 0;
        View.VisibleDateRange(Start, End);
        FullRows = Store.EventsForRange(TLocalDateTime::FromDay(Start), TLocalDateTime::FromDay(End), true, false).size();
        const auto T2 = std::chrono::steady_clock::now();
        OursMs += Milliseconds(T1 - T0);
        FullMs += Milliseconds(T2 - T1);
        State.SetIterationTime(std::chrono::duration<double>(T1 - T0).count());
    }
    const double N = static_cast<double>(State.iterations());
    State.counters["ours_ms"] = OursMs / N;
    State.counters["full_read_ms"] = FullMs / N;
    State.counters["range_rows"] = static_cast<double>(FullRows);
    State.counters["events_loaded"] = static_cast<double>(View.Events().size());
}
BENCHMARK(BM_SwitchView)->Arg(cvMonth)->Arg(cvThreeMonths)->Arg(cvYear)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication App(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDir Fonts(QString::fromStdString(AssetsPath("fonts/")));
    for (const QString& File : Fonts.entryList({QStringLiteral("*.ttf")}))
        QFontDatabase::addApplicationFont(Fonts.filePath(File));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
