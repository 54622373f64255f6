#pragma once
// Rules for user-given "custom" service addresses: what may be loaded, what counts as the same
// site, where the site's favicon and the composed icon live. Nothing here raises.
#include <string>

// The accepted address ("https://" put in front when no scheme was typed), or empty.
std::string NormalizeCustomServiceURL(const std::string& Value);

// Both addresses are normalised and share scheme, host and port (443/80 when none is given).
bool CustomServiceSameOrigin(const std::string& A, const std::string& B);

// The scheme and host (an IPv6 address in brackets) of a normalised address; false otherwise.
bool CustomServiceSchemeAndHost(const std::string& URL, std::string& Scheme, std::string& Host);

// The site's root favicon address for a normalised address; empty otherwise.
std::string CustomServiceDefaultFavicon(const std::string& URL);

// ConfigDir + "custom-icons/" + Id + ".png", or empty for an unusable id.
std::string CustomServiceIconPath(const std::string& ConfigDir, const std::string& Id);
