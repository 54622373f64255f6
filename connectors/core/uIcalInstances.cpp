#include "uIcalInstances.h"

#include "uCalendarDateTime.h"
#include "uCalendarIcal.h"
#include "uIcalWallClock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {

// Unix day 0 (1970-01-01) in the calendar's day numbering.
constexpr int64_t UnixEpochDay = 25569;

// How far before the range the iteration of a rule without COUNT starts, beyond the event's
// length, and how far past its end it goes: wall times and instants differ by the zone's offset.
constexpr int64_t WallMargin = 2 * SecondsPerDay;

// Iterator steps of one event, counted as a backstop behind the estimate below.
constexpr double MaxIteratorSteps = 4 * MaxRecurrenceWork;

// Clock changes libical may work out for one VTIMEZONE (about a tenth of a second), counting
// every year of a rule with day parts as a few changes, for libical lays out each such year.
constexpr double MaxZoneChanges = 25000;
constexpr double ZoneYearWithDayParts = 4;

const char* const TooOften = "A recurring event repeats too often to be shown.";

// --- Work bound -----------------------------------------------------------------------------

size_t ListSize(const short* list, size_t capacity)
{
    size_t n = 0;
    while (n < capacity && list[n] != ICAL_RECURRENCE_ARRAY_MAX)
        ++n;
    return n;
}

bool InList(const short* list, size_t capacity, int value)
{
    for (size_t i = 0; i < capacity && list[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        if (list[i] == value)
            return true;
    return false;
}

// Whether `day` satisfies the day-level parts of a rule whose frequency is below a day (there
// they only filter): BYMONTH, BYMONTHDAY, BYYEARDAY and the weekday of BYDAY.
bool DayMatches(const struct icalrecurrencetype& rule, TDayNumber day)
{
    const TCivilDate date = DecodeDayNumber(day);
    if (date.Year < 2 || date.Year > 9998)
        return true; // beyond what the calendar's dates hold: no walk is counted there
    if (ListSize(rule.by_month, ICAL_BY_MONTH_SIZE) && !InList(rule.by_month, ICAL_BY_MONTH_SIZE, date.Month))
        return false;
    if (ListSize(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE)) {
        const int length = DecodeDayNumber(EncodeDayNumber(date.Month == 12 ? date.Year + 1 : date.Year, date.Month % 12 + 1, 1) - 1).Day;
        if (!InList(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE, date.Day) &&
            !InList(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE, date.Day - length - 1))
            return false;
    }
    if (ListSize(rule.by_year_day, ICAL_BY_YEARDAY_SIZE)) {
        const int yearDay = day - EncodeDayNumber(date.Year, 1, 1) + 1;
        const int length = EncodeDayNumber(date.Year + 1, 1, 1) - EncodeDayNumber(date.Year, 1, 1);
        if (!InList(rule.by_year_day, ICAL_BY_YEARDAY_SIZE, yearDay) &&
            !InList(rule.by_year_day, ICAL_BY_YEARDAY_SIZE, yearDay - length - 1))
            return false;
    }
    if (const size_t n = ListSize(rule.by_day, ICAL_BY_DAY_SIZE)) {
        const int weekday = DayOfWeek(day) + 1; // libical: 1 = Sunday .. 7 = Saturday
        bool any = false;
        for (size_t i = 0; i < n && !any; ++i)
            any = std::abs(rule.by_day[i]) % 8 == weekday;
        if (!any)
            return false;
    }
    return true;
}

// libical's iterator can be moved forward to the range (icalrecur_iterator_set_start) for a rule
// without COUNT; below a day with an INTERVAL it then loses the rule's phase, so such rules are
// walked from DTSTART like COUNT-bound ones.
bool CanSkipAhead(const struct icalrecurrencetype& rule)
{
    return rule.count <= 0 && (rule.freq >= ICAL_DAILY_RECURRENCE || rule.interval <= 1);
}

// Steps libical's iterator takes for `rule` of a series whose first wall time is `first`, walked
// from `from` (when the rule can skip ahead) to `to`, at most; infinity when it would search on
// for centuries. Past `to` it goes on until the next instance. A BY part either expands each
// period into several candidates or only filters them, as RFC 5545 assigns it per frequency; a
// filtering part means the rule's COUNT does not bound the walk, since periods without an
// instance still cost a step.
double RuleWork(const struct icalrecurrencetype& rule, int64_t first, int64_t from, int64_t to)
{
    const int freq = rule.freq;
    if (freq < ICAL_SECONDLY_RECURRENCE || freq > ICAL_YEARLY_RECURRENCE)
        return 1;
    static const double periodSeconds[] = {1, 60, 3600, 86400, 604800, 28.0 * 86400, 365.0 * 86400};
    const double interval = std::max<short>(rule.interval, 1);
    const double periodLength = periodSeconds[freq] * interval;
    const int64_t start = CanSkipAhead(rule) ? std::max(first, from) : first;
    int64_t stop = to;
    if (const std::optional<int64_t> until = WallSecondsOf(rule.until))
        stop = std::min(stop, *until);
    double periods = 1;
    if (stop > start)
        periods += static_cast<double>(stop - start) / periodLength;

    enum { Expand, Limit, None };
    const int S = ICAL_SECONDLY_RECURRENCE, Mi = ICAL_MINUTELY_RECURRENCE, H = ICAL_HOURLY_RECURRENCE,
              D = ICAL_DAILY_RECURRENCE, W = ICAL_WEEKLY_RECURRENCE, Mo = ICAL_MONTHLY_RECURRENCE;
    struct Part {
        size_t count;
        int role;
    } parts[] = {
        {ListSize(rule.by_second, ICAL_BY_SECOND_SIZE), freq == S ? Limit : Expand},
        {ListSize(rule.by_minute, ICAL_BY_MINUTE_SIZE), freq <= Mi ? Limit : Expand},
        {ListSize(rule.by_hour, ICAL_BY_HOUR_SIZE), freq <= H ? Limit : Expand},
        {ListSize(rule.by_day, ICAL_BY_DAY_SIZE), freq <= D ? Limit : Expand},
        {ListSize(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE), freq <= D ? Limit : (freq == W ? None : Expand)},
        {ListSize(rule.by_year_day, ICAL_BY_YEARDAY_SIZE), freq <= H ? Limit : (freq == ICAL_YEARLY_RECURRENCE ? Expand : None)},
        {ListSize(rule.by_week_no, ICAL_BY_WEEKNO_SIZE), freq == ICAL_YEARLY_RECURRENCE ? Expand : None},
        {ListSize(rule.by_month, ICAL_BY_MONTH_SIZE), freq == ICAL_YEARLY_RECURRENCE ? Expand : Limit},
        {ListSize(rule.by_set_pos, ICAL_BY_SETPOS_SIZE), Limit},
    };
    double perPeriod = 1;
    bool limited = false;
    bool dayParts = false;
    bool dayLimits = false;
    for (size_t i = 0; i < std::size(parts); ++i) {
        if (parts[i].count == 0)
            continue;
        if (parts[i].role == Expand)
            perPeriod *= static_cast<double>(parts[i].count);
        else
            limited = true;
        dayParts = dayParts || i >= 3;
        dayLimits = dayLimits || (i >= 3 && i != 8 && parts[i].role == Limit);
    }
    // Monthly and yearly rules with day parts are worked out over every day of the period.
    if (dayParts && freq == Mo)
        perPeriod *= 31;
    else if (dayParts && freq == ICAL_YEARLY_RECURRENCE)
        perPeriod *= 366;
    double work = periods * perPeriod;
    if (rule.count > 0 && !limited)
        work = std::min(work, static_cast<double>(rule.count) * std::max(1.0, perPeriod));

    // Below a day, libical looks for the next matching day one period at a time; a day that
    // comes only after years (or never: 30 February) is a walk of millions of steps.
    if (freq <= H && dayLimits) {
        const TDayNumber day = static_cast<TDayNumber>(std::max(to, first) / SecondsPerDay + UnixEpochDay);
        int gap = 0;
        constexpr int MaxGapDays = 8 * 366; // 29 February of the next leap year, at the latest
        while (gap <= MaxGapDays && !DayMatches(rule, day + gap))
            ++gap;
        if (gap > MaxGapDays)
            return std::numeric_limits<double>::infinity();
        work += (gap + 1) * (86400.0 / periodLength);
    }
    return work;
}

// --- Instances ------------------------------------------------------------------------------

struct IteratorFree {
    const TIcalLibrary* Lib;
    void operator()(icalrecur_iterator* it) const { Lib->RecurIteratorFree(it); }
};
using RuleIterator = std::unique_ptr<icalrecur_iterator, IteratorFree>;

// How long each instance lasts: days and weeks on the wall clock, the rest as exact time.
struct Length {
    int64_t WallDays = 0;
    int64_t ExactSeconds = 0;
    int64_t Longest() const { return WallDays * SecondsPerDay + ExactSeconds; }
};

int64_t WholeDaysOf(const TIcalTime& t)
{
    TDayNumber day = 0;
    return TryEncodeDayNumber(t.year, t.month, t.day, day) ? day : 0;
}

class EventExpansion {
public:
    EventExpansion(const TIcalLibrary& lib, icalcomponent* root, icalcomponent* event, const TIcalTime& start,
                   int64_t from, int64_t to, const std::function<void(const TIcalInstance&)>& found,
                   const TIcalZoneCache* zones)
        : lib_(lib), zones_(zones), root_(root), event_(event), start_(start), allDay_(start.is_date != 0),
          floating_(allDay_ || !start.zone), clock_(lib, floating_ ? nullptr : start.zone, zones), from_(from),
          to_(to), found_(found)
    {
    }

    void Run()
    {
        const std::optional<int64_t> startWall = WallSecondsOf(start_);
        if (!startWall)
            return;
        startWall_ = *startWall;
        length_ = ReadLength();
        // Rules without COUNT are walked from shortly before the range, and every rule stops
        // shortly after it.
        walkFrom_ = from_ - length_.Longest() - WallMargin;
        walkTo_ = to_ + WallMargin;
        CheckWork();
        ReadExclusions();

        Candidate(startWall_);
        for (icalproperty* p = lib_.FirstProperty(event_, ICAL_RRULE_PROPERTY); p;
             p = lib_.NextProperty(event_, ICAL_RRULE_PROPERTY)) {
            const struct icalrecurrencetype rule = lib_.GetRRule(p);
            Walk(rule, [&](int64_t wall) { Candidate(wall); });
        }
        // RDATE values may be dates, date-times in any zone, or periods with their own end.
        for (icalproperty* p = lib_.FirstProperty(event_, ICAL_RDATE_PROPERTY); p;
             p = lib_.NextProperty(event_, ICAL_RDATE_PROPERTY)) {
            const struct icaldatetimeperiodtype value = lib_.GetRDate(p);
            const bool period = value.time.year == 0;
            const std::optional<int64_t> at = InstantInFrame(p, period ? value.period.start : value.time);
            if (!at)
                continue;
            const int64_t wall = floating_ ? *at : clock_.WallOf(*at);
            if (IsExRuleWall(wall))
                continue;
            int64_t end = EndOf(wall, *at, length_);
            if (period && value.period.end.year != 0)
                end = InstantInFrame(p, value.period.end).value_or(*at);
            else if (period)
                end = EndOf(wall, *at, LengthOf(value.period.duration));
            Offer(wall, *at, end);
        }
    }

private:
    // The instant of a property's value in the event's frame: as written for a floating or
    // all-day event; else in the value's zone (its own TZID, the resource's or libical's zone of
    // that name), the event's zone for a floating value.
    std::optional<int64_t> InstantInFrame(icalproperty* property, const TIcalTime& value) const
    {
        const std::optional<int64_t> wall = WallSecondsOf(value);
        if (!wall || floating_)
            return wall;
        if (value.is_date)
            return clock_.InstantOf(*wall);
        return TIcalWallClock(lib_, ZoneOf(property, value), zones_).InstantOf(*wall);
    }

    const icaltimezone* ZoneOf(icalproperty* property, const TIcalTime& value) const
    {
        if (value.zone)
            return value.zone;
        if (icalparameter* tzid = lib_.FirstParameter(property, ICAL_TZID_PARAMETER)) {
            if (const char* name = lib_.GetTZID(tzid)) {
                if (icaltimezone* zone = lib_.FindTimezone(root_, name))
                    return zone;
                if (icaltimezone* zone = lib_.GetTimezone(name))
                    return zone;
            }
        }
        return start_.zone;
    }

    Length LengthOf(const struct icaldurationtype& d) const
    {
        Length l;
        if (d.is_neg)
            return l;
        l.WallDays = static_cast<int64_t>(d.weeks) * 7 + d.days;
        l.ExactSeconds = static_cast<int64_t>(d.hours) * 3600 + static_cast<int64_t>(d.minutes) * 60 + d.seconds;
        if (allDay_) {
            l.WallDays = std::max<int64_t>(1, l.WallDays);
            l.ExactSeconds = 0;
        }
        return l;
    }

    Length ReadLength() const
    {
        Length l;
        if (icalproperty* dtend = lib_.FirstProperty(event_, ICAL_DTEND_PROPERTY)) {
            const TIcalTime end = lib_.GetEnd(event_);
            if (allDay_) {
                l.WallDays = std::max<int64_t>(1, WholeDaysOf(end) - WholeDaysOf(start_));
            } else if (const std::optional<int64_t> endAt = InstantInFrame(dtend, end)) {
                l.ExactSeconds = std::max<int64_t>(0, *endAt - clock_.InstantOf(startWall_));
            }
            return l;
        }
        if (icalproperty* duration = lib_.FirstProperty(event_, ICAL_DURATION_PROPERTY))
            return LengthOf(lib_.GetDuration(duration));
        if (allDay_)
            l.WallDays = 1; // a date without an end lasts that day
        return l;
    }

    int64_t EndOf(int64_t wall, int64_t start, const Length& length) const
    {
        const int64_t base = length.WallDays ? clock_.InstantOf(wall + length.WallDays * SecondsPerDay) : start;
        return std::max(start, base + length.ExactSeconds);
    }

    // A wall time as the iterator is given it: a timed value is marked UTC, which libical
    // iterates as plain wall-clock arithmetic (and faster than a floating one).
    TIcalTime IteratorTime(int64_t wall) const
    {
        TIcalTime t = FloatingTimeOf(wall, allDay_);
        if (!allDay_)
            t.zone = lib_.GetUTC();
        return t;
    }

    // A rule with its UNTIL read on the event's wall clock, as the iterator compares it.
    struct icalrecurrencetype OnWallClock(struct icalrecurrencetype rule) const
    {
        if (rule.until.year == 0 || rule.until.is_date || allDay_)
            return rule;
        const std::optional<int64_t> wall = WallSecondsOf(rule.until);
        std::optional<int64_t> until = wall;
        if (wall && !floating_ && rule.until.zone)
            if (const std::optional<int64_t> at = IcalInstantOf(lib_, rule.until, zones_))
                until = clock_.WallOf(*at);
        if (until)
            rule.until = IteratorTime(*until);
        return rule;
    }

    // Feeds the wall times of a rule's instances to `step` until the rule ends or the walk
    // passes the range.
    template <typename Step>
    void Walk(const struct icalrecurrencetype& original, Step step)
    {
        const struct icalrecurrencetype rule = OnWallClock(original);
        RuleIterator it(lib_.RecurIteratorNew(rule, IteratorTime(startWall_)), IteratorFree{&lib_});
        if (!it)
            return; // a rule libical cannot iterate has no instances beyond DTSTART
        if (CanSkipAhead(rule) && walkFrom_ > startWall_)
            lib_.RecurIteratorSetStart(it.get(), IteratorTime(walkFrom_));
        for (TIcalTime t = lib_.RecurIteratorNext(it.get()); t.year != 0; t = lib_.RecurIteratorNext(it.get())) {
            if (++steps_ > MaxIteratorSteps)
                throw ECalendarData(TooOften);
            const std::optional<int64_t> wall = WallSecondsOf(t);
            if (!wall || *wall > walkTo_)
                break;
            step(*wall);
        }
    }

    void CheckWork()
    {
        double rules = 0, exrules = 0;
        for (icalproperty* p = lib_.FirstProperty(event_, ICAL_RRULE_PROPERTY); p; p = lib_.NextProperty(event_, ICAL_RRULE_PROPERTY))
            rules += RuleWork(OnWallClock(lib_.GetRRule(p)), startWall_, walkFrom_, walkTo_);
        // An EXRULE is walked from DTSTART.
        for (icalproperty* p = lib_.FirstProperty(event_, ICAL_EXRULE_PROPERTY); p; p = lib_.NextProperty(event_, ICAL_EXRULE_PROPERTY))
            exrules += RuleWork(OnWallClock(lib_.GetExRule(p)), startWall_, startWall_, walkTo_);
        if (!(rules + exrules <= MaxRecurrenceWork))
            throw ECalendarData(TooOften);
    }

    void ReadExclusions()
    {
        for (icalproperty* p = lib_.FirstProperty(event_, ICAL_EXDATE_PROPERTY); p; p = lib_.NextProperty(event_, ICAL_EXDATE_PROPERTY)) {
            const TIcalTime value = lib_.GetExDate(p);
            if (value.is_date && !allDay_) {
                // A date excludes every instance that begins on it.
                exDays_.insert(WholeDaysOf(value));
            } else if (const std::optional<int64_t> at = InstantInFrame(p, value)) {
                exInstants_.insert(*at);
            }
        }
        for (icalproperty* p = lib_.FirstProperty(event_, ICAL_EXRULE_PROPERTY); p; p = lib_.NextProperty(event_, ICAL_EXRULE_PROPERTY)) {
            exRuleWalls_.push_back(startWall_);
            Walk(lib_.GetExRule(p), [&](int64_t wall) { exRuleWalls_.push_back(wall); });
        }
        std::sort(exRuleWalls_.begin(), exRuleWalls_.end());
    }

    bool IsExRuleWall(int64_t wall) const
    {
        return !exRuleWalls_.empty() && std::binary_search(exRuleWalls_.begin(), exRuleWalls_.end(), wall);
    }

    // One wall time of DTSTART or a rule.
    void Candidate(int64_t wall)
    {
        if (IsExRuleWall(wall))
            return;
        const int64_t start = clock_.InstantOf(wall);
        Offer(wall, start, EndOf(wall, start, length_));
    }

    void Offer(int64_t wall, int64_t start, int64_t end)
    {
        if (!(start < to_ && (end > from_ || start >= from_)))
            return;
        if (!exInstants_.empty() && exInstants_.count(start))
            return;
        if (!exDays_.empty() && exDays_.count(TLocalDateTime{wall + UnixEpochDay * SecondsPerDay}.Day()))
            return;
        if (!seen_.insert(start).second)
            return;
        found_(TIcalInstance{start, end});
    }

    const TIcalLibrary& lib_;
    const TIcalZoneCache* zones_;
    icalcomponent* root_;
    icalcomponent* event_;
    const TIcalTime start_;
    const bool allDay_;
    const bool floating_; // all-day or floating: wall times stand for themselves
    const TIcalWallClock clock_;
    const int64_t from_, to_;
    const std::function<void(const TIcalInstance&)>& found_;

    int64_t startWall_ = 0;
    Length length_;
    int64_t walkFrom_ = 0, walkTo_ = 0;
    double steps_ = 0;
    std::unordered_set<int64_t> exInstants_, exDays_, seen_;
    std::vector<int64_t> exRuleWalls_;
};

} // namespace

void ForEachEventInstance(const TIcalLibrary& Lib, icalcomponent* Root, icalcomponent* Event, const TIcalTime& Start,
                          int64_t RangeFrom, int64_t RangeTo, const std::function<void(const TIcalInstance&)>& Found,
                          const TIcalZoneCache* Zones)
{
    EventExpansion(Lib, Root, Event, Start, RangeFrom, RangeTo, Found, Zones).Run();
}

bool ZoneRulesBounded(const TIcalLibrary& Lib, icalcomponent* Timezone, int HorizonYear)
{
    double changes = 0;
    for (icalcomponent_kind kind : {ICAL_XSTANDARD_COMPONENT, ICAL_XDAYLIGHT_COMPONENT}) {
        for (icalcomponent* o = Lib.FirstComponent(Timezone, kind); o; o = Lib.NextComponent(Timezone, kind)) {
            const int firstYear = Lib.GetStart(o).year;
            for (icalproperty* p = Lib.FirstProperty(o, ICAL_RRULE_PROPERTY); p; p = Lib.NextProperty(o, ICAL_RRULE_PROPERTY)) {
                const struct icalrecurrencetype rule = Lib.GetRRule(p);
                if (rule.freq != ICAL_YEARLY_RECURRENCE)
                    return false;
                int lastYear = HorizonYear;
                if (rule.until.year != 0)
                    lastYear = std::min(lastYear, static_cast<int>(rule.until.year));
                const double years = std::max(0, lastYear - firstYear) / std::max<double>(1, rule.interval) + 1;
                double perYear = 1;
                bool dayParts = false;
                const size_t sizes[] = {ListSize(rule.by_second, ICAL_BY_SECOND_SIZE), ListSize(rule.by_minute, ICAL_BY_MINUTE_SIZE),
                                        ListSize(rule.by_hour, ICAL_BY_HOUR_SIZE), ListSize(rule.by_day, ICAL_BY_DAY_SIZE),
                                        ListSize(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE), ListSize(rule.by_year_day, ICAL_BY_YEARDAY_SIZE),
                                        ListSize(rule.by_week_no, ICAL_BY_WEEKNO_SIZE), ListSize(rule.by_month, ICAL_BY_MONTH_SIZE)};
                for (size_t i = 0; i < std::size(sizes); ++i) {
                    perYear *= std::max<double>(1, static_cast<double>(sizes[i]));
                    dayParts = dayParts || (i >= 3 && sizes[i] > 0);
                }
                changes += years * (perYear + (dayParts ? ZoneYearWithDayParts : 0));
            }
            for (icalproperty* p = Lib.FirstProperty(o, ICAL_RDATE_PROPERTY); p; p = Lib.NextProperty(o, ICAL_RDATE_PROPERTY))
                changes += 1;
            if (!(changes <= MaxZoneChanges))
                return false;
        }
    }
    return true;
}
