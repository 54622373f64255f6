// credsweep run as a program against a real gnome-keyring Secret Service (with-keyring.sh).
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The credential store's naming rule, as users' tools see it.
const char* const OurSchemaName = "app.lumivane.CalendarCredential";

// Stores an item with exactly these attributes (the schema name goes in "xdg:schema").
void StoreItem(const std::map<std::string, std::string>& attributes, const std::string& secret)
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    ASSERT_NE(service, nullptr) << (error ? error->message : "");
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr) << (error ? error->message : "");
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    for (const auto& [name, value] : attributes)
        g_hash_table_insert(table, const_cast<char*>(name.c_str()),
                            const_cast<char*>(value.c_str()));
    const std::string label = attributes.count("target") ? attributes.at("target") : "no target";
    SecretValue* value = secret_value_new(secret.c_str(), -1, "text/plain");
    SecretItem* item = secret_item_create_sync(collection, nullptr, table, label.c_str(), value,
                                               SECRET_ITEM_CREATE_NONE, nullptr, &error);
    secret_value_unref(value);
    g_hash_table_unref(table);
    g_object_unref(collection);
    g_object_unref(service);
    ASSERT_NE(item, nullptr) << (error ? error->message : "");
    g_object_unref(item);
}

void StoreTarget(const std::string& schema, const std::string& target)
{
    StoreItem({{"xdg:schema", schema}, {"target", target}}, "secret of " + target);
}

// Every item in the keyring as (schema, target); an attribute that is missing reads "-".
std::set<std::pair<std::string, std::string>> AllItems()
{
    GHashTable* none = g_hash_table_new(g_str_hash, g_str_equal);
    GError* error = nullptr;
    GList* items = secret_service_search_sync(nullptr, nullptr, none, SECRET_SEARCH_ALL,
                                              nullptr, &error);
    g_hash_table_unref(none);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    std::set<std::pair<std::string, std::string>> found;
    for (GList* node = items; node; node = node->next) {
        GHashTable* attributes = secret_item_get_attributes(SECRET_ITEM(node->data));
        auto value = [&](const char* name) {
            const char* text = static_cast<const char*>(g_hash_table_lookup(attributes, name));
            return std::string(text ? text : "-");
        };
        found.insert({value("xdg:schema"), value("target")});
        g_hash_table_unref(attributes);
    }
    g_list_free_full(items, g_object_unref);
    return found;
}

void RemoveEverything()
{
    GHashTable* none = g_hash_table_new(g_str_hash, g_str_equal);
    GList* items = secret_service_search_sync(nullptr, nullptr, none, SECRET_SEARCH_ALL,
                                              nullptr, nullptr);
    g_hash_table_unref(none);
    for (GList* node = items; node; node = node->next)
        secret_item_delete_sync(SECRET_ITEM(node->data), nullptr, nullptr);
    g_list_free_full(items, g_object_unref);
}

// Runs credsweep; `output` receives everything it wrote.
int RunCredsweep(std::string& output, const std::vector<std::string>& env = {})
{
    return testsupport::RunProgram({CREDSWEEP_PATH, "--ignored-argument"}, output, 60000, env);
}

class Credsweep : public testing::Test {
protected:
    void SetUp() override { RemoveEverything(); }
    void TearDown() override { RemoveEverything(); }
};

TEST_F(Credsweep, RemovesOnlyLumivaneCalendarItems)
{
    const std::set<std::pair<std::string, std::string>> ours = {
        {OurSchemaName, "Lumivane/Calendar/{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"},
        {OurSchemaName, "Lumivane/Calendar/zoom-oauth"},
        {OurSchemaName, "Lumivane/Calendar/google-oauth-client-123456789012-"
                        "abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com"},
        {OurSchemaName, "Lumivane/Calendar/"},
    };
    const std::set<std::pair<std::string, std::string>> lookAlikes = {
        {"org.example.OtherProgram", "Lumivane/Calendar/{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"},
        {OurSchemaName, "Other/Lumivane/Calendar/x"},
        {OurSchemaName, " Lumivane/Calendar/leading-space"},
        {OurSchemaName, "lumivane/calendar/lower-case"},
        {OurSchemaName, "Lumivane/Calendar"},
        {OurSchemaName, "Lumivane/Mail/x"},
    };
    for (const auto& [schema, target] : ours)
        StoreTarget(schema, target);
    for (const auto& [schema, target] : lookAlikes)
        StoreTarget(schema, target);
    // An item of the schema without a target, and a generic one with a matching target.
    StoreItem({{"xdg:schema", OurSchemaName}, {"account", "x"}}, "no target");
    StoreTarget("org.freedesktop.Secret.Generic", "Lumivane/Calendar/generic");

    std::string output;
    EXPECT_EQ(RunCredsweep(output), 0);
    EXPECT_EQ(output, "");

    std::set<std::pair<std::string, std::string>> expected = lookAlikes;
    expected.insert({OurSchemaName, "-"});
    expected.insert({"org.freedesktop.Secret.Generic", "Lumivane/Calendar/generic"});
    EXPECT_EQ(AllItems(), expected);

    // A second run finds nothing of Lumivane's and changes nothing.
    EXPECT_EQ(RunCredsweep(output), 0);
    EXPECT_EQ(output, "");
    EXPECT_EQ(AllItems(), expected);
}

TEST_F(Credsweep, EmptyKeyringExitsWithZero)
{
    std::string output;
    EXPECT_EQ(RunCredsweep(output), 0);
    EXPECT_EQ(output, "");
}

// Two sweeps at once remove the same items; whichever comes second finds some already gone,
// which counts as removed.
TEST_F(Credsweep, ConcurrentSweepsBothSucceed)
{
    for (int i = 0; i < 60; ++i)
        StoreTarget(OurSchemaName, "Lumivane/Calendar/item-" + std::to_string(i));
    int status[2] = {-1, -1};
    std::string output[2];
    std::thread first([&] { status[0] = RunCredsweep(output[0]); });
    std::thread second([&] { status[1] = RunCredsweep(output[1]); });
    first.join();
    second.join();
    EXPECT_EQ(status[0], 0) << output[0];
    EXPECT_EQ(status[1], 0) << output[1];
    EXPECT_TRUE(AllItems().empty());
}

// Where no Secret Service answers, nothing could be removed: exit code 1, no output.
TEST(CredsweepWithoutKeyring, ExitsWithOne)
{
    testsupport::TempDir scratch;
    // A session bus that offers no Secret Service at all.
    const std::string config = scratch.file("bus.conf");
    const std::string socket = scratch.file("bus");
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:path=" << socket
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    testsupport::ChildProcess bus({"dbus-daemon", "--nofork", "--config-file=" + config});
    for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(std::filesystem::exists(socket));

    const std::pair<const char*, std::string> cases[] = {
        {"no session bus", "unix:path=" + scratch.file("no-bus-here")},
        {"a bus without a Secret Service", "unix:path=" + socket},
    };
    for (const auto& [what, address] : cases) {
        SCOPED_TRACE(what);
        std::string output;
        EXPECT_EQ(RunCredsweep(output, {"DBUS_SESSION_BUS_ADDRESS=" + address}), 1);
        EXPECT_EQ(output, "");
    }
}

// Items in a locked keyring cannot be removed without a person: exit code 1, and nothing else
// is harmed. The keyring stays locked, so this runs in a keyring session of its own.
TEST(CredsweepLockedKeyring, ExitsWithOne)
{
    if (testsupport::RanInOwnKeyringSession())
        return;
    StoreTarget(OurSchemaName, "Lumivane/Calendar/locked-away");
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr);
    SecretCollection* login = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(login, nullptr);
    GList* objects = g_list_append(nullptr, login);
    ASSERT_EQ(secret_service_lock_sync(service, objects, nullptr, nullptr, &error), 1);
    g_list_free(objects);
    g_object_unref(login);
    g_object_unref(service);

    std::string output;
    EXPECT_EQ(RunCredsweep(output), 1);
    EXPECT_EQ(output, "");
}

} // namespace

namespace {

// A keyring that was loaded locked and never unlocked, as after an automatic log-in: its items
// show only hashed attributes, and a search that names the schema finds none of them. Nothing
// can be removed, so the exit code is 1, and every item is still there once it is unlocked.
TEST(CredsweepKeyringLockedAtLogIn, ExitsWithOneAndKeepsEveryItem)
{
    if (testsupport::RanInOwnKeyringSession())
        return;
    StoreTarget(OurSchemaName, "Lumivane/Calendar/{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");
    StoreTarget(OurSchemaName, "Lumivane/Calendar/zoom-oauth");
    StoreTarget("org.example.OtherProgram", "Lumivane/Calendar/zoom-oauth");
    const auto before = AllItems();
    ASSERT_EQ(before.size(), 3u);

    auto locked = testsupport::RestartKeyring(false);
    ASSERT_TRUE(locked);
    secret_service_disconnect();
    std::string output;
    EXPECT_EQ(RunCredsweep(output), 1);
    EXPECT_EQ(output, "");

    auto unlocked = testsupport::RestartKeyring(true);
    ASSERT_TRUE(unlocked);
    secret_service_disconnect();
    EXPECT_EQ(AllItems(), before);
    // Unlocked, the same keyring is swept as usual.
    EXPECT_EQ(RunCredsweep(output), 0);
    EXPECT_EQ(AllItems(), (std::set<std::pair<std::string, std::string>>{
                              {"org.example.OtherProgram", "Lumivane/Calendar/zoom-oauth"}}));
}

} // namespace
