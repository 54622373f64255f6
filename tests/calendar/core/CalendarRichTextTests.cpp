// The description texts of the event details: escaping, safe links, automatic links in plain
// text, the sanitiser of provider HTML and the plain text and links of a description.
#include "uCalendarRichText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Every tag of Out is one the sanitiser may write (a safe link, a line break or one of the five
// inline tags); text holds no markup of its own since it is escaped.
void ExpectOnlySafeMarkup(const std::string& Out)
{
    static const std::vector<std::string> Plain = {"<br/>", "<b>", "</b>", "<strong>", "</strong>", "<i>", "</i>",
                                                   "<em>", "</em>", "<u>", "</u>", "</a>"};
    size_t At = 0;
    while ((At = Out.find('<', At)) != std::string::npos) {
        const size_t End = Out.find('>', At);
        ASSERT_NE(End, std::string::npos) << Out;
        const std::string Tag = Out.substr(At, End + 1 - At);
        if (Tag.rfind("<a href=\"", 0) == 0) {
            ASSERT_EQ(Tag.back(), '>');
            ASSERT_EQ(Tag[Tag.size() - 2], '"') << Tag;
            std::string Href = Tag.substr(9, Tag.size() - 11);
            ASSERT_EQ(Href.find('"'), std::string::npos) << Tag;
            for (size_t Amp = Href.find("&amp;"); Amp != std::string::npos; Amp = Href.find("&amp;", Amp + 1))
                Href.replace(Amp, 5, "&");
            EXPECT_TRUE(CalendarSafeLink(Href)) << Tag;
        } else {
            EXPECT_NE(std::find(Plain.begin(), Plain.end(), Tag), Plain.end()) << Tag << " in " << Out;
        }
        At = End;
    }
}

// The deepest nesting of the tags of Out.
size_t Nesting(const std::string& Out)
{
    size_t Depth = 0, Deepest = 0;
    for (size_t At = Out.find('<'); At != std::string::npos; At = Out.find('<', At + 1)) {
        if (Out.compare(At, 5, "<br/>") == 0)
            continue;
        if (Out[At + 1] == '/')
            --Depth;
        else
            Deepest = std::max(Deepest, ++Depth);
    }
    return Deepest;
}

std::vector<std::string> LinksOf(const std::string& HTML, const std::string& PlainText,
                                 std::vector<std::string> Links = {})
{
    CalendarDescriptionLinks(HTML, PlainText, Links);
    return Links;
}

} // namespace

TEST(CalendarRichText, EscapesMarkupButNotTheApostrophe)
{
    EXPECT_EQ(EscapeCalendarHTML("a & b < c > \"d\" 'e' &amp;"),
              "a &amp; b &lt; c &gt; &quot;d&quot; 'e' &amp;amp;");
}

TEST(CalendarRichText, OnlyWebAddressesWithAHostAndNoCredentialsAreSafe)
{
    const struct {
        const char* Link;
        bool Safe;
    } Cases[] = {
        {"https://example.com", true},
        {"HTTP://Example.com/a%20b?x=1&y=2#part", true},
        {"https://example.com:8443/path", true},
        {"", false},
        {"javascript:alert(1)", false},
        {"JavaScript://example.com/%0Aalert(1)", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"file:///etc/passwd", false},
        {"mailto:ann@example.org", false},
        {"ftp://example.com/", false},
        {"//example.com/", false},
        {"http:example.com", false},
        {"http:///path", false},
        {"https://user@example.com/", false},
        {"https://user:secret@example.com/", false},
        {"https://@example.com/", false},
        {"https://example.com/\r\nSet-Cookie: a", false},
        {"https://example.com/\n", false},
        {"https://exa mple.com/", false},
        {"https://evil.example\\@good.example/", false},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(CalendarSafeLink(C.Link), C.Safe) << C.Link;
}

TEST(CalendarRichText, PlainTextGetsLinksAndLineBreaks)
{
    const struct {
        const char* Text;
        const char* HTML;
    } Cases[] = {
        {"See https://example.com/agenda.", "See <a href=\"https://example.com/agenda\">https://example.com/agenda</a>."},
        {"(https://example.com/a)", "(<a href=\"https://example.com/a\">https://example.com/a</a>)"},
        {"[HTTP://EXAMPLE.COM/x];", "[<a href=\"HTTP://EXAMPLE.COM/x\">HTTP://EXAMPLE.COM/x</a>];"},
        {"https://example.com/?a=1&b=2\"><script>",
         "<a href=\"https://example.com/?a=1&amp;b=2\">https://example.com/?a=1&amp;b=2</a>&quot;&gt;&lt;script&gt;"},
        {"'https://example.com/q'", "'<a href=\"https://example.com/q\">https://example.com/q</a>'"},
        {"one\r\ntwo\nthree", "one<br/>two<br/>three"},
        {"https://user@example.com/ and javascript:alert(1)", "https://user@example.com/ and javascript:alert(1)"},
        {"<b>not bold</b>", "&lt;b&gt;not bold&lt;/b&gt;"},
        {"http://", "http://"},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(CalendarTextHTML(C.Text), C.HTML) << C.Text;
        ExpectOnlySafeMarkup(CalendarTextHTML(C.Text));
    }
}

TEST(CalendarRichText, ProviderHTMLKeepsOnlyTextBreaksSafeLinksAndInlineTags)
{
    const struct {
        const char* HTML;
        std::vector<std::string> Present;
        std::vector<std::string> Absent;
    } Cases[] = {
        {"<p>Hello <b>world</b></p><script>alert('x')</script><style>p{color:red}</style>",
         {"Hello <b>world</b><br/>"}, {"alert", "color"}},
        {"<iframe src=\"https://evil.example/\">framed</iframe><object data=\"x.swf\">obj</object>Rest",
         {"Rest"}, {"framed", "obj", "evil"}},
        {"<a href=\"javascript:alert(1)\">run</a> <a href=\"data:text/html,x\">data</a> "
         "<a href=\"file:///etc/passwd\">file</a> <a href=\"https://u:p@example.com/\">creds</a> "
         "<a href=\"https://example.com/&#10;x\">broken</a>",
         {"run", "data", "file", "creds", "broken"}, {"<a", "javascript", "passwd"}},
        {"<a href=\"https://example.com/?a=1&amp;b=2\" onclick=\"steal()\" style=\"x\" class=\"c\">go</a>",
         {"<a href=\"https://example.com/?a=1&amp;b=2\">go</a>"}, {"onclick", "steal", "style", "class"}},
        {"<span style=\"color:red\" onmouseover=\"x()\">plain</span><img src=\"https://tracker.example/p.gif\" "
         "onerror=\"alert(1)\">",
         {"plain"}, {"img", "tracker", "onerror", "style"}},
        {"<b><i><u>deep</u></i></b><br>next<div>block</div><ul><li>one</li><li>two</li></ul>",
         {"<b><i><u>deep</u></i></b><br/>next", "block<br/>", "one<br/>two<br/>"}, {"<ul", "<li", "<div"}},
        {"<table><tr><td>cell</td></tr></table><font face=\"x\">font</font>", {"cell", "font"}, {"<table", "<td", "face"}},
        {"<b>unclosed <i>tags &lt;kept&gt;", {"unclosed <i>tags &lt;kept&gt;"}, {}},
    };
    for (const auto& C : Cases) {
        const std::string Out = CalendarDescriptionHTML(C.HTML, "plain fallback");
        SCOPED_TRACE(C.HTML);
        ExpectOnlySafeMarkup(Out);
        for (const std::string& P : C.Present)
            EXPECT_NE(Out.find(P), std::string::npos) << P << " not in " << Out;
        for (const std::string& A : C.Absent)
            EXPECT_EQ(Out.find(A), std::string::npos) << A << " in " << Out;
        EXPECT_EQ(Out.find("plain fallback"), std::string::npos);
    }
}

TEST(CalendarRichText, DescriptionsWithoutUsableHTMLFallBackToThePlainText)
{
    const std::string Plain = "Dial in: https://meet.example/123\nPIN 42";
    const std::string Expected = CalendarTextHTML(Plain);
    for (const char* HTML : {"", "<img src=\"https://tracker.example/p.gif\"><span> </span>",
                             "<script>only()</script>", "<!-- comment -->"})
        EXPECT_EQ(CalendarDescriptionHTML(HTML, Plain), Expected) << HTML;
    EXPECT_EQ(CalendarDescriptionText("", Plain), Plain);
    EXPECT_EQ(CalendarDescriptionText("<p>\n</p><script>x</script>", Plain), Plain);
    EXPECT_EQ(CalendarDescriptionText("", ""), "");
}

TEST(CalendarRichText, PlainTextOfHTMLBreaksLinesAfterBlocks)
{
    EXPECT_EQ(CalendarDescriptionText("<div>Agenda</div><ul><li>One &amp; two</li><li>Three<br>Four</li></ul>"
                                      "<script>secret()</script><p>End</p>",
                                      "ignored"),
              "Agenda\r\nOne & two\r\nThree\r\nFour\r\nEnd");
}

TEST(CalendarRichText, LinksAreCollectedOnceInOrderFromHrefsAndText)
{
    EXPECT_EQ(LinksOf("<a href=\"https://b.example/\">B</a> see https://a.example/x. and "
                      "<a href=\"javascript:x()\">bad</a> https://b.example/ (https://c.example/y) "
                      "http://user@d.example/",
                      "ignored"),
              (std::vector<std::string>{"https://b.example/", "https://a.example/x", "https://c.example/y"}));
    // The text is used when there is no HTML; links already listed are not added again.
    EXPECT_EQ(LinksOf("", "Join https://meet.example/1, notes https://docs.example/2;", {"https://meet.example/1"}),
              (std::vector<std::string>{"https://meet.example/1", "https://docs.example/2"}));
    // An href is listed as the provider wrote it.
    EXPECT_EQ(LinksOf("<a href=\"https://e.example/?a=1&amp;amp;b=2\">e</a>", ""),
              (std::vector<std::string>{"https://e.example/?a=1&amp;b=2"}));
}

// A hostile description nests elements hundreds of thousands deep: the HTML reader stops reading
// at its depth limit, the walks use no recursion, and the output keeps a bounded nesting. Nesting
// as deep as real mail programs write keeps everything.
TEST(CalendarRichText, DeeplyNestedHTMLIsHandledWithoutRecursion)
{
    for (const int Depth : {200, 200000}) {
        for (const std::string Tag : {"b", "div", "span", "a href=\"https://example.com/\""}) {
            SCOPED_TRACE(Tag + " " + std::to_string(Depth));
            const std::string Name = Tag.substr(0, Tag.find(' '));
            std::string HTML;
            HTML.reserve(static_cast<size_t>(Depth) * (Tag.size() + Name.size() + 6) + 32);
            for (int I = 0; I < Depth; ++I)
                HTML += "<" + Tag + ">x";
            HTML += "deepest";
            for (int I = 0; I < Depth; ++I)
                HTML += "</" + Name + ">";
            const std::string Out = CalendarDescriptionHTML(HTML, "fallback");
            ExpectOnlySafeMarkup(Out);
            EXPECT_LE(Nesting(Out), static_cast<size_t>(MaxCalendarInlineDepth));
            const std::string Text = CalendarDescriptionText(HTML, "fallback");
            EXPECT_EQ(Text.rfind("xx", 0), 0u);
            if (Depth == 200) {
                EXPECT_NE(Out.find("deepest"), std::string::npos);
                EXPECT_NE(Text.find("deepest"), std::string::npos);
            }
            std::vector<std::string> Links;
            CalendarDescriptionLinks(HTML, "", Links);
            EXPECT_LE(Links.size(), 1u);
        }
    }
}
