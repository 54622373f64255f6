// credsweep: removes every calendar secret that Lumivane stored in the Secret Service keyring,
// that is every item of Lumivane's credential schema whose "target" attribute begins with
// "Lumivane/Calendar/". Everything else in the keyring is left alone.
//
// It takes no arguments (any are ignored), reads nothing and writes nothing; the exit code is
// the only result: 0 when nothing of Lumivane's is left to remove (also when there was nothing),
// 1 when the keyring could not be searched or an item could not be removed.
//
// The tool shares no code with the workspace; the naming rule below must stay equal to the
// credential store's (connectors/core/uCalDAVCredentials.h).
#include <libsecret/secret.h>

#include <cstring>

namespace {

constexpr const char* SchemaName = "app.lumivane.CalendarCredential";
constexpr const char* TargetAttribute = "target";
constexpr const char* TargetPrefix = "Lumivane/Calendar/";

const SecretSchema Schema = {
    SchemaName,
    SECRET_SCHEMA_NONE,
    {
        {TargetAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

enum ExitCode { NothingLeft = 0, Failed = 1 };

// The tool writes nothing, not even the libraries' warnings.
GLogWriterOutput DropLogMessage(GLogLevelFlags, const GLogField*, gsize, gpointer)
{
    return G_LOG_WRITER_HANDLED;
}
void DropOldStyleLogMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// Another program (or a second credsweep) removed the item after the search: removed all the
// same.
bool ItemVanished(const GError* error)
{
    return g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
}

bool HasPrefix(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

enum class Outcome { LeftAlone, Removed, Failed };

Outcome SweepItem(SecretItem* item)
{
    GHashTable* attributes = secret_item_get_attributes(item);
    const char* schema = attributes ? static_cast<const char*>(
                                          g_hash_table_lookup(attributes, "xdg:schema"))
                                    : nullptr;
    const char* target = attributes ? static_cast<const char*>(
                                          g_hash_table_lookup(attributes, TargetAttribute))
                                    : nullptr;
    Outcome outcome = Outcome::LeftAlone;
    if (!schema || !target) {
        // A locked item may hide its attributes; it cannot be judged, so it may still be ours.
        if (secret_item_get_locked(item))
            outcome = Outcome::Failed;
    } else if (std::strcmp(schema, SchemaName) == 0 && HasPrefix(target, TargetPrefix)) {
        GError* error = nullptr;
        if (secret_item_delete_sync(item, nullptr, &error) || ItemVanished(error))
            outcome = Outcome::Removed;
        else
            outcome = Outcome::Failed;
        if (error)
            g_error_free(error);
    }
    if (attributes)
        g_hash_table_unref(attributes);
    return outcome;
}

int Sweep()
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        if (error)
            g_error_free(error);
        return Failed;
    }

    // Every item of every collection, judged one by one: a search that names the schema finds
    // nothing in a keyring that was never unlocked since it was loaded (as after an automatic
    // log-in), whose items show only hashed attributes; a search without attributes lists them.
    // Locked items are listed but never unlocked: that would wait for a person at a prompt.
    GHashTable* noAttributes = g_hash_table_new(g_str_hash, g_str_equal);
    GList* items = secret_service_search_sync(service, nullptr, noAttributes, SECRET_SEARCH_ALL,
                                              nullptr, &error);
    g_hash_table_unref(noAttributes);
    int result = NothingLeft;
    if (error) {
        g_error_free(error);
        result = Failed;
    } else {
        for (GList* node = items; node; node = node->next) {
            if (SweepItem(SECRET_ITEM(node->data)) == Outcome::Failed)
                result = Failed;
        }
    }
    g_list_free_full(items, g_object_unref);
    g_object_unref(service);
    return result;
}

} // namespace

int main()
{
    g_log_set_writer_func(DropLogMessage, nullptr, nullptr);
    g_log_set_default_handler(DropOldStyleLogMessage, nullptr);
    return Sweep();
}
