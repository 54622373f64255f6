/*
 * Pins how stored numbers, address lists and provider kinds become an invitation state and the
 * warning an editor shows. The ordinal tests cover values read back from storage, where an unknown
 * number must fall to a default instead of producing an invalid enum. The address test covers what
 * counts as a usable organizer, and the last test combines kind, support and URL into one sentence
 * or an empty text.
 */
#include "uCalendarCapabilities.h"

#include <gtest/gtest.h>

TEST(CalendarCapabilities, StoredOrdinals)
{
    EXPECT_EQ(InvitationSupportFromOrdinal(2), isAdvertised);
    EXPECT_EQ(InvitationSupportFromOrdinal(3), isIncomplete);
    EXPECT_EQ(CalDAVProviderKindFromOrdinal(4), ckICloud);
    // The two enums end at different ordinals: 4 is refused here but is ckICloud above. The 64-bit
    // extremes need a range check before any narrowing, since INT64_MAX cut to 32 bits would be
    // -1.
    for (int64_t Bad : std::initializer_list<int64_t>{-1, 4, 99, INT64_MIN, INT64_MAX})
        EXPECT_EQ(InvitationSupportFromOrdinal(Bad), isUnknown) << Bad;
    for (int64_t Bad : std::initializer_list<int64_t>{-1, 5, INT64_MAX})
        EXPECT_EQ(CalDAVProviderKindFromOrdinal(Bad), ckLegacy) << Bad;
}

TEST(CalendarCapabilities, Labels)
{
    EXPECT_EQ(InvitationSupportLabel(isNotAdvertised), "Invitations not advertised");
    EXPECT_EQ(InvitationSupportLabel(isAdvertised), "Invitations advertised");
    EXPECT_EQ(InvitationSupportLabel(isIncomplete), "Organizer details unavailable");
    EXPECT_EQ(InvitationSupportLabel(isUnknown), "Invitation support unknown");
    EXPECT_EQ(InvitationSupportLabel(static_cast<TInvitationSupport>(9)),
              "Invitation support unknown");
}

TEST(CalendarCapabilities, OrganizerAddress)
{
    struct Case {
        std::vector<std::string> Addresses;
        bool Expected;
    };
    // One usable entry in the list is enough. The scheme matches in either letter case and blanks
    // around the entry are dropped, but a blank after the colon is refused.
    const Case Cases[] = {
        {{"mailto:ann@example.com"}, true},
        {{"  MAILTO:ann@example.com \r\n"}, true},
        {{"/principals/ann/", "/calendars/ann/"}, false}, // hrefs without the scheme
        {{"/principals/ann/", "mailto:ann@example.com"}, true},
        {{"mailto:"}, false},
        {{"mailto:not-an-address"}, false},
        {{"mailto:a@example.com,b@example.com"}, false}, // two addresses
        {{"mailto:a@example.com;"}, false},              // parses to one, but not equal
        {{"mailto: a@example.com"}, false},
        {{}, false},
    };
    // back() on an empty vector is undefined, so the failure text checks for the empty list first.
    for (const Case& C : Cases)
        EXPECT_EQ(HasOrganizerAddress(C.Addresses), C.Expected)
            << (C.Addresses.empty() ? "" : C.Addresses.back());
}

TEST(CalendarCapabilities, EditorWarning)
{
    const std::string NotAdvertised =
        "Invitations are unavailable: this calendar does not advertise automatic scheduling.";
    const std::string Incomplete =
        "Invitations are unavailable: the organizer address could not be verified.";
    const std::string Unknown =
        "Invitations are unavailable: this calendar's scheduling support could not be verified.";
    struct Case {
        TCalDAVProviderKind Kind;
        // Held as a plain number so that the table can carry 7, which has no enumerator and must
        // read as unknown.
        int32_t Support;
        const char* URL;
        std::string Expected;
    };
    // Zoho and Fastmail give no warning even with poor support. For ckLegacy the URL decides: an
    // https Fastmail or Zoho host silences the warning, while the same Fastmail host over http
    // does not, and an iCloud host still warns.
    const Case Cases[] = {
        {ckZoho, isUnknown, "https://example.org/", ""},
        {ckFastmail, isNotAdvertised, "", ""},
        {ckGeneric, isUnknown, "https://example.org/", Unknown},
        {ckGeneric, isAdvertised, "https://example.org/", ""},
        {ckGeneric, isNotAdvertised, "https://example.org/", NotAdvertised},
        {ckICloud, isIncomplete, "https://caldav.icloud.com/", Incomplete},
        {ckGeneric, 7, "https://example.org/", Unknown},
        {ckLegacy, isNotAdvertised, "https://caldav.fastmail.com/dav/", ""},
        {ckLegacy, isUnknown, "https://calendar.zoho.eu/caldav/", ""},
        {ckLegacy, isUnknown, "http://caldav.fastmail.com/dav/", Unknown},
        {ckLegacy, isNotAdvertised, "https://caldav.icloud.com/", NotAdvertised},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(CalDAVInvitationWarning(C.Kind, static_cast<TInvitationSupport>(C.Support), C.URL),
                  C.Expected)
            << C.Kind << "/" << C.Support << " " << C.URL;
}
