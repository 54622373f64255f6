#pragma once
// Direct looks into the test keyring (the Secret Service that with-keyring.sh starts), past
// the credential store under test: the items as another program would see them. Schemas are
// named; each has the one string attribute "target", as another program would define it. (No
// libsecret header here: its GLib names clash with Qt's keywords in the window tests.)

#include <string>
#include <vector>

namespace keyringitems {

// Stores `secret` under `target` in the default collection; a test failure when refused.
void StoreRaw(const std::string& schemaName, const std::string& target, const std::string& secret);

struct FoundItem {
    std::string label;
    std::string secret;
};
// The items of the schema with this target: their labels and secrets.
std::vector<FoundItem> FindRaw(const std::string& schemaName, const std::string& target);

// The "target" of every item of the calendar credentials schema, sorted.
std::vector<std::string> CalendarCredentialTargets();

// "Lumivane/Calendar/" + key.
std::string Target(const std::string& key);

// Locks the default collection. It cannot be unlocked again without a person: run such tests
// in a keyring session of their own (testsupport::RunTestsInOwnKeyringSession).
void LockDefaultKeyring();

} // namespace keyringitems
