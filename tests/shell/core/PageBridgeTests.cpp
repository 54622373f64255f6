#include "uPageBridge.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

const std::string kToken = "{0F8FAD5B-D9CB-469F-A165-70867728950E}";
const std::string kGmail = "https://mail.google.com/mail/u/0/#inbox";
const std::string kOutlook = "https://outlook.office.com/mail/";
const std::string kMessages = "https://messages.google.com/web/conversations";

// Stands in for the guest-address parser: one plain address, nothing around it.
bool OneAddress(const std::string& s)
{
    return s.find('@') != std::string::npos && s.find_first_of(" ,;") == std::string::npos;
}

TConsoleVerdict Classify(TUnreadProvider code, const std::string& provider, const std::string& url,
                         const std::string& message)
{
    return ClassifyConsoleMessage(code, provider, url, kToken, message, OneAddress);
}

} // namespace

TEST(PageBridge, AddressTests)
{
    EXPECT_TRUE(IsGmailURL("HTTPS://MAIL.GOOGLE.COM/mail"));
    EXPECT_FALSE(IsGmailURL("https://mail.google.com.evil.example/"));
    EXPECT_FALSE(IsGmailURL("http://mail.google.com/"));
    EXPECT_TRUE(IsOutlookMailURL("https://outlook.live.com/mail/0/"));
    EXPECT_TRUE(IsGoogleMessagesURL(kMessages));
    EXPECT_FALSE(IsGoogleMessagesURL("https://messages.google.com/other"));
    EXPECT_TRUE(IsTrustedZohoMailURL("https://mail.zoho.eu/zm/"));
    EXPECT_FALSE(IsTrustedZohoMailURL("https://mail.zoho.example/"));
}

TEST(PageBridge, IdentityMessages)
{
    using K = TConsoleVerdict;
    const std::string id = "LUMIVANE_GMAIL_ID:" + kToken + ":";
    struct Row {
        const char* why;
        TUnreadProvider code;
        std::string provider, url, message;
        K::TKind kind;
        std::string text;
    } rows[] = {
        {"signed in", upGmailTitle, "gmail", kGmail, id + "me@example.com", K::ckIdentity, "me@example.com"},
        {"signed out", upGmailTitle, "gmail", kGmail, id, K::ckIdentity, ""},
        {"outlook view", upOutlookScript, "outlook", kOutlook, id + "me@example.com", K::ckIdentity, "me@example.com"},
        {"zoho view", upZohoTitle, "zoho", "https://mail.zoho.com/zm/", id + "me@example.com", K::ckIdentity,
         "me@example.com"},
        {"two addresses", upGmailTitle, "gmail", kGmail, id + "a@example.com, b@example.com", K::ckIgnored, ""},
        {"surrounding space", upGmailTitle, "gmail", kGmail, id + " me@example.com", K::ckIgnored, ""},
        {"other view's token", upGmailTitle, "gmail", kGmail,
         "LUMIVANE_GMAIL_ID:{00000000-0000-0000-0000-000000000000}:me@example.com", K::ckIgnored, ""},
        {"off the mail app", upGmailTitle, "gmail", "https://accounts.google.com/", id + "me@example.com",
         K::ckIgnored, ""},
        {"no main frame", upGmailTitle, "gmail", "", id + "me@example.com", K::ckIgnored, ""},
        {"view without identity", upNone, "slack", kGmail, id + "me@example.com", K::ckNone, ""},
    };
    for (const auto& r : rows) {
        const auto v = Classify(r.code, r.provider, r.url, r.message);
        EXPECT_EQ(v.Kind, r.kind) << r.why;
        EXPECT_EQ(v.Text, r.text) << r.why;
    }
}

TEST(PageBridge, ContactMessagesAreBoundedAndTokenChecked)
{
    const std::string head = "LUMIVANE_GMAIL_CONTACTS:" + kToken + ":";
    std::string fits = head + std::string(MaxContactMessageBytes - head.size(), 'x');
    auto v = Classify(upGmailTitle, "gmail", kGmail, fits);
    EXPECT_EQ(v.Kind, TConsoleVerdict::ckContacts);
    EXPECT_TRUE(v.Consumed());
    EXPECT_EQ(v.Text.size(), MaxContactMessageBytes - head.size());

    v = Classify(upGmailTitle, "gmail", kGmail, fits + "x");
    EXPECT_EQ(v.Kind, TConsoleVerdict::ckIgnored);
    EXPECT_FALSE(v.Consumed());

    v = Classify(upGmailTitle, "gmail", kGmail, "LUMIVANE_GMAIL_CONTACTS:{11111111-1111-1111-1111-111111111111}:{}");
    EXPECT_FALSE(v.Consumed());
}

TEST(PageBridge, UnreadAndNotificationMessages)
{
    using K = TConsoleVerdict;
    struct Row {
        const char* why;
        TUnreadProvider code;
        std::string url, message;
        K::TKind kind;
        int32_t value;
    } rows[] = {
        {"messages 1", upMessagesScript, kMessages, "LUMIVANE_MESSAGES_UNREAD:1", K::ckUnreadCount, 1},
        {"messages 2", upMessagesScript, kMessages, "LUMIVANE_MESSAGES_UNREAD:2", K::ckIgnored, 0},
        {"messages elsewhere", upMessagesScript, kGmail, "LUMIVANE_MESSAGES_UNREAD:1", K::ckIgnored, 0},
        {"outlook -1", upOutlookScript, kOutlook, "LUMIVANE_OUTLOOK_UNREAD:-1", K::ckUnreadCount, -1},
        {"outlook 42", upOutlookScript, kOutlook, "LUMIVANE_OUTLOOK_UNREAD:42", K::ckUnreadCount, 42},
        {"outlook -2", upOutlookScript, kOutlook, "LUMIVANE_OUTLOOK_UNREAD:-2", K::ckIgnored, 0},
        {"outlook overflow", upOutlookScript, kOutlook, "LUMIVANE_OUTLOOK_UNREAD:2147483648", K::ckIgnored, 0},
        {"outlook junk", upOutlookScript, kOutlook, "LUMIVANE_OUTLOOK_UNREAD:12a", K::ckIgnored, 0},
        {"wrong provider", upGmailTitle, kOutlook, "LUMIVANE_OUTLOOK_UNREAD:3", K::ckIgnored, 0},
        {"plain log", upGmailTitle, kGmail, "hello", K::ckNone, 0},
    };
    for (const auto& r : rows) {
        const auto v = Classify(r.code, "x", r.url, r.message);
        EXPECT_EQ(v.Kind, r.kind) << r.why;
        EXPECT_EQ(v.Value, r.value) << r.why;
    }
    const auto n = Classify(upNone, "slack", "", "LUMIVANE_NOTIFICATION:{\"title\":\"t\"}");
    EXPECT_EQ(n.Kind, TConsoleVerdict::ckNotification);
    EXPECT_EQ(n.Text, "{\"title\":\"t\"}");
}

TEST(PageBridge, NotificationArguments)
{
    EXPECT_EQ(NotificationArguments("Work mail", R"({"title":"Hi","body":"There"})"),
              (std::vector<std::string>{"--app-name=Lumivane", "--", "Work mail: Hi", "There"}));
    EXPECT_EQ(NotificationArguments("Chat", R"({"body":"only"})"),
              (std::vector<std::string>{"--app-name=Lumivane", "--", "Chat: ", "only"}));
    EXPECT_TRUE(NotificationArguments("Chat", R"(["not","an","object"])").empty());
    EXPECT_TRUE(NotificationArguments("Chat", "not json").empty());

    // Long texts are cut at a character boundary ("é" is two bytes).
    std::string title(199, 'a');
    title += "\xC3\xA9";
    const auto args = NotificationArguments("N", nlohmann::json{{"title", title}, {"body", std::string(2000, 'b')}}.dump());
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[2], "N: " + std::string(199, 'a'));
    EXPECT_EQ(args[3].size(), 1000u);
    // A title beginning with "-" stays an argument, never an option, thanks to "--".
    EXPECT_EQ(NotificationArguments("-x", R"({"title":"--help"})")[2], "-x: --help");
    // Markup reaches the desktop as text: the summary is plain text already (a reference in it
    // would be shown as typed), the body is escaped.
    EXPECT_EQ(NotificationArguments("Tom & Jerry", R"({"title":"<b>hi</b> & you","body":"x < y & <a href='z'>"})"),
              (std::vector<std::string>{"--app-name=Lumivane", "--", "Tom & Jerry: <b>hi</b> & you",
                                        "x &lt; y &amp; &lt;a href='z'&gt;"}));
}

TEST(PageBridge, OversizedNotificationsAndIdentitiesAreIgnored)
{
    const std::string big(MaxNotificationPayloadBytes + 1, ' ');
    const auto n = Classify(upNone, "slack", "", "LUMIVANE_NOTIFICATION:" + big);
    EXPECT_EQ(n.Kind, TConsoleVerdict::ckIgnored);
    EXPECT_EQ(Classify(upNone, "slack", "", "LUMIVANE_NOTIFICATION:" + big.substr(1)).Kind,
              TConsoleVerdict::ckNotification);
    const std::string id = "LUMIVANE_GMAIL_ID:" + kToken + ":";
    EXPECT_EQ(Classify(upGmailTitle, "gmail", kGmail, id + std::string(MaxIdentityMessageBytes, 'a')).Kind,
              TConsoleVerdict::ckIgnored);
}

TEST(PageBridge, NotificationRateLimit)
{
    TNotificationRateLimit limit(3, 1000);
    EXPECT_TRUE(limit.Allow(0));
    EXPECT_TRUE(limit.Allow(10));
    EXPECT_TRUE(limit.Allow(20));
    EXPECT_FALSE(limit.Allow(30));   // a fourth within the second is dropped
    EXPECT_FALSE(limit.Allow(999));
    EXPECT_TRUE(limit.Allow(1000));  // the first start has left the window
    EXPECT_FALSE(limit.Allow(1001));
    EXPECT_TRUE(limit.Allow(5000));
}

TEST(PageBridge, ContactCommands)
{
    EXPECT_EQ(ContactObjectFor(upGmailTitle, "gmail", kGmail, true, false, false), "__lumivaneGmailAutocomplete");
    EXPECT_EQ(ContactObjectFor(upGmailTitle, "gmail", kGmail, false, true, true), "");
    EXPECT_EQ(ContactObjectFor(upOutlookScript, "outlook", kOutlook, false, true, false), "__lumivaneOutlookAutocomplete");
    EXPECT_EQ(ContactObjectFor(upZohoTitle, "zoho", "https://mail.zoho.in/zm/", false, false, true),
              "__lumivaneZohoAutocomplete");

    EXPECT_EQ(ContactCommandScript("__lumivaneGmailAutocomplete", kToken, 7, "ann \"o'", "me@example.com", false),
              "if(window.__lumivaneGmailAutocomplete){window.__lumivaneGmailAutocomplete.lookup(7,\"ann \\\"o'\","
              "\"me@example.com\");}else{console.info('LUMIVANE_GMAIL_CONTACTS:" + kToken
                  + ":'+JSON.stringify({request:7,status:'cleanup-required',contacts:[]}));}");
    EXPECT_EQ(ContactCommandScript("__o", kToken, 3, "", "", true),
              "if(window.__o){window.__o.close(3);}else{console.info('LUMIVANE_GMAIL_CONTACTS:" + kToken
                  + ":'+JSON.stringify({request:3,status:'cleanup-required',contacts:[]}));}");
    EXPECT_EQ(TokenStatement(kToken), "window.__lumivaneGmailToken='" + kToken + "';");
}
