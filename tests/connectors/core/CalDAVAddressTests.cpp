// Address rules of the CalDAV client: which base addresses are accepted, which origins match, and
// where server-sent references may lead.
#include "uCalDAV.h"

#include <gtest/gtest.h>

namespace {

// Checks the address rules from the single address upwards, with tables of input and expected
// result. ValidURL judges one address, SameOrigin and the iCloud rules compare two, and
// TCalDAVClient applies such checks in its constructor, in ResolveURL and in Request. No server
// takes part: the refusals are told apart by the exact sentence in the ECalDAV. This row type
// serves two tables, and the iCloud one does not read allowLocalHTTP.
struct TValidCase {
    const char* url;
    bool allowLocalHTTP;
    bool valid;
};

TEST(CalDAVAddress, ValidURL)
{
    const TValidCase cases[] = {
        {"https://dav.example.com/", false, true},
        {"HTTPS://dav.example.com/cal/", false, true},
        {"https://dav.example.com", false, true},
        {"https://dav.example.com:8443/x?y=1", false, true},
        {"", false, false},
        {"dav.example.com/", false, false},
        {"https:/dav.example.com/", false, false},
        {"https://user@dav.example.com/", false, false},
        {"https://user:pw@dav.example.com/", false, false},
        {"https://dav.example.com/#frag", false, false},
        {"https://dav.example.com/\r\nX: 1", false, false},
        {"https://dav.example.com/\n", false, false},
        {"http://dav.example.com/", false, false},
        {"http://dav.example.com/", true, false},
        {"http://127.0.0.1:8080/", false, false},
        {"http://127.0.0.1:8080/", true, true},
        {"http://LocalHost:8080/", true, true},
        {"http://[::1]:8080/", true, true},
        {"http://127.0.0.2/", true, false},
        {"ftp://dav.example.com/", true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValidURL(c.url, c.allowLocalHTTP), c.valid) << c.url << " local=" << c.allowLocalHTTP;
}

// Two addresses and whether SameOrigin must treat them as equal.
struct TPairCase {
    const char* a;
    const char* b;
    bool expected;
};

TEST(CalDAVAddress, SameOrigin)
{
    // An origin is scheme, host and port, with host case ignored and the default port filled in.
    // So https without a port equals :443, and http without a port equals :80. An address that
    // cannot be parsed matches nothing.
    const TPairCase cases[] = {
        {"https://dav.example.com/a", "https://DAV.EXAMPLE.COM:443/b", true},
        {"https://dav.example.com/a", "https://dav.example.com:8443/a", false},
        {"https://dav.example.com/", "http://dav.example.com/", false},
        {"http://127.0.0.1/", "http://127.0.0.1:80/x", true},
        {"https://dav.example.com/", "https://other.example.com/", false},
        {"https://dav.example.com/", "not an address", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SameOrigin(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(CalDAVAddress, ICloudPartitionHosts)
{
    // The host must be caldav.icloud.com itself or "p", digits and "-caldav" before .icloud.com,
    // over https on the default port. "p12" passes, while "p" without digits and "px" do not. The
    // last row shows that the name must end there and not merely contain it.
    const TValidCase cases[] = {
        {"https://caldav.icloud.com/", false, true},
        {"https://p12-caldav.icloud.com/123/calendars/", false, true},
        {"https://P07-CALDAV.ICLOUD.COM:443/", false, true},
        {"https://p-caldav.icloud.com/", false, false},
        {"https://px-caldav.icloud.com/", false, false},
        {"https://p12caldav.icloud.com/", false, false},
        {"https://q12-caldav.icloud.com/", false, false},
        {"https://p12-caldav.icloud.com:8443/", false, false},
        {"http://p12-caldav.icloud.com/", false, false},
        {"https://evil-caldav.icloud.com.example/", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsICloudCalDAVOrigin(c.url), c.valid) << c.url;

    // Both sides have to be iCloud calendar hosts, so p1 may lead to p12. A client based elsewhere
    // gains no access to iCloud, and an iCloud client may not leave it.
    EXPECT_TRUE(CalDAVOriginAllowed("https://caldav.icloud.com/", "https://p12-caldav.icloud.com/x"));
    EXPECT_TRUE(CalDAVOriginAllowed("https://p1-caldav.icloud.com/", "https://p12-caldav.icloud.com/x"));
    EXPECT_FALSE(CalDAVOriginAllowed("https://dav.example.com/", "https://p12-caldav.icloud.com/x"));
    EXPECT_FALSE(CalDAVOriginAllowed("https://caldav.icloud.com/", "https://dav.example.com/"));
}

TEST(CalDAVAddress, CreateRefusesBadAddressesAndMissingCredentials)
{
    // The constructor itself refuses these, so no client object ever exists with such a base. An
    // address of spaces counts as invalid too.
    const char* badBases[] = {"https://u:p@dav.example.com/", "https://dav.example.com/#x",
                              "https://dav.example.com/\r\n", "http://dav.example.com/", "   "};
    for (const char* base : badBases) {
        try {
            TCalDAVClient client(base, "alice", "pw", false);
            ADD_FAILURE() << base;
        } catch (const ECalDAV& e) {
            EXPECT_STREQ(e.what(), "Enter a valid HTTPS calendar address without credentials.") << base;
        }
    }
    // A username of spaces counts as missing, just like an empty one.
    const std::pair<const char*, const char*> badCredentials[] = {{"   ", "pw"}, {"", "pw"}, {"alice", ""}};
    for (const auto& [user, password] : badCredentials) {
        try {
            TCalDAVClient client("https://dav.example.com/", user, password, false);
            ADD_FAILURE() << "'" << user << "'";
        } catch (const ECalDAV& e) {
            EXPECT_STREQ(e.what(), "Enter a username and password.");
        }
    }
    // Spaces around a username that has other characters are accepted.
    EXPECT_NO_THROW(TCalDAVClient("https://dav.example.com/cal/", " alice ", "pw", false));
}

TEST(CalDAVAddress, ResolveURL)
{
    // The client's own base differs from the base passed to ResolveURL. Relative references follow
    // the argument: "work/" lands under /alice/calendars/, not directly under /alice/.
    TCalDAVClient client("https://dav.example.com/alice/", "alice", "pw", false);
    const std::string base = "https://dav.example.com/alice/calendars/";
    EXPECT_EQ(client.ResolveURL(base, "work/"), "https://dav.example.com/alice/calendars/work/");
    EXPECT_EQ(client.ResolveURL(base, "/bob/x.ics"), "https://dav.example.com/bob/x.ics");
    EXPECT_EQ(client.ResolveURL(base, "../other/"), "https://dav.example.com/alice/other/");
    // An absolute reference comes back as written. Letter case and the explicit :443 matter only
    // for the origin comparison and are not normalised in the result.
    EXPECT_EQ(client.ResolveURL(base, "https://DAV.example.com:443/abs/"), "https://DAV.example.com:443/abs/");

    // A different host, port or scheme each counts as another server. Line breaks get their own
    // sentence because the reference is malformed, wherever it points.
    const std::pair<const char*, const char*> refused[] = {
        {"https://other.example.com/x", "The calendar server returned an address on another server."},
        {"https://dav.example.com:8443/x", "The calendar server returned an address on another server."},
        {"http://dav.example.com/x", "The calendar server returned an address on another server."},
        {"/x\r\nInjected: 1", "The calendar server returned an invalid address."},
    };
    for (const auto& [reference, sentence] : refused) {
        try {
            client.ResolveURL(base, reference);
            ADD_FAILURE() << reference;
        } catch (const ECalDAV& e) {
            EXPECT_STREQ(e.what(), sentence) << reference;
        }
    }
}

TEST(CalDAVAddress, RequestRefusesAddressOutsideOriginBeforeSending)
{
    TCalDAVClient client("https://dav.example.com/", "alice", "pw", false);
    int32_t status = -1;
    try {
        client.Request("GET", "https://other.example.com/", "", "", status);
        ADD_FAILURE();
    } catch (const ECalDAV& e) {
        // The sentence is that of the address check, which tells this refusal apart from a failed
        // connection.
        EXPECT_STREQ(e.what(), "Invalid calendar server address.");
    }
}

} // namespace
