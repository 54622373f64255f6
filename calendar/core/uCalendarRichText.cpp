/*
 * Turns an event description, given as HTML or plain text, into reduced HTML for display, into
 * plain text, or into a list of web links. HTML is parsed by libxml2 into a tree, and WalkTree
 * visits it with a pair of callbacks that build the output; plain text is scanned for addresses
 * character by character. Both routes put links through CalendarSafeLink before using them as
 * links. When the HTML cannot be read or gives no text, the plain text takes its place.
 */
#include "uCalendarRichText.h"

#include "uCalendarText.h"

#include <libxml/HTMLparser.h>
#include <libxml/uri.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// libxml2 allocates these objects itself, so they must go back through its own release functions;
// the wrappers do this on every return path.
struct TXmlDocFree {
    void operator()(xmlDoc* Doc) const { xmlFreeDoc(Doc); }
};
using TXmlDoc = std::unique_ptr<xmlDoc, TXmlDocFree>;

struct TXmlURIFree {
    void operator()(xmlURI* URI) const { xmlFreeURI(URI); }
};

struct TXmlTextFree {
    // xmlFree is a function pointer variable in libxml2, so it is called through this small type.
    void operator()(xmlChar* Text) const { xmlFree(Text); }
};
using TXmlText = std::unique_ptr<xmlChar, TXmlTextFree>;

// The description's HTML as a document; null when it cannot be read. No network, no DTD, and
// an encoding declared inside the text is ignored: provider texts are UTF-8.
TXmlDoc ReadHTML(const std::string& HTML)
{
    // The parser takes the length as an int; a larger size would not survive the cast.
    if (HTML.size() > static_cast<size_t>(INT_MAX))
        return nullptr;
    return TXmlDoc(htmlReadMemory(HTML.data(), static_cast<int>(HTML.size()), nullptr, "UTF-8",
                                  HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                      HTML_PARSE_IGNORE_ENC));
}

std::string LowerName(const xmlNode* Node)
{
    return Node->name ? LowerAscii(reinterpret_cast<const char*>(Node->name)) : std::string();
}

// These elements are skipped with all they contain, so script and style source does not end up in
// the text.
bool IsDropped(const std::string& Name)
{
    return Name == "script" || Name == "style" || Name == "iframe" || Name == "object";
}

// Tags that are kept in the reduced HTML. Elements outside this list, links, breaks and blocks
// lose their tags, but their contents are still visited.
bool IsInline(const std::string& Name)
{
    return Name == "b" || Name == "strong" || Name == "i" || Name == "em" || Name == "u";
}

bool EndsLine(const std::string& Name)
{
    return Name == "br" || Name == "p" || Name == "div" || Name == "li";
}

bool IsText(const xmlNode* Node)
{
    return Node->type == XML_TEXT_NODE || Node->type == XML_CDATA_SECTION_NODE;
}

std::string ContentOf(const xmlNode* Node)
{
    return Node->content ? std::string(reinterpret_cast<const char*>(Node->content)) : std::string();
}

// xmlGetProp returns a copy that the caller must free, which TXmlText does. A missing attribute
// gives an empty string.
std::string HrefOf(const xmlNode* Node)
{
    const TXmlText Value(xmlGetProp(Node, reinterpret_cast<const xmlChar*>("href")));
    return Value ? std::string(reinterpret_cast<const char*>(Value.get())) : std::string();
}

std::string ReplaceAll(std::string Text, std::string_view From, std::string_view To)
{
    // The search resumes behind the inserted text, so a replacement is not replaced again:
    // "&amp;amp;" with "&amp;" to "&" gives "&amp;".
    for (size_t At = Text.find(From); At != std::string::npos; At = Text.find(From, At + To.size()))
        Text.replace(At, From.size(), To);
    return Text;
}

// A linear search keeps the links in the order they were found, without duplicates.
void AddLink(std::vector<std::string>& Links, const std::string& Link)
{
    if (std::find(Links.begin(), Links.end(), Link) == Links.end())
        Links.push_back(Link);
}

// Walks the tree in document order without recursion: Enter is called for every node on the way
// down and returns false to skip what lies inside it; Leave is called on the way back up for
// every node that was entered.
template <typename TEnter, typename TLeave>
void WalkTree(xmlNode* Root, TEnter&& Enter, TLeave&& Leave)
{
    xmlNode* Node = Root;
    while (Node) {
        // A node without children, or one that Enter refused, falls through to Leave at once.
        // Enter and Leave calls are therefore always paired, on which the closing stack in
        // CalendarDescriptionHTML depends.
        if (Enter(Node) && Node->children) {
            Node = Node->children;
            continue;
        }
        // Done with Node (and its children): leave it, then every parent whose last child it was.
        for (;;) {
            Leave(Node);
            // Tested before the sibling and parent steps, so the walk does not leave the tree
            // below Root.
            if (Node == Root)
                return;
            if (Node->next) {
                Node = Node->next;
                break;
            }
            Node = Node->parent;
        }
    }
}

// The address starting at Text[At] when one does: the run up to a blank, a control character,
// a quote or an angle bracket (End), without the punctuation that closes a sentence (Link).
bool AddressAt(const std::string& Text, size_t At, std::string& Link, size_t& End)
{
    const std::string_view Rest = std::string_view(Text).substr(At);
    if (!StartsTextAscii(Rest, "http://") && !StartsTextAscii(Rest, "https://"))
        return false;
    End = At;
    while (End < Text.size()) {
        const unsigned char C = static_cast<unsigned char>(Text[End]);
        // The unsigned value matters: bytes of 128 and above, as in UTF-8 letters, stay part of
        // the address instead of looking like control characters.
        if (C < 33 || C == '"' || C == '\'' || C == '<' || C == '>')
            break;
        ++End;
    }
    size_t LinkEnd = End;
    // An address followed by ")." loses both characters. Trimming cannot empty the link, since the
    // "//" of the prefix is not in the set.
    while (LinkEnd > At && std::strchr("),.;]", Text[LinkEnd - 1]))
        --LinkEnd;
    Link = Text.substr(At, LinkEnd - At);
    return true;
}

// The plain text of the HTML, or PlainText; appends the safe links it finds when Links is given.
std::string ExtractDescription(const std::string& HTML, const std::string& PlainText, std::vector<std::string>* Links)
{
    // The plain text is the starting value and is replaced only if the HTML yields something other
    // than blanks.
    std::string Result = PlainText;
    if (!HTML.empty()) {
        if (const TXmlDoc Doc = ReadHTML(HTML)) {
            std::string Text;
            WalkTree(
                reinterpret_cast<xmlNode*>(Doc.get()),
                [&](xmlNode* Node) {
                    if (IsText(Node)) {
                        Text += ContentOf(Node);
                        return false;
                    }
                    if (Node->type != XML_ELEMENT_NODE)
                        return true;
                    const std::string Name = LowerName(Node);
                    if (IsDropped(Name))
                        return false;
                    if (Name == "a" && Links) {
                        // The href is collected as well as the visible text because the two may
                        // differ. These links come first in document order; addresses written out
                        // in the text are added after them.
                        const std::string Href = HrefOf(Node);
                        if (CalendarSafeLink(Href))
                            AddLink(*Links, Href);
                    }
                    return true;
                },
                [&](xmlNode* Node) {
                    if (Node->type == XML_ELEMENT_NODE && EndsLine(LowerName(Node)))
                        Text += "\r\n";
                });
            std::string Trimmed = TrimText(Text);
            if (!Trimmed.empty())
                Result = std::move(Trimmed);
        }
    }
    if (Links) {
        size_t At = 0;
        while (At < Result.size()) {
            std::string Link;
            size_t End = 0;
            if (AddressAt(Result, At, Link, End)) {
                if (CalendarSafeLink(Link))
                    AddLink(*Links, Link);
                // Continuing at End skips the whole address, so a second address embedded in it is
                // not reported separately.
                At = std::max(End, At + 1);
            } else {
                ++At;
            }
        }
    }
    return Result;
}

} // namespace

// The single quote is left as it is, so attribute values built from the result must be enclosed in
// double quotes, as the href values here are.
std::string EscapeCalendarHTML(const std::string& S)
{
    std::string Out;
    Out.reserve(S.size());
    for (const char C : S) {
        switch (C) {
        case '&': Out += "&amp;"; break;
        case '<': Out += "&lt;"; break;
        case '>': Out += "&gt;"; break;
        case '"': Out += "&quot;"; break;
        default: Out += C;
        }
    }
    return Out;
}

// Accepts absolute http and https addresses in either letter case that name a host and carry no
// user name.
bool CalendarSafeLink(const std::string& S)
{
    // A NUL would end the C string passed to the parser, and the rest of the address would go
    // unchecked.
    if (S.empty() || S.find_first_of("\r\n") != std::string::npos || S.find('\0') != std::string::npos)
        return false;
    // Raw: nothing is percent-decoded, so an encoded character cannot change what is checked.
    const std::unique_ptr<xmlURI, TXmlURIFree> URI(xmlParseURIRaw(S.c_str(), 1));
    // Relative addresses parse without a scheme and are refused here.
    if (!URI || !URI->scheme)
        return false;
    const std::string Scheme = URI->scheme;
    if (!SameTextAscii(Scheme, "http") && !SameTextAscii(Scheme, "https"))
        return false;
    // The authority must be there ("//"), with a host and without user information.
    if (S.compare(Scheme.size(), 3, "://") != 0)
        return false;
    return URI->server && URI->server[0] != '\0' && !URI->user;
}

// Makes addresses clickable and escapes the rest. An address that fails the check is not dropped:
// its characters pass through the escaping below as ordinary text.
std::string CalendarTextHTML(const std::string& S)
{
    std::string Out;
    Out.reserve(S.size() + S.size() / 8);
    size_t At = 0;
    while (At < S.size()) {
        std::string Link;
        size_t End = 0;
        if (AddressAt(S, At, Link, End) && CalendarSafeLink(Link)) {
            const std::string Escaped = EscapeCalendarHTML(Link);
            Out += "<a href=\"" + Escaped + "\">" + Escaped + "</a>";
            // Moves on by the length of the link, not to End, so that trimmed punctuation such as
            // a final full stop is still written as text.
            At += Link.size();
            continue;
        }
        const char C = S[At++];
        // The CR is dropped and the LF gives the break, so CR LF produces one "<br/>".
        if (C == '\n')
            Out += "<br/>";
        else if (C != '\r')
            Out += EscapeCalendarHTML(std::string(1, C));
    }
    return Out;
}

// Rebuilds the description from scratch: text is escaped again, a few tags are written by name
// alone, and the link address is the one attribute carried over.
std::string CalendarDescriptionHTML(const std::string& HTML, const std::string& PlainText)
{
    if (HTML.empty())
        return CalendarTextHTML(PlainText);
    const TXmlDoc Doc = ReadHTML(HTML);
    if (!Doc)
        return CalendarTextHTML(PlainText);
    std::string Out;
    // What each entered node closes with, innermost last, and how many inline tags and links
    // are open.
    struct TClosing {
        // Inline tells the leave callback whether this node raised InlineDepth, so that the count
        // goes down by the same amount.
        std::string Text;
        bool Inline = false;
    };
    std::vector<TClosing> Closings;
    int InlineDepth = 0;
    WalkTree(
        reinterpret_cast<xmlNode*>(Doc.get()),
        [&](xmlNode* Node) {
            // Pushed before any return, because the walk also leaves nodes whose contents are
            // skipped, and leaving pops one entry.
            Closings.emplace_back();
            if (IsText(Node)) {
                Out += EscapeCalendarHTML(ContentOf(Node));
                return false;
            }
            const std::string Name = Node->type == XML_ELEMENT_NODE ? LowerName(Node) : std::string();
            if (IsDropped(Name))
                return false;
            if (Name == "br") {
                Out += "<br/>";
                return false;
            }
            // Block elements lose their tags and turn into a break after their contents. Inline
            // tags and links nested beyond the depth limit are not written, but their text still
            // is.
            if (Name == "p" || Name == "div" || Name == "li") {
                Closings.back().Text = "<br/>";
            } else if ((Name == "a" || IsInline(Name)) && InlineDepth < MaxCalendarInlineDepth) {
                if (Name != "a") {
                    Out += "<" + Name + ">";
                } else {
                    // The parser has already decoded the attribute once, so an "&amp;" still
                    // present comes from an address that was escaped twice.
                    const std::string Href = ReplaceAll(HrefOf(Node), "&amp;", "&");
                    // A refused link keeps its visible text: the children are still visited, and
                    // the entry on the stack stays empty, so no stray closing tag appears.
                    if (!CalendarSafeLink(Href))
                        return true;
                    Out += "<a href=\"" + EscapeCalendarHTML(Href) + "\">";
                }
                ++InlineDepth;
                Closings.back() = {"</" + Name + ">", true};
            }
            return true;
        },
        [&](xmlNode*) {
            // The flag counts as 1 or 0. Entries pop innermost first, which closes the tags in the
            // correct nesting order.
            InlineDepth -= Closings.back().Inline;
            Out += Closings.back().Text;
            Closings.pop_back();
        });
    if (TrimText(Out).empty())
        return CalendarTextHTML(PlainText);
    return Out;
}

std::string CalendarDescriptionText(const std::string& HTML, const std::string& PlainText)
{
    return ExtractDescription(HTML, PlainText, nullptr);
}

// Appends to Links without clearing it; links already in the list are not added again.
void CalendarDescriptionLinks(const std::string& HTML, const std::string& PlainText, std::vector<std::string>& Links)
{
    ExtractDescription(HTML, PlainText, &Links);
}
