// Reading a WebDAV multistatus into TCalDAVResource records. Element names are matched by their
// local name without regard to letter case or namespace, as servers differ in both.
#include "uCalDAV.h"

#include "uCalendarText.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

struct TXmlDocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct TXmlCtxtDeleter {
    void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

[[noreturn]] void Raise(const std::string& sentence)
{
    throw ECalDAV(sentence);
}

// The local name of an element: after the first colon (a prefix the parser could not bind stays
// in the name), compared with a lower-case wanted name.
bool NameIs(const xmlNode* node, const char* wanted)
{
    const char* name = reinterpret_cast<const char*>(node->name);
    if (!name)
        return false;
    if (const char* colon = std::strchr(name, ':'))
        name = colon + 1;
    return SameTextAscii(name, wanted);
}

const xmlNode* Child(const xmlNode* parent, const char* wanted)
{
    for (const xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && NameIs(c, wanted))
            return c;
    return nullptr;
}

template <typename F>
void ForChildren(const xmlNode* parent, const char* wanted, F&& f)
{
    for (const xmlNode* c = parent->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && NameIs(c, wanted))
            f(c);
}

// The whole text content of an element, appended without an intermediate copy.
void AppendText(const xmlNode* node, std::string& out)
{
    for (const xmlNode* c = node->children; c; c = c->next) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            if (c->content)
                out.append(reinterpret_cast<const char*>(c->content));
        } else if (c->type == XML_ELEMENT_NODE) {
            AppendText(c, out);
        }
    }
}

std::string Text(const xmlNode* node)
{
    std::string out;
    if (node)
        AppendText(node, out);
    return out;
}

// Hrefs are addresses: surrounding white space from pretty-printing is not part of them.
std::string HrefText(const xmlNode* parent)
{
    return TrimText(Text(Child(parent, "href")));
}

// "HTTP/1.1 200 OK" and "HTTP/1.1 200" are both a success: the three digits after the first space.
bool StatusIs200(const xmlNode* status)
{
    const std::string text = TrimText(Text(status));
    const size_t space = text.find(' ');
    if (space == std::string::npos)
        return false;
    const std::string rest = TrimText(std::string_view(text).substr(space + 1));
    return rest.size() >= 3 && rest.compare(0, 3, "200") == 0 &&
           (rest.size() == 3 || rest[3] == ' ' || rest[3] == '\t');
}

void ReadProp(const xmlNode* prop, TCalDAVResource& r)
{
    for (const xmlNode* p = prop->children; p; p = p->next) {
        if (p->type != XML_ELEMENT_NODE)
            continue;
        if (NameIs(p, "displayname")) {
            r.DisplayName = Text(p);
        } else if (NameIs(p, "calendar-data")) {
            r.CalendarData = Text(p);
        } else if (NameIs(p, "getetag")) {
            r.ETag = Text(p);
        } else if (NameIs(p, "resourcetype")) {
            r.IsCalendar = Child(p, "calendar") != nullptr;
        } else if (NameIs(p, "supported-calendar-component-set")) {
            r.ComponentSetKnown = true;
            ForChildren(p, "comp", [&](const xmlNode* comp) {
                xmlChar* name = xmlGetProp(comp, BAD_CAST "name");
                if (name && SameTextAscii(reinterpret_cast<const char*>(name), "VTODO"))
                    r.SupportsTasks = true;
                xmlFree(name);
            });
        } else if (NameIs(p, "current-user-principal")) {
            r.PrincipalHref = HrefText(p);
        } else if (NameIs(p, "calendar-home-set")) {
            r.HomeHref = HrefText(p);
        } else if (NameIs(p, "schedule-outbox-url")) {
            r.ScheduleOutboxHref = HrefText(p);
        } else if (NameIs(p, "calendar-user-address-set")) {
            ForChildren(p, "href", [&](const xmlNode* href) { r.CalendarAddresses.push_back(TrimText(Text(href))); });
        }
    }
}

bool HasDeclaration(const std::string& xml)
{
    // Declarations are refused before parsing; the parser reads the text as UTF-8 whatever the
    // document declares, so these bytes are what it would see.
    const std::string_view text(xml);
    for (size_t at = text.find("<!"); at != std::string_view::npos; at = text.find("<!", at + 2)) {
        const std::string_view rest = text.substr(at + 2);
        if (StartsTextAscii(rest, "DOCTYPE") || StartsTextAscii(rest, "ENTITY"))
            return true;
    }
    return false;
}

} // namespace

TCalDAVResources TCalDAVClient::Resources(const std::string& XML)
{
    if (HasDeclaration(XML))
        Raise("The calendar server returned unsupported XML.");

    // Fed in pieces: the one-buffer reader of this libxml2 refuses documents over 10 MB ("huge
    // input lookup") unless every size limit is lifted, and the limits are worth keeping.
    std::unique_ptr<xmlParserCtxt, TXmlCtxtDeleter> ctxt(xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr));
    if (!ctxt)
        Raise("The calendar server returned invalid XML.");
    // No entity substitution, no DTD loading, no network; the bytes are read as UTF-8 whatever
    // the document declares, so a declaration cannot hide behind another encoding.
    xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA |
                                      XML_PARSE_IGNORE_ENC);
    if (xmlSwitchEncoding(ctxt.get(), XML_CHAR_ENCODING_UTF8) != 0)
        Raise("The calendar server returned invalid XML.");
    // With the encoding set beforehand the parser no longer takes a UTF-8 byte order mark for the
    // signature it is (XML 1.0, 4.3.3), so a leading one is dropped here.
    const size_t first = XML.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    constexpr size_t piece = 1 << 16;
    bool failed = false;
    for (size_t at = first; !failed; at += piece) {
        const size_t n = at < XML.size() ? std::min(piece, XML.size() - at) : 0;
        const bool last = at + n >= XML.size();
        failed = xmlParseChunk(ctxt.get(), XML.data() + at, static_cast<int>(n), last ? 1 : 0) != 0;
        if (last)
            break;
    }
    std::unique_ptr<xmlDoc, TXmlDocDeleter> doc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    if (failed || !doc || !ctxt->wellFormed)
        Raise("The calendar server returned invalid XML.");
    if (doc->intSubset || doc->extSubset)
        Raise("The calendar server returned unsupported XML.");

    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || !NameIs(root, "multistatus"))
        Raise("The calendar server returned an unexpected response.");

    TCalDAVResources out;
    ForChildren(root, "response", [&](const xmlNode* response) {
        TCalDAVResource r;
        r.Href = HrefText(response);
        ForChildren(response, "propstat", [&](const xmlNode* propstat) {
            if (!StatusIs200(Child(propstat, "status")))
                return;
            if (const xmlNode* prop = Child(propstat, "prop"))
                ReadProp(prop, r);
        });
        out.push_back(std::move(r));
    });
    return out;
}
