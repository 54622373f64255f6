/*
 * Reads and writes keyring items through libsecret directly, so tests can compare what is stored
 * with what the credential store reports. MakeSchema describes the items, StoreRaw adds one, and
 * Search fetches matches that FindRaw and CalendarCredentialTargets copy into standard strings
 * before releasing the GLib objects. LockDefaultKeyring changes the state of the whole keyring
 * session.
 */
#include "KeyringItems.h"

#include "uCalDAVCredentials.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <algorithm>

namespace keyringitems {

namespace {

SecretSchema MakeSchema(const std::string& name)
{
    SecretSchema schema{};
    // The schema borrows this pointer, so the string passed in must outlive every use of the
    // schema.
    schema.name = name.c_str();
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {"target", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // The null name marks the end of the attribute list.
    schema.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
}

} // namespace

void StoreRaw(const std::string& schemaName, const std::string& target, const std::string& secret)
{
    const SecretSchema schema = MakeSchema(schemaName);
    GError* error = nullptr;
    // The target serves as the item's label as well as its attribute. ASSERT_TRUE leaves only this
    // function, so the calling test runs on after a failure.
    ASSERT_TRUE(secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, target.c_str(),
                                           secret.c_str(), nullptr, &error, "target",
                                           target.c_str(), nullptr))
        << (error ? error->message : "");
}

namespace {

// Every item of `schema`, with `target` when it is not empty.
GList* Search(const SecretSchema& schema, const std::string* target)
{
    // The table has no free functions and merely borrows its strings, which is why the casts are
    // harmless. With a null `target` it stays empty and the schema name alone selects the items;
    // an empty string would still filter.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    if (target)
        g_hash_table_insert(attributes, const_cast<char*>("target"), const_cast<char*>(target->c_str()));
    GError* error = nullptr;
    GList* items = secret_service_search_sync(
        nullptr, &schema, attributes,
        SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &error);
    g_hash_table_unref(attributes);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    if (error)
        g_error_free(error);
    return items;
}

} // namespace

std::vector<FoundItem> FindRaw(const std::string& schemaName, const std::string& target)
{
    GList* items = Search(MakeSchema(schemaName), &target);
    std::vector<FoundItem> found;
    for (GList* node = items; node; node = node->next) {
        SecretItem* item = SECRET_ITEM(node->data);
        FoundItem entry;
        gchar* label = secret_item_get_label(item);
        entry.label = label ? label : "";
        g_free(label);
        // An item whose secret was not loaded is still reported, with an empty secret.
        if (SecretValue* value = secret_item_get_secret(item)) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            // The explicit length keeps any zero bytes inside the secret.
            entry.secret.assign(bytes, length);
            secret_value_unref(value);
        }
        found.push_back(entry);
    }
    g_list_free_full(items, g_object_unref);
    return found;
}

std::vector<std::string> CalendarCredentialTargets()
{
    GList* items = Search(MakeSchema(CalendarCredentialSchemaName), nullptr);
    std::vector<std::string> targets;
    for (GList* node = items; node; node = node->next) {
        GHashTable* attributes = secret_item_get_attributes(SECRET_ITEM(node->data));
        // The string belongs to the table, so it is copied before the table is released. Items
        // without a target are skipped.
        if (const auto* target = static_cast<const char*>(g_hash_table_lookup(attributes, "target")))
            targets.emplace_back(target);
        g_hash_table_unref(attributes);
    }
    g_list_free_full(items, g_object_unref);
    std::sort(targets.begin(), targets.end());
    return targets;
}

std::string Target(const std::string& key)
{
    return std::string(CalendarCredentialTargetPrefix) + key;
}

void LockDefaultKeyring()
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr);
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr);
    GList* objects = g_list_append(nullptr, collection);
    // The call returns how many objects it locked, so 1 means the single collection in the list.
    EXPECT_EQ(secret_service_lock_sync(service, objects, nullptr, nullptr, &error), 1)
        << (error ? error->message : "");
    // Frees only the list node; the collection has its own reference, dropped next.
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);
}

} // namespace keyringitems
