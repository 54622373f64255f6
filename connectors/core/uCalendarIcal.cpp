#include "uCalendarIcal.h"

#include "uCalendarReminders.h"
#include "uCalendarText.h"
#include "uPortableTime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {

// Unix day 0 (1970-01-01) in the calendar's day numbering.
constexpr int64_t UnixEpochDay = 25569;

// Upper bound of libical's iteration work for one component, in iterator steps: libical walks
// a rule from DTSTART to the end of the range (COUNT-bound rules too) and cannot be stopped from
// its callback, so a rule that would take longer than about a second is refused before.
constexpr double MaxRecurrenceWork = 500000;

struct ComponentFree {
    const TIcalLibrary* Lib;
    void operator()(icalcomponent* c) const { Lib->FreeComponent(c); }
};
using ComponentTree = std::unique_ptr<icalcomponent, ComponentFree>;

std::string Text(const char* value)
{
    return value ? std::string(value) : std::string();
}

std::string WithoutMailto(const std::string& address)
{
    return StartsTextAscii(address, "mailto:") ? address.substr(7) : address;
}

struct OverrideKey {
    std::string UID;
    int64_t Instant;
    bool operator==(const OverrideKey&) const = default;
};
struct OverrideHash {
    size_t operator()(const OverrideKey& k) const { return std::hash<std::string>()(k.UID) ^ (std::hash<int64_t>()(k.Instant) * 0x9E3779B97F4A7C15ull); }
};

// What every instance of one component shares, read once before its expansion.
struct ComponentDetails {
    std::string UID, Title, Description, Location, HTMLDescription, Participants, ResponseStatus,
        Reminders, WebURL, OriginalTimeZone;
    bool HasRecurrenceID = false;
    int64_t RecurrenceInstant = 0;
    bool Recurring = false;
    bool Floating = false;
    bool AllDay = false;
    int64_t AllDayLength = 1; // whole days covered by an all-day instance
};

// Working state of one call.
struct TParseContext {
    std::unordered_set<OverrideKey, OverrideHash> Overrides;
    TCalendarOccurrences Occurrences;
    const ComponentDetails* Current = nullptr;
    std::vector<TIcalSpan> Spans; // instances of the component being expanded
    bool Overflow = false;
};

std::string TZIDOf(const TIcalLibrary& lib, icalcomponent* component, icalproperty_kind kind)
{
    icalproperty* property = lib.FirstProperty(component, kind);
    if (!property)
        return {};
    icalparameter* tzid = lib.FirstParameter(property, ICAL_TZID_PARAMETER);
    return tzid ? Text(lib.GetTZID(tzid)) : std::string();
}

// A timed value that libical left without a zone although its property names one gets
// libical's built-in zone of that name; every other value stays as it is.
TIcalTime ApplyZoneRule(const TIcalLibrary& lib, icalcomponent* component, TIcalTime value, icalproperty_kind kind)
{
    if (value.year == 0 || value.is_date || value.zone)
        return value;
    const std::string tzid = TZIDOf(lib, component, kind);
    if (tzid.empty())
        return value;
    icaltimezone* zone = lib.GetTimezone(tzid.c_str());
    if (!zone)
        throw ECalendarData("Unsupported calendar time zone: " + tzid);
    value.zone = zone;
    return value;
}

int64_t InstantOf(const TIcalLibrary& lib, const TIcalTime& value)
{
    return static_cast<int64_t>(lib.TimeAsUnix(value, value.zone ? value.zone : lib.GetUTC()));
}

// The participants JSON and the user's own answer from the ORGANIZER and ATTENDEE properties.
void ReadParticipants(const TIcalLibrary& lib, icalcomponent* component, const std::string& currentUser,
                      ComponentDetails& details)
{
    std::string organizerName, organizerAddress;
    if (icalproperty* organizer = lib.FirstProperty(component, ICAL_ORGANIZER_PROPERTY)) {
        organizerAddress = WithoutMailto(Text(lib.GetOrganizer(organizer)));
        if (icalparameter* cn = lib.FirstParameter(organizer, ICAL_CN_PARAMETER))
            organizerName = Text(lib.GetCommonName(cn));
    }
    const std::string user = WithoutMailto(currentUser);
    TParticipants participants;
    for (icalproperty* attendee = lib.FirstProperty(component, ICAL_ATTENDEE_PROPERTY); attendee;
         attendee = lib.NextProperty(component, ICAL_ATTENDEE_PROPERTY)) {
        TParticipant entry;
        entry.Address = WithoutMailto(Text(lib.GetAttendee(attendee)));
        if (icalparameter* cn = lib.FirstParameter(attendee, ICAL_CN_PARAMETER))
            entry.Name = Text(lib.GetCommonName(cn));
        if (icalparameter* partstat = lib.FirstParameter(attendee, ICAL_PARTSTAT_PARAMETER)) {
            const int value = lib.GetParticipation(partstat);
            entry.Status = Text(lib.ParameterEnumToString(value));
            // Words libical does not know (X- names and the like) pass through as written.
            if (entry.Status.empty())
                entry.Status = Text(lib.GetXValue(partstat));
        }
        if (!user.empty() && SameTextAscii(user, entry.Address))
            details.ResponseStatus = entry.Status.empty() ? "NEEDS-ACTION" : entry.Status;
        participants.push_back(std::move(entry));
    }
    AddOrganizerLast(participants, organizerName, organizerAddress);
    details.Participants = ParticipantsJson(participants);
}

// The descriptive fields, read once per component and only when it has an instance in range.
void ReadDetails(const TIcalLibrary& lib, icalcomponent* component, const std::string& currentUser,
                 const std::string& originalTimeZone, ComponentDetails& d)
{
    d.Title = Text(lib.GetSummary(component));
    if (d.Title.empty())
        d.Title = "(No title)";
    d.Description = Text(lib.GetDescription(component));
    d.Location = Text(lib.GetLocation(component));
    ReadParticipants(lib, component, currentUser, d);
    d.OriginalTimeZone = originalTimeZone;
    // Only the alarm blocks matter to the reminder reader, so only they are serialised.
    std::string alarms;
    for (icalcomponent* alarm = lib.FirstComponent(component, ICAL_VALARM_COMPONENT); alarm;
         alarm = lib.NextComponent(component, ICAL_VALARM_COMPONENT))
        alarms += Text(lib.ComponentAsString(alarm));
    d.Reminders = ParseICalReminders(alarms);
    if (icalproperty* url = lib.FirstProperty(component, ICAL_URL_PROPERTY))
        d.WebURL = Text(lib.GetURL(url));
    for (icalproperty* x = lib.FirstProperty(component, ICAL_X_PROPERTY); x; x = lib.NextProperty(component, ICAL_X_PROPERTY)) {
        if (SameTextAscii(Text(lib.GetXName(x)), "X-ALT-DESC")) {
            d.HTMLDescription = Text(lib.GetX(x));
            break;
        }
    }
}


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

// Steps libical's iterator takes for `rule` of a series starting at `first`, over the range
// [rangeStart, rangeEnd] (Unix seconds), at most; infinity when it would search on for centuries.
// libical walks a COUNT-bound rule from DTSTART and any other rule from the range start, and goes
// on past the range end until the next instance. A BY part either expands each period into several
// candidates or only filters them, as RFC 5545 assigns it per frequency; a filtering part means the
// rule's COUNT does not bound the walk, since periods without an instance still cost a step.
double RuleWork(const TIcalLibrary& lib, const struct icalrecurrencetype& rule, int64_t first, int64_t rangeStart,
                int64_t rangeEnd)
{
    const int freq = rule.freq;
    if (freq < ICAL_SECONDLY_RECURRENCE || freq > ICAL_YEARLY_RECURRENCE)
        return 1;
    static const double periodSeconds[] = {1, 60, 3600, 86400, 604800, 28.0 * 86400, 365.0 * 86400};
    const double interval = std::max<short>(rule.interval, 1);
    const double periodLength = periodSeconds[freq] * interval;
    const int64_t start = rule.count > 0 ? first : std::max(first, rangeStart);
    int64_t stop = rangeEnd;
    if (rule.until.year != 0)
        stop = std::min(stop, InstantOf(lib, rule.until));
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
        const TDayNumber from = static_cast<TDayNumber>(std::max(rangeEnd, first) / SecondsPerDay + UnixEpochDay);
        int gap = 0;
        constexpr int MaxGapDays = 8 * 366; // 29 February of the next leap year, at the latest
        while (gap <= MaxGapDays && !DayMatches(rule, from + gap))
            ++gap;
        if (gap > MaxGapDays)
            return std::numeric_limits<double>::infinity();
        work += (gap + 1) * (86400.0 / periodLength);
    }
    return work;
}

void CheckRecurrenceWork(const TIcalLibrary& lib, icalcomponent* component, const TIcalTime& start, int64_t rangeStart,
                         int64_t rangeEnd)
{
    const int64_t first = InstantOf(lib, start);
    double rules = 0, exrules = 0, exdates = 0;
    for (icalproperty* p = lib.FirstProperty(component, ICAL_RRULE_PROPERTY); p; p = lib.NextProperty(component, ICAL_RRULE_PROPERTY))
        rules += RuleWork(lib, lib.GetRRule(p), first, rangeStart, rangeEnd);
    // An EXRULE is walked from DTSTART for every candidate.
    for (icalproperty* p = lib.FirstProperty(component, ICAL_EXRULE_PROPERTY); p; p = lib.NextProperty(component, ICAL_EXRULE_PROPERTY))
        exrules += RuleWork(lib, lib.GetExRule(p), first, first, rangeEnd);
    for (icalproperty* p = lib.FirstProperty(component, ICAL_EXDATE_PROPERTY); p; p = lib.NextProperty(component, ICAL_EXDATE_PROPERTY))
        exdates += 1;
    // Every candidate is also checked against every EXDATE.
    if (!(rules * (1 + exdates / 16 + exrules) <= MaxRecurrenceWork))
        throw ECalendarData("A recurring event repeats too often to be shown.");
}

// --- Instances ------------------------------------------------------------------------------

TLocalDateTime LocalOf(const ComponentDetails& d, int64_t unixSeconds)
{
    if (d.Floating || d.AllDay)
        return TLocalDateTime{unixSeconds + UnixEpochDay * SecondsPerDay};
    TCTm tm;
    if (!LumivaneLocalTime(&unixSeconds, &tm))
        throw ECalendarData("Could not convert a calendar time to the local time zone.");
    return EncodeLocalDateTime(tm.Year + 1900, tm.Mon + 1, tm.MDay, tm.Hour, tm.Min, tm.Sec);
}

// One instance libical reported: kept unless a detached exception replaces it (a series master's
// instance at an exception's RECURRENCE-ID) or the result is full. Records are built after the
// component's expansion, once the number of instances is known.
void Add(TParseContext& ctx, const TIcalSpan& span)
{
    const ComponentDetails& d = *ctx.Current;
    if (!d.HasRecurrenceID && !ctx.Overrides.empty() && ctx.Overrides.count(OverrideKey{d.UID, span.start}))
        return;
    if (ctx.Occurrences.size() + ctx.Spans.size() >= MaxOccurrences) {
        ctx.Overflow = true;
        return;
    }
    ctx.Spans.push_back(span);
}

void OnOccurrence(icalcomponent* /*Component*/, TIcalSpan* Span, void* Data) noexcept
{
    auto* ctx = static_cast<TParseContext*>(Data);
    try {
        Add(*ctx, *Span);
    } catch (...) {
        ctx->Overflow = true;
    }
}

void AppendRecord(TCalendarOccurrences& out, const ComponentDetails& d, const TIcalSpan& span)
{
    TCalendarOccurrence& o = out.emplace_back();
    o.StartLocal = LocalOf(d, span.start);
    // libical ends a date-only span at the end of the DTEND day; an all-day instance ends at the
    // midnight after its last day.
    o.EndLocal = d.AllDay ? TLocalDateTime::FromDay(o.StartLocal.Day() + static_cast<TDayNumber>(d.AllDayLength))
                          : LocalOf(d, span.end);
    o.UID = d.UID;
    o.AllDay = d.AllDay;
    o.Recurring = d.Recurring || d.HasRecurrenceID;
    if (o.Recurring) {
        o.SeriesId = d.UID;
        o.RecurrenceId = std::to_string(d.HasRecurrenceID ? d.RecurrenceInstant : static_cast<int64_t>(span.start));
    }
    o.Title = d.Title;
    o.Description = d.Description;
    o.Location = d.Location;
    o.HTMLDescription = d.HTMLDescription;
    o.Participants = d.Participants;
    o.ResponseStatus = d.ResponseStatus;
    o.Reminders = d.Reminders;
    o.WebURL = d.WebURL;
    o.OriginalTimeZone = d.OriginalTimeZone;
}

TIcalTime RangeTime(const TIcalLibrary& lib, TLocalDateTime value)
{
    const TCivilDate date = DecodeDayNumber(value.Day());
    const int32_t second = value.SecondOfDay();
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", date.Year, date.Month, date.Day, second / 3600,
                  second / 60 % 60, second % 60);
    return lib.TimeFromString(text);
}

int64_t WholeDays(const TIcalTime& t)
{
    int32_t day = 0;
    return TryEncodeDayNumber(t.year, t.month, t.day, day) ? day : 0;
}

} // namespace

TCalendarOccurrences ParseCalendarOccurrences(const TIcalLibrary* LibraryInstance, const std::string& Data,
                                              TLocalDateTime RangeStartUTC, TLocalDateTime RangeEndUTC,
                                              const std::string& CurrentUser)
{
    if (!LibraryInstance || Data.empty() || RangeEndUTC <= RangeStartUTC)
        throw ECalendarData("Invalid calendar data or date range.");
    const TIcalLibrary& lib = *LibraryInstance;
    ComponentTree root(lib.Parse(Data.c_str()), ComponentFree{&lib});
    if (!root)
        throw ECalendarData("The server returned invalid calendar data.");

    TParseContext ctx;

    // First pass: zones named but not defined, and the instants that detached exceptions replace.
    struct Prepared {
        icalcomponent* Component;
        std::string OriginalTimeZone;
        bool HasRecurrenceID;
        int64_t RecurrenceInstant;
    };
    std::vector<Prepared> events;
    for (icalcomponent* c = lib.FirstComponent(root.get(), ICAL_VEVENT_COMPONENT); c;
         c = lib.NextComponent(root.get(), ICAL_VEVENT_COMPONENT)) {
        Prepared p{c, TZIDOf(lib, c, ICAL_DTSTART_PROPERTY), false, 0};
        const TIcalTime start = lib.GetStart(c);
        const TIcalTime zonedStart = ApplyZoneRule(lib, c, start, ICAL_DTSTART_PROPERTY);
        const TIcalTime end = lib.GetEnd(c);
        const TIcalTime zonedEnd = ApplyZoneRule(lib, c, end, ICAL_DTEND_PROPERTY);
        if (zonedStart.zone && !start.zone)
            lib.SetStart(c, zonedStart);
        if (zonedEnd.zone && !end.zone && lib.FirstProperty(c, ICAL_DTEND_PROPERTY))
            lib.SetEnd(c, zonedEnd);

        const TIcalTime rid = lib.GetRecurrenceID(c);
        if (rid.year != 0) {
            const TIcalTime zonedRid = ApplyZoneRule(lib, c, rid, ICAL_RECURRENCEID_PROPERTY);
            const std::string uid = Text(lib.GetUID(c));
            if (uid.empty())
                throw ECalendarData("A recurring event is missing its identifier.");
            p.HasRecurrenceID = true;
            p.RecurrenceInstant = InstantOf(lib, zonedRid);
            ctx.Overrides.insert(OverrideKey{uid, p.RecurrenceInstant});
        }
        events.push_back(std::move(p));
    }

    const TIcalTime rangeStart = RangeTime(lib, RangeStartUTC);
    const TIcalTime rangeEnd = RangeTime(lib, RangeEndUTC);
    const int64_t rangeStartUnix = InstantOf(lib, rangeStart);
    const int64_t rangeEndUnix = InstantOf(lib, rangeEnd);

    // Second pass: the instances of every component that is not cancelled.
    for (const Prepared& p : events) {
        icalcomponent* c = p.Component;
        if (static_cast<int>(lib.GetStatus(c)) == StatusCancelled)
            continue;
        const TIcalTime start = lib.GetStart(c);
        if (start.year == 0)
            throw ECalendarData("A calendar event is missing its start time.");
        CheckRecurrenceWork(lib, c, start, rangeStartUnix, rangeEndUnix);

        ComponentDetails details;
        details.UID = Text(lib.GetUID(c));
        for (icalproperty_kind kind : {ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY, ICAL_EXRULE_PROPERTY})
            details.Recurring = details.Recurring || lib.FirstProperty(c, kind) != nullptr;
        details.HasRecurrenceID = p.HasRecurrenceID;
        details.RecurrenceInstant = p.RecurrenceInstant;
        details.AllDay = start.is_date != 0;
        details.Floating = !start.zone && !start.is_date;
        if (details.AllDay) {
            const TIcalTime end = lib.GetEnd(c);
            if (end.year != 0)
                details.AllDayLength = std::max<int64_t>(1, WholeDays(end) - WholeDays(start));
        }
        ctx.Current = &details;
        ctx.Spans.clear();
        lib.ForEachRecurrence(c, rangeStart, rangeEnd, &OnOccurrence, &ctx);
        ctx.Current = nullptr;
        if (ctx.Overflow)
            throw ECalendarData("Too many events or an invalid calendar time was returned.");
        if (ctx.Spans.empty())
            continue;
        ReadDetails(lib, c, CurrentUser, p.OriginalTimeZone, details);
        auto& out = ctx.Occurrences;
        if (out.capacity() < out.size() + ctx.Spans.size())
            out.reserve(std::max(out.capacity() * 2, out.size() + ctx.Spans.size()));
        try {
            for (const TIcalSpan& span : ctx.Spans)
                AppendRecord(out, details, span);
        } catch (...) {
            throw ECalendarData("Too many events or an invalid calendar time was returned.");
        }
    }
    return std::move(ctx.Occurrences);
}
