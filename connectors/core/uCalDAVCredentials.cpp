#include "uCalDAVCredentials.h"

#include <libsecret/secret.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string.h>

namespace {

const SecretSchema& CalendarCredentialSchema()
{
    static const SecretSchema schema = {
        CalendarCredentialSchemaName,
        SECRET_SCHEMA_NONE,
        {
            {CalendarCredentialTargetAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return schema;
}

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GHashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using GHashTablePtr = std::unique_ptr<GHashTable, GHashTableUnref>;

struct GObjectListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using GObjectListPtr = std::unique_ptr<GList, GObjectListFree>;

struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// The private copy of a secret handed to the keyring. It always has the size of the largest
// secret, so the release routine (which receives only the pointer) can wipe all of it.
constexpr std::size_t SecretCopyBytes = MaxCredentialBytes + 1;

void WipeAndFreeSecretCopy(gpointer copy)
{
    explicit_bzero(copy, SecretCopyBytes);
    g_free(copy);
}

// The text of a keyring failure without the D-Bus error name in front of it.
std::string KeyringErrorText(GError* error)
{
    if (!error || !error->message)
        return "Unknown error.";
    g_dbus_error_strip_remote_error(error);
    return error->message;
}

// An item that disappeared between finding and deleting it: removed all the same.
bool ItemVanished(const GError* error)
{
    return g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
}

// The shared connection to the Secret Service (libsecret keeps one per process; it is a proxy,
// not a cache of secrets). Null with `error` set when no Secret Service can be reached.
GObjectPtr<SecretService> ConnectToKeyring(GErrorPtr& error)
{
    GError* raw = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
    error.reset(raw);
    return GObjectPtr<SecretService>(service);
}

GHashTablePtr TargetAttributes(const std::string& target)
{
    GHashTablePtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>(CalendarCredentialTargetAttribute),
                        const_cast<char*>(target.c_str()));
    return attributes;
}

// Every item of the schema with exactly this target, in any collection, the unlocked ones with
// their secret. Locked items are listed but never unlocked (that would open a prompt).
GObjectListPtr FindItemsWithSecrets(SecretService* service, const std::string& target, GErrorPtr& error)
{
    GHashTablePtr attributes = TargetAttributes(target);
    const int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS;
    GError* raw = nullptr;
    GList* items = secret_service_search_sync(service, &CalendarCredentialSchema(),
                                              attributes.get(), SecretSearchFlags(flags), nullptr,
                                              &raw);
    error.reset(raw);
    return GObjectListPtr(items);
}

void StoreSecret(const std::string& target, const std::string& input)
{
    const std::string failure = "The Secret Service keyring could not save the calendar password: ";

    // The private copy lives in a buffer that is wiped whenever the keyring library lets go of
    // it, on every path.
    gchar* copy = static_cast<gchar*>(g_malloc0(SecretCopyBytes));
    SecretValuePtr value;
    if (input.size() <= MaxCredentialBytes) {
        std::memcpy(copy, input.data(), input.size());
        value.reset(secret_value_new_full(copy, gssize(input.size()), "text/plain",
                                          WipeAndFreeSecretCopy));
    } else {
        WipeAndFreeSecretCopy(copy);
        throw ECalendarCredentials(
            "The calendar password is too long for the Secret Service keyring.");
    }

    GErrorPtr error;
    GObjectPtr<SecretService> service = ConnectToKeyring(error);
    if (!service)
        throw ECalendarCredentials(failure + KeyringErrorText(error.get()));

    GError* raw = nullptr;
    GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
    error.reset(raw);
    if (!collection) {
        throw ECalendarCredentials(failure + (error ? KeyringErrorText(error.get())
                                                    : std::string("There is no default keyring.")));
    }
    // Unlocking would ask a person for the keyring password; refuse at once instead.
    if (secret_collection_get_locked(collection.get()))
        throw ECalendarCredentials(failure + "The default keyring is locked.");

    GHashTablePtr attributes = TargetAttributes(target);
    GObjectPtr<SecretItem> item(secret_item_create_sync(
        collection.get(), &CalendarCredentialSchema(), attributes.get(), target.c_str(),
        value.get(), SECRET_ITEM_CREATE_REPLACE, nullptr, &raw));
    error.reset(raw);
    if (!item)
        throw ECalendarCredentials(failure + KeyringErrorText(error.get()));
}

std::string LookupSecret(const std::string& target)
{
    const char* notFound = "The calendar password was not found in the Secret Service keyring.";

    GErrorPtr error;
    GObjectPtr<SecretService> service = ConnectToKeyring(error);
    if (!service)
        throw ECalendarCredentials(notFound);
    GObjectListPtr items = FindItemsWithSecrets(service.get(), target, error);
    if (error)
        throw ECalendarCredentials(notFound);

    for (GList* node = items.get(); node; node = node->next) {
        SecretValuePtr value(secret_item_get_secret(SECRET_ITEM(node->data)));
        if (!value)
            continue; // locked: its secret is out of reach without a prompt
        gsize length = 0;
        // The bytes belong to the value; they are wiped here before the value is released, so
        // no copy of the secret outlives this call except the returned text.
        char* bytes = const_cast<char*>(secret_value_get(value.get(), &length));
        std::string result;
        const bool valid = length <= MaxCredentialBytes;
        if (valid)
            result.assign(bytes, length);
        if (bytes && length > 0)
            explicit_bzero(bytes, length);
        if (!valid)
            throw ECalendarCredentials("The stored calendar password is invalid.");
        return result;
    }
    throw ECalendarCredentials(notFound);
}

// Whether an item found by its target is one of ours: its schema attribute names our schema.
// Empty when the item does not show its attributes (a keyring loaded locked shows only hashes
// of them), so it cannot be judged.
std::optional<bool> IsOurItem(SecretItem* item, const std::string& target)
{
    GHashTablePtr attributes(secret_item_get_attributes(item));
    const auto value = [&](const char* name) {
        return attributes ? static_cast<const char*>(g_hash_table_lookup(attributes.get(), name)) : nullptr;
    };
    const char* schema = value("xdg:schema");
    const char* itemTarget = value(CalendarCredentialTargetAttribute);
    if (!schema || !itemTarget)
        return std::nullopt;
    return std::strcmp(schema, CalendarCredentialSchemaName) == 0 && target == itemTarget;
}

// Every item with this target, of any schema, to be judged by IsOurItem: a search that also
// names the schema finds nothing in a keyring that was loaded locked (as after an automatic
// log-in), which would pass for a missing item.
GObjectListPtr FindItemsByTarget(SecretService* service, const std::string& target, GErrorPtr& error)
{
    GHashTablePtr attributes = TargetAttributes(target);
    GError* raw = nullptr;
    GObjectListPtr items(secret_service_search_sync(service, nullptr, attributes.get(), SECRET_SEARCH_ALL, nullptr, &raw));
    error.reset(raw);
    return items;
}

void ClearSecret(const std::string& target)
{
    const char* failure = "The Secret Service keyring could not remove the calendar password.";

    GErrorPtr error;
    GObjectPtr<SecretService> service = ConnectToKeyring(error);
    if (!service)
        throw ECalendarCredentials(failure);
    GObjectListPtr items = FindItemsByTarget(service.get(), target, error);
    if (error)
        throw ECalendarCredentials(failure);

    bool failed = false;
    for (GList* node = items.get(); node; node = node->next) {
        const std::optional<bool> ours = IsOurItem(SECRET_ITEM(node->data), target);
        if (!ours) {
            failed = true; // locked away: perhaps ours, and out of reach
            continue;
        }
        if (!*ours)
            continue; // another program's item with the same target
        GError* raw = nullptr;
        if (!secret_item_delete_sync(SECRET_ITEM(node->data), nullptr, &raw)) {
            GErrorPtr deleteError(raw);
            if (!ItemVanished(deleteError.get()))
                failed = true;
        }
    }
    if (failed)
        throw ECalendarCredentials(failure);
}

// Held while a removal runs and while a replacement checks for the item and writes it.
std::mutex ReplaceOrRemoveLock;

// True when the keyring holds our item with this target, or one locked away that may be ours
// (writing it then fails as any write to a locked keyring does). No secret is read.
bool HasItem(const std::string& target)
{
    GErrorPtr error;
    GObjectPtr<SecretService> service = ConnectToKeyring(error);
    if (!service)
        return false;
    GObjectListPtr items = FindItemsByTarget(service.get(), target, error);
    if (error)
        return false;
    for (GList* node = items.get(); node; node = node->next) {
        const std::optional<bool> ours = IsOurItem(SECRET_ITEM(node->data), target);
        if (!ours || *ours)
            return true;
    }
    return false;
}

// Keys travel as D-Bus strings, which must be valid UTF-8 without NUL bytes; anything else
// could never name an item and would only upset the bus library.
void CheckAccountId(const std::string& AccountID)
{
    if (AccountID.empty() || AccountID.size() > MaxCalendarAccountIdBytes ||
        !g_utf8_validate(AccountID.data(), gssize(AccountID.size()), nullptr))
        throw ECalendarCredentials("Invalid calendar account identifier.");
}

void CheckSecretInput(const std::string& Password)
{
    if (Password.empty() || Password.find_first_of("\r\n") != std::string::npos)
        throw ECalendarCredentials("Enter a valid app password.");
}

} // namespace

void SaveCalendarPassword(const std::string& AccountID, const std::string& Password)
{
    CheckSecretInput(Password);
    RunSecretTool("store", AccountID, Password, true);
}

std::string LoadCalendarPassword(const std::string& AccountID)
{
    std::string result = RunSecretTool("lookup", AccountID, std::string(), false);
    if (result.empty())
        throw ECalendarCredentials("The calendar password was not found.");
    return result;
}

void DeleteCalendarPassword(const std::string& AccountID)
{
    const std::lock_guard<std::mutex> hold(ReplaceOrRemoveLock);
    RunSecretTool("clear", AccountID, std::string(), false);
}

bool ReplaceStoredCalendarPassword(const std::string& AccountID, const std::string& Password)
{
    CheckSecretInput(Password);
    const std::lock_guard<std::mutex> hold(ReplaceOrRemoveLock);
    CheckAccountId(AccountID);
    if (!HasItem(std::string(CalendarCredentialTargetPrefix) + AccountID))
        return false;
    RunSecretTool("store", AccountID, Password, true);
    return true;
}

std::string RunSecretTool(const std::string& Action, const std::string& AccountID,
                          const std::string& Input, bool HasInput)
{
    (void)HasInput; // the keyring path takes the input only for "store" anyway
    CheckAccountId(AccountID);
    return SecretServiceCalendarCredential(Action, AccountID, Input);
}

std::string SecretServiceCalendarCredential(const std::string& Action,
                                            const std::string& AccountID,
                                            const std::string& Input)
{
    const std::string target = std::string(CalendarCredentialTargetPrefix) + AccountID;
    if (Action == "store") {
        StoreSecret(target, Input);
        return std::string();
    }
    if (Action == "lookup")
        return LookupSecret(target);
    if (Action == "clear") {
        ClearSecret(target);
        return std::string();
    }
    throw ECalendarCredentials("Invalid calendar credential operation.");
}
