#pragma once
// The computer's local time zone as an IANA name, and the Windows zone id Microsoft Graph wants
// for an IANA zone, both through ICU's i18n library opened at run time (never closed).
#include <string>
#include <vector>

// The IANA id of the zone the local clock runs on, for example "Europe/Berlin": ICU's default
// zone (the system's zone link) when TZ is unset; the zone TZ names as a file of the zone
// database; for a POSIX rule in TZ (such as "CET-1CEST,M3.5.0,M10.5.0/3") a zone whose offsets and
// changes over the coming years are the clock's. A name no zone database knows, or a rule no zone
// follows, is refused. AssetDirectory is accepted and not used: ICU is found by the platform's
// library search. Raises ELumivaneError.
std::string LocalIanaTimeZone(const std::string& AssetDirectory);

// The Windows id for IanaZone, for example "W. Europe Standard Time". Raises ELumivaneError.
std::string MicrosoftTimeZone(const std::string& IanaZone, const std::string& AssetDirectory);

// The same two lookups against the first of `LibraryFiles` that opens. The functions above use
// IcuLibraryFiles(); other lists serve stand-in libraries.
std::string LocalIanaTimeZoneFrom(const std::vector<std::string>& LibraryFiles);
std::string MicrosoftTimeZoneFrom(const std::string& IanaZone, const std::vector<std::string>& LibraryFiles);

// "libicui18n.so", then "libicui18n.so.99" down to "libicui18n.so.50".
const std::vector<std::string>& IcuLibraryFiles();
