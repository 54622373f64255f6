// The iCalendar task reader over the real libical.
#include "IcalTestSupport.h"
#include "uIcalTasks.h"

#include <gtest/gtest.h>

using icaltest::Crlf;
using icaltest::ErrorOf;
using icaltest::Lib;

namespace {

// Components is pasted directly before END:VCALENDAR, so it must be empty or end with a newline.
// The parts are written with bare \n, and Crlf is applied once here, over the whole text.
std::string Calendar(const std::string& components)
{
    return Crlf("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Tests//EN\n" + components + "END:VCALENDAR\n");
}

// Extra must be empty or whole property lines, each ending in \n; otherwise END:VTODO would be
// glued to the last property. An empty uid still writes a bare "UID:" line, which is a different
// input from a to-do with no UID line.
std::string Todo(const std::string& uid, const std::string& extra)
{
    return "BEGIN:VTODO\nUID:" + uid + "\nDTSTAMP:20250101T000000Z\n" + extra + "END:VTODO\n";
}

TTaskItems Parse(const std::string& text)
{
    return ParseICalTasks(text, "https://dav.example/tasks/", "Errands", "ann@example.test", &Lib());
}

} // namespace

TEST(IcalTasks, EveryTodoOfATextInDocumentOrder)
{
    // The event sits between the first two to-dos, so a count of four and the order a, b, c, d
    // show both that it is skipped and that skipping it does not stop the reading.
    const std::string text = Calendar(
        Todo("a@x", "SUMMARY:Pay rent\nDESCRIPTION:Before the 3rd\nSTATUS:NEEDS-ACTION\nPRIORITY:1\nDUE;VALUE=DATE:20250301\n") +
        "BEGIN:VEVENT\nUID:event@x\nDTSTAMP:20250101T000000Z\nDTSTART:20250301T100000Z\nSUMMARY:Not a task\nEND:VEVENT\n" +
        Todo("b@x", "SUMMARY:Call\nDUE;TZID=Europe/Berlin:20250301T170000\nSTATUS:completed\n") +
        Todo("c@x", "STATUS:CANCELLED\nDUE:20250302T081500Z\n") +
        Todo("d@x", "X-UNKNOWN;FOO=bar:whatever\n"));
    const TTaskItems tasks = Parse(text);
    // This has to be an ASSERT, because the indexing below would run past the end of a shorter
    // list.
    ASSERT_EQ(tasks.size(), 4u);

    const TTaskItem& a = tasks[0];
    EXPECT_EQ(a.Provider, tpCalDAV);
    EXPECT_EQ(a.ListId, "https://dav.example/tasks/");
    EXPECT_EQ(a.ListName, "Errands");
    EXPECT_EQ(a.AccountName, "ann@example.test");
    EXPECT_EQ(a.Id, "a@x");
    EXPECT_EQ(a.Title, "Pay rent");
    EXPECT_EQ(a.Notes, "Before the 3rd");
    EXPECT_EQ(a.NotesFormat, "text");
    EXPECT_EQ(a.Status, "NEEDS-ACTION");
    EXPECT_FALSE(a.Completed);
    EXPECT_TRUE(a.HasDueDate);
    EXPECT_EQ(a.DueRaw, "2025-03-01");
    EXPECT_FALSE(a.DueHasTime);
    EXPECT_EQ(a.DueTimeZone, "");
    EXPECT_EQ(a.DueDate, EncodeDayNumber(2025, 3, 1));

    // A date-time in a named zone keeps its wall clock and the zone's name; "completed" in
    // lower case still completes.
    const TTaskItem& b = tasks[1];
    EXPECT_EQ(b.DueRaw, "2025-03-01T17:00:00");
    EXPECT_EQ(b.DueTimeZone, "Europe/Berlin");
    EXPECT_TRUE(b.DueHasTime);
    EXPECT_EQ(b.Status, "COMPLETED");
    EXPECT_TRUE(b.Completed);

    const TTaskItem& c = tasks[2];
    EXPECT_EQ(c.Status, "CANCELLED");
    EXPECT_FALSE(c.Completed);
    // The trailing Z is not carried into DueRaw: 20250302T081500Z becomes 2025-03-02T08:15:00.
    EXPECT_EQ(c.DueRaw, "2025-03-02T08:15:00");
    EXPECT_EQ(c.Title, "") << "the list shows \"(Untitled task)\"";

    // Nothing but an id: every other field empty, no due date.
    const TTaskItem& d = tasks[3];
    EXPECT_EQ(d.Id, "d@x");
    EXPECT_EQ(d.Status, "");
    EXPECT_FALSE(d.HasDueDate);
    EXPECT_EQ(d.DueRaw, "");
    EXPECT_EQ(d.DueDate, 0);
    EXPECT_TRUE(d.ParentId.empty() && d.Position.empty() && d.CompletedRaw.empty() && d.WebURL.empty());
    EXPECT_FALSE(d.Deleted);

    // Blank lines before the calendar are fine; a calendar without tasks has none.
    EXPECT_EQ(Parse("\r\n \r\n" + text).size(), 4u);
    EXPECT_TRUE(Parse(Calendar("")).empty());
}

TEST(IcalTasks, ATextThatCannotBeReadGivesNoTasksAndItsSentence)
{
    // One bad task fails the whole text. In the last row ok@x is fine, yet 30 February in bad@x
    // gives the error and no partial list.
    struct Row {
        std::string text, error;
    } rows[] = {
        {"<html>not a calendar</html>", "The server returned invalid task data."},
        {"", "The server returned invalid task data."},
        {Calendar(Todo("", "SUMMARY:No id\n")), "The server returned a task without an ID."},
        {Calendar(Todo("ok@x", "SUMMARY:Fine\n") + Todo("bad@x", "DUE;VALUE=DATE:20250230\n")), "Invalid task due date."},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ErrorOf([&] { Parse(r.text); }), r.error) << r.text.substr(0, 60);
    EXPECT_EQ(ErrorOf([&] { ParseICalTasks(Calendar(""), "", "", "", nullptr); }), "Calendar parser is unavailable.");
    // The empty calendar alone is accepted, so it is the padding that matters: MaxTaskDataSize
    // spaces plus the calendar exceed the limit by the calendar's length.
    EXPECT_EQ(ErrorOf([&] { Parse(Calendar("") + std::string(MaxTaskDataSize, ' ')); }),
              "The server returned invalid task data.");
}

TEST(IcalTasks, FiftyThousandTasksPassAndOneMoreIsRefused)
{
    std::string todos;
    // A block takes 28 characters plus the digits of i, so 60 per task is ample and the string
    // does not reallocate while it grows.
    todos.reserve(MaxTasksPerText * 60);
    for (std::size_t i = 0; i < MaxTasksPerText; ++i)
        todos += "BEGIN:VTODO\nUID:t" + std::to_string(i) + "\nEND:VTODO\n";
    EXPECT_EQ(Parse(Calendar(todos)).size(), MaxTasksPerText);
    // Going over the limit is an error, not a list cut off at MaxTasksPerText.
    EXPECT_EQ(ErrorOf([&] { Parse(Calendar(todos + "BEGIN:VTODO\nUID:one-more\nEND:VTODO\n")); }), "Too many tasks.");
}

TEST(IcalTasks, DueDates)
{
    TTaskItem t;
    SetDue(t, "", "Europe/Paris", true);
    EXPECT_FALSE(t.HasDueDate) << "an empty text changes nothing";
    // The same item is used again, since the empty text left it without a due date. The day number
    // comes from the written date alone: 23:59 in Paris still counts as 29 February, which exists
    // because 2024 is a leap year.
    SetDue(t, "2024-02-29T23:59:00", "Europe/Paris", true);
    EXPECT_TRUE(t.HasDueDate);
    EXPECT_EQ(t.DueDate, EncodeDayNumber(2024, 2, 29));
    EXPECT_EQ(t.DueTimeZone, "Europe/Paris");
    EXPECT_TRUE(t.DueHasTime);
    // The first three have the right shape but name no real day: 30 February, month 13, year 0.
    // The others break the shape itself with slashes, a one-digit month, no dashes or letters.
    for (const char* bad : {"2025-02-30", "2025-13-01", "0000-01-01", "2025/01/01", "2025-1-01", "20250101", "abcd-ef-gh"}) {
        // A fresh item for each text, so the last check shows that the failed call itself set no
        // due date.
        TTaskItem u;
        EXPECT_EQ(ErrorOf([&] { SetDue(u, bad, "", false); }), "Invalid task due date.") << bad;
        EXPECT_FALSE(u.HasDueDate);
    }
}

TEST(IcalTasks, StatusAndDueInTheirOtherForms)
{
    struct Row {
        const char* name;
        const char* lines;
        const char* status;
        bool completed;
        const char* dueRaw; // "" without a due date
        // Empty for UTC and for floating times alike, so these fields do not tell the two apart.
        const char* dueZone;
    } rows[] = {
        {"a parameter on STATUS", "STATUS;X-SOURCE=app:completed\n", "COMPLETED", true, "", ""},
        {"a status word libical does not know", "STATUS:waiting on Bob\n", "WAITING ON BOB", false, "", ""},
        {"in process", "STATUS:in-process\n", "IN-PROCESS", false, "", ""},
        // The zone is kept as its name only; the written wall clock is never converted.
        {"a zone libical does not know", "DUE;TZID=Mars/Olympus:20250301T170000\n", "", false,
         "2025-03-01T17:00:00", "Mars/Olympus"},
        {"UTC keeps the written time", "DUE:20250301T233000Z\n", "", false, "2025-03-01T23:30:00", ""},
        {"floating", "DUE:20250301T090000\n", "", false, "2025-03-01T09:00:00", ""},
        // libical drops a value it cannot read, and the task stays without it.
        {"an unreadable due value", "SUMMARY:Kept\nDUE:next tuesday\n", "", false, "", ""},
        {"a duration without due", "DTSTART:20250301T090000Z\nDURATION:PT1H\n", "", false, "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TTaskItems tasks = Parse(Calendar(Todo("t@x", r.lines)));
        ASSERT_EQ(tasks.size(), 1u);
        EXPECT_EQ(tasks[0].Status, r.status);
        EXPECT_EQ(tasks[0].Completed, r.completed);
        EXPECT_EQ(tasks[0].HasDueDate, *r.dueRaw != '\0');
        EXPECT_EQ(tasks[0].DueRaw, r.dueRaw);
        EXPECT_EQ(tasks[0].DueTimeZone, r.dueZone);
        // DueHasTime can be derived from dueRaw only because every row with a due date also has a
        // time. A VALUE=DATE row would need a column of its own.
        EXPECT_EQ(tasks[0].DueHasTime, *r.dueRaw != '\0');
    }
}

TEST(IcalTasks, TheFramingOfTheText)
{
    // The doubled backslashes put the iCalendar escapes \, and \n into the text as two characters
    // each. Crlf therefore sees no line break inside DESCRIPTION, and the reader must turn the
    // escape into one. The markup stays as written.
    const std::string good = Calendar(Todo("t@x", "SUMMARY:Escaped\\, text\nDESCRIPTION:One\\nTwo <b>x</b>\n"));
    // A tab-led line after a blank one would read to libical as that line's continuation.
    for (const std::string lead : {"\r\n\r\n", "  \r\n\t", "\t"}) {
        const TTaskItems tasks = Parse(lead + good);
        ASSERT_EQ(tasks.size(), 1u) << testing::PrintToString(lead);
        EXPECT_EQ(tasks[0].Title, "Escaped, text");
        EXPECT_EQ(tasks[0].Notes, "One\nTwo <b>x</b>");
    }
    // Exactly 32 MiB is read; the blank lines before a small calendar fill it here.
    std::string full(MaxTaskDataSize - good.size(), '\n');
    // The padding leaves room for exactly good.size() characters, so the total equals
    // MaxTaskDataSize and the limit is inclusive.
    full += good;
    EXPECT_EQ(Parse(full).size(), 1u);

    // Text ahead of BEGIN:VCALENDAR is invalid data, while a calendar that starts properly but has
    // an unclosed block cannot be parsed. A missing UID line ends like an empty one. Year 0 and
    // month 13 reach the date check and fail the text, unlike "next tuesday", which libical drops
    // beforehand.
    struct Row {
        std::string text, error;
    } rows[] = {
        {"x\r\n" + good, "The server returned invalid task data."},
        {Crlf("BEGIN:VCALENDAR\nBEGIN:VTODO\nUID:x\nEND:VCALENDAR\n"), "Unable to parse task data."},
        {Crlf("BEGIN:VCALENDAR\nBEGIN:VTODO\nUID:x\nEND:VTODO\n"), "Unable to parse task data."},
        {Calendar("BEGIN:VTODO\nSUMMARY:No UID line\nEND:VTODO\n"), "The server returned a task without an ID."},
        {Calendar(Todo("a@x", "DUE;VALUE=DATE:00000101\n")), "Invalid task due date."},
        {Calendar(Todo("a@x", "DUE:20251301T100000\n")), "Invalid task due date."},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ErrorOf([&] { Parse(r.text); }), r.error) << r.text.substr(0, 60);
}
