#include "uIcalTasks.h"

#include "uCalendarText.h"
#include "uLumivaneError.h"

#include <cstdio>
#include <string_view>

namespace {

[[noreturn]] void Fail(const char* sentence) { throw ELumivaneError(sentence); }

bool Field(const std::string& raw, std::size_t at, std::size_t length, int32_t& value)
{
    return ParseDecimalDigits(std::string_view(raw).substr(at, length), value);
}

} // namespace

void SetDue(TTaskItem& Item, const std::string& Raw, const std::string& TimeZone, bool HasTime)
{
    if (Raw.empty())
        return;
    int32_t year = 0, month = 0, day = 0;
    TDayNumber due = 0;
    if (Raw.size() < 10 || Raw[4] != '-' || Raw[7] != '-' || !Field(Raw, 0, 4, year) || !Field(Raw, 5, 2, month) ||
        !Field(Raw, 8, 2, day) || !TryEncodeDayNumber(year, month, day, due))
        Fail("Invalid task due date.");
    Item.DueDate = due;
    Item.HasDueDate = true;
    Item.DueRaw = Raw;
    Item.DueTimeZone = TimeZone;
    Item.DueHasTime = HasTime;
}

TTaskItems ParseICalTasks(const std::string& Data, const std::string& ListId, const std::string& ListName,
                          const std::string& AccountName, const TIcalLibrary* Lib)
{
    if (!Lib)
        Fail("Calendar parser is unavailable.");
    if (Data.size() > MaxTaskDataSize)
        Fail("The server returned invalid task data.");
    // Blank lines before the calendar are accepted and not handed to libical: it would read a
    // line that begins with a blank or a tab as the continuation of the one before, and so lose
    // the BEGIN:VCALENDAR line and every task after it.
    std::size_t start = 0;
    while (start < Data.size() && static_cast<unsigned char>(Data[start]) <= ' ')
        ++start;
    if (!StartsTextAscii(std::string_view(Data).substr(start), "BEGIN:VCALENDAR"))
        Fail("The server returned invalid task data.");
    TIcalComponentTree root(Lib->Parse(Data.c_str() + start), TIcalComponentFree{Lib});
    if (!root)
        Fail("Unable to parse task data.");

    TTaskItems tasks;
    for (icalcomponent* todo = Lib->FirstComponent(root.get(), ICAL_VTODO_COMPONENT); todo;
         todo = Lib->NextComponent(root.get(), ICAL_VTODO_COMPONENT)) {
        if (tasks.size() >= MaxTasksPerText)
            Fail("Too many tasks.");
        TTaskItem task;
        task.Provider = tpCalDAV;
        task.ListId = ListId;
        task.ListName = ListName;
        task.AccountName = AccountName;
        task.Id = SafeIcalText(Lib->GetUID(todo));
        if (task.Id.empty())
            Fail("The server returned a task without an ID.");
        task.Title = SafeIcalText(Lib->GetSummary(todo));
        task.Notes = SafeIcalText(Lib->GetDescription(todo));
        task.NotesFormat = "text";
        if (icalproperty* status = Lib->FirstProperty(todo, ICAL_STATUS_PROPERTY)) {
            // The property's value alone, not its text form: a parameter ("STATUS;X-A=1:...")
            // or a folded line would otherwise stay in front of the word, and a completed task
            // would read as open. A status libical does not know (or one in lower case) keeps
            // its word.
            const TIcalBuffer value(Lib->GetValueAsStringR(status), TIcalBufferFree{Lib});
            std::string text = UpperAscii(TrimText(SafeIcalText(value.get())));
            if (text.rfind("STATUS:", 0) == 0)
                text.erase(0, 7);
            task.Status = text;
            task.Completed = task.Status == "COMPLETED";
        }
        if (icalproperty* dueProperty = Lib->FirstProperty(todo, ICAL_DUE_PROPERTY)) {
            const TIcalTime due = Lib->GetDue(todo);
            std::string zone;
            if (icalparameter* tzid = Lib->FirstParameter(dueProperty, ICAL_TZID_PARAMETER))
                zone = SafeIcalText(Lib->GetTZID(tzid));
            char raw[64];
            std::snprintf(raw, sizeof raw, "%.4d-%.2d-%.2d", due.year, due.month, due.day);
            std::string text = raw;
            if (!due.is_date) {
                std::snprintf(raw, sizeof raw, "T%.2d:%.2d:%.2d", due.hour, due.minute, due.second);
                text += raw;
            }
            SetDue(task, text, zone, !due.is_date);
        }
        tasks.push_back(std::move(task));
    }
    return tasks;
}
