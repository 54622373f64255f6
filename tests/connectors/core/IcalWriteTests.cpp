// The iCalendar writer on the real libical 3.0: new events, guests, single and recurring edits on
// resources in the styles of several servers and clients. Every output is read back through the
// expansion; what an edit does not change must survive it, and what libical cannot keep must
// make the edit refuse.
#include "IcalTestSupport.h"
#include "IcalWriteFixtures.h"
#include "uCalendarWrite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace icaltest;
using namespace icalfixtures;

namespace {

// Takes the place of the writer's clock so that DTSTAMP and LAST-MODIFIED can be compared exactly.
int64_t FixedNow()
{
    return 1776686400; // 2026-04-20T12:00:00Z
}
// The same moment as FixedNow in iCalendar's UTC form. The two must be changed together.
const char* const Now = "20260420T120000Z";

// GoogleTest runs SetUp once before the first test. There is no TearDown, so the fixed clock stays
// in place for all tests of the program.
class ClockEnvironment : public ::testing::Environment {
public:
    void SetUp() override { SetCalendarWriteClock(&FixedNow); }
};
// Registered while statics are initialised, before the tests run. GoogleTest takes ownership of
// the environment, so nothing here deletes it; the variable exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const clockEnvironment =
    ::testing::AddGlobalTestEnvironment(new ClockEnvironment);

// The exact sentence every edit must give when libical would drop or alter part of the resource.
const char* const CannotPreserve =
    "This event contains calendar data that cannot be preserved. Edit it in the calendar provider.";

// A plain substring search. Where a whole line is meant, the caller adds the line break:
// "SEQUENCE:1\n" does not match SEQUENCE:10, whereas "SEQUENCE:1" would.
bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The text's content lines with folding undone.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a line break still counts. `at` then becomes size + 1, which ends
        // the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        // Dropping the CR lets CRLF and LF resources be compared with the same expected lines.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only the one leading space or tab marks the fold; whatever follows is content. "with a
        // line" followed by a line starting with two spaces and "long" becomes "with a line long".
        // A continuation with no line before it is kept as a line, and blank lines are dropped.
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !out.empty())
            out.back() += line.substr(1);
        else if (!line.empty())
            out.push_back(line);
        at = end + 1;
    }
    return out;
}

// The unfolded text, one line per content line.
std::string Unfolded(const std::string& text)
{
    // Each line ends in a bare LF, so a test can pin a whole line with "\nNAME:value\n". The very
    // first line has no LF before it.
    std::string out;
    for (const std::string& line : Lines(text))
        out += line + "\n";
    return out;
}

// Every VEVENT block of the text, unfolded.
std::vector<std::string> Events(const std::string& text)
{
    std::vector<std::string> out;
    // Points into `out` while a block is open. It is set anew at each BEGIN:VEVENT, after the
    // vector has grown, so no pointer from before a reallocation is used.
    std::string* current = nullptr;
    for (const std::string& line : Lines(text)) {
        if (line == "BEGIN:VEVENT")
            current = &out.emplace_back();
        // Appending between the two tests puts both the BEGIN and the END line in the block.
        // Nested alarms are included; time zones and calendar properties fall outside.
        if (current)
            *current += line + "\n";
        if (line == "END:VEVENT")
            current = nullptr;
    }
    return out;
}

// Finds an exception by its complete RECURRENCE-ID line, parameters included, so the form of the
// value is tested along with the date. Returns an empty string when there is none, which callers
// use as the sign that the exception was not written.
std::string ExceptionBlock(const std::string& text, const std::string& recurrenceIdLine)
{
    for (const std::string& e : Events(text))
        if (Has(e, recurrenceIdLine + "\n"))
            return e;
    return {};
}

// Moves on by one character after a hit, so overlapping matches count too. As with Has, a shorter
// text also counts inside longer ones: "PARTSTAT" is found in every "PARTSTAT=DECLINED".
size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Takes the occurrence as the calendar showed it apart from the data, so a test can alter one
// field of `s` or pass a changed resource and see the edit refused. `date`, `start` and `end` are
// the new values; those in `s` are the old ones.
std::string Change(const std::string& data, const Shown& s, const std::string& title, TLocalDateTime date,
                   int32_t start, int32_t end, bool cancelled = false)
{
    return ChangeRecurringOccurrence(Lib(), data, s.SeriesId, s.RecurrenceId, s.Date, s.Start, s.End, title, date,
                                     start, end, cancelled, true);
}

// Answers one occurrence only, identified in the same way as for Change.
std::string Respond(const std::string& data, const Shown& s, const std::string& user, const std::string& response)
{
    return SetRecurringCalendarResponse(Lib(), data, s.SeriesId, s.RecurrenceId, s.Date, s.Start, s.End, "Team sync",
                                        user, response);
}

// The date in `s` only identifies an instance. `start` and `end` are the new minutes of the day
// for the whole series.
std::string UpdateSeries(const std::string& data, const Shown& s, int32_t start, int32_t end, const std::string& zone,
                         const std::string& title = "Renamed")
{
    return UpdateRecurringCalendarSeries(Lib(), data, s.SeriesId, s.RecurrenceId, s.Date, s.Start, s.End, title, start,
                                         end, zone);
}

// The expansion is made for `user`, since the status reported is that participant's. The text for
// a missing instance differs from any status, so a wrong `start` cannot pass for an empty answer.
std::string ResponseOf(const std::string& data, const std::string& user, const std::string& start)
{
    for (const TCalendarOccurrence& o : ParseCalendarOccurrences(&Lib(), data, Day(2026, 1, 1), Day(2027, 1, 1), user))
        if (FormatLocalDateTimeText(o.StartLocal) == start)
            return o.ResponseStatus;
    return "(no instance)";
}

} // namespace

// --- Shared helpers and new events ----------------------------------------------------------

TEST(IcalWrite, LocalTimesToUTCText)
{
    ScopedTZ berlin("Europe/Berlin");
    // The rows cover winter time (09:00 is 08:00 UTC), a summer midnight that falls on the
    // previous UTC day, minute 1440 as the next day's midnight, here across the year's end, and
    // the first minute after the spring gap.
    struct Case {
        TLocalDateTime date;
        int32_t minute;
        std::string utc, local;
    } cases[] = {
        {Day(2026, 12, 1), 540, "20261201T080000Z", "20261201T090000"},
        {Day(2026, 7, 1), 0, "20260630T220000Z", "20260701T000000"},
        {Day(2026, 12, 31), 1440, "20261231T230000Z", "20270101T000000"}, // the next midnight
        {Day(2026, 3, 29), 180, "20260329T010000Z", "20260329T030000"},   // just after the gap
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UTCValue(c.date, c.minute), c.utc);
        EXPECT_EQ(LocalValue(c.date, c.minute), c.local);
    }
    // Berlin's clocks jump from 02:00 to 03:00 that day. A time inside the gap is refused and not
    // shifted, because either neighbour would be a time the user did not choose.
    for (int32_t minute : {150, 121}) // 02:30 and 02:01 on the spring-forward day do not exist
        EXPECT_EQ(ErrorOf([&] { UTCValue(Day(2026, 3, 29), minute); }),
                  "That local time does not exist. Choose another time.");
    // Minutes run from 0 to 1440 inclusive; the values just outside both ends are refused.
    for (int32_t minute : {-1, 1441})
        EXPECT_EQ(ErrorOf([&] { LocalValue(Day(2026, 6, 1), minute); }), "Invalid event time.");

    // The conversion must follow the zone in force at the time of the call. New York has its gap
    // on 8 March, and 09:00 in December is 14:00 UTC.
    ScopedTZ newYork("America/New_York");
    EXPECT_EQ(UTCValue(Day(2026, 12, 1), 540), "20261201T140000Z");
    EXPECT_EQ(ErrorOf([&] { UTCValue(Day(2026, 3, 8), 150); }), "That local time does not exist. Choose another time.");
    // The limit is the last second of the given local day: 23:59:59 in New York is 04:59:59 UTC on
    // the next day.
    EXPECT_EQ(RecurrenceUntilUTC(Day(2026, 12, 31)), "20270101T045959Z");
    ScopedTZ berlinAgain("Europe/Berlin");
    EXPECT_EQ(RecurrenceUntilUTC(Day(2026, 6, 30)), "20260630T215959Z");
}

// Backslash, semicolon and comma get a backslash. CRLF, a lone LF and a lone CR each become one \n
// escape. A backslash already in the text is doubled, so a typed "\n" reads back as two characters
// and not as a line break. Multi-byte letters pass unchanged.
TEST(IcalWrite, EscapesText)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"a\\b", "a\\\\b"},
        {"one; two, three", "one\\; two\\, three"},
        {"crlf\r\nlf\ncr\rend", "crlf\\nlf\\ncr\\nend"},
        {"\\n stays text", "\\\\n stays text"},
        {"Grüße", "Grüße"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(EscapeICal(in), out) << in;
}

// The full text is compared, which fixes the order of properties, the CRLF line ends and the stamp
// from the fixed clock. The times are in UTC, so the event needs no VTIMEZONE.
TEST(IcalWrite, NewEventTextAndItsExpansion)
{
    ScopedTZ berlin("Europe/Berlin");
    const std::string text = NewCalendarEvent("id-1@lumivane", "Budget; Q3, draft\\1", Day(2026, 12, 1), 540, 630);
    EXPECT_EQ(text, std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Lumivane//ComboCalendar//EN\r\n"
                                "BEGIN:VEVENT\r\nUID:id-1@lumivane\r\nDTSTAMP:") +
                        Now +
                        "\r\nDTSTART:20261201T080000Z\r\nDTEND:20261201T093000Z\r\n"
                        "SUMMARY:Budget\\; Q3\\, draft\\\\1\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(Instances(text), std::vector<std::string>{"2026-12-01T09:00:00 2026-12-01T10:30:00 Budget; Q3, draft\\1"});

    // An end of 1440 is midnight of the next day, so the expansion shows 2 December at 00:00.
    const std::string late = NewCalendarEvent("id-2", "Late", Day(2026, 12, 1), 1380, 1440);
    EXPECT_EQ(Instances(late), std::vector<std::string>{"2026-12-01T23:00:00 2026-12-02T00:00:00 Late"});

    // A line break in the UID or title is text, not a new property.
    const std::string injected = NewCalendarEvent("id\r\nX-EVIL:1", "Title\nATTENDEE:mailto:x@example.org",
                                                  Day(2026, 12, 1), 540, 600);
    // The characters X-EVIL are still in the text, but behind an escaped line break. Searching
    // with a real LF in front finds them only if they began a line of their own.
    EXPECT_FALSE(Has(injected, "\nX-EVIL"));
    EXPECT_FALSE(Has(injected, "\nATTENDEE"));

    // An empty UID, a title of blanks only, and an end equal to the start.
    for (const auto& [uid, title, start, end] :
         {std::tuple{"", "Title", 540, 600}, std::tuple{"id", " \t", 540, 600}, std::tuple{"id", "Title", 600, 600}})
        EXPECT_EQ(ErrorOf([&] { NewCalendarEvent(uid, title, Day(2026, 12, 1), start, end); }), "Invalid event details.");
    // Minute 150 is 02:30 on the day Berlin skips that hour. The details are otherwise valid, so
    // the refusal comes from the time conversion.
    EXPECT_EQ(ErrorOf([&] { NewCalendarEvent("id", "Title", Day(2026, 3, 29), 150, 200); }),
              "That local time does not exist. Choose another time.");
}

TEST(IcalWrite, DescriptionIsFoldedWithoutSplittingCharacters)
{
    ScopedTZ utc("UTC");
    const std::string event = NewCalendarEvent("id-3", "Notes", Day(2026, 6, 1), 600, 660);
    // 62 ASCII octets, then "€" (3 octets) across the 75-octet cut of the first line, then more.
    std::string description = std::string(62, 'a') + "€€€€" + std::string(120, 'b') + "\nsecond line, with comma";
    const std::string text = AddNewEventDescription(event, description);

    const size_t begin = text.find("DESCRIPTION:");
    // Everything from DESCRIPTION up to END:VEVENT is taken as the folded description, so it has
    // to be the last property of the event. `end` is itself the position of a CRLF, so the search
    // in the loop below finds one each time.
    const size_t end = text.find("\r\nEND:VEVENT");
    ASSERT_NE(begin, std::string::npos);
    std::vector<std::string> physical;
    for (size_t at = begin; at < end;) {
        const size_t next = text.find("\r\n", at);
        physical.push_back(text.substr(at, next - at));
        at = next + 2;
    }
    // The content is well over 150 octets and cannot fit in two lines. The requirement makes sure
    // the loop below sees real continuation lines.
    ASSERT_GE(physical.size(), 3u);
    EXPECT_EQ(physical[0].size(), 74u); // "DESCRIPTION:" + 62 = 74; a whole "€" would pass 75
    // Each continuation begins with the fold's space, which counts towards the 75 octets, leaving
    // at most 74 for content.
    for (size_t i = 1; i < physical.size(); ++i) {
        EXPECT_EQ(physical[i][0], ' ');
        EXPECT_LE(physical[i].size(), 75u);
        // No line begins inside a character.
        EXPECT_NE(static_cast<unsigned char>(physical[i][1]) & 0xC0, 0x80);
    }
    const auto read = ParseCalendarOccurrences(&Lib(), text, Day(2026, 1, 1), Day(2027, 1, 1), "");
    ASSERT_EQ(read.size(), 1u);
    // Reading back must undo the folding and the escapes together: the line break, the comma and
    // all four euro signs return as they were given.
    EXPECT_EQ(read[0].Description, description);

    // Applies only to a fresh event: one that has a description already, or a calendar without an
    // event, is refused.
    EXPECT_EQ(ErrorOf([&] { AddNewEventDescription(text, "again"); }), "Invalid new calendar event.");
    EXPECT_EQ(ErrorOf([&] { AddNewEventDescription("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", "x"); }),
              "Invalid new calendar event.");
}

TEST(IcalWrite, NewRecurringEventInTheLocalZone)
{
    ScopedTZ berlin("Europe/Berlin");
    // Gives 21:59:59 UTC on 25 May, after that day's 09:00 instance, so the end date the user
    // picks is included.
    const std::string rule = "RRULE:FREQ=WEEKLY;INTERVAL=1;UNTIL=" + RecurrenceUntilUTC(Day(2026, 5, 25));
    const std::string text =
        NewRecurringCalendarEvent("series-1", "Weekly, planning", Day(2026, 5, 4), 540, 570, rule, "Europe/Berlin",
                                  NativeFolder());
    // The definition comes from the zone folder. The times refer to it by name and not in UTC, so
    // the series keeps its wall-clock hour when daylight saving changes.
    EXPECT_TRUE(Has(text, "\r\nBEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"));
    EXPECT_TRUE(Has(text, "\r\nDTSTART;TZID=Europe/Berlin:20260504T090000\r\nDTEND;TZID=Europe/Berlin:20260504T093000\r\n" +
                              rule + "\r\nSUMMARY:Weekly\\, planning\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"));
    const std::vector<std::string> berlinTimes = {
        "2026-05-04T09:00:00 2026-05-04T09:30:00 Weekly, planning", "2026-05-11T09:00:00 2026-05-11T09:30:00 Weekly, planning",
        "2026-05-18T09:00:00 2026-05-18T09:30:00 Weekly, planning", "2026-05-25T09:00:00 2026-05-25T09:30:00 Weekly, planning"};
    EXPECT_EQ(Instances(text), berlinTimes); // the last day is included
    {
        // The same series seen six hours further west: 09:00 in Berlin is 03:00 in New York. This
        // shows that the stored zone decides the instant and not the local zone at reading time.
        ScopedTZ newYork("America/New_York");
        EXPECT_EQ(Instances(text).front(), "2026-05-04T03:00:00 2026-05-04T03:30:00 Weekly, planning");
    }

    ScopedTZ utc("UTC");
    // UTC is recognised in any letter case and needs no zone definition, so the empty folder does
    // no harm. In this form the rule stands after SUMMARY, while the zoned form puts it before.
    const std::string inUTC =
        NewRecurringCalendarEvent("series-2", "Daily", Day(2026, 5, 4), 540, 570, "RRULE:FREQ=DAILY;COUNT=3", "etc/utc", "");
    EXPECT_TRUE(Has(inUTC, "\r\nDTSTART:20260504T090000Z\r\nDTEND:20260504T093000Z\r\nSUMMARY:Daily\r\n"
                           "RRULE:FREQ=DAILY;COUNT=3\r\nEND:VEVENT\r\n"));
    EXPECT_EQ(Instances(inUTC).size(), 3u);
}

TEST(IcalWrite, NewRecurringEventRefusals)
{
    ScopedTZ berlin("Europe/Berlin");
    // Only the rule, the zone and the folder vary; the other arguments are valid, so a refusal is
    // due to one of these three.
    const auto make = [](const std::string& rule, const std::string& zone, const std::string& folder = NativeFolder()) {
        return ErrorOf([&] { NewRecurringCalendarEvent("id", "Title", Day(2026, 5, 4), 540, 570, rule, zone, folder); });
    };
    // The rule goes into the event as it is, so it must start with "RRULE:" in capitals and must
    // not contain a line break, not even at its end.
    for (const char* rule : {"FREQ=DAILY", "rrule:FREQ=DAILY", "RRULE:FREQ=DAILY\r\nX-EVIL:1", "RRULE:FREQ=DAILY\n"})
        EXPECT_EQ(make(rule, "Europe/Berlin"), "Invalid recurring event details.") << rule;
    // The name is used both in a file path and as the TZID in the text. Parent folders, a leading
    // slash, backslashes, blanks, colons and line breaks are therefore refused before any file is
    // looked for.
    for (const char* zone : {"", "../../etc/passwd", "Europe\\Berlin", "/etc/localtime", "Europe/Ber lin", "GMT+05:00",
                             "Europe/Berlin\r\nX"})
        EXPECT_EQ(make("RRULE:FREQ=DAILY", zone), "Invalid local calendar time zone.") << zone;
    // A well-formed name without a zone file has its own message, which names the zone.
    EXPECT_EQ(make("RRULE:FREQ=DAILY", "Mars/Base"),
              "The bundled calendar data does not contain the local time zone: Mars/Base");

    // A folder laid out like the bundled one: the zone Test/Open is read from
    // libical-zoneinfo/Test/Open.ics.
    testsupport::TempDir assets;
    std::filesystem::create_directories(assets.path() + "libical-zoneinfo/Test");
    // This file lacks END:VTIMEZONE and the next one lacks TZID; either would make a broken event.
    // Each stream is a temporary that closes at the end of its statement, so the content is on
    // disk before the zone is read.
    std::ofstream(assets.path() + "libical-zoneinfo/Test/Open.ics") << "BEGIN:VTIMEZONE\r\nTZID:Test/Open\r\n";
    std::ofstream(assets.path() + "libical-zoneinfo/Test/Nameless.ics") << "BEGIN:VTIMEZONE\r\nEND:VTIMEZONE\r\n";
    for (const char* zone : {"Test/Open", "Test/Nameless"})
        EXPECT_EQ(make("RRULE:FREQ=DAILY", zone, assets.path()), "The bundled calendar time zone is incomplete.");
}

// --- Guests ---------------------------------------------------------------------------------

TEST(IcalWrite, GuestsOnANewEvent)
{
    ScopedTZ berlin("Europe/Berlin");
    const std::string event = NewCalendarEvent("id-g", "Kick-off", Day(2026, 6, 2), 600, 660);
    // The organizer: a mailto: scheduling address, the user's own one when there is one.
    const std::vector<std::string> addresses = {"/principals/alice/", "mailto:team@example.org",
                                                " MAILTO:Alice@Example.org "};
    // The account matches the third address despite blanks and letter case, so that one is taken
    // although team@ comes first. The principal path is no mailto: address and is passed over. The
    // ORGANIZER line keeps the server's spelling, trimmed.
    const std::string text = AddCalendarGuests(Lib(), event, " alice@example.org ", addresses,
                                               {"bob@example.org", "carol@example.org"}, true);
    const std::string lines = Unfolded(text);
    EXPECT_TRUE(Has(lines, "ORGANIZER:mailto:Alice@Example.org\n"));
    EXPECT_EQ(Count(lines, "ATTENDEE;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:"), 2u);
    // A new event has no earlier version that guests could know, so its SEQUENCE is not raised.
    EXPECT_FALSE(Has(lines, "SEQUENCE:1"));
    const auto read = ParseCalendarOccurrences(&Lib(), text, Day(2026, 1, 1), Day(2027, 1, 1), "bob@example.org");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].ResponseStatus, "NEEDS-ACTION");
    // The guests come in the order given, then the organizer. Its status is empty because it has
    // no ATTENDEE line of its own.
    EXPECT_EQ(read[0].Participants,
              R"([{"name":"","address":"bob@example.org","status":"NEEDS-ACTION","organizer":false},)"
              R"({"name":"","address":"carol@example.org","status":"NEEDS-ACTION","organizer":false},)"
              R"({"name":"","address":"Alice@Example.org","status":"","organizer":true}])");

    // Without the user's own address the first usable one organizes.
    EXPECT_TRUE(Has(Unfolded(AddCalendarGuests(Lib(), event, "someone", addresses, {"bob@example.org"}, true)),
                    "ORGANIZER:mailto:team@example.org\n"));
    // Without guests the text comes back unchanged, with no organizer added.
    EXPECT_EQ(AddCalendarGuests(Lib(), event, "alice", addresses, {}, true), event);
}

TEST(IcalWrite, GuestAndOrganizerAddressesCannotInjectProperties)
{
    ScopedTZ berlin("Europe/Berlin");
    const std::string event = NewCalendarEvent("id-i", "Kick-off", Day(2026, 6, 2), 600, 660);
    // A usable organizer, so that in the first loop the guest address is the only possible cause
    // of a refusal. The second loop swaps the roles: a good guest and a bad organizer address.
    const std::vector<std::string> ok = {"mailto:alice@example.org"};
    for (const char* guest : {"bob@example.org\r\nX-EVIL:1", "bob@example.org\nATTENDEE:mailto:evil@example.org",
                              "mailto:bob@example.org", "bob@example.org,carol@example.org", " bob@example.org",
                              "bob@exa\tmple.org", "bob@example.org\x01", "\"bob\"@example.org", "bob;x=1@example.org",
                              ""})
        EXPECT_EQ(ErrorOf([&] { AddCalendarGuests(Lib(), event, "alice@example.org", ok, {guest}, true); }),
                  "Enter valid guest email addresses.")
            << guest;
    // A scheduling address that is no plain mailto: address is never the organizer.
    for (const char* address : {"mailto:alice@example.org\r\nATTENDEE:mailto:evil@example.org",
                                "mailto:alice@example.org\nX-EVIL:1", "alice@example.org", "https://example.org/alice",
                                "mailto:", "mailto:alice@example.org;x=y"})
        EXPECT_EQ(ErrorOf([&] { AddCalendarGuests(Lib(), event, "alice@example.org", {address}, {"bob@example.org"}, true); }),
                  "The calendar server did not provide a usable organizer email address.")
            << address;
}

TEST(IcalWrite, GuestsOnAnExistingEvent)
{
    ScopedTZ berlin("Europe/Berlin");
    const std::string hosted = HostedUTCEvent();
    const std::vector<std::string> addresses = {"mailto:alice@example.org"};
    // Bob is on the list already and is recognised in another letter case; only dave is new. One
    // real addition raises SEQUENCE from 2 to 3, and the organizer line is not repeated.
    const std::string text =
        AddCalendarGuests(Lib(), hosted, "alice@example.org", addresses, {"BOB@example.org", "dave@example.org"}, false);
    const std::string lines = Unfolded(text);
    EXPECT_EQ(Count(lines, "mailto:bob@example.org"), 1u);
    EXPECT_EQ(Count(lines, "ORGANIZER"), 1u);
    EXPECT_TRUE(Has(lines, "ATTENDEE;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:dave@example.org\n"));
    EXPECT_TRUE(Has(lines, "SEQUENCE:3\n"));
    EXPECT_TRUE(Has(lines, "X-GOOGLE-CONFERENCE:https://meet.example.com/abc-defg-hij\n"));
    // Only guests already there: nothing added, SEQUENCE as it was.
    EXPECT_TRUE(Has(Unfolded(AddCalendarGuests(Lib(), hosted, "alice@example.org", addresses, {"Bob@Example.org"}, false)),
                    "SEQUENCE:2\n"));

    // Someone else's event, guests without organizer, a series.
    EXPECT_EQ(ErrorOf([&] { AddCalendarGuests(Lib(), DesktopBerlinEvent(), "alice@example.org", addresses, {"dave@example.org"}, false); }),
              "Only the event organizer can invite additional people.");
    // This event lists attendees but names no organizer. Making the account the organizer would
    // claim someone else's meeting, so the edit refuses.
    EXPECT_EQ(ErrorOf([&] { AddCalendarGuests(Lib(), DurationEvent(), "alice@example.org", addresses, {"dave@example.org"}, false); }),
              "This event has guests but no organizer; refresh it before inviting people.");
    // With `false` as the last argument a series is refused, whereas guests can be added to a new
    // series while it is being made.
    EXPECT_EQ(ErrorOf([&] { AddCalendarGuests(Lib(), BerlinWeeklySeries(), "alice@example.org", addresses, {"dave@example.org"}, false); }),
              "Editing or deleting recurring events is not supported yet.");
    // A plain event without any guests gets its organizer.
    const std::string floating =
        AddCalendarGuests(Lib(), FloatingLFEvent(), "alice@example.org", addresses, {"dave@example.org"}, false);
    EXPECT_TRUE(Has(Unfolded(floating), "ORGANIZER:mailto:alice@example.org\n"));
    // The fixture has no SEQUENCE, which counts as 0 and so becomes 1.
    EXPECT_TRUE(Has(Unfolded(floating), "SEQUENCE:1\n"));
}

// --- Single events --------------------------------------------------------------------------

namespace {

// One resource style with the times the calendar shows for it. `start` and `end` are minutes of
// `date` in Berlin and must agree with the fixture; the test asserts this before it edits.
struct SingleCase {
    const char* name;
    std::string data;
    TLocalDateTime date; // as displayed in Berlin
    int32_t start, end;
    std::vector<std::string> kept; // unfolded lines or parts of lines every edit must keep
};

// The parts are looked for in unfolded text, since the fixtures fold some of them in mid-word.
// They include SEQUENCE, DTSTAMP and LAST-MODIFIED, which edits of a single event leave alone.
// "ATTACH:Chord" lacks the fixture's VALUE=URI, the default type for ATTACH. The two categories
// are checked separately, so they need not stay on one line.
std::vector<SingleCase> SingleCases()
{
    return {
        {"hosted UTC", HostedUTCEvent(), Day(2026, 5, 12), 540, 600,
         {"X-GOOGLE-CONFERENCE:https://meet.example.com/abc-defg-hij",
          "ATTACH;FILENAME=agenda.pdf;FMTTYPE=application/pdf:https://drive.example.com/file/d/1a2b3c",
          "X-WR-CALNAME:alice@example.org", "X-NUM-GUESTS=0", "SEQUENCE:2", "DTSTAMP:20260401T101500Z",
          "LAST-MODIFIED:20260401T101500Z", "LOCATION:Room 4\\, Building B", "ACTION:DISPLAY",
          "with a line long enough to be folded by the server"}},
        {"desktop Berlin", DesktopBerlinEvent(), Day(2026, 5, 19), 630, 690,
         {"X-ADDRESS=\"Alexanderplatz, Berlin\"", "X-APPLE-RADIUS=70", "DERIVED=FALSE", "SCHEDULE-STATUS=2.0",
          "EMAIL=carol@example.org", "X-WR-ALARMUID:1B2F5D5C-3E7A-4F0B-8C9D-0E1F2A3B4C5D",
          "ACKNOWLEDGED:20260519T081500Z", "X-APPLE-DEFAULT-ALARM:TRUE", "TZID:Europe/Berlin",
          "X-APPLE-TRAVEL-ADVISORY-BEHAVIOR:AUTOMATIC", "ATTACH:Chord"}},
        {"mail program", MailProgramEvent(), Day(2026, 5, 21), 900, 960,
         {"TZID:W. Europe Standard Time", "X-MICROSOFT-CDO-BUSYSTATUS:BUSY", "X-MS-OLK-FORCEINSPECTOROPEN:TRUE",
          "LANGUAGE=en-us", "UID:040000008200E00074C5B7101A82E00800000000D0A1B2C3D4E5D601000000000000000010000000A1B2"
                            "C3D4E5F60718293A4B5C6D7E8F90",
          "DESCRIPTION:Reminder"}},
        {"floating LF", FloatingLFEvent(), Day(2026, 5, 27), 510, 555,
         {"X-MOZ-GENERATION:3", "X-MOZ-LASTACK:20260401T090000Z", "Personal", "Health",
          "from the last visit."}},
        {"duration", DurationEvent(), Day(2026, 5, 28), 840, 885, {"X-NC-GROUP-ID:7a9b", "PARTSTAT=TENTATIVE"}},
    };
}

// Gives the same form as Instances(): 12 May with minute 540 is "2026-05-12T09:00:00".
std::string Dated(TLocalDateTime day, int32_t minute)
{
    return FormatLocalDateTimeText(TLocalDateTime::FromDayMinute(day.Day(), minute));
}

} // namespace

TEST(IcalWrite, SingleEventEditsOnEveryStyle)
{
    ScopedTZ berlin("Europe/Berlin");
    for (const SingleCase& c : SingleCases()) {
        SCOPED_TRACE(c.name);
        // The title starts after two 19-character times and the two blanks behind them, 40
        // characters in all. at(0) throws if the fixture has no instance in 2026.
        const std::string title = Instances(c.data).at(0).substr(40);
        ASSERT_EQ(Instances(c.data), std::vector<std::string>{Dated(c.date, c.start) + " " + Dated(c.date, c.end) + " " + title});
        EXPECT_NO_THROW(CheckSimpleCalendarEvent(Lib(), c.data));
        // Run on both the update and the move. DURATION must be gone because the edits write
        // DTEND, and an event may not have both. X-LIC-ERROR is what libical leaves in place of a
        // property it could not read, so its presence would mean lost data.
        const auto keeps = [&](const std::string& text) {
            const std::string lines = Unfolded(text);
            for (const std::string& part : c.kept)
                EXPECT_TRUE(Has(lines, part)) << part << "\n" << lines;
            EXPECT_FALSE(Has(lines, "DURATION"));
            EXPECT_FALSE(Has(lines, "X-LIC-ERROR"));
        };

        const std::string updated = UpdateSimpleCalendarEvent(Lib(), c.data, "Moved, again; v2", c.date, 720, 795);
        EXPECT_EQ(Instances(updated),
                  std::vector<std::string>{Dated(c.date, 720) + " " + Dated(c.date, 795) + " Moved, again; v2"});
        // Whatever form the times had (TZID, floating or UTC), the edit writes them in UTC without
        // parameters. The LF before the name makes sure that a whole line is matched.
        EXPECT_TRUE(Has(Unfolded(updated), "\nDTSTART:" + UTCValue(c.date, 720) + "\n"));
        EXPECT_TRUE(Has(Unfolded(updated), "\nDTEND:" + UTCValue(c.date, 795) + "\n"));
        keeps(updated);

        const TLocalDateTime next = TLocalDateTime::FromDay(c.date.Day() + 1);
        // A move gives only the new start, 07:45; the length comes from the old times. An event
        // shown from 540 to 600 therefore ends at 08:45 the next day.
        const std::string moved = MoveSimpleCalendarEvent(Lib(), c.data, c.date, c.start, c.end, next, 465);
        EXPECT_EQ(Instances(moved), std::vector<std::string>{Dated(next, 465) + " " + Dated(next, 465 + c.end - c.start) +
                                                             " " + title});
        keeps(moved);
        // A drag made on a stale copy writes nothing.
        for (const auto& [start, end] : {std::pair{c.start + 15, c.end}, std::pair{c.start, c.end - 1}})
            EXPECT_EQ(ErrorOf([&] { MoveSimpleCalendarEvent(Lib(), c.data, c.date, start, end, next, 465); }),
                      "The event time changed on the server. Refresh it and try again.");
        // The displayed day is compared as well as the minutes: the right times on the wrong day
        // are just as stale.
        EXPECT_EQ(ErrorOf([&] { MoveSimpleCalendarEvent(Lib(), c.data, next, c.start, c.end, next, 465); }),
                  "The event time changed on the server. Refresh it and try again.");
    }
}

TEST(IcalWrite, SingleEventTimesUnderAnotherLocalZone)
{
    // Displayed in New York, the Berlin lunch is 04:30-05:30; moved to 06:00 there it is 12:00 in Berlin.
    ScopedTZ newYork("America/New_York");
    // The old times are compared, and the new ones converted, in the zone the user sees. 360 is
    // 06:00 in New York, which is 10:00 UTC.
    const std::string moved = MoveSimpleCalendarEvent(Lib(), DesktopBerlinEvent(), Day(2026, 5, 19), 270, 330,
                                                      Day(2026, 5, 19), 360);
    EXPECT_TRUE(Has(Unfolded(moved), "DTSTART:20260519T100000Z\n"));
    EXPECT_TRUE(Has(Unfolded(moved), "DTEND:20260519T110000Z\n"));
    ScopedTZ berlin("Europe/Berlin");
    EXPECT_EQ(Instances(moved), std::vector<std::string>{"2026-05-19T12:00:00 2026-05-19T13:00:00 Lunch with Carol"});
}

TEST(IcalWrite, SingleEventAnswers)
{
    ScopedTZ berlin("Europe/Berlin");
    // The account may carry a mailto: prefix and the answer may be in small letters; PARTSTAT is
    // still written in capitals.
    const std::string accepted = SetCalendarResponse(Lib(), DesktopBerlinEvent(), "mailto:alice@example.org", "accepted");
    EXPECT_EQ(ResponseOf(accepted, "alice@example.org", "2026-05-19T10:30:00"), "ACCEPTED");
    EXPECT_TRUE(Has(Unfolded(accepted), "mailto:carol@example.org")); // others keep theirs
    // Carol had accepted before, so two entries mean that hers stayed and Alice's was added to it.
    EXPECT_EQ(Count(Unfolded(accepted), "PARTSTAT=ACCEPTED"), 2u);
    // Answering a single event leaves its stamp and SEQUENCE as they were. Answering one
    // occurrence of a series does stamp the exception.
    EXPECT_TRUE(Has(Unfolded(accepted), "DTSTAMP:20260410T080000Z\n"));
    EXPECT_TRUE(Has(Unfolded(accepted), "SEQUENCE:0\n"));

    // Listed twice (in two letter cases): both entries answer. The account name may carry blanks.
    const std::string declined = SetCalendarResponse(Lib(), DurationEvent(), " alice@example.org ", "DECLINED");
    EXPECT_EQ(Count(Unfolded(declined), "PARTSTAT=DECLINED"), 2u);
    // Together with the count above this shows that no entry kept an older status.
    EXPECT_EQ(Count(Unfolded(declined), "PARTSTAT"), 2u);

    // An all-day invitation can be answered and get guests, though not moved.
    const std::string allDay = Resource("BEGIN:VEVENT\nUID:offsite@example.org\nDTSTAMP:20260401T000000Z\n"
                                        "DTSTART;VALUE=DATE:20260610\nDTEND;VALUE=DATE:20260612\nSUMMARY:Offsite\n"
                                        "ORGANIZER:mailto:alice@example.org\n"
                                        "ATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:alice@example.org\nEND:VEVENT\n");
    // The answered text is the input for adding a guest, so the second edit has to accept what the
    // first one wrote.
    const std::string answeredAllDay = AddCalendarGuests(
        Lib(), SetCalendarResponse(Lib(), allDay, "alice@example.org", "ACCEPTED"), "alice@example.org",
        {"mailto:alice@example.org"}, {"bob@example.org"}, false);
    // DTEND is exclusive for dates: 12 June at 00:00 means that the event covers the 10th and the
    // 11th.
    EXPECT_EQ(Instances(answeredAllDay), std::vector<std::string>{"2026-06-10T00:00:00 2026-06-12T00:00:00 Offsite"});
    EXPECT_EQ(ResponseOf(answeredAllDay, "alice@example.org", "2026-06-10T00:00:00"), "ACCEPTED");
    EXPECT_EQ(ResponseOf(answeredAllDay, "bob@example.org", "2026-06-10T00:00:00"), "NEEDS-ACTION");
    EXPECT_TRUE(Has(Unfolded(answeredAllDay), "DTSTART;VALUE=DATE:20260610\n"));

    EXPECT_EQ(ErrorOf([&] { SetCalendarResponse(Lib(), DurationEvent(), "alice@example.org", "MAYBE"); }),
              "Invalid invitation response.");
    // Nothing is left of this account once the prefix is taken off. That differs from a real
    // address that is not on the list, tested next.
    EXPECT_EQ(ErrorOf([&] { SetCalendarResponse(Lib(), DurationEvent(), "mailto:", "ACCEPTED"); }),
              "The calendar account has no email address.");
    EXPECT_EQ(ErrorOf([&] { SetCalendarResponse(Lib(), DurationEvent(), "dave@example.org", "ACCEPTED"); }),
              "The account email is not listed as a participant in this invitation.");
}

TEST(IcalWrite, SingleEventRefusals)
{
    ScopedTZ berlin("Europe/Berlin");
    const std::string allDay = Resource("BEGIN:VEVENT\nUID:a\nDTSTAMP:20260401T000000Z\nDTSTART;VALUE=DATE:20260601\n"
                                        "DTEND;VALUE=DATE:20260602\nSUMMARY:Holiday\nEND:VEVENT\n");
    // 21:00 to 22:00 UTC is 23:00 to 24:00 in Berlin, minutes 1380 to 1440. The event after it
    // ends one minute later and so reaches into a second day.
    const std::string toMidnight = Resource("BEGIN:VEVENT\nUID:m\nDTSTAMP:20260401T000000Z\nDTSTART:20260601T210000Z\n"
                                            "DTEND:20260601T220000Z\nSUMMARY:Late\nEND:VEVENT\n");
    const std::string pastMidnight = Resource("BEGIN:VEVENT\nUID:p\nDTSTAMP:20260401T000000Z\nDTSTART:20260601T210000Z\n"
                                              "DTEND:20260601T220100Z\nSUMMARY:Later\nEND:VEVENT\n");
    // Two different UIDs and no rule. More than one VEVENT in a resource is refused with the same
    // sentence as a series.
    const std::string twoEvents = Resource("BEGIN:VEVENT\nUID:a\nDTSTART:20260601T090000Z\nEND:VEVENT\n"
                                           "BEGIN:VEVENT\nUID:b\nDTSTART:20260602T090000Z\nEND:VEVENT\n");
    const std::string task = Resource("BEGIN:VTODO\nUID:t\nSUMMARY:Task\nEND:VTODO\n");
    const std::string recurring = "Editing or deleting recurring events is not supported yet.";

    // An event that ends exactly at the next midnight is editable.
    EXPECT_EQ(Instances(MoveSimpleCalendarEvent(Lib(), toMidnight, Day(2026, 6, 1), 1380, 1440, Day(2026, 6, 2), 1380)),
              std::vector<std::string>{"2026-06-02T23:00:00 2026-06-03T00:00:00 Late"});
    const std::pair<std::string, std::string> refused[] = {
        {allDay, "Editing all-day events is not supported yet."},
        {pastMidnight, "Editing multi-day events is not supported yet."},
        {BerlinWeeklySeries(), recurring},
        {twoEvents, recurring},
        {task, "This calendar item is not an event."},
        {"no calendar at all", "The event contains invalid calendar data."},
    };
    // None of these resources is shown at 10:00 to 11:00, the old times the move passes. Getting
    // the sentence about the kind of event shows that the kind is checked before the displayed
    // times.
    for (const auto& [data, sentence] : refused) {
        EXPECT_EQ(ErrorOf([&] { UpdateSimpleCalendarEvent(Lib(), data, "T", Day(2026, 6, 1), 600, 660); }), sentence);
        EXPECT_EQ(ErrorOf([&] { MoveSimpleCalendarEvent(Lib(), data, Day(2026, 6, 1), 600, 660, Day(2026, 6, 2), 600); }),
                  sentence);
    }
    EXPECT_EQ(ErrorOf([&] { CheckSimpleCalendarEvent(Lib(), BerlinWeeklySeries()); }), recurring);
    EXPECT_EQ(ErrorOf([&] { CheckSimpleCalendarEvent(Lib(), task); }), "This calendar item is not an event.");
    EXPECT_EQ(ErrorOf([&] { SetCalendarResponse(Lib(), BerlinWeeklySeries(), "alice@example.org", "ACCEPTED"); }),
              recurring);

    for (const auto& [title, start, end] : {std::tuple{"", 600, 660}, std::tuple{"  ", 600, 660}, std::tuple{"T", 660, 660}})
        EXPECT_EQ(ErrorOf([&] { UpdateSimpleCalendarEvent(Lib(), toMidnight, title, Day(2026, 6, 1), start, end); }),
                  "Invalid event details.");
    EXPECT_EQ(ErrorOf([&] { UpdateSimpleCalendarEvent(Lib(), toMidnight, "T", Day(2026, 6, 1), 600, 1441); }),
              "Invalid event time.");
    // An old range of no length, a start before midnight, and a start of 1381, which with 60
    // minutes would end at 1441. The latest start for an hour is 1380.
    for (const auto& [start, end, to] : {std::tuple{600, 600, 700}, std::tuple{600, 660, -1}, std::tuple{600, 660, 1381}})
        EXPECT_EQ(ErrorOf([&] { MoveSimpleCalendarEvent(Lib(), toMidnight, Day(2026, 6, 1), start, end, Day(2026, 6, 2), to); }),
                  "Invalid event time.");
}

// --- What libical cannot keep ---------------------------------------------------------------

TEST(IcalWrite, EditsRefuseWhatLibicalWouldLose)
{
    ScopedTZ berlin("Europe/Berlin");
    // Valid in every other way: one hour at 10:00 in Berlin, organised by the account, which is
    // also listed as a guest. Each edit below would be allowed, so a refusal can only come from
    // the added part.
    const std::string head = "BEGIN:VEVENT\nUID:lossy@example.org\nDTSTAMP:20260401T000000Z\n"
                             "DTSTART:20260601T080000Z\nDTEND:20260601T090000Z\nSUMMARY:Lossy\n"
                             "ORGANIZER:mailto:alice@example.org\nATTENDEE:mailto:alice@example.org\n";
    // Each entry is something libical drops or changes on a round trip. The rule is the gravest
    // case: once it is gone, the series would look like a single event and be saved as one.
    const char* const lossy[] = {
        "RRULE:FREQ=WEEKLY;X-NAME=1\n",                                   // the whole rule would go
        "GEO:somewhere\n",                                                // an unreadable value
        "STRUCTURED-DATA;VALUE=TEXT:seat 4\n",                            // a property libical does not know
        "BEGIN:X-VENDOR-NOTE\nX-TEXT:kept by the vendor\nEND:X-VENDOR-NOTE\n", // an X- component
        "BEGIN:VLOCATION\nUID:loc-1\nNAME:Room 4\nEND:VLOCATION\n",       // a component libical does not know
        "ATTENDEE;DELEGATED-TO=\"mailto:b@example.org\",\"mailto:c@example.org\":mailto:d@example.org\n", // a value list
        "ATTACH;VALUE=NO-SUCH-TYPE:https://example.org/a\n",           // a value type it cannot read
        "CREATED;VALUE=NO-SUCH-TYPE:20260101T000000Z\n",
    };
    for (const char* part : lossy) {
        SCOPED_TRACE(part);
        const std::string data = Resource(head + part + "END:VEVENT\n");
        EXPECT_EQ(ErrorOf([&] { UpdateSimpleCalendarEvent(Lib(), data, "T", Day(2026, 6, 1), 600, 660); }), CannotPreserve);
        EXPECT_EQ(ErrorOf([&] { MoveSimpleCalendarEvent(Lib(), data, Day(2026, 6, 1), 600, 660, Day(2026, 6, 2), 600); }),
                  CannotPreserve);
        EXPECT_EQ(ErrorOf([&] { SetCalendarResponse(Lib(), data, "alice@example.org", "ACCEPTED"); }), CannotPreserve);
        EXPECT_EQ(ErrorOf([&] { AddCalendarGuests(Lib(), data, "alice@example.org", {"mailto:alice@example.org"}, {"bob@example.org"}, false); }),
                  CannotPreserve);
    }
    // A series with an unreadable property: every series edit refuses.
    std::string series = BerlinWeeklySeries();
    // The first match is the master's title; the exception's continues with "(moved)". So the
    // unreadable property sits in the master, which an edit of any occurrence has to write back.
    series.insert(series.find("SUMMARY:Team sync\r\n"), "GEO:somewhere\r\n");
    const Shown s = At(series, "2026-05-18T09:00:00");
    EXPECT_EQ(ErrorOf([&] { Change(series, s, "T", s.Date, 600, 660); }), CannotPreserve);
    EXPECT_EQ(ErrorOf([&] { Respond(series, s, "alice@example.org", "ACCEPTED"); }), CannotPreserve);

    // What an earlier writer already marked as an error, and parameters libical does not know, stay.
    const std::string marked =
        Resource(head + "X-LIC-ERROR;X-LIC-ERRORTYPE=VALUE-PARSE-ERROR:written by another client\n"
                        "X-VENDOR;FOO-BAR=kept:value\nEND:VEVENT\n");
    // The check has to tell marks that were in the source from those that libical adds while
    // parsing; otherwise such a resource could never be edited.
    const std::string edited = Unfolded(UpdateSimpleCalendarEvent(Lib(), marked, "T", Day(2026, 6, 1), 600, 660));
    EXPECT_TRUE(Has(edited, "X-LIC-ERROR;X-LIC-ERRORTYPE=VALUE-PARSE-ERROR:written by another client\n"));
    EXPECT_TRUE(Has(edited, "X-VENDOR;FOO-BAR=kept:value\n"));
}

// --- Recurring events -----------------------------------------------------------------------

TEST(IcalWrite, OccurrenceBecomesAnExceptionInTheMastersZone)
{
    ScopedTZ berlin("Europe/Berlin");
    const std::string series = BerlinWeeklySeries();
    const std::vector<std::string> before = Instances(series);
    // Six by the rule, less the excluded 25 May. The moved instance counts as one of the five.
    ASSERT_EQ(before.size(), 5u);
    const Shown s = At(series, "2026-05-18T09:00:00");

    const std::string changed = Change(series, s, "Team sync, longer", Day(2026, 5, 19), 660, 720);
    // RECURRENCE-ID names the instance by its original start, in the form of the master's DTSTART.
    // The new day and time appear only in DTSTART and DTEND, which are in UTC.
    const std::string exception = ExceptionBlock(changed, "RECURRENCE-ID;TZID=Europe/Berlin:20260518T090000");
    ASSERT_FALSE(exception.empty()) << changed;
    // The exception starts as a copy of the master, so guests, vendor properties and the alarm
    // come along. SEQUENCE is the master's 1 plus one, and both stamps come from the fixed clock.
    for (const std::string& line : std::vector<std::string>{"DTSTART:20260519T090000Z", "DTEND:20260519T100000Z", "SUMMARY:Team sync\\, longer",
                                   std::string("DTSTAMP:") + Now, std::string("LAST-MODIFIED:") + Now, "SEQUENCE:2",
                                   "ATTENDEE;CN=Alice;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:alice@example.org",
                                   "X-APPLE-TRAVEL-ADVISORY-BEHAVIOR:AUTOMATIC", "TRIGGER:-PT5M"})
        EXPECT_TRUE(Has(exception, line + "\n")) << line << "\n" << exception;
    // A copied RRULE would make the exception a series of its own, and a copied DURATION would
    // clash with its DTEND.
    for (const char* gone : {"RRULE", "EXDATE", "DURATION"})
        EXPECT_FALSE(Has(exception, gone));
    // The master and the other exception are as they were.
    EXPECT_EQ(Events(changed).size(), 3u);
    // The new exception is appended after the existing events, so those can be compared by
    // position, line by line.
    EXPECT_EQ(Events(changed)[0], Events(series)[0]);
    EXPECT_EQ(Events(changed)[1], Events(series)[1]);
    EXPECT_EQ(Instances(changed),
              (std::vector<std::string>{"2026-05-04T09:00:00 2026-05-04T09:30:00 Team sync",
                                        "2026-05-11T10:00:00 2026-05-11T10:30:00 Team sync (moved)",
                                        "2026-05-19T11:00:00 2026-05-19T12:00:00 Team sync, longer",
                                        "2026-06-01T09:00:00 2026-06-01T09:30:00 Team sync",
                                        "2026-06-08T09:00:00 2026-06-08T09:30:00 Team sync"}));

    // Edited once more, the exception is replaced, not doubled.
    const Shown again = At(changed, "2026-05-19T11:00:00");
    // Although the instance now lies on 19 May, it keeps the identity of its original start. That
    // is how the second edit finds the exception to replace.
    EXPECT_EQ(again.RecurrenceId, s.RecurrenceId);
    const std::string twice = Change(changed, again, "Team sync", Day(2026, 5, 18), 780, 810);
    EXPECT_EQ(Events(twice).size(), 3u);
    EXPECT_TRUE(Has(ExceptionBlock(twice, "RECURRENCE-ID;TZID=Europe/Berlin:20260518T090000"), "SEQUENCE:3\n"));
    EXPECT_EQ(Instances(twice)[2], "2026-05-18T13:00:00 2026-05-18T13:30:00 Team sync");

    // The existing exception of the fixture is changed in place.
    const std::string moved = Change(series, At(series, "2026-05-11T10:00:00"), "Back", Day(2026, 5, 11), 540, 570);
    // The fixture already holds an exception for this instance, so the number of events stays at
    // two and that exception's SEQUENCE goes from 2 to 3.
    EXPECT_EQ(Events(moved).size(), 2u);
    EXPECT_TRUE(Has(Instances(moved)[1], "2026-05-11T09:00:00 2026-05-11T09:30:00 Back"));
    EXPECT_TRUE(Has(ExceptionBlock(moved, "RECURRENCE-ID;TZID=Europe/Berlin:20260511T090000"), "SEQUENCE:3\n"));
}

TEST(IcalWrite, CancelledOccurrenceDisappears)
{
    ScopedTZ berlin("Europe/Berlin");
    const std::string series = BerlinWeeklySeries();
    for (const char* start : {"2026-06-01T09:00:00", "2026-05-11T10:00:00"}) { // a plain instance, an exception
        SCOPED_TRACE(start);
        const Shown s = At(series, start);
        // For a cancellation the title and the new minutes are not used. Otherwise 0 to 0 would be
        // refused, since an end must lie after its start.
        const std::string cancelled = Change(series, s, "ignored", s.Date, 0, 0, true);
        std::vector<std::string> expected = Instances(series);
        // The start text occurs in exactly one entry, so the expected list is the old one without
        // that instance.
        expected.erase(std::find_if(expected.begin(), expected.end(), [&](const std::string& i) { return Has(i, start); }));
        EXPECT_EQ(Instances(cancelled), expected);
        const std::string lines = Unfolded(cancelled);
        EXPECT_EQ(Count(lines, "STATUS:CANCELLED\n"), 1u);
        // The cancelled exception holds the time that was shown, not minute 0: the moved 11 May
        // instance at 10:00 gives 08:00 UTC.
        EXPECT_TRUE(Has(lines, "DTSTART:" + UTCValue(s.Date, s.Start) + "\n"));
    }
}

TEST(IcalWrite, RecurrenceIdForUTCFloatingAndVTIMEZONESeries)
{
    {
        ScopedTZ utc("UTC");
        const std::string series = UTCDailyUntilSeries();
        const std::string changed = Change(series, At(series, "2026-06-03T07:00:00"), "Later", Day(2026, 6, 3), 480, 510);
        // The identifier has to take the form of the master's DTSTART to match an instance: with Z
        // for a UTC series, without zone or Z for the floating one below.
        EXPECT_FALSE(ExceptionBlock(changed, "RECURRENCE-ID:20260603T070000Z").empty()) << changed;
        EXPECT_EQ(Instances(changed).size(), 5u);
        EXPECT_EQ(Instances(changed)[2], "2026-06-03T08:00:00 2026-06-03T08:30:00 Later");
    }
    ScopedTZ berlin("Europe/Berlin");
    const std::string floating = FloatingWeeklySeries();
    const std::string changed = Change(floating, At(floating, "2026-05-13T08:30:00"), "Yoga", Day(2026, 5, 13), 570, 600);
    // The identifier stays floating; with a zone or a Z it would no longer be of the same kind as
    // the floating start it refers to.
    EXPECT_FALSE(ExceptionBlock(changed, "RECURRENCE-ID:20260513T083000").empty()) << changed;
    EXPECT_EQ(Instances(changed)[1], "2026-05-13T09:30:00 2026-05-13T10:00:00 Yoga");
    // Still four: the exception replaces its instance. With an identifier that matched nothing,
    // the old one would remain beside it as a fifth.
    EXPECT_EQ(Instances(changed).size(), 4u);

    // An exception's TZID is read as a built-in zone only: a zone that only the resource's
    // VTIMEZONE defines would give an exception nothing could match again.
    const std::string windows = MailProgramWeeklySeries();
    EXPECT_EQ(ErrorOf([&] { Change(windows, At(windows, "2026-05-12T14:00:00"), "Planning", Day(2026, 5, 12), 960, 1020); }),
              "This recurring event uses an unsupported time zone.");
}

TEST(IcalWrite, OccurrenceOfADurationSeriesKeepsItsNewEnd)
{
    ScopedTZ berlin("Europe/Berlin");
    const std::string series = DurationDailySeries();
    // The copy brings the master's DURATION of one hour, which must give way to an explicit end,
    // or the instance would finish at 11:00 and not at 12:00.
    const std::string changed = Change(series, At(series, "2026-06-03T09:00:00"), "Office hour", Day(2026, 6, 3), 600, 720);
    EXPECT_EQ(Instances(changed)[2], "2026-06-03T10:00:00 2026-06-03T12:00:00 Office hour");
    EXPECT_EQ(Instances(changed)[1], "2026-06-02T09:00:00 2026-06-02T10:00:00 Office hour");
    EXPECT_EQ(Count(Unfolded(changed), "DURATION:PT1H"), 1u); // the master's only
}

TEST(IcalWrite, OccurrenceChecks)
{
    ScopedTZ berlin("Europe/Berlin");
    const std::string series = BerlinWeeklySeries();
    const Shown s = At(series, "2026-05-18T09:00:00");
    // The edit itself is valid, so the sentence depends only on the occurrence and the resource
    // passed in.
    const auto change = [&](const Shown& shown, const std::string& data) {
        return ErrorOf([&] { Change(data, shown, "T", shown.Date, 600, 660); });
    };
    const std::string changed = "The recurring event changed on the server. Refresh it and try again.";
    // Each case alters one displayed value and leaves the ids intact. The instance is then found,
    // but its start, end or day differs from what the user saw.
    Shown stale = s;
    stale.Start += 15;
    EXPECT_EQ(change(stale, series), changed);
    stale = s;
    stale.End = 1440;
    EXPECT_EQ(change(stale, series), changed);
    stale = s;
    stale.Date = Day(2026, 5, 19);
    EXPECT_EQ(change(stale, series), changed);
    stale = s;
    // The id reads as a whole number. Raised by 3600 it names an instance the series does not
    // have, so the lookup fails before any times are compared.
    stale.RecurrenceId = std::to_string(std::stoll(s.RecurrenceId) + 3600);
    EXPECT_EQ(change(stale, series), "The recurring occurrence could not be uniquely verified. Refresh the calendar.");
    // Runs the same check on both ids through member pointers. An occurrence without either one
    // cannot be identified at all.
    for (auto empty : {&Shown::SeriesId, &Shown::RecurrenceId}) {
        stale = s;
        stale.*empty = "";
        EXPECT_EQ(change(stale, series), "Refresh this recurring event before changing it.");
    }
    EXPECT_EQ(ErrorOf([&] { Change(series, s, " ", s.Date, 600, 660); }), "Invalid event details.");
    EXPECT_EQ(ErrorOf([&] { Change(series, s, "T", s.Date, 660, 600); }), "Invalid event details.");

    // Another event in the resource, a second master, a future-range exception.
    std::string unrelated = series;
    // `s` still comes from the unchanged series, so its ids are right and only the added component
    // can cause the refusal. The last END:VCALENDAR is used so that the event goes in as the final
    // component.
    unrelated.insert(unrelated.rfind("END:VCALENDAR"),
                     "BEGIN:VEVENT\r\nUID:other@example.org\r\nDTSTART:20260601T090000Z\r\nEND:VEVENT\r\n");
    EXPECT_EQ(change(s, unrelated), "This calendar resource contains unrelated events and cannot be changed safely.");
    // Same UID but no RECURRENCE-ID, so there are two candidates for the master.
    std::string twoMasters = series;
    twoMasters.insert(twoMasters.rfind("END:VCALENDAR"),
                      "BEGIN:VEVENT\r\nUID:weekly-berlin@example.org\r\nDTSTART:20261001T090000Z\r\nEND:VEVENT\r\n");
    EXPECT_EQ(change(s, twoMasters), "The recurring series cannot be uniquely verified.");
    std::string range = series;
    // 19 is the length of "RECURRENCE-ID;TZID=". THISANDFUTURE makes the exception apply to later
    // instances too, so an edit of one instance could no longer be judged by its own exception and
    // the master. The instance used below lies before that range.
    range.replace(range.find("RECURRENCE-ID;TZID="), 19, "RECURRENCE-ID;RANGE=THISANDFUTURE;TZID=");
    EXPECT_EQ(change(At(range, "2026-05-04T09:00:00"), range),
              "This series has a future-range exception and cannot be changed safely.");
    // The check on its own accepts the unaltered occurrence that the refusals above were derived
    // from.
    EXPECT_NO_THROW(CheckRecurringOccurrence(Lib(), series, s.SeriesId, s.RecurrenceId, s.Date, s.Start, s.End));
}

TEST(IcalWrite, AnswerOneOccurrence)
{
    ScopedTZ berlin("Europe/Berlin");
    const std::string series = BerlinWeeklySeries();
    // The account has a leading blank, a mailto: prefix and a capital letter, and the answer is in
    // small letters. All of it must still match the listed guest.
    const std::string answered = Respond(series, At(series, "2026-06-01T09:00:00"), " mailto:Alice@example.org", "tentative");
    EXPECT_EQ(ResponseOf(answered, "alice@example.org", "2026-06-01T09:00:00"), "TENTATIVE");
    // The answer goes into an exception for 1 June only; the master and the other exception keep
    // their status.
    for (const char* other : {"2026-05-04T09:00:00", "2026-05-11T10:00:00", "2026-06-08T09:00:00"})
        EXPECT_EQ(ResponseOf(answered, "alice@example.org", other), "NEEDS-ACTION") << other;
    const std::string exception = ExceptionBlock(answered, "RECURRENCE-ID;TZID=Europe/Berlin:20260601T090000");
    EXPECT_TRUE(Has(exception, "SEQUENCE:1\n")); // the master's, not raised
    EXPECT_TRUE(Has(exception, std::string("DTSTAMP:") + Now + "\n"));
    EXPECT_TRUE(Has(exception, std::string("LAST-MODIFIED:") + Now + "\n"));
    EXPECT_TRUE(Has(exception, "ATTENDEE;CN=Carol;PARTSTAT=ACCEPTED:mailto:carol@example.org\n"));

    // The existing exception answers in place.
    const std::string again = Respond(series, At(series, "2026-05-11T10:00:00"), "alice@example.org", "DECLINED");
    // Still two events: the answer went into the exception that was there, and no second one with
    // the same RECURRENCE-ID was added.
    EXPECT_EQ(Events(again).size(), 2u);
    EXPECT_EQ(ResponseOf(again, "alice@example.org", "2026-05-11T10:00:00"), "DECLINED");

    const Shown s = At(series, "2026-06-01T09:00:00");
    EXPECT_EQ(ErrorOf([&] { Respond(series, s, "dave@example.org", "ACCEPTED"); }),
              "The account is not listed on this recurring invitation.");
    // Blanks and the prefix are taken off first. Nothing remains, so the message differs from that
    // for an address that is not listed.
    EXPECT_EQ(ErrorOf([&] { Respond(series, s, "  mailto: ", "ACCEPTED"); }),
              "The recurring invitation cannot be identified.");
    EXPECT_EQ(ErrorOf([&] { Respond(series, s, "alice@example.org", "yes"); }), "Invalid invitation response.");

    // Exceptions in different zones are each read in their own.
    std::string mixed = series;
    // 03:00 in New York is 09:00 in Berlin, so this exception replaces the last instance and moves
    // it to 10:00. Read in the master's zone, its identifier would mean 03:00 in Berlin and match
    // no instance.
    mixed.insert(mixed.rfind("END:VCALENDAR"),
                 "BEGIN:VEVENT\r\nUID:weekly-berlin@example.org\r\nRECURRENCE-ID;TZID=America/New_York:20260608T030000\r\n"
                 "DTSTART:20260608T080000Z\r\nDTEND:20260608T083000Z\r\nSUMMARY:Team sync (late)\r\n"
                 "ATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:alice@example.org\r\nEND:VEVENT\r\n");
    const std::string late = Respond(mixed, At(mixed, "2026-06-08T10:00:00"), "alice@example.org", "ACCEPTED");
    EXPECT_EQ(ResponseOf(late, "alice@example.org", "2026-06-08T10:00:00"), "ACCEPTED");
    EXPECT_EQ(ResponseOf(late, "alice@example.org", "2026-05-11T10:00:00"), "NEEDS-ACTION");
}

TEST(IcalWrite, WholeSeriesTimeAndTitle)
{
    ScopedTZ berlin("Europe/Berlin");
    std::string series = BerlinWeeklySeries();
    // The series change needs a series without exceptions.
    const std::string simple = Crlf(std::string("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Apple Inc.//macOS 14.4//EN\n") +
                                    BerlinZone +
                                    "BEGIN:VEVENT\nUID:weekly-simple@example.org\nDTSTAMP:20260401T090000Z\n"
                                    "DTSTART;TZID=Europe/Berlin:20260504T090000\nDTEND;TZID=Europe/Berlin:20260504T093000\n"
                                    "RRULE:FREQ=WEEKLY;COUNT=3\nSUMMARY:Team sync\nSEQUENCE:4\n"
                                    "X-APPLE-TRAVEL-ADVISORY-BEHAVIOR:AUTOMATIC\nEND:VEVENT\nEND:VCALENDAR\n");
    // The second instance is used on purpose: the master must keep its own first day, 4 May, and
    // take over only the new minutes.
    const Shown s = At(simple, "2026-05-11T09:00:00");
    // The zone is compared without regard to letter case, and the output keeps the event's own
    // spelling. 600 to 675 is 10:00 to 11:15.
    const std::string updated = UpdateSeries(simple, s, 600, 675, "europe/berlin", "Team sync; new time");
    const std::string lines = Unfolded(updated);
    for (const std::string& line : std::vector<std::string>{"DTSTART;TZID=Europe/Berlin:20260504T100000", "DTEND;TZID=Europe/Berlin:20260504T111500",
                                   "RRULE:FREQ=WEEKLY;COUNT=3", "SEQUENCE:5", std::string("DTSTAMP:") + Now,
                                   std::string("LAST-MODIFIED:") + Now, "X-APPLE-TRAVEL-ADVISORY-BEHAVIOR:AUTOMATIC",
                                   "TZID:Europe/Berlin"})
        EXPECT_TRUE(Has(lines, line + "\n")) << line << "\n" << lines;
    EXPECT_EQ(Instances(updated),
              (std::vector<std::string>{"2026-05-04T10:00:00 2026-05-04T11:15:00 Team sync; new time",
                                        "2026-05-11T10:00:00 2026-05-11T11:15:00 Team sync; new time",
                                        "2026-05-18T10:00:00 2026-05-18T11:15:00 Team sync; new time"}));

    const auto refusal = [&](const std::string& data, const std::string& zone = "Europe/Berlin") {
        return ErrorOf([&] { UpdateSeries(data, At(data, "2026-05-11T09:00:00"), 600, 660, zone); });
    };
    // The new minutes are local times. Written into a series of another zone they would mean a
    // different hour.
    EXPECT_EQ(refusal(simple, "America/New_York"),
              "This series uses a different time zone. Edit it in the calendar provider to preserve its schedule.");
    std::string byHour = simple;
    // BYHOUR=9 fixes the hour inside the rule, so changing DTSTART alone would not move the
    // instances.
    byHour.replace(byHour.find("COUNT=3"), 7, "COUNT=3;BYHOUR=9");
    EXPECT_EQ(refusal(byHour), "This series has a time-specific repeat pattern. Edit it in the calendar provider.");
    std::string withExdate = simple;
    // The excluded start is at the old 09:00. After a move it would match no instance, and the
    // excluded day would come back.
    withExdate.insert(withExdate.find("SUMMARY:"), "EXDATE;TZID=Europe/Berlin:20260518T090000\r\n");
    EXPECT_EQ(refusal(withExdate), "This series has a complex repeat pattern. Edit it in the calendar provider.");
    // This series has an exception. Its RECURRENCE-ID refers to the old start time, so a change of
    // the whole series is refused.
    EXPECT_EQ(ErrorOf([&] { UpdateSeries(series, At(series, "2026-05-18T09:00:00"), 600, 660, "Europe/Berlin"); }),
              "This event contains more than one component.");
    EXPECT_EQ(ErrorOf([&] { UpdateSeries(simple, s, 600, 600, "Europe/Berlin"); }), "Invalid event details.");
    const std::string floating = FloatingWeeklySeries();
    EXPECT_EQ(ErrorOf([&] { UpdateSeries(floating, At(floating, "2026-05-13T08:30:00"), 600, 660, "Europe/Berlin"); }),
              "This series uses a different or floating time zone. Edit it in the calendar provider.");
    // A zone name that is no plain zone name is never written back into the times.
    std::string odd = simple;
    // Replaces the name in both times; the loop ends because the new text no longer contains the
    // search text. 18 is the length of "TZID=Europe/Berlin" and also of the colon form in the
    // definition. The quotes are needed because of the colon in the new name.
    for (size_t at; (at = odd.find("TZID=Europe/Berlin")) != std::string::npos;)
        odd.replace(at, 18, "TZID=\"GMT+05:00\"");
    odd.replace(odd.find("TZID:Europe/Berlin"), 18, "TZID:GMT+05:00");
    // The caller's zone equals the event's name here, so the refusal is about the form of the name
    // and not about a mismatch.
    EXPECT_EQ(ErrorOf([&] { UpdateSeries(odd, At(odd, "2026-05-11T09:00:00"), 600, 660, "GMT+05:00"); }),
              "This series uses a different time zone. Edit it in the calendar provider to preserve its schedule.");
}

TEST(IcalWrite, SeriesMovedLaterKeepsItsLastInstance)
{
    {
        ScopedTZ utc("UTC");
        const std::string series = UTCDailyUntilSeries();
        // The last instance starts exactly at UNTIL, 07:00 UTC. Moved to 08:00 it would lie past
        // the limit, so UNTIL is moved by the same hour.
        const std::string later = UpdateSeries(series, At(series, "2026-06-02T07:00:00"), 480, 510, "Etc/UTC", "Stand-up");
        EXPECT_EQ(Instances(later).size(), 5u);
        EXPECT_EQ(Instances(later).back(), "2026-06-05T08:00:00 2026-06-05T08:30:00 Stand-up");
        EXPECT_TRUE(Has(Unfolded(later), "UNTIL=20260605T080000Z"));
        EXPECT_TRUE(Has(Unfolded(later), "X-VENDOR-TAG:daily\n"));
        // Earlier in the day, the rule stays as it was.
        const std::string earlier = UpdateSeries(series, At(series, "2026-06-02T07:00:00"), 360, 390, "UTC", "Stand-up");
        // At 06:00 the last instance lies before the old UNTIL and the next day's lies after it,
        // so the count stays five without touching the rule.
        EXPECT_EQ(Instances(earlier).size(), 5u);
        EXPECT_TRUE(Has(Unfolded(earlier), "UNTIL=20260605T070000Z"));
    }
    ScopedTZ berlin("Europe/Berlin");
    const std::string berlinDaily = BerlinDailyUntilSeries();
    // The same with a zoned start and a UTC limit: 09:30 in Berlin is 07:30 UTC, half an hour past
    // the old UNTIL.
    const std::string later = UpdateSeries(berlinDaily, At(berlinDaily, "2026-06-01T09:00:00"), 570, 600, "Europe/Berlin");
    EXPECT_EQ(Instances(later).size(), 5u);
    EXPECT_EQ(Instances(later).back(), "2026-06-05T09:30:00 2026-06-05T10:00:00 Renamed");

    // A series given with DURATION gets its new end.
    const std::string duration = DurationDailySeries();
    // The new length of two hours replaces the one hour of DURATION. DTEND takes its place in the
    // master, so every instance gets the new end.
    const std::string longer = UpdateSeries(duration, At(duration, "2026-06-02T09:00:00"), 480, 600, "Europe/Berlin");
    EXPECT_EQ(Instances(longer).front(), "2026-06-01T08:00:00 2026-06-01T10:00:00 Renamed");
    EXPECT_EQ(Instances(longer).size(), 5u);
    EXPECT_FALSE(Has(Unfolded(longer), "DURATION"));
}
