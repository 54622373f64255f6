/*
 * Checks how a calendar gets its provider icon. The prefix of the id decides first; for a CalDAV
 * calendar the host of its https address is then compared with known domains through the rule that
 * HostMatches applies. Whatever fits nowhere gets the combo-calendar.png fallback, so a malformed
 * address still yields an icon.
 */
#include "uCalendarProviderIcons.h"

#include <gtest/gtest.h>

TEST(CalendarProviderIcons, HostMatches)
{
    struct Case {
        const char* Host;
        const char* Domain;
        bool Expected;
    };
    // A host matches if it equals the domain or ends in a dot plus the domain. A bare suffix test
    // would accept "evilfastmail.com", and a prefix test "fastmail.com.evil.org".
    const Case Cases[] = {
        {"fastmail.com", "fastmail.com", true},
        {"caldav.fastmail.com", "fastmail.com", true},
        {"a.b.fastmail.com", "fastmail.com", true},
        {"evilfastmail.com", "fastmail.com", false},
        {"fastmail.com.evil.org", "fastmail.com", false},
        {"mail.com", "fastmail.com", false},
        {"Fastmail.com", "fastmail.com", false}, // case-sensitive: callers lower-case
    };
    for (const Case& C : Cases)
        EXPECT_EQ(HostMatches(C.Host, C.Domain), C.Expected) << C.Host << " / " << C.Domain;
}

TEST(CalendarProviderIcons, IconByIdAndAddress)
{
    struct Case {
        const char* Id;
        const char* URL;
        const char* Icon;
    };
    // The first case shows the id winning over a Fastmail address. Scheme and host are matched in
    // either letter case, and a user part or numeric port is ignored. A domain in the query or
    // fragment does not count as the host, and a port that is no number spoils the whole address.
    // Plain http gets the fallback even for a known host.
    const Case Cases[] = {
        {"google-{X}", "https://caldav.fastmail.com/", "google-calendar.png"},
        {"mswork-{X}", "", "office365.png"},
        {"mspersonal-{X}", "", "outlook.png"},
        {"caldav-{X}", "https://caldav.fastmail.com/dav/calendars/user/a/", "fastmail.png"},
        {"caldav-{X}", "HTTPS://CalDAV.FastMail.com:443/dav/", "fastmail.png"},
        {"caldav-{X}", "https://user@fastmail.com/dav/", "fastmail.png"},
        {"caldav-{X}", "https://p01-caldav.icloud.com/123/calendars/", "icloud.svg"},
        {"caldav-{X}", "https://calendar.zoho.com/caldav/", "zoho.png"},
        {"caldav-{X}", "https://calendar.zoho.eu/caldav/", "zoho.png"},
        {"caldav-{X}", "https://calendar.zoho.in/caldav/", "zoho.png"},
        {"caldav-{X}", "https://calendar.zoho.com.au/caldav/", "zoho.png"},
        {"caldav-{X}", "https://calendar.zoho.jp/caldav/", "zoho.png"},
        {"caldav-{X}", "https://calendar.zohocloud.ca/caldav/", "zoho.png"},
        {"caldav-{X}", "https://calendar.zoho.sa/caldav/", "zoho.png"},
        {"caldav-{X}", "https://calendar.zoho.com.cn/caldav/", "zoho.png"},
        {"caldav-{X}", "http://caldav.fastmail.com/", "combo-calendar.png"},
        {"caldav-{X}", "http://calendar.zoho.com/", "combo-calendar.png"},
        {"caldav-{X}", "https://notfastmail.com/", "combo-calendar.png"},
        {"caldav-{X}", "https://fastmail.com.attacker.example/", "combo-calendar.png"},
        {"caldav-{X}", "https://attacker.example/?fastmail.com", "combo-calendar.png"},
        {"caldav-{X}", "https://attacker.example/#@fastmail.com", "combo-calendar.png"},
        {"caldav-{X}", "https://fastmail.com:bad/", "combo-calendar.png"},
        {"caldav-{X}", "https:///dav/", "combo-calendar.png"},
        {"caldav-{X}", "not a url", "combo-calendar.png"},
        {"caldav-{X}", "", "combo-calendar.png"},
        {"", "", "combo-calendar.png"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(CalendarProviderIcon(C.Id, C.URL), C.Icon) << C.Id << " " << C.URL;
}
