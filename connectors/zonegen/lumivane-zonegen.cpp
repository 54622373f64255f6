// Build tool: writes libical's time-zone folder for the assets, <out>/zones.tab plus one
// "<Area>/<City>.ics" VCALENDAR per zone, from the zones libical knows on the build machine
// (Debian's libical reads the system tzdata) and the link names of that tzdata.
// Usage: lumivane-zonegen <output folder> [tzdata.zi]
#include <libical/ical.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentFree>;

bool WriteZone(const fs::path& out, const std::string& name, icaltimezone* zone, std::ostream& tab)
{
    icalcomponent* own = icaltimezone_get_component(zone);
    if (!own)
        return false;
    ComponentPtr vtimezone(icalcomponent_new_clone(own));
    // Writers put TZID=<IANA name> on their times, so the copied VTIMEZONE carries that TZID.
    if (icalproperty* tzid = icalcomponent_get_first_property(vtimezone.get(), ICAL_TZID_PROPERTY))
        icalproperty_set_tzid(tzid, name.c_str());
    ComponentPtr calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Lumivane//ComboCalendar//EN"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_component(calendar.get(), vtimezone.release());

    const fs::path file = out / (name + ".ics");
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream ics(file, std::ios::binary | std::ios::trunc);
    ics << icalcomponent_as_ical_string(calendar.get());
    if (!ics)
        return false;
    char line[64];
    std::snprintf(line, sizeof line, "%+.4f %+.4f ", icaltimezone_get_latitude(zone),
                  icaltimezone_get_longitude(zone));
    tab << line << name << "\n";
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: lumivane-zonegen <output folder> [tzdata.zi]\n";
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ec;
    fs::create_directories(out, ec);

    std::ostringstream tab;
    std::set<std::string> written;
    icalarray* zones = icaltimezone_get_builtin_timezones();
    for (size_t i = 0; zones && i < zones->num_elements; ++i) {
        auto* zone = static_cast<icaltimezone*>(icalarray_element_at(zones, i));
        // Copied: loading the zone's component replaces the location text libical handed out.
        const char* reported = icaltimezone_get_location(zone);
        const std::string location = reported ? reported : "";
        if (!location.empty() && WriteZone(out, location, zone, tab))
            written.insert(location);
    }
    // Link names ("Asia/Calcutta", "US/Eastern") that the local zone may be reported as.
    if (argc > 2) {
        std::ifstream zi(argv[2]);
        std::string kind, target, link;
        for (std::string line; std::getline(zi, line);) {
            std::istringstream fields(line);
            if (!(fields >> kind >> target >> link) || kind != "L" || written.count(link))
                continue;
            if (icaltimezone* zone = icaltimezone_get_builtin_timezone(link.c_str()))
                if (WriteZone(out, link, zone, tab))
                    written.insert(link);
        }
    }
    if (written.empty()) {
        std::cerr << "lumivane-zonegen: libical reported no time zones\n";
        return 1;
    }
    std::ofstream file(out / "zones.tab", std::ios::binary | std::ios::trunc);
    file << tab.str();
    return file ? 0 : 1;
}
