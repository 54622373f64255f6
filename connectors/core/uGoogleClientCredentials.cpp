/*
 * Takes the Google desktop client secret out of a credentials JSON file and keeps it where
 * calendar passwords are kept, under a key built from the client id. Reading and storing are
 * separate steps: ReadGoogleClientSecret checks the file and returns the secret, and the caller
 * must pass it to SaveGoogleClientSecret for it to last. Saving and loading build their key with
 * the same function, so both need the same client id.
 */
#include "uGoogleClientCredentials.h"

#include "uCalDAVCredentials.h"
#include "uProviderJSON.h"

#include <openssl/crypto.h>

#include <fstream>

namespace {

constexpr std::size_t MaxCredentialsFileBytes = 65536;
constexpr std::size_t MaxClientSecretBytes = 4096;

// A text that held the file or a secret: overwritten, then emptied.
void Wipe(std::string& Text)
{
    OPENSSL_cleanse(Text.data(), Text.size());
    Text.clear();
}

// The destructor also runs while an exception unwinds, so the throws in ReadGoogleClientSecret
// overwrite the file's text too.
struct TWiped {
    std::string Text;
    ~TWiped() { Wipe(Text); }
};

} // namespace

std::string ClientCredentialKey(const std::string& ClientId)
{
    return "google-oauth-client-" + ClientId;
}

std::string GoogleCredentialsFileCandidate(const std::string& HomeFolder, const std::string& ClientId)
{
    std::string folder = HomeFolder;
    // "/home/a" and "/home/a/" give the same path; an empty folder gets no slash and so yields a
    // relative one.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + "Downloads/client_secret_" + ClientId + ".json";
}

std::string ReadGoogleClientSecret(const std::string& FileName, const std::string& ExpectedClientId)
{
    TWiped file;
    {
        std::ifstream in(FileName, std::ios::binary);
        if (!in)
            throw ELumivaneError(GoogleCredentialsFileInvalidMessage);
        // One byte more than allowed is read, so that a file that grows meanwhile is refused too.
        file.Text.resize(MaxCredentialsFileBytes + 1);
        in.read(file.Text.data(), static_cast<std::streamsize>(file.Text.size()));
        // A file shorter than the buffer puts the stream in a failed state, so the byte count is
        // used rather than that state.
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        OPENSSL_cleanse(file.Text.data() + got, file.Text.size() - got);
        file.Text.resize(got);
    }
    if (file.Text.empty() || file.Text.size() > MaxCredentialsFileBytes)
        throw ELumivaneError(GoogleCredentialsFileInvalidMessage);

    TProviderJson json = ParseJsonObject(file.Text, GoogleCredentialsFileInvalidMessage);
    Wipe(file.Text);
    const auto installed = json.find("installed");
    if (installed == json.end() || !installed->is_object())
        throw ELumivaneError("Choose a Google Desktop app credentials JSON file.");
    if (JsonText(*installed, "client_id") != ExpectedClientId)
        throw ELumivaneError("This credentials file is for a different Google OAuth client.");
    std::string secret = JsonText(*installed, "client_secret");
    // The parsed copy of the secret goes with the tree; wipe the member's bytes first.
    if (auto member = installed->find("client_secret"); member != installed->end() && member->is_string()) {
        std::string& held = member->get_ref<std::string&>();
        OPENSSL_cleanse(held.data(), held.size());
    }
    // The bytes in the tree are overwritten by now. A plain string does not clean up after itself,
    // so a refused secret is wiped by hand before the throw.
    if (secret.empty() || secret.size() > MaxClientSecretBytes || secret.find_first_of("\r\n") != std::string::npos) {
        Wipe(secret);
        throw ELumivaneError("The Google credentials file does not contain a valid desktop client secret.");
    }
    return secret;
}

std::string LoadGoogleClientSecret(const std::string& ClientId)
{
    try {
        return LoadCalendarPassword(ClientCredentialKey(ClientId));
    } catch (const std::exception&) {
        // Whatever went wrong in the store, the caller gets this one message, which tells the user
        // how to supply the secret again.
        throw ELumivaneError(GoogleClientCredentialsMissingMessage);
    }
}

std::string FindStoredGoogleClientSecret(const std::string& ClientId)
{
    try {
        return LoadGoogleClientSecret(ClientId);
    } catch (const std::exception&) {
        return {};
    }
}

void SaveGoogleClientSecret(const std::string& Secret, const std::string& ClientId)
{
    SaveCalendarPassword(ClientCredentialKey(ClientId), Secret);
}
