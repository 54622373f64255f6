// The libical binding against the real libical 3.0 and a stand-in that lacks two exports.
#include "uLibIcal.h"
#include "uLumivaneError.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

using testsupport::TempDir;

namespace {

// A native folder with the zone data the binding checks for.
struct NativeFolder {
    TempDir dir;
    NativeFolder()
    {
        std::filesystem::create_directories(dir.path() + "libical-zoneinfo");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a binding looks for it.
        std::ofstream(dir.path() + "libical-zoneinfo/zones.tab") << "+52.5167 +13.4000 Europe/Berlin\n";
    }
    const std::string& path() const { return dir.path(); }
};

std::string StubFile(const std::string& name)
{
    return testsupport::BuildDir() + "/tests/stubs/" + name;
}

// Only ELumivaneError becomes text. Any other exception passes through and fails the test.
std::string MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ELumivaneError& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST(IcalBinding, BindsEveryExportOfTheRealLibraryAndCallsThrough)
{
    NativeFolder native;
    TIcalLibrary lib(native.path());
    ASSERT_NE(lib.FLibrary, nullptr);
// The export list applies this macro to each of its entries, so an export added to the list is
// checked here without a change to the test.
#define CHECK_BOUND(field, symbol) EXPECT_NE(reinterpret_cast<void*>(lib.field), nullptr) << #symbol;
    LUMIVANE_ICAL_EXPORTS(CHECK_BOUND)
#undef CHECK_BOUND

    icalcomponent* event = lib.Parse(
        "BEGIN:VEVENT\r\nUID:u1\r\nSUMMARY:Standup\r\nATTENDEE:mailto:a@example.org\r\n"
        "ATTENDEE:mailto:b@example.org\r\nDTSTART:20261201T090000Z\r\nEND:VEVENT\r\n");
    ASSERT_NE(event, nullptr);
    EXPECT_STREQ(lib.GetSummary(event), "Standup");
    // 1796115600 is 1 December 2026, 09:00 UTC.
    EXPECT_EQ(lib.TimeAsUnix(lib.GetStart(event), lib.GetUTC()), 1796115600);
    // The remove-by-kind loop removes every property of the kind and nothing else.
    lib.RemovePropertyByKind(event, ICAL_ATTENDEE_PROPERTY);
    // The event has two attendees, so removing just the first would leave one to be found here.
    EXPECT_EQ(lib.FirstProperty(event, ICAL_ATTENDEE_PROPERTY), nullptr);
    EXPECT_STREQ(lib.GetUID(event), "u1");
    // Freed last, because the strings returned above belong to the component.
    lib.FreeComponent(event);
}

TEST(IcalBinding, LoadsOnceForAllInstancesAndThreads)
{
    NativeFolder native;
    void* first = nullptr;
    {
        TIcalLibrary lib(native.path());
        // Kept beyond the life of its instance, to be compared with the handles of later ones.
        first = lib.FLibrary;
    }
    // Freed instances leave the library loaded; concurrent constructions share the handle.
    std::vector<void*> handles(8, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes only its own element of a vector that is already at full size, so no lock
    // is needed; the joins come before the handles are read.
    for (size_t i = 0; i < handles.size(); ++i)
        threads.emplace_back([&, i] { handles[i] = TIcalLibrary(native.path()).FLibrary; });
    for (auto& t : threads)
        t.join();
    // As sets, eight equal handles shrink to one element, which must be the first instance's
    // handle.
    EXPECT_EQ(std::set<void*>(handles.begin(), handles.end()), std::set<void*>{first});
}

TEST(IcalBinding, MissingZoneDataFailsEveryConstruction)
{
    NativeFolder good;
    // Loads the library successfully first, so the failures below show that the zone data is
    // checked for each folder and not just at the first load.
    TIcalLibrary ok(good.path());
    TempDir empty;
    // The second round shows that a failed construction does not make the next one pass.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(MessageOf([&] { TIcalLibrary lib(empty.path()); }), "Bundled calendar time-zone data is missing");
}

TEST(IcalBinding, FailureSentences)
{
    NativeFolder native;
    EXPECT_EQ(MessageOf([&] { TIcalLibrary lib(native.path(), StubFile("libstub_ical_partial.so")); }),
              "Bundled calendar library is missing icalcomponent_get_status");

    const std::string missing = native.path() + "no-such-libical.so.3";
    const std::string message = MessageOf([&] { TIcalLibrary lib(native.path(), missing); });
    // rfind with position 0 tests for a prefix. Only the start and the file name are compared, not
    // the whole text.
    EXPECT_EQ(message.rfind("Unable to load bundled calendar library: ", 0), 0u) << message;
    EXPECT_NE(message.find("no-such-libical.so.3"), std::string::npos) << message;
    // A failed load is retried by the next construction, not remembered.
    EXPECT_EQ(MessageOf([&] { TIcalLibrary lib(native.path(), missing); }), message);
}

TEST(IcalBinding, PrefersTheCopyUnderTheNativeFolder)
{
    NativeFolder native;
    // Without a copy in the folder the bare name is returned, which leaves the search to the
    // system's loader.
    EXPECT_EQ(IcalLibraryFile(native.path()), "libical.so.3");
    std::filesystem::create_directories(native.path() + "linux-x86_64/lib");
    const std::string bundled = native.path() + "linux-x86_64/lib/libical.so.3";
    std::ofstream(bundled) << "not a shared library";
    EXPECT_EQ(IcalLibraryFile(native.path()), bundled);
    // The copy is not a library, so this failure shows that it was really tried and that there is
    // no fallback to the system's libical.
    const std::string message = MessageOf([&] { TIcalLibrary lib(native.path()); });
    EXPECT_EQ(message.rfind("Unable to load bundled calendar library: ", 0), 0u) << message;
}

TEST(IcalBinding, BuildWritesTheZoneFolderOfTheAssets)
{
    const std::string zones = testsupport::BuildDir() + "/assets/native/libical-zoneinfo/";
    std::ifstream tab(zones + "zones.tab");
    // If the file is missing the text is empty, and the name checks below fail.
    std::string text((std::istreambuf_iterator<char>(tab)), std::istreambuf_iterator<char>());
    for (const char* name : {"Europe/Berlin", "America/New_York", "Asia/Kolkata", "Asia/Calcutta"}) {
        // The space before and the line break after make the whole name match, not a part of a
        // longer one.
        EXPECT_NE(text.find(std::string(" ") + name + "\n"), std::string::npos) << name;
        EXPECT_TRUE(std::filesystem::exists(zones + name + ".ics")) << name;
    }
    // Each zone is listed once, link names that libical also knows included.
    std::istringstream lines(text);
    std::set<std::string> listed;
    // Reads three fields per line; insert reports false in second when the name is already in the
    // set.
    for (std::string latitude, longitude, name; lines >> latitude >> longitude >> name;)
        EXPECT_TRUE(listed.insert(name).second) << name << " is listed twice";
    EXPECT_GT(listed.size(), 300u);
    // Construction throws when zone data is missing, so the built folder must also satisfy the
    // binding's own check.
    TIcalLibrary lib(testsupport::BuildDir() + "/assets/native/");
}
