#include "uCalendarIcal.h"

#include "uCalendarReminders.h"
#include "uCalendarText.h"
#include "uIcalInstances.h"
#include "uIcalWallClock.h"
#include "uPortableTime.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {

// Unix day 0 (1970-01-01) in the calendar's day numbering.
constexpr int64_t UnixEpochDay = 25569;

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
};

// Working state of one call.
struct TParseContext {
    std::unordered_set<OverrideKey, OverrideHash> Overrides;
    TCalendarOccurrences Occurrences;
    const ComponentDetails* Current = nullptr;
    std::vector<TIcalInstance> Spans; // instances of the component being expanded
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

// A timed value that libical left without a zone although its property names one gets the
// resource's VTIMEZONE of that name (libical attaches it to DTSTART and DTEND but not to
// RECURRENCE-ID) or libical's built-in zone of that name; every other value stays as it is.
TIcalTime ApplyZoneRule(const TIcalLibrary& lib, icalcomponent* root, icalcomponent* component, TIcalTime value,
                        icalproperty_kind kind)
{
    if (value.year == 0 || value.is_date || value.zone)
        return value;
    const std::string tzid = TZIDOf(lib, component, kind);
    if (tzid.empty())
        return value;
    icaltimezone* zone = lib.FindTimezone(root, tzid.c_str());
    if (!zone)
        zone = lib.GetTimezone(tzid.c_str());
    if (!zone)
        throw ECalendarData("Unsupported calendar time zone: " + tzid);
    value.zone = zone;
    return value;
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

// One instance of the component being expanded: kept unless a detached exception replaces it (a
// series master's instance at an exception's RECURRENCE-ID) or the result is full. Records are
// built after the component's expansion, once the number of instances is known.
void Add(TParseContext& ctx, const TIcalInstance& span)
{
    const ComponentDetails& d = *ctx.Current;
    if (!d.HasRecurrenceID && !ctx.Overrides.empty() && ctx.Overrides.count(OverrideKey{d.UID, span.Start}))
        return;
    if (ctx.Occurrences.size() + ctx.Spans.size() >= MaxOccurrences) {
        ctx.Overflow = true;
        return;
    }
    ctx.Spans.push_back(span);
}

void AppendRecord(TCalendarOccurrences& out, const ComponentDetails& d, const TIcalInstance& span)
{
    TCalendarOccurrence& o = out.emplace_back();
    o.StartLocal = LocalOf(d, span.Start);
    o.EndLocal = LocalOf(d, span.End);
    o.UID = d.UID;
    o.AllDay = d.AllDay;
    o.Recurring = d.Recurring || d.HasRecurrenceID;
    if (o.Recurring) {
        o.SeriesId = d.UID;
        o.RecurrenceId = std::to_string(d.HasRecurrenceID ? d.RecurrenceInstant : span.Start);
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

// libical works out a zone's clock changes from its observances up to a few years past the
// latest year it is asked about (and past the current year). A VTIMEZONE whose rules would make
// that unbounded is removed before anything reads a time: a time in it then gets libical's
// built-in zone of the same name, or is refused as an unsupported zone.
void DropUnboundedZones(const TIcalLibrary& lib, icalcomponent* root, TLocalDateTime rangeEndUTC)
{
    const int32_t now = DecodeDayNumber(UTCDateTimeOfUnix(LumivaneCurrentTime()).Day()).Year;
    const int32_t horizon = std::max(DecodeDayNumber(rangeEndUTC.Day()).Year, now) + 6;
    std::vector<icalcomponent*> unbounded;
    for (icalcomponent* z = lib.FirstComponent(root, ICAL_VTIMEZONE_COMPONENT); z;
         z = lib.NextComponent(root, ICAL_VTIMEZONE_COMPONENT))
        if (!ZoneRulesBounded(lib, z, horizon))
            unbounded.push_back(z);
    for (icalcomponent* z : unbounded) {
        lib.RemoveComponent(root, z);
        lib.FreeComponent(z);
    }
}

} // namespace

TCalendarOccurrences ParseCalendarOccurrences(const TIcalLibrary* LibraryInstance, const std::string& Data,
                                              TLocalDateTime RangeStartUTC, TLocalDateTime RangeEndUTC,
                                              const std::string& CurrentUser, TIcalZoneCache* Zones)
{
    if (!LibraryInstance || Data.empty() || RangeEndUTC <= RangeStartUTC)
        throw ECalendarData("Invalid calendar data or date range.");
    const TIcalLibrary& lib = *LibraryInstance;
    ComponentTree root(lib.Parse(Data.c_str()), ComponentFree{&lib});
    if (!root)
        throw ECalendarData("The server returned invalid calendar data.");

    TParseContext ctx;
    DropUnboundedZones(lib, root.get(), RangeEndUTC);
    const TIcalZoneCache::TResource sharedZones(Zones, root.get());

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
        const TIcalTime zonedStart = ApplyZoneRule(lib, root.get(), c, start, ICAL_DTSTART_PROPERTY);
        const TIcalTime end = lib.GetEnd(c);
        const TIcalTime zonedEnd = ApplyZoneRule(lib, root.get(), c, end, ICAL_DTEND_PROPERTY);
        if (zonedStart.zone && !start.zone)
            lib.SetStart(c, zonedStart);
        if (zonedEnd.zone && !end.zone && lib.FirstProperty(c, ICAL_DTEND_PROPERTY))
            lib.SetEnd(c, zonedEnd);

        const TIcalTime rid = lib.GetRecurrenceID(c);
        if (rid.year != 0) {
            const TIcalTime zonedRid = ApplyZoneRule(lib, root.get(), c, rid, ICAL_RECURRENCEID_PROPERTY);
            const std::string uid = Text(lib.GetUID(c));
            if (uid.empty())
                throw ECalendarData("A recurring event is missing its identifier.");
            p.HasRecurrenceID = true;
            p.RecurrenceInstant = IcalInstantOf(lib, zonedRid, Zones).value_or(0);
            ctx.Overrides.insert(OverrideKey{uid, p.RecurrenceInstant});
        }
        events.push_back(std::move(p));
    }

    const int64_t rangeStartUnix = UnixSecondsOfUTC(RangeStartUTC);
    const int64_t rangeEndUnix = UnixSecondsOfUTC(RangeEndUTC);

    // Second pass: the instances of every component that is not cancelled.
    for (const Prepared& p : events) {
        icalcomponent* c = p.Component;
        if (static_cast<int>(lib.GetStatus(c)) == StatusCancelled)
            continue;
        const TIcalTime start = lib.GetStart(c);
        if (start.year == 0)
            throw ECalendarData("A calendar event is missing its start time.");

        ComponentDetails details;
        details.UID = Text(lib.GetUID(c));
        for (icalproperty_kind kind : {ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY, ICAL_EXRULE_PROPERTY})
            details.Recurring = details.Recurring || lib.FirstProperty(c, kind) != nullptr;
        details.HasRecurrenceID = p.HasRecurrenceID;
        details.RecurrenceInstant = p.RecurrenceInstant;
        details.AllDay = start.is_date != 0;
        details.Floating = !start.zone && !start.is_date;
        ctx.Current = &details;
        ctx.Spans.clear();
        try {
            ForEachEventInstance(
                lib, root.get(), c, start, rangeStartUnix, rangeEndUnix,
                [&](const TIcalInstance& span) { Add(ctx, span); }, Zones);
        } catch (const ECalendarData&) {
            throw;
        } catch (...) {
            ctx.Overflow = true;
        }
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
            for (const TIcalInstance& span : ctx.Spans)
                AppendRecord(out, details, span);
        } catch (...) {
            throw ECalendarData("Too many events or an invalid calendar time was returned.");
        }
    }
    return std::move(ctx.Occurrences);
}
