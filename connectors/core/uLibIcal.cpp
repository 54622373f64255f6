/*
 * Opens libical at run time, points a TIcalLibrary's function fields at its exports and applies
 * the process-wide settings once. Construction runs in a fixed order: get the shared handle, bind
 * the exports, check the zone data, then make the settings, which are called through the fields
 * just bound. Instances opened from the same file share one handle, but each holds its own
 * function pointers.
 */
#include "uLibIcal.h"

#include "uLumivaneError.h"
#include "uPaths.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <set>

namespace {

// Guards loading and the one-time zone-folder call; binding reads the shared handle unlocked.
std::mutex LibraryLock;
// Loaded libraries by the file they were opened from (one entry in a normal run); never closed.
std::map<std::string, void*> SharedLibrary;
bool ZoneDirectoryInitialized = false;
// Libraries told to keep parameters they do not know (a round trip would drop them otherwise).
std::set<void*> TokenHandlingSet;

std::string WithSlash(const std::string& folder)
{
    // An empty folder stays empty, so a path built on it is relative instead of starting at "/";
    // "a" becomes "a/".
    if (folder.empty() || folder.back() == '/')
        return folder;
    return folder + "/";
}

void* LoadShared(const std::string& file)
{
    std::lock_guard<std::mutex> lock(LibraryLock);
    auto it = SharedLibrary.find(file);
    if (it != SharedLibrary.end())
        return it->second;
    // RTLD_NOW makes unresolved functions fail here, not at a later call. A failed open is not
    // recorded, so the next instance tries again.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        throw ELumivaneError(std::string("Unable to load bundled calendar library: ") +
                             (why ? why : file.c_str()));
    }
    SharedLibrary.emplace(file, handle);
    return handle;
}

} // namespace

std::string IcalLibraryFile(const std::string& AssetDirectory)
{
    const std::string bundled = WithSlash(AssetDirectory) + "linux-x86_64/lib/libical.so.3";
    if (!AssetDirectory.empty() && FileExists(bundled))
        return bundled;
    return "libical.so.3";
}

TIcalLibrary::TIcalLibrary(const std::string& AssetDirectory)
    : TIcalLibrary(AssetDirectory, IcalLibraryFile(AssetDirectory))
{
}

TIcalLibrary::TIcalLibrary(const std::string& AssetDirectory, const std::string& LibraryFile)
{
    const std::string zoneFolder = WithSlash(AssetDirectory) + "libical-zoneinfo";

    FLibrary = LoadShared(LibraryFile);

#define LUMIVANE_ICAL_BIND(field, symbol)                                                      \
    field = reinterpret_cast<decltype(field)>(::dlsym(FLibrary, #symbol));                     \
    if (!field)                                                                                \
        throw ELumivaneError("Bundled calendar library is missing " #symbol);
    LUMIVANE_ICAL_EXPORTS(LUMIVANE_ICAL_BIND)
#undef LUMIVANE_ICAL_BIND

    if (!FileExists(zoneFolder + "/zones.tab"))
        throw ELumivaneError("Bundled calendar time-zone data is missing");

    // LoadShared has released this non-recursive mutex by now; holding it across that call would
    // deadlock.
    std::lock_guard<std::mutex> lock(LibraryLock);
    if (TokenHandlingSet.insert(FLibrary).second)
        SetUnknownTokenHandling(ICAL_ASSUME_IANA_TOKEN);
    if (!ZoneDirectoryInitialized) {
        SetZoneDirectory(zoneFolder.c_str());
        ZoneDirectoryInitialized = true;
    }
}

void TIcalLibrary::RemovePropertyByKind(icalcomponent* Component, icalproperty_kind Kind) const
{
    // The search restarts from the first match each time, because the property just found is
    // detached and freed.
    while (icalproperty* property = FirstProperty(Component, Kind)) {
        RemoveProperty(Component, property);
        FreeProperty(property);
    }
}
