#pragma once
// Run-time binding of libical. The workspace does not link libical: the first TIcalLibrary of the
// process opens "libical.so.3" (a copy under <native>/linux-x86_64/lib/ when one is there, else
// the system's) and keeps it open until the process ends. Every user of libical makes its own
// TIcalLibrary and calls the library only through its fields, whose types come from libical's
// own headers so that the compiler checks every call. Each loaded library is set once to keep
// the parameters it does not know (ICAL_ASSUME_IANA_TOKEN), so that a parsed resource written
// back still carries them.
#include "uLibIcalExports.h"

#include <libical/ical.h>

#include <cstddef>
#include <memory>
#include <string>

// libical's public structures, passed by value across the library boundary.
using TIcalTime = struct icaltimetype;
using TIcalSpan = struct icaltime_span;
using TIcalOccurrenceCallback = void (*)(icalcomponent* Component, TIcalSpan* Span, void* Data);

static_assert(sizeof(TIcalTime) == 40 && offsetof(TIcalTime, zone) == 32,
              "struct icaltimetype does not have the layout this binding was written for");
static_assert(sizeof(TIcalSpan) == 24, "struct icaltime_span has an unexpected layout");

// libical's kind number of VEVENT.
inline constexpr int IcalVEventComponent = 4;
static_assert(IcalVEventComponent == ICAL_VEVENT_COMPONENT);

class TIcalLibrary {
public:
    // AssetDirectory: the native-library folder of the assets (AssetsPath("native/")).
    // Raises ELumivaneError when the library cannot be loaded, lacks an export, or the zone data
    // "libical-zoneinfo/zones.tab" is missing from AssetDirectory.
    explicit TIcalLibrary(const std::string& AssetDirectory);
    // The same, with the library opened from LibraryFile instead of IcalLibraryFile().
    TIcalLibrary(const std::string& AssetDirectory, const std::string& LibraryFile);
    ~TIcalLibrary() = default;  // never unloads the library
    TIcalLibrary(const TIcalLibrary&) = delete;
    TIcalLibrary& operator=(const TIcalLibrary&) = delete;

    // The handle of the loaded library, the same in every instance.
    void* FLibrary = nullptr;

#define LUMIVANE_ICAL_FIELD(field, symbol) decltype(&::symbol) field = nullptr;
    LUMIVANE_ICAL_EXPORTS(LUMIVANE_ICAL_FIELD)
#undef LUMIVANE_ICAL_FIELD

    // Removes and frees every property of `Kind` from `Component`.
    void RemovePropertyByKind(icalcomponent* Component, icalproperty_kind Kind) const;
};

// Owners of a libical component tree or property, freed through the binding.
struct TIcalComponentFree {
    const TIcalLibrary* Lib;
    void operator()(icalcomponent* Component) const { Lib->FreeComponent(Component); }
};
using TIcalComponentTree = std::unique_ptr<icalcomponent, TIcalComponentFree>;
struct TIcalPropertyFree {
    const TIcalLibrary* Lib;
    void operator()(icalproperty* Property) const { Lib->FreeProperty(Property); }
};
using TIcalPropertyPtr = std::unique_ptr<icalproperty, TIcalPropertyFree>;
// A text libical allocated for the caller (the "_r" functions).
struct TIcalBufferFree {
    const TIcalLibrary* Lib;
    void operator()(char* Buffer) const { Lib->FreeBuffer(Buffer); }
};
using TIcalBuffer = std::unique_ptr<char, TIcalBufferFree>;

// The library file the binding opens for AssetDirectory: the bundled copy when it exists, else
// the bare soname (the platform's library search).
std::string IcalLibraryFile(const std::string& AssetDirectory);
