// The credential store against a real gnome-keyring Secret Service (run by with-keyring.sh).
#include "KeyringItems.h"
#include "TestSupport.h"
#include "uCalDAVCredentials.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Loading gives this one sentence for an unknown key, a locked keyring and a missing Secret
// Service alike, so it does not tell these cases apart.
const char* const NotFoundInKeyring =
    "The calendar password was not found in the Secret Service keyring.";

using keyringitems::FindRaw;
using keyringitems::StoreRaw;
using keyringitems::Target;

// FindRaw and StoreRaw take the schema as an argument, which lets a test place and inspect items
// without going through the functions under test.
const std::string OurSchema = CalendarCredentialSchemaName;
const std::string ForeignSchema = "org.example.OtherProgram";

// The message of the ECalendarCredentials that `call` raises, or "" when it raises none.
std::string FailureOf(const std::function<void()>& call)
{
    // Catches only ECalendarCredentials. Any other exception leaves this helper and fails the
    // test, so a wrong exception type cannot pass as the expected message.
    try {
        call();
    } catch (const ECalendarCredentials& e) {
        return e.what();
    }
    return "";
}

// std::string(count, char) repeats a single byte only. Letters of two or four bytes need this
// loop.
std::string Repeat(const std::string& piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(CalDAVCredentials, SaveReplaceLoadDelete)
{
    const std::string key = "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}";
    SaveCalendarPassword(key, "first secret");
    EXPECT_EQ(LoadCalendarPassword(key), "first secret");

    SaveCalendarPassword(key, "second secret");
    EXPECT_EQ(LoadCalendarPassword(key), "second secret");
    // Looking at the raw items shows that the second save replaced the first. Loading alone could
    // not reveal a leftover duplicate.
    const auto items = FindRaw(OurSchema, Target(key));
    ASSERT_EQ(items.size(), 1u) << "one item per key";
    EXPECT_EQ(items[0].label, Target(key));
    EXPECT_EQ(items[0].secret, "second secret");

    DeleteCalendarPassword(key);
    EXPECT_TRUE(FindRaw(OurSchema, Target(key)).empty());
    EXPECT_EQ(FailureOf([&] { LoadCalendarPassword(key); }), NotFoundInKeyring);
    // Deleting what is not there succeeds silently.
    EXPECT_NO_THROW(DeleteCalendarPassword(key));
    EXPECT_NO_THROW(DeleteCalendarPassword("never-stored"));
    EXPECT_EQ(FailureOf([] { LoadCalendarPassword("never-stored"); }), NotFoundInKeyring);
}

// The documented item format lets users find the items with secret-tool.
TEST(CalDAVCredentials, ItemsAreFoundBySecretTool)
{
    SaveCalendarPassword("zoom-oauth", "token-for-secret-tool");
    std::string output;
    ASSERT_EQ(testsupport::RunProgram({"secret-tool", "lookup", "xdg:schema",
                                       CalendarCredentialSchemaName, "target",
                                       "Lumivane/Calendar/zoom-oauth"},
                                      output),
              0);
    // The secret comes out byte for byte, without a line break at the end.
    EXPECT_EQ(output, "token-for-secret-tool");
    ASSERT_EQ(testsupport::RunProgram({"secret-tool", "clear", "xdg:schema",
                                       CalendarCredentialSchemaName, "target",
                                       "Lumivane/Calendar/zoom-oauth"},
                                      output),
              0);
    // The item was removed by another program, so this also shows that loading asks the keyring
    // again and does not answer from a remembered value.
    EXPECT_EQ(FailureOf([] { LoadCalendarPassword("zoom-oauth"); }), NotFoundInKeyring);
}

TEST(CalDAVCredentials, SecretLengthCountsUtf8Bytes)
{
    const std::string tooLong = "The calendar password is too long for the Secret Service keyring.";
    struct Case {
        const char* what;
        std::string secret;
        bool stored;
    };
    // The limit is 2,560 bytes: 1,280 letters of two bytes and 640 signs of four bytes both reach
    // it exactly. The last row has only 1,281 letters but 1,280 * 2 + 1 = 2,561 bytes, so a count
    // of letters would wrongly let it through.
    const Case cases[] = {
        {"2,560 ASCII bytes", std::string(2560, 'a'), true},
        {"2,560 bytes of two-byte letters", Repeat("\xC3\xA9", 1280), true},
        {"2,560 bytes of four-byte signs", Repeat("\xF0\x9F\x94\x91", 640), true},
        {"2,561 ASCII bytes", std::string(2561, 'a'), false},
        {"1,281 letters of 2,561 bytes", Repeat("\xC3\xA9", 1280) + "a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string key = "length-case";
        // All rows share one key. Without this the secret of an earlier row would still be found
        // after a refused save, and the check for a missing password would fail.
        DeleteCalendarPassword(key);
        if (c.stored) {
            SaveCalendarPassword(key, c.secret);
            EXPECT_EQ(LoadCalendarPassword(key), c.secret);
        } else {
            EXPECT_EQ(FailureOf([&] { SaveCalendarPassword(key, c.secret); }), tooLong);
            EXPECT_EQ(FailureOf([&] { LoadCalendarPassword(key); }), NotFoundInKeyring);
        }
    }
    DeleteCalendarPassword("length-case");
}

TEST(CalDAVCredentials, AccountKeyLimits)
{
    // 98 letters of one byte and one of two bytes make exactly 100 bytes, the longest key allowed.
    const std::string key100 = std::string(98, 'k') + "\xC3\xA9"; // 100 bytes, 99 letters
    SaveCalendarPassword(key100, "hundred");
    EXPECT_EQ(LoadCalendarPassword(key100), "hundred");
    DeleteCalendarPassword(key100);

    const std::string invalid = "Invalid calendar account identifier.";
    // The third key has 100 letters but 99 + 2 = 101 bytes, so it is one byte over the limit. The
    // last key needs its length of 10 spelled out, because a string built from a bare literal
    // would end at the NUL and leave the valid key "nul".
    const std::string badKeys[] = {"", std::string(101, 'k'), std::string(99, 'k') + "\xC3\xA9",
                                   std::string("bad\xFFutf8"), std::string("nul\0inside", 10)};
    for (const std::string& key : badKeys) {
        SCOPED_TRACE(key);
        // Saving, loading and deleting all refuse the key with the same sentence, so a bad key is
        // not reported as a missing password or silently ignored.
        EXPECT_EQ(FailureOf([&] { SaveCalendarPassword(key, "x"); }), invalid);
        EXPECT_EQ(FailureOf([&] { LoadCalendarPassword(key); }), invalid);
        EXPECT_EQ(FailureOf([&] { DeleteCalendarPassword(key); }), invalid);
    }
}

TEST(CalDAVCredentials, RefusedSecretsAreNeverStored)
{
    for (const std::string secret : {"", "line\nbreak", "carriage\rreturn", "both\r\n"}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(FailureOf([&] { SaveCalendarPassword("refused", secret); }),
                  "Enter a valid app password.");
        // The raw lookup proves that the refusal came before anything was written.
        EXPECT_TRUE(FindRaw(OurSchema, Target("refused")).empty());
    }
}

TEST(CalDAVCredentials, EmptyStoredSecretReadsAsMissing)
{
    // SaveCalendarPassword refuses an empty secret, so the item is written one level below it,
    // with RunSecretTool.
    RunSecretTool("store", "empty-secret", "", true);
    EXPECT_EQ(RunSecretTool("lookup", "empty-secret", "", false), "");
    // The item exists but holds nothing, and the sentence differs from the one for an item that is
    // not in the keyring.
    EXPECT_EQ(FailureOf([] { LoadCalendarPassword("empty-secret"); }),
              "The calendar password was not found.");
    DeleteCalendarPassword("empty-secret");
}

TEST(CalDAVCredentials, UnknownOperationIsRefused)
{
    EXPECT_EQ(FailureOf([] { RunSecretTool("list", "any", "", false); }),
              "Invalid calendar credential operation.");
}

TEST(CalDAVCredentials, ItemsOfOtherProgramsAreLeftAlone)
{
    // A lookup has to match both the schema and the whole target. If it went by target alone, or
    // by a part of it, one of the three items placed here would be loaded or deleted in place of
    // our own.
    const std::string key = "{0E984725-C51C-4BF4-9960-E1C80E27ABA0}";
    // Same target under another schema, and our schema with look-alike targets.
    StoreRaw(ForeignSchema, Target(key), "foreign secret");
    StoreRaw(OurSchema, "x" + Target(key), "prefixed look-alike");
    StoreRaw(OurSchema, "Other/Calendar/" + key, "other prefix");

    // None of the three counts as a match, so the key still reads as missing before our own item
    // is saved.
    EXPECT_EQ(FailureOf([&] { LoadCalendarPassword(key); }), NotFoundInKeyring);
    SaveCalendarPassword(key, "ours");
    EXPECT_EQ(LoadCalendarPassword(key), "ours");
    DeleteCalendarPassword(key);

    // at(0) throws if the item is gone, so a wrongly deleted item fails the test instead of
    // causing undefined behaviour.
    EXPECT_EQ(FindRaw(ForeignSchema, Target(key)).at(0).secret, "foreign secret");
    EXPECT_EQ(FindRaw(OurSchema, "x" + Target(key)).at(0).secret, "prefixed look-alike");
    EXPECT_EQ(FindRaw(OurSchema, "Other/Calendar/" + key).at(0).secret, "other prefix");
}

// Sync threads and the UI thread use the store at the same time.
TEST(CalDAVCredentials, ThreadsUseTheStoreAtOnce)
{
    std::vector<std::thread> threads;
    // Each thread writes only to its own element, and the vector keeps its size while they run, so
    // the counters need no lock.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value because the loop goes on changing it. The counters are
        // captured by reference and outlive the threads, which are joined below.
        threads.emplace_back([t, &failures] {
            const std::string key = "thread-" + std::to_string(t);
            for (int round = 0; round < 10; ++round) {
                const std::string secret = key + "-round-" + std::to_string(round);
                // An exception that leaves a thread function ends the whole program, so a failure
                // is counted here and reported after the join.
                try {
                    SaveCalendarPassword(key, secret);
                    // Each thread has its own key, so a different secret here means that calls of
                    // several threads got mixed up.
                    if (LoadCalendarPassword(key) != secret)
                        ++failures[t];
                } catch (const ECalendarCredentials&) {
                    ++failures[t];
                }
            }
            DeleteCalendarPassword(key);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

// A locked keyring cannot be unlocked again without a person, so this runs in a keyring
// session of its own: the test starts itself once more under with-keyring.sh.
TEST(CalDAVCredentials, LockedKeyringFailsWithoutAPrompt)
{
    if (testsupport::RanInOwnKeyringSession())
        return;
    // The item has to exist before the lock. Loading it afterwards still reports "not found",
    // which shows that a locked item reads as missing and not as a failure of its own.
    SaveCalendarPassword("locked-case", "before locking");
    keyringitems::LockDefaultKeyring();
    EXPECT_EQ(FailureOf([] { SaveCalendarPassword("locked-case", "new"); }),
              "The Secret Service keyring could not save the calendar password: "
              "The default keyring is locked.");
    EXPECT_EQ(FailureOf([] { LoadCalendarPassword("locked-case"); }), NotFoundInKeyring);
}

// A keyring that was loaded locked and never unlocked, as after an automatic log-in, shows
// its items only with hashed attributes: removal must not take "nothing found" for "removed".
TEST(CalDAVCredentials, KeyringLockedAtLogInKeepsItsItemsAndSaysSo)
{
    if (testsupport::RanInOwnKeyringSession())
        return;
    const char* cannotRemove = "The Secret Service keyring could not remove the calendar password.";
    SaveCalendarPassword("login-locked", "kept secret");
    // An item of another program, used to see how deletion treats a target that exists only under
    // a foreign schema.
    StoreRaw(ForeignSchema, Target("theirs"), "their secret");

    auto locked = testsupport::RestartKeyring(false);
    ASSERT_TRUE(locked);
    // libsecret keeps its connection to the service for the whole process. It is dropped after
    // each restart so that the next call reaches the new keyring.
    secret_service_disconnect();
    EXPECT_EQ(FailureOf([] { DeleteCalendarPassword("login-locked"); }), cannotRemove);
    // An item that cannot be judged may be ours; only a target nothing has counts as removed.
    EXPECT_EQ(FailureOf([] { DeleteCalendarPassword("theirs"); }), cannotRemove);
    // No item has this target, not even among the locked ones, so deletion may report success.
    EXPECT_EQ(FailureOf([] { DeleteCalendarPassword("never-stored"); }), "");
    EXPECT_EQ(FailureOf([] { LoadCalendarPassword("login-locked"); }), NotFoundInKeyring);

    auto unlocked = testsupport::RestartKeyring(true);
    ASSERT_TRUE(unlocked);
    secret_service_disconnect();
    // The secret is still there after the unlock, so the failed deletion above changed nothing.
    EXPECT_EQ(LoadCalendarPassword("login-locked"), "kept secret");
    EXPECT_EQ(FindRaw(ForeignSchema, Target("theirs")).size(), 1u);
    // Unlocked, another program's item with the same target is left alone without a failure.
    EXPECT_EQ(FailureOf([] { DeleteCalendarPassword("theirs"); }), "");
    EXPECT_EQ(FindRaw(ForeignSchema, Target("theirs")).size(), 1u);
    EXPECT_EQ(FailureOf([] { DeleteCalendarPassword("login-locked"); }), "");
    EXPECT_EQ(FailureOf([] { LoadCalendarPassword("login-locked"); }), NotFoundInKeyring);
}

// Without a Secret Service every action fails with its sentence, and key checks still come
// first. Run in a child process: libsecret keeps its connection for the life of a process.
TEST(CalDAVCredentialsDeathTest, NoKeyringRunning)
{
    // In this style the child starts the test program anew instead of only forking, so it inherits
    // no threads and no open libsecret connection from the tests before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::TempDir scratch;
    // The path lies in a new temporary directory where no bus listens, so each attempt to connect
    // fails.
    const std::string deadBus = "unix:path=" + scratch.file("no-bus-here");
    auto child = [&] {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", deadBus.c_str(), 1);
        const std::string save = FailureOf([] { SaveCalendarPassword("no-keyring", "x"); });
        // The start of the save message has 65 characters, so size() > 66 asks for at least two
        // more: a reason has to follow the colon. The last condition uses a key of 101 bytes and
        // still expects the identifier sentence, which proves that the key is checked before the
        // service is contacted.
        const bool ok =
            save.rfind("The Secret Service keyring could not save the calendar password: ", 0) == 0 &&
            save.size() > 66 &&
            FailureOf([] { LoadCalendarPassword("no-keyring"); }) == NotFoundInKeyring &&
            FailureOf([] { DeleteCalendarPassword("no-keyring"); }) ==
                "The Secret Service keyring could not remove the calendar password." &&
            FailureOf([] { SaveCalendarPassword(std::string(101, 'k'), "x"); }) ==
                "Invalid calendar account identifier.";
        // EXPECT_EXIT matches its pattern against this output, and the full sentence helps to
        // understand a failure.
        std::fprintf(stderr, "save failure: %s\n", save.c_str());
        // The exit code is how the child hands its result to the parent, since test expectations
        // that fail in the child would not count there.
        std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "save failure: ");
}

} // namespace
