// Time-zone lookup through ICU: stand-in libraries for the name search and the refusals, and
// the real ICU 72 of the system in a child process with its own TZ.
#include "uCalendarTimeZone.h"
#include "uLumivaneError.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>

using testsupport::ScopedEnv;

namespace {

std::vector<std::string> Stub(const std::string& variant)
{
    return {testsupport::BuildDir() + "/tests/stubs/libstub_icu_" + variant + ".so"};
}

std::string MessageOf(const std::function<std::string()>& f)
{
    try {
        return "ok: " + f();
    } catch (const ELumivaneError& e) {
        return e.what();
    }
}

} // namespace

TEST(CalendarTimeZone, FindsPlainOrVersionedNames)
{
    ScopedEnv tz("TZ", nullptr); // the zone ICU reads from the system's link
    struct Case {
        const char* variant;
        const char* local;
        const char* windows;
    } cases[] = {
        // The plain names win over the "_99" decoys of the same library.
        {"plain", "ok: Europe/Berlin", "ok: W. Europe Standard Time"},
        {"v74", "ok: Europe/Berlin", "ok: W. Europe Standard Time"},
        {"v49", "The calendar time-zone library is missing a required function.",
         "The calendar time-zone library is missing a required function."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageOf([&] { return LocalIanaTimeZoneFrom(Stub(c.variant)); }), c.local) << c.variant;
        EXPECT_EQ(MessageOf([&] { return MicrosoftTimeZoneFrom("Europe/Berlin", Stub(c.variant)); }), c.windows)
            << c.variant;
    }
}

TEST(CalendarTimeZone, RefusesUnnamedUnknownAndFailedAnswers)
{
    ScopedEnv tz("TZ", nullptr);
    const auto lib = Stub("v74");
    for (const char* zone : {"Etc/Unknown", "ETC/UNKNOWN", "etc/unknown", ""}) {
        ScopedEnv env("LUMIVANE_STUB_ICU_ZONE", zone);
        EXPECT_EQ(MessageOf([&] { return LocalIanaTimeZoneFrom(lib); }),
                  "Unable to identify a named local time zone for this recurring event.")
            << zone;
    }
    EXPECT_EQ(MessageOf([&] { return MicrosoftTimeZoneFrom("Mars/Olympus_Mons", lib); }),
              "The local time zone is not supported by Microsoft Calendar.");
    EXPECT_EQ(MessageOf([&] { return MicrosoftTimeZoneFrom("", lib); }),
              "The local time zone is not supported by Microsoft Calendar.");
    {
        ScopedEnv env("LUMIVANE_STUB_ICU_ERROR", "1");
        EXPECT_EQ(MessageOf([&] { return LocalIanaTimeZoneFrom(lib); }), "Unable to identify the local time zone.");
        EXPECT_EQ(MessageOf([&] { return MicrosoftTimeZoneFrom("Europe/Berlin", lib); }),
                  "Unable to map the local time zone for Microsoft Calendar.");
    }
    {
        // A negative code is a warning, not a failure.
        ScopedEnv env("LUMIVANE_STUB_ICU_ERROR", "-128");
        EXPECT_EQ(MessageOf([&] { return LocalIanaTimeZoneFrom(lib); }), "ok: Europe/Berlin");
    }
}

TEST(CalendarTimeZone, CallsFromManyThreadsShareOneLoad)
{
    ScopedEnv tz("TZ", nullptr);
    testsupport::TempDir dir;
    const std::vector<std::string> files{dir.file("libicui18n.so.74")};
    std::filesystem::copy_file(Stub("v74")[0], files[0]);
    std::vector<std::string> answers(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&, i] {
            answers[i] = MessageOf([&] { return LocalIanaTimeZoneFrom(files) + " " + MicrosoftTimeZoneFrom("Europe/Berlin", files); });
        });
    for (auto& t : threads)
        t.join();
    for (const auto& answer : answers)
        EXPECT_EQ(answer, "ok: Europe/Berlin W. Europe Standard Time");
}

TEST(CalendarTimeZone, MissingLibraryIsTriedAgainOnTheNextCall)
{
    ScopedEnv tz("TZ", nullptr);
    testsupport::TempDir dir;
    const std::vector<std::string> files{dir.file("libicui18n.so.72")};
    EXPECT_EQ(MessageOf([&] { return LocalIanaTimeZoneFrom(files); }), "Unable to load the calendar time-zone library.");
    std::filesystem::copy_file(Stub("v74")[0], files[0]);
    EXPECT_EQ(MessageOf([&] { return LocalIanaTimeZoneFrom(files); }), "ok: Europe/Berlin");
}

TEST(CalendarTimeZone, RealIcuFollowsTheLocalZone)
{
    // ICU keeps the default zone it saw first, so the real library is asked in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("TZ", "Europe/Berlin", 1);
            ::tzset();
            const bool ok = LocalIanaTimeZone("") == "Europe/Berlin" &&
                            MicrosoftTimeZone("Europe/Berlin", "") == "W. Europe Standard Time" &&
                            MicrosoftTimeZone("Asia/Kolkata", "") == "India Standard Time" &&
                            MicrosoftTimeZone("America/New_York", "") == "Eastern Standard Time";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(CalendarTimeZone, TZNamesAZoneOrARuleThatOneZoneFollows)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* tz;
        const char* expected; // the zone (a regular expression), or the refusal
    } cases[] = {
        {"Europe/Berlin", "Europe/Berlin"},
        {":America/New_York", "America/New_York"},
        {"/usr/share/zoneinfo/Asia/Kolkata", "Asia/Kolkata"},
        {"EST5EDT", "EST5EDT"}, // a zone file of its own
        // Rules the C library follows and ICU does not read.
        {"CET-1CEST,M3.5.0,M10.5.0/3", "Europe/Berlin"},
        {"EST5EDT,M3.2.0,M11.1.0", "America/New_York"},
        {"PST8PDT,M3.2.0,M11.1.0", "America/Los_Angeles"},
        // Zones that follow the same rules for decades are equally right.
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", "Australia/(Sydney|Melbourne|Hobart)"},
        {"<-03>3", "Etc/GMT\\+3"},
        {"UTC0", "Etc/UTC"},
        {"", "Etc/UTC"},
        // Names and rules no zone has.
        {"Mars/Base", "Unable to identify a named local time zone for this recurring event."},
        {"XYZ-1ABC,M2.1.0,M9.1.0", "Unable to identify a named local time zone for this recurring event."},
        {"<+0117>-1:17", "Unable to identify a named local time zone for this recurring event."},
    };
    for (const auto& c : cases) {
        // ICU keeps the default zone it saw first: one fresh process per value.
        EXPECT_EXIT(
            {
                ::setenv("TZ", c.tz, 1);
                ::tzset();
                const std::string got = MessageOf([] { return LocalIanaTimeZone(""); });
                std::fprintf(stderr, "zone=[%s]\n", got.c_str());
                std::exit(0);
            },
            ::testing::ExitedWithCode(0),
            std::string("zone=\\[") + (std::string(c.expected).find(' ') == std::string::npos ? "ok: " : "") + c.expected + "\\]")
            << "TZ=" << c.tz;
    }
}
