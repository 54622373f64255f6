#pragma once
// The client secret of the Google desktop OAuth client. Google's token endpoint refuses the
// workspace's requests without it, and it is not built in: the user supplies the credentials
// file Google gives out for a desktop client, and the secret read from it is kept only in the
// keyring, under one key per client id, for every later sign-in and token refresh.
#include "uGoogleCalendarOAuth.h"

#include <string>

// The keyring key of the client's secret: "google-oauth-client-" + the client id.
std::string ClientCredentialKey(const std::string& ClientId = LumivaneGoogleClientId);

// The credentials file Google issues for a desktop client: "Downloads/client_secret_" + the
// client id + ".json" under `HomeFolder`.
std::string GoogleCredentialsFileCandidate(const std::string& HomeFolder,
                                           const std::string& ClientId = LumivaneGoogleClientId);

// The client secret of the credentials file `FileName`, which must be a desktop ("installed")
// client file of 1 to 65,536 bytes for `ExpectedClientId`. Raises ELumivaneError with the
// file's sentence; nothing of the file's text is ever part of a message.
std::string ReadGoogleClientSecret(const std::string& FileName, const std::string& ExpectedClientId);

// The stored secret; raises "Google client credentials are missing. Add the Google account
// again and select its Desktop app credentials JSON file." when the keyring has none (or
// cannot be read).
std::string LoadGoogleClientSecret(const std::string& ClientId = LumivaneGoogleClientId);
// The stored secret, or empty text when LoadGoogleClientSecret would raise.
std::string FindStoredGoogleClientSecret(const std::string& ClientId = LumivaneGoogleClientId);
// Stores `Secret` as the client's secret (the keyring's sentences on failure).
void SaveGoogleClientSecret(const std::string& Secret, const std::string& ClientId = LumivaneGoogleClientId);

inline constexpr const char* GoogleClientCredentialsMissingMessage =
    "Google client credentials are missing. Add the Google account again and select its Desktop app "
    "credentials JSON file.";
inline constexpr const char* GoogleCredentialsFileInvalidMessage = "The Google credentials file is invalid.";
