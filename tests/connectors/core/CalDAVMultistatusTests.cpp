// Reading multistatus replies: names by local name in any prefix or letter case, propstat status
// handling, and refusal of document types and entity declarations in any encoding.
#include "uCalDAV.h"

#include <gtest/gtest.h>

namespace {

// Feeds XML text straight to the static parser TCalDAVClient::Resources, with no client or server
// involved. Accepted documents are checked field by field, and refused ones by the sentence of the
// ECalDAV. This function serves the second kind: it returns that sentence, or "(accepted)" when
// parsing succeeds, so a table can hold both outcomes as strings. Exceptions of other types pass
// through and fail the test. UTF16LE builds the inputs that a source literal cannot easily show.
std::string Sentence(const std::string& xml)
{
    try {
        TCalDAVClient::Resources(xml);
    } catch (const ECalDAV& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(CalDAVMultistatus, ReadsEveryPropertyWhateverThePrefix)
{
    // All three documents say the same thing in different spelling, so one set of expectations
    // below fits each of them. A new field must be added to every document.
    const char* documents[] = {
        // d: and c: prefixes
        R"(<?xml version="1.0" encoding="utf-8"?>
<d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:response>
 <d:href>
   /alice/work/
 </d:href>
 <d:propstat><d:prop><d:displayname>Work &amp; play</d:displayname>
  <d:resourcetype><d:collection/><c:calendar/></d:resourcetype>
  <d:current-user-principal><d:href>/alice/</d:href></d:current-user-principal>
  <c:calendar-home-set><d:href>/alice/home/</d:href></c:calendar-home-set>
  <c:schedule-outbox-URL><d:href> /alice/outbox/ </d:href></c:schedule-outbox-URL>
  <c:calendar-user-address-set><d:href>mailto:alice@example.com</d:href><d:href>/principals/alice/</d:href></c:calendar-user-address-set>
  <c:supported-calendar-component-set><c:comp name="VEVENT"/><c:comp name="vtodo"/></c:supported-calendar-component-set>
  <d:getetag>"abc"</d:getetag><c:calendar-data>BEGIN:VCALENDAR</c:calendar-data>
 </d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>)",
        // default namespaces, other letter cases
        R"(<multistatus xmlns="DAV:"><Response><HREF>/alice/work/</HREF>
 <propstat><prop><DisplayName>Work &amp; play</DisplayName>
  <resourcetype><collection/><calendar xmlns="urn:ietf:params:xml:ns:caldav"/></resourcetype>
  <current-user-principal><href>/alice/</href></current-user-principal>
  <calendar-home-set xmlns="urn:ietf:params:xml:ns:caldav"><href xmlns="DAV:">/alice/home/</href></calendar-home-set>
  <SCHEDULE-OUTBOX-URL><href>/alice/outbox/</href></SCHEDULE-OUTBOX-URL>
  <calendar-user-address-set><href>mailto:alice@example.com</href><href>/principals/alice/</href></calendar-user-address-set>
  <supported-calendar-component-set><comp name="VTODO"/></supported-calendar-component-set>
  <getetag>"abc"</getetag><calendar-data><![CDATA[BEGIN:VCALENDAR]]></calendar-data>
 </prop><status>HTTP/1.1 200</status></propstat></Response></multistatus>)",
        // server-chosen prefixes and an unbound one
        R"(<ns0:multistatus xmlns:ns0="DAV:" xmlns:ns1="urn:ietf:params:xml:ns:caldav"><ns0:response><ns0:href>/alice/work/</ns0:href>
 <ns0:propstat><ns0:prop><ns0:displayname>Work &amp; play</ns0:displayname>
  <ns0:resourcetype><ns1:calendar/></ns0:resourcetype>
  <ns0:current-user-principal><ns0:href>/alice/</ns0:href></ns0:current-user-principal>
  <ns1:calendar-home-set><ns0:href>/alice/home/</ns0:href></ns1:calendar-home-set>
  <ns1:schedule-outbox-url><ns0:href>/alice/outbox/</ns0:href></ns1:schedule-outbox-url>
  <ns1:calendar-user-address-set><ns0:href>mailto:alice@example.com</ns0:href><ns0:href>/principals/alice/</ns0:href></ns1:calendar-user-address-set>
  <ns1:supported-calendar-component-set><ns1:comp name="VTODO"/></ns1:supported-calendar-component-set>
  <ns0:getetag>"abc"</ns0:getetag><x:calendar-data>BEGIN:VCALENDAR</x:calendar-data>
 </ns0:prop><ns0:status>HTTP/2 200 OK</ns0:status></ns0:propstat></ns0:response></ns0:multistatus>)",
    };
    for (const char* xml : documents) {
        SCOPED_TRACE(xml);
        const auto r = TCalDAVClient::Resources(xml);
        ASSERT_EQ(r.size(), 1u);
        // The first document surrounds this address with line breaks and spaces, which must be
        // trimmed before the address can be resolved.
        EXPECT_EQ(r[0].Href, "/alice/work/");
        EXPECT_EQ(r[0].DisplayName, "Work & play");
        // The calendar element alone decides this: the third document has no collection element
        // beside it.
        EXPECT_TRUE(r[0].IsCalendar);
        EXPECT_EQ(r[0].PrincipalHref, "/alice/");
        EXPECT_EQ(r[0].HomeHref, "/alice/home/");
        EXPECT_EQ(r[0].ScheduleOutboxHref, "/alice/outbox/");
        // Addresses keep document order, and those that are not mailto stay in the list. The extra
        // parentheses are needed because the preprocessor would split the braced list at its
        // comma.
        EXPECT_EQ(r[0].CalendarAddresses,
                  (TCalDAVAddresses{"mailto:alice@example.com", "/principals/alice/"}));
        // Tells a listed component set from an absent one, so that "no tasks" can be distinguished
        // from "not stated".
        EXPECT_TRUE(r[0].ComponentSetKnown);
        // The component name is compared without regard to case, as the first document writes
        // "vtodo".
        EXPECT_TRUE(r[0].SupportsTasks);
        // The quotes belong to the tag and must survive, since the tag goes back to the server in
        // If-Match.
        EXPECT_EQ(r[0].ETag, "\"abc\"");
        // The same text arrives as plain content, as CDATA and under a prefix that is never
        // declared.
        EXPECT_EQ(r[0].CalendarData, "BEGIN:VCALENDAR");
    }
}

TEST(CalDAVMultistatus, OnlySuccessfulPropstatBlocksCount)
{
    // In /a/ only the 200 block counts: the empty name in the 404 block must not erase "First",
    // and "2000" is not a 2xx status although it starts with 200. In /b/ both blocks succeed and
    // the later name wins. The last response has no address at all.
    const auto r = TCalDAVClient::Resources(R"(<d:multistatus xmlns:d="DAV:">
<d:response><d:href>/a/</d:href>
 <d:propstat><d:prop><d:displayname>First</d:displayname><d:resourcetype/></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>
 <d:propstat><d:prop><d:displayname/><d:getetag/></d:prop><d:status>HTTP/1.1 404 Not Found</d:status></d:propstat>
 <d:propstat><d:prop><d:getetag>"late"</d:getetag></d:prop><d:status>HTTP/1.1 2000 Odd</d:status></d:propstat>
</d:response>
<d:response><d:href>/b/</d:href>
 <d:propstat><d:prop><d:displayname>Old</d:displayname></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>
 <d:propstat><d:prop><d:displayname>New</d:displayname></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>
</d:response>
<d:response><d:propstat><d:prop/><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>
</d:multistatus>)");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].DisplayName, "First");
    EXPECT_EQ(r[0].ETag, "");
    EXPECT_FALSE(r[0].IsCalendar);
    // No component set was sent for /a/, so nothing is known about the components it takes.
    EXPECT_FALSE(r[0].ComponentSetKnown);
    EXPECT_EQ(r[1].DisplayName, "New");
    // The parser keeps a response without an address and leaves Href empty. Code that uses the
    // result has to check for that.
    EXPECT_EQ(r[2].Href, "");
}

// Writes the byte order mark FF FE, then each character followed by a zero byte, so "<m" becomes
// 3C 00 6D 00. This is correct for ASCII input only. The result holds zero bytes and must be
// passed on as a std::string, not as a C string.
std::string UTF16LE(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

TEST(CalDAVMultistatus, RefusesWhatIsNotAPlainMultistatus)
{
    // The entity names a local file, so expanding it would put that file's content into an
    // address. The document type has to be refused before any expansion.
    const std::string entity = R"(<?xml version="1.0"?><!DOCTYPE d:multistatus [<!ENTITY x SYSTEM "file:///etc/passwd">]>)"
                               R"(<d:multistatus xmlns:d="DAV:"><d:response><d:href>&x;</d:href></d:response></d:multistatus>)";
    const std::string unsupported = "The calendar server returned unsupported XML.";
    const std::string invalid = "The calendar server returned invalid XML.";
    // Document type and entity declarations are matched in any letter case and even inside a
    // comment, so the refusal is wider than XML itself requires. UTF-16 is refused whether or not
    // it holds a declaration. The final row is well-formed but has the wrong root element, which
    // gives a third sentence.
    const std::pair<std::string, std::string> cases[] = {
        {entity, unsupported},
        {R"(<!doctype multistatus><multistatus xmlns="DAV:"/>)", unsupported},
        {R"(<multistatus xmlns="DAV:"><!-- <!Entity --></multistatus>)", unsupported},
        // The same declaration in UTF-16 has none of the bytes looked for; it is still refused.
        {UTF16LE(R"(<?xml version="1.0" encoding="UTF-16"?><!DOCTYPE m [<!ENTITY x "y">]><m>&x;</m>)"), invalid},
        {UTF16LE(R"(<multistatus xmlns="DAV:"/>)"), invalid},
        // A declared encoding other than UTF-8 does not change how the bytes are read.
        {"<?xml version=\"1.0\" encoding=\"UTF-7\"?><multistatus xmlns=\"DAV:\">+ADw-!DOCTYPE</multistatus>",
         "(accepted)"},
        {R"(<d:multistatus xmlns:d="DAV:"><d:response>)", invalid},
        {"", invalid},
        // A UTF-8 byte order mark is a signature; alone it is no document.
        {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><multistatus xmlns=\"DAV:\"/>", "(accepted)"},
        {"\xEF\xBB\xBF", invalid},
        {R"(<d:propfind xmlns:d="DAV:"/>)", "The calendar server returned an unexpected response."},
    };
    for (const auto& [xml, sentence] : cases)
        EXPECT_EQ(Sentence(xml), sentence) << xml;
}

TEST(CalDAVMultistatus, UndefinedEntityReferencesAreNotExpanded)
{
    // Without a document type the declaration check has nothing to find. The undefined reference
    // itself makes the document invalid, and it is not dropped to leave an empty address.
    EXPECT_EQ(Sentence(R"(<d:multistatus xmlns:d="DAV:"><d:response><d:href>&ext;</d:href></d:response></d:multistatus>)"),
              "The calendar server returned invalid XML.");
}

} // namespace
