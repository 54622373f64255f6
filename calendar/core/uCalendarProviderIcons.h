#pragma once
// Which icon file stands for a connected calendar, from its id and its server address.
#include <array>
#include <string>
#include <string_view>

// Service domains; each entry is a bare registrable domain whose subdomains count too.
inline constexpr std::string_view FastmailDomain = "fastmail.com";
inline constexpr std::string_view ICloudDomain = "icloud.com";
// Global, European Union, India, Australia, Japan, Canada, Saudi Arabia, China.
inline constexpr std::array<std::string_view, 8> ZohoDomains = {
    "zoho.com", "zoho.eu", "zoho.in", "zoho.com.au",
    "zoho.jp", "zohocloud.ca", "zoho.sa", "zoho.com.cn",
};

// True when Host equals Domain or is longer and ends with "." + Domain. Exact and
// case-sensitive: callers pass lower-case hosts.
bool HostMatches(const std::string& Host, const std::string& Domain);

// The icon file name (resolved against the service icon folder by the caller).
std::string CalendarProviderIcon(const std::string& CalendarId, const std::string& CalendarURL);

// The lower-case host of an absolute "scheme://host..." address whose scheme is https
// (letter case ignored); empty for any other scheme, an empty host or an address that does
// not parse.
std::string HttpsHostOf(std::string_view URL);
