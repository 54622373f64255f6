#pragma once
// The description of an event as the details dialog shows it: HTML escaping, the test for a link
// that may be offered to the user, plain text with its addresses made links, the sanitiser that
// turns a provider's HTML into a small safe subset (text, line breaks, safe links and the inline
// tags b, strong, i, em and u, with no other attribute than a safe href), and the plain text and
// links of a description.
//
// Provider HTML is read with libxml2's HTML parser (no network, no DTD) and walked without
// recursion, so a description nested however deeply cannot exhaust the stack.
#include <string>
#include <vector>

// "&" first, then "<", ">" and the double quote; the apostrophe stays.
std::string EscapeCalendarHTML(const std::string& S);

// An http or https address with a host and no user name or password, on one line.
bool CalendarSafeLink(const std::string& S);

// Plain text as HTML: escaped, line feeds as "<br/>", carriage returns dropped, and every safe
// http:// or https:// address a link (without the closing punctuation that ends a sentence).
std::string CalendarTextHTML(const std::string& S);

// The description as the safe subset: HTML sanitised, or PlainText through CalendarTextHTML
// when there is no HTML, it cannot be read or nothing of it is left.
std::string CalendarDescriptionHTML(const std::string& HTML, const std::string& PlainText);

// The description as plain text: HTML converted (line breaks after br, p, div and li), or
// PlainText when there is no HTML, it cannot be read or it holds no text.
std::string CalendarDescriptionText(const std::string& HTML, const std::string& PlainText);

// Appends to Links the safe links of the description not yet in it, in order: the hrefs of its
// HTML, then the addresses written in its text.
void CalendarDescriptionLinks(const std::string& HTML, const std::string& PlainText, std::vector<std::string>& Links);

// Inline tags and links nested deeper than this are left out (their text stays), so the HTML
// panel never receives unbounded nesting.
inline constexpr int MaxCalendarInlineDepth = 32;
