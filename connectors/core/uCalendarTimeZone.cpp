#include "uCalendarTimeZone.h"

#include "uCalendarDateTime.h"
#include "uCalendarText.h"
#include "uLumivaneError.h"
#include "uPortableTime.h"

#include <unicode/ucal.h>
#include <unicode/uenum.h>

#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace {

// Held by every public call from its first to its last step, loading and lookups included.
std::mutex ZoneLock;
// The opened ICU library per list of candidate files (one entry in a normal run); never closed.
std::map<std::string, void*> ICUInternational;

constexpr int BufferUnits = 256;

std::string ListKey(const std::vector<std::string>& files)
{
    std::string key;
    for (const auto& f : files)
        key += f + '\n';
    return key;
}

void* EnsureICU(const std::vector<std::string>& files)
{
    const std::string key = ListKey(files);
    if (auto it = ICUInternational.find(key); it != ICUInternational.end())
        return it->second;
    for (const auto& file : files) {
        if (void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            ICUInternational.emplace(key, handle);
            return handle;
        }
    }
    throw ELumivaneError("Unable to load the calendar time-zone library.");
}

// The export `baseName`, or the first of baseName_99 .. baseName_50 (ICU builds that rename
// their exports with their major version).
template <typename Fn>
Fn Symbol(void* library, const char* baseName)
{
    void* found = ::dlsym(library, baseName);
    for (int version = 99; !found && version >= 50; --version)
        found = ::dlsym(library, (std::string(baseName) + "_" + std::to_string(version)).c_str());
    if (!found)
        throw ELumivaneError("The calendar time-zone library is missing a required function.");
    return reinterpret_cast<Fn>(found);
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string BufferString(const UChar* buffer, int32_t count)
{
    std::string out;
    if (count < 1 || count > BufferUnits)
        return out;
    for (int32_t i = 0; i < count; ++i) {
        char32_t cp = buffer[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && buffer[i + 1] >= 0xDC00 && buffer[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (buffer[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string Utf16(std::string_view text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = len > 0 && i + len <= text.size();
        for (int k = 1; ok && k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + k]);
            ok = (cc >> 6) == 0x2;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += u'\uFFFD';
            i += 1;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return out;
}

// --- Which zone the clock runs on ---------------------------------------------------------
// ICU reads TZ only when it names a zone; for a POSIX rule such as "CET-1CEST,M3.5.0,M10.5.0/3"
// (which the C library, and so every local time of the calendar, follows) ICU falls back to the
// system's zone link. Such a rule is matched against ICU's zones instead.

const char* const NoNamedZone = "Unable to identify a named local time zone for this recurring event.";

// How far ahead the clock and a zone must agree: two years of changes.
constexpr int64_t MatchSeconds = 2 * 366 * SecondsPerDay;
// The clock is sampled this often to find its changes (real zones change months apart).
constexpr int64_t SampleSeconds = 6 * 3600;

// A clock's offset at the start of a stretch of time and each change of it there:
// (instant, new offset), in seconds.
struct ClockProfile {
    int64_t Offset = 0;
    std::vector<std::pair<int64_t, int64_t>> Changes;
    bool operator==(const ClockProfile&) const = default;
};

// UTC offset of the C library's local time at an instant.
std::optional<int64_t> LocalOffset(int64_t instant)
{
    TCTm tm;
    if (!LumivaneLocalTime(&instant, &tm) || !IsValidCivilDate(tm.Year + 1900, tm.Mon + 1, tm.MDay))
        return std::nullopt;
    const TLocalDateTime wall = EncodeLocalDateTime(tm.Year + 1900, tm.Mon + 1, tm.MDay, tm.Hour, tm.Min, tm.Sec);
    return UnixSecondsOfUTC(wall) - instant;
}

std::optional<ClockProfile> LocalClock(int64_t from, int64_t to)
{
    ClockProfile clock;
    const std::optional<int64_t> first = LocalOffset(from);
    if (!first)
        return std::nullopt;
    clock.Offset = *first;
    int64_t offset = *first;
    for (int64_t t = from; t < to; t += SampleSeconds) {
        const std::optional<int64_t> next = LocalOffset(t + SampleSeconds);
        if (!next)
            return std::nullopt;
        if (*next == offset)
            continue;
        int64_t lo = t, hi = t + SampleSeconds; // the change lies in (lo, hi]
        while (hi - lo > 1) {
            const int64_t mid = lo + (hi - lo) / 2;
            (LocalOffset(mid).value_or(offset) == offset ? lo : hi) = mid;
        }
        clock.Changes.emplace_back(hi, *next);
        offset = *next;
    }
    return clock;
}

// The ICU functions that read a zone's offsets and list the zones.
struct IcuZones {
    explicit IcuZones(void* library)
        : Open(Symbol<decltype(&ucal_open)>(library, "ucal_open")),
          Close(Symbol<decltype(&ucal_close)>(library, "ucal_close")),
          SetMillis(Symbol<decltype(&ucal_setMillis)>(library, "ucal_setMillis")),
          Get(Symbol<decltype(&ucal_get)>(library, "ucal_get")),
          Transition(Symbol<decltype(&ucal_getTimeZoneTransitionDate)>(library, "ucal_getTimeZoneTransitionDate")),
          OpenZones(Symbol<decltype(&ucal_openTimeZoneIDEnumeration)>(library, "ucal_openTimeZoneIDEnumeration")),
          NextZone(Symbol<decltype(&uenum_next)>(library, "uenum_next")),
          CloseZones(Symbol<decltype(&uenum_close)>(library, "uenum_close")),
          Canonical(Symbol<decltype(&ucal_getCanonicalTimeZoneID)>(library, "ucal_getCanonicalTimeZoneID")),
          ToWindows(Symbol<decltype(&ucal_getWindowsTimeZoneID)>(library, "ucal_getWindowsTimeZoneID")),
          FromWindows(Symbol<decltype(&ucal_getTimeZoneIDForWindowsID)>(library, "ucal_getTimeZoneIDForWindowsID"))
    {
    }
    decltype(&ucal_open) Open;
    decltype(&ucal_close) Close;
    decltype(&ucal_setMillis) SetMillis;
    decltype(&ucal_get) Get;
    decltype(&ucal_getTimeZoneTransitionDate) Transition;
    decltype(&ucal_openTimeZoneIDEnumeration) OpenZones;
    decltype(&uenum_next) NextZone;
    decltype(&uenum_close) CloseZones;
    decltype(&ucal_getCanonicalTimeZoneID) Canonical;
    decltype(&ucal_getWindowsTimeZoneID) ToWindows;
    decltype(&ucal_getTimeZoneIDForWindowsID) FromWindows;

    bool Knows(const std::string& zone) const
    {
        const std::u16string id = Utf16(zone);
        UChar canonical[BufferUnits] = {};
        UBool system = 0;
        UErrorCode error = U_ZERO_ERROR;
        Canonical(id.c_str(), static_cast<int32_t>(id.size()), canonical, BufferUnits, &system, &error);
        return error <= U_ZERO_ERROR && system;
    }

    std::string WindowsId(const std::string& zone) const
    {
        const std::u16string id = Utf16(zone);
        UChar buffer[BufferUnits] = {};
        UErrorCode error = U_ZERO_ERROR;
        const int32_t n = ToWindows(id.c_str(), static_cast<int32_t>(id.size()), buffer, BufferUnits, &error);
        return error > U_ZERO_ERROR ? std::string() : BufferString(buffer, n);
    }

    // The zone that stands for a Windows zone worldwide.
    std::string GoldenZone(const std::string& windowsId) const
    {
        const std::u16string id = Utf16(windowsId);
        UChar buffer[BufferUnits] = {};
        UErrorCode error = U_ZERO_ERROR;
        const int32_t n = FromWindows(id.c_str(), static_cast<int32_t>(id.size()), "001", buffer, BufferUnits, &error);
        return error > U_ZERO_ERROR ? std::string() : BufferString(buffer, n);
    }

    std::optional<ClockProfile> Clock(const std::string& zone, int64_t from, int64_t to) const
    {
        const std::u16string id = Utf16(zone);
        UErrorCode error = U_ZERO_ERROR;
        auto close = [this](UCalendar* c) { Close(c); };
        std::unique_ptr<UCalendar, decltype(close)> cal(Open(id.c_str(), static_cast<int32_t>(id.size()), "", UCAL_GREGORIAN, &error), close);
        if (!cal || error > U_ZERO_ERROR)
            return std::nullopt;
        const auto offsetAt = [&](double millis) {
            SetMillis(cal.get(), millis, &error);
            const int64_t ms = static_cast<int64_t>(Get(cal.get(), UCAL_ZONE_OFFSET, &error)) + Get(cal.get(), UCAL_DST_OFFSET, &error);
            return ms / 1000;
        };
        ClockProfile clock;
        clock.Offset = offsetAt(static_cast<double>(from) * 1000);
        int64_t offset = clock.Offset;
        double at = static_cast<double>(from) * 1000;
        for (int guard = 0; guard < 64; ++guard) {
            SetMillis(cal.get(), at, &error);
            double next = 0;
            if (!Transition(cal.get(), UCAL_TZ_TRANSITION_NEXT, &next, &error) || error > U_ZERO_ERROR || next > static_cast<double>(to) * 1000)
                break;
            at = next;
            const int64_t after = offsetAt(next);
            if (after != offset) // a change of the zone's name or rules alone leaves the clock as it is
                clock.Changes.emplace_back(static_cast<int64_t>(next / 1000), after);
            offset = after;
        }
        if (error > U_ZERO_ERROR)
            return std::nullopt;
        return clock;
    }
};

// Every zone ICU knows whose clock is the given one; then the zone that stands for the Windows
// zone most of them belong to, so that the same rule always gives the same, best-known name. A
// clock without changes is one of the fixed-offset zones when there is one for its offset.
std::string MatchingZone(const IcuZones& icu, const ClockProfile& clock, int64_t from, int64_t to)
{
    if (clock.Changes.empty() && clock.Offset % 3600 == 0 && std::abs(clock.Offset) <= 14 * 3600) {
        const int64_t hours = clock.Offset / 3600;
        // POSIX signs: Etc/GMT-1 is an hour ahead of UTC.
        const std::string fixed = hours == 0 ? "Etc/UTC" : "Etc/GMT" + std::string(hours > 0 ? "-" : "+") + std::to_string(std::abs(hours));
        if (icu.Knows(fixed))
            return fixed;
    }
    UErrorCode error = U_ZERO_ERROR;
    auto close = [&icu](UEnumeration* e) { icu.CloseZones(e); };
    std::unique_ptr<UEnumeration, decltype(close)> zones(icu.OpenZones(UCAL_ZONE_TYPE_CANONICAL_LOCATION, nullptr, nullptr, &error), close);
    if (!zones || error > U_ZERO_ERROR)
        return {};
    std::vector<std::string> matches;
    int32_t length = 0;
    for (const char* id = icu.NextZone(zones.get(), &length, &error); id && error <= U_ZERO_ERROR;
         id = icu.NextZone(zones.get(), &length, &error)) {
        const std::string zone(id, static_cast<size_t>(length));
        if (icu.Clock(zone, from, to) == clock)
            matches.push_back(zone);
    }
    if (matches.empty())
        return {};
    std::sort(matches.begin(), matches.end());
    std::map<std::string, int> members;
    for (const std::string& zone : matches)
        if (const std::string w = icu.WindowsId(zone); !w.empty())
            ++members[w];
    if (members.empty())
        return matches.front();
    const auto best = std::max_element(members.begin(), members.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    const std::string golden = icu.GoldenZone(best->first);
    if (std::find(matches.begin(), matches.end(), golden) != matches.end())
        return golden;
    for (const std::string& zone : matches)
        if (icu.WindowsId(zone) == best->first)
            return zone;
    return matches.front();
}

bool IsZoneFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    char magic[4] = {};
    return file.read(magic, 4) && std::string_view(magic, 4) == "TZif";
}

// The zone a TZ value names as a file of the zone database, as the C library reads it before
// trying it as a rule: "Europe/Berlin", ":Europe/Berlin" or a path into the database (also
// /etc/localtime, a link into it). Empty when the value names no zone file.
std::string ZoneFileName(const std::string& tz)
{
    std::string value = !tz.empty() && tz[0] == ':' ? tz.substr(1) : tz;
    if (value.empty())
        return {};
    const char* dir = std::getenv("TZDIR");
    const std::string path = value[0] == '/' ? value : std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + value;
    if (!IsZoneFile(path))
        return {};
    if (value[0] == '/') {
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
        const std::string resolved = real ? real.get() : path;
        const size_t at = resolved.rfind("/zoneinfo/");
        if (at == std::string::npos)
            return {};
        value = resolved.substr(at + 10);
    }
    for (const char* variant : {"posix/", "right/"})
        if (value.rfind(variant, 0) == 0)
            value = value.substr(std::string_view(variant).size());
    return value;
}

// A POSIX rule: a zone abbreviation (three letters or more, or quoted in angle brackets)
// followed by its offset.
bool IsZoneRule(const std::string& tz)
{
    size_t i = 0;
    if (!tz.empty() && tz[0] == '<') {
        i = tz.find('>');
        if (i == std::string::npos)
            return false;
        ++i;
    } else {
        while (i < tz.size() && ((tz[i] >= 'A' && tz[i] <= 'Z') || (tz[i] >= 'a' && tz[i] <= 'z')))
            ++i;
        if (i < 3)
            return false;
    }
    if (i < tz.size() && (tz[i] == '+' || tz[i] == '-'))
        ++i;
    return i < tz.size() && tz[i] >= '0' && tz[i] <= '9';
}

} // namespace

const std::vector<std::string>& IcuLibraryFiles()
{
    static const std::vector<std::string> files = [] {
        std::vector<std::string> list{"libicui18n.so"};
        for (int version = 99; version >= 50; --version)
            list.push_back("libicui18n.so." + std::to_string(version));
        return list;
    }();
    return files;
}

std::string LocalIanaTimeZoneFrom(const std::vector<std::string>& LibraryFiles)
{
    std::lock_guard<std::mutex> lock(ZoneLock);
    void* library = EnsureICU(LibraryFiles);
    auto getDefault = Symbol<decltype(&ucal_getDefaultTimeZone)>(library, "ucal_getDefaultTimeZone");
    UChar buffer[BufferUnits] = {};
    UErrorCode error = U_ZERO_ERROR;
    const int32_t count = getDefault(buffer, BufferUnits, &error);
    if (error > U_ZERO_ERROR)
        throw ELumivaneError("Unable to identify the local time zone.");
    std::string zone = BufferString(buffer, count);
    const char* tz = std::getenv("TZ");
    if (!tz) {
        // ICU follows the system's zone link.
        if (zone.empty() || SameTextAscii(zone, "Etc/Unknown"))
            throw ELumivaneError(NoNamedZone);
        return zone;
    }
    if (const std::string named = ZoneFileName(tz); !named.empty())
        return named;
    // An empty TZ runs the clock on UTC.
    if (*tz == '\0' || IsZoneRule(tz)) {
        ::tzset();
        const int64_t from = LumivaneCurrentTime(), to = from + MatchSeconds;
        if (const std::optional<ClockProfile> clock = LocalClock(from, to)) {
            const std::string match = MatchingZone(IcuZones(library), *clock, from, to);
            if (!match.empty())
                return match;
        }
    }
    // A name no zone database knows, or a rule no zone follows.
    throw ELumivaneError(NoNamedZone);
}

std::string MicrosoftTimeZoneFrom(const std::string& IanaZone, const std::vector<std::string>& LibraryFiles)
{
    std::lock_guard<std::mutex> lock(ZoneLock);
    void* library = EnsureICU(LibraryFiles);
    auto toWindows = Symbol<decltype(&ucal_getWindowsTimeZoneID)>(library, "ucal_getWindowsTimeZoneID");
    const std::u16string zone = Utf16(IanaZone);
    UChar buffer[BufferUnits] = {};
    UErrorCode error = U_ZERO_ERROR;
    const int32_t count = toWindows(zone.c_str(), static_cast<int32_t>(zone.size()), buffer, BufferUnits, &error);
    if (error > U_ZERO_ERROR)
        throw ELumivaneError("Unable to map the local time zone for Microsoft Calendar.");
    std::string windowsId = BufferString(buffer, count);
    if (windowsId.empty())
        throw ELumivaneError("The local time zone is not supported by Microsoft Calendar.");
    return windowsId;
}

std::string LocalIanaTimeZone(const std::string& /*AssetDirectory*/)
{
    return LocalIanaTimeZoneFrom(IcuLibraryFiles());
}

std::string MicrosoftTimeZone(const std::string& IanaZone, const std::string& /*AssetDirectory*/)
{
    return MicrosoftTimeZoneFrom(IanaZone, IcuLibraryFiles());
}
