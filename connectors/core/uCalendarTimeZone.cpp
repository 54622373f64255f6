#include "uCalendarTimeZone.h"

#include "uCalendarText.h"
#include "uLumivaneError.h"

#include <unicode/ucal.h>

#include <dlfcn.h>

#include <map>
#include <mutex>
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
    if (zone.empty() || SameTextAscii(zone, "Etc/Unknown"))
        throw ELumivaneError("Unable to identify a named local time zone for this recurring event.");
    return zone;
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
