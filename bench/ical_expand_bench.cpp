// Expansion of a synthetic CalDAV calendar: the project's ParseCalendarOccurrences against
// libical's own icalcomponent_foreach_recurrence doing the same work (parse each resource,
// expand every VEVENT over the range, collect the instances). Prints the time ratios at the end.
//
//   cmake --build build --target ical_expand_bench && build/bench/ical_expand_bench
#include "BenchIcalText.h"
#include "uCalendarIcal.h"
#include "uPaths.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace benchical;

namespace {

// 5,000 resources: 500 recurring (daily, weekly, monthly; 20 exceptions each; half in
// Europe/Berlin with a VTIMEZONE, half in UTC), 200 all-day, the rest single timed events.
std::vector<std::string> Calendar()
{
    std::vector<std::string> out;
    // Series begin well before both measured ranges, so neither side starts its expansion inside
    // the range.
    const std::time_t seriesStart = 1748854800; // 2025-06-02 09:00 UTC
    const std::time_t year = 1767225600;        // 2026-01-01 00:00 UTC
    for (int i = 0; i < 5000; ++i) {
        std::string body;
        const std::string uid = "uid-" + std::to_string(i) + "@bench";
        if (i < 500) {
            const bool zoned = i % 2 == 0;
            // Starts are spread in half-hour steps over a day: i = 47 adds 84,600 seconds and
            // begins on 3 June 2025 at 08:30 UTC.
            const std::time_t start = seriesStart + (i % 48) * 1800;
            const char* rules[] = {"FREQ=DAILY", "FREQ=WEEKLY", "FREQ=MONTHLY"};
            const int step[] = {1, 7, 30};
            const std::string tz = zoned ? ";TZID=Europe/Berlin" : "";
            if (zoned)
                body += BerlinZone;
            body += "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:Series " + std::to_string(i) + "\r\nDTSTART" + tz + ":" +
                    Stamp(start, !zoned) + "\r\nDTEND" + tz + ":" + Stamp(start + 3600, !zoned) + "\r\nRRULE:" +
                    rules[i % 3] + "\r\n" + Details(i) + "END:VEVENT\r\n";
            for (int k = 1; k <= 20; ++k) {
                // The exceptions stand five steps apart: 5 to 100 days after the start in a daily
                // series, 35 to 700 in a weekly one. Those of the daily series therefore all fall
                // in 2025, where they cost parsing but lie outside both ranges.
                const int days = i % 3 == 2 ? 0 : k * step[i % 3] * 5; // monthly: k months later
                std::time_t original = start + static_cast<std::time_t>(days) * 86400;
                if (i % 3 == 2) {
                    std::tm tm{};
                    gmtime_r(&start, &tm);
                    // timegm carries a month past December into the next year: June is 5, so k = 7
                    // gives 12, which becomes January 2026. The starts fall on the 2nd or 3rd,
                    // days that every month has, so no date spills into the following month.
                    tm.tm_mon += k;
                    original = timegm(&tm);
                }
                // The shared UID and the RECURRENCE-ID tie the exception to the occurrence it
                // replaces; the new start is two hours later and the length stays one hour.
                body += "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:Series " + std::to_string(i) +
                        " (moved)\r\nRECURRENCE-ID" + tz + ":" + Stamp(original, !zoned) + "\r\nDTSTART" + tz + ":" +
                        Stamp(original + 7200, !zoned) + "\r\nDTEND" + tz + ":" + Stamp(original + 10800, !zoned) +
                        "\r\n" + Details(i) + "END:VEVENT\r\n";
            }
        } else if (i < 700) {
            // 7 and 365 share no factor, so the 200 events get 200 different days. For i = 500,
            // 3500 % 365 = 215, which is 4 August 2026.
            const std::time_t day = year + static_cast<std::time_t>((i * 7) % 365) * 86400;
            // DTEND of an all-day event is the day after its last one. With i = 500 the length is
            // 1 + 2 = 3 days, so 4 to 6 August ends on the 7th.
            body += "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:Day off\r\nDTSTART;VALUE=DATE:" + Day(day) +
                    "\r\nDTEND;VALUE=DATE:" + Day(day + (1 + i % 3) * 86400) + "\r\n" + Details(i) + "END:VEVENT\r\n";
        } else {
            // Meetings start on the hour from 08:00 to 17:00 UTC, 11 or 12 of them on each day of
            // 2026.
            const std::time_t start = year + static_cast<std::time_t>((i * 13) % 365) * 86400 + (i % 10) * 3600 + 28800;
            body += "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:Meeting " + std::to_string(i) + "\r\nDTSTART:" +
                    Stamp(start, true) + "\r\nDTEND:" + Stamp(start + 1800, true) + "\r\n" + Details(i) + "END:VEVENT\r\n";
        }
        out.push_back("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Lumivane bench//EN\r\n" + body + "END:VCALENDAR\r\n");
    }
    return out;
}

// Built once, on first use, so that both sides read identical text.
const std::vector<std::string>& Resources()
{
    static const std::vector<std::string> resources = Calendar();
    return resources;
}

const TIcalLibrary& Lib()
{
    static const TIcalLibrary lib(AssetsPath("native/"));
    return lib;
}

TLocalDateTime Utc(int y, int m, int d)
{
    return TLocalDateTime::FromDay(EncodeDayNumber(y, m, d));
}

struct Range {
    TLocalDateTime From, To;
};
// The benchmark argument is the index here: 0 is 33 days, 1 is 368. RatioReporter prints these
// lengths as fixed text, so a changed range or order must be changed there too.
const Range Ranges[] = {{Utc(2026, 3, 1), Utc(2026, 4, 3)}, {Utc(2026, 1, 1), Utc(2027, 1, 4)}};

void BM_Project(benchmark::State& state)
{
    const Range& r = Ranges[state.range(0)];
    size_t instances = 0;
    for (auto _ : state) {
        // Starting again from zero makes the counter show one pass over the calendar, not the sum
        // of all iterations.
        instances = 0;
        for (const auto& data : Resources())
            instances += ParseCalendarOccurrences(&Lib(), data, r.From, r.To, "me@example.org").size();
    }
    state.counters["instances"] = static_cast<double>(instances);
}

void Collect(icalcomponent*, TIcalSpan* span, void* data)
{
    static_cast<std::vector<TIcalSpan>*>(data)->push_back(*span);
}

// Gives libical the same bounds as the project's parser. The time of day is written as midnight
// UTC whatever t holds, so callers pass whole days: 1 March 2026 becomes 20260301T000000Z.
TIcalTime LibTime(TLocalDateTime t)
{
    const TCivilDate d = DecodeDayNumber(t.Day());
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT000000Z", d.Year, d.Month, d.Day);
    return Lib().TimeFromString(text);
}

void BM_Libical(benchmark::State& state)
{
    const TIcalLibrary& lib = Lib();
    const Range& r = Ranges[state.range(0)];
    const TIcalTime from = LibTime(r.From), to = LibTime(r.To);
    size_t instances = 0;
    for (auto _ : state) {
        instances = 0;
        for (const auto& data : Resources()) {
            icalcomponent* root = lib.Parse(data.c_str());
            std::vector<TIcalSpan> spans;
            // The position of this walk is kept inside root, so the body must not begin another
            // walk over root's components. Each VEVENT is expanded by itself; nothing in the loop
            // matches an exception with the occurrence it replaces, so the count need not equal
            // the project's.
            for (icalcomponent* c = lib.FirstComponent(root, ICAL_VEVENT_COMPONENT); c;
                 c = lib.NextComponent(root, ICAL_VEVENT_COMPONENT))
                if (static_cast<int>(lib.GetStatus(c)) != StatusCancelled)
                    lib.ForEachRecurrence(c, from, to, &Collect, &spans);
            instances += spans.size();
            // The spans are copies, and root with all its components is released once per
            // resource, within the measured time.
            lib.FreeComponent(root);
        }
    }
    state.counters["instances"] = static_cast<double>(instances);
}

// One weekly event expanded over a year: the project's expansion against libical's own
// recurrence iterator (icalrecur_iterator) walking the same rule.
const std::string& WeeklyEvent()
{
    // The rule has neither COUNT nor UNTIL, so whoever expands it has to stop at the end of the
    // range.
    static const std::string data =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Lumivane bench//EN\r\nBEGIN:VEVENT\r\nUID:weekly@bench\r\n"
        "SUMMARY:Weekly\r\nDTSTART:20260105T090000Z\r\nDTEND:20260105T100000Z\r\nRRULE:FREQ=WEEKLY\r\n" +
        Details(1) + "END:VEVENT\r\nEND:VCALENDAR\r\n";
    return data;
}

void BM_WeeklyProject(benchmark::State& state)
{
    size_t instances = 0;
    for (auto _ : state)
        instances = ParseCalendarOccurrences(&Lib(), WeeklyEvent(), Utc(2026, 1, 1), Utc(2027, 1, 4), "me@example.org").size();
    state.counters["instances"] = static_cast<double>(instances);
}

// Finds a function in the libical that Lib() has already loaded. Fn comes from the header's
// declaration through decltype, which needs no linking; the name must match the export, as dlsym
// gives null otherwise.
template <typename Fn>
Fn Export(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(Lib().FLibrary, name));
}

void BM_WeeklyIcalrecur(benchmark::State& state)
{
    const TIcalLibrary& lib = Lib();
    static const auto iteratorNew = Export<decltype(&icalrecur_iterator_new)>("icalrecur_iterator_new");
    static const auto iteratorNext = Export<decltype(&icalrecur_iterator_next)>("icalrecur_iterator_next");
    static const auto iteratorFree = Export<decltype(&icalrecur_iterator_free)>("icalrecur_iterator_free");
    const TIcalTime from = LibTime(Utc(2026, 1, 1)), to = LibTime(Utc(2027, 1, 4));
    const int64_t fromUnix = lib.TimeAsUnix(from, lib.GetUTC()), toUnix = lib.TimeAsUnix(to, lib.GetUTC());
    size_t instances = 0;
    for (auto _ : state) {
        // Parsing is repeated in each iteration because the project's side parses the text every
        // time too.
        icalcomponent* root = lib.Parse(WeeklyEvent().c_str());
        icalcomponent* event = lib.FirstComponent(root, ICAL_VEVENT_COMPONENT);
        const TIcalTime start = lib.GetStart(event);
        icalrecur_iterator* it = iteratorNew(lib.GetRRule(lib.FirstProperty(event, ICAL_RRULE_PROPERTY)), start);
        std::vector<int64_t> starts;
        // The iterator reports its end with a time of year 0, but this endless rule never gets
        // there and the break below ends the loop. Starts run from 5 January to 28 December 2026,
        // 52 in all; the next, 4 January 2027 at 09:00, is past the end at midnight.
        for (TIcalTime t = iteratorNext(it); t.year != 0; t = iteratorNext(it)) {
            const int64_t at = lib.TimeAsUnix(t, lib.GetUTC());
            if (at >= toUnix)
                break;
            // The iterator walks from DTSTART, not from the range, so earlier starts would have to
            // be dropped here.
            if (at >= fromUnix)
                starts.push_back(at);
        }
        iteratorFree(it);
        instances = starts.size();
        lib.FreeComponent(root);
    }
    state.counters["instances"] = static_cast<double>(instances);
}

BENCHMARK(BM_WeeklyProject)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WeeklyIcalrecur)->Unit(benchmark::kMicrosecond);
// ArgName makes the run name "BM_Project/range368:0", which RatioReporter::Finalize looks up
// literally. Both sides of a pair need the same unit, since the stored times are in it.
BENCHMARK(BM_Project)->Arg(0)->Arg(1)->ArgName("range368")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libical)->Arg(0)->Arg(1)->ArgName("range368")->Unit(benchmark::kMillisecond);

// Keeps every benchmark's time per iteration and prints project / libical at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With --benchmark_repetitions the median stands for the benchmark.
        for (const auto& run : runs) {
            // Once a median is stored for a name, single runs no longer overwrite it.
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !medians_.count(run.run_name.str()))
                times_[run.run_name.str()] = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times_[run.run_name.str()] = run.GetAdjustedRealTime();
                medians_.insert(run.run_name.str());
            }
        }
        // The base class still prints the usual table.
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // A benchmark left out by a filter has no entry, and its ratio is then not printed.
        const auto wp = times_.find("BM_WeeklyProject"), wi = times_.find("BM_WeeklyIcalrecur");
        if (wp != times_.end() && wi != times_.end() && wi->second > 0)
            std::printf("ratio project/icalrecur, one weekly event over 368 days: %.2f\n", wp->second / wi->second);
        // In these names arg[9] is the digit after the colon, which selects the length to print.
        for (const char* arg : {"range368:0", "range368:1"}) {
            const auto p = times_.find(std::string("BM_Project/") + arg);
            const auto l = times_.find(std::string("BM_Libical/") + arg);
            if (p != times_.end() && l != times_.end() && l->second > 0)
                std::printf("ratio project/libical, %s days: %.2f\n", arg[9] == '0' ? "33" : "368", p->second / l->second);
        }
    }

private:
    std::map<std::string, double> times_;
    std::set<std::string> medians_;
};

} // namespace

int main(int argc, char** argv)
{
    // Local times as a user in Berlin sees them; the ratios do not depend on it.
    ::setenv("TZ", "Europe/Berlin", 0);
    ::tzset();
    // Takes the benchmark options out of argv, so it has to come before the run.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
