#pragma once
// The iCalendar task reader: the to-do items (VTODO) of one task collection's calendar text as
// task records, through the libical binding. All or nothing for one text.
#include "uLibIcal.h"
#include "uTaskData.h"

#include <cstddef>
#include <string>

// Most tasks one calendar text may hold; exactly this many pass.
inline constexpr std::size_t MaxTasksPerText = 50000;
// Most bytes of calendar text that are read.
inline constexpr std::size_t MaxTaskDataSize = 33554432;

// Sets the due fields of `Item` from a text that begins "yyyy-mm-dd" (a date-time adds
// "Thh:nn:ss"): the due day, the raw text, the zone and whether it has a time. An empty `Raw`
// leaves the item as it is; one that names no real date of the years 1 to 9999 raises
// ELumivaneError "Invalid task due date.".
void SetDue(TTaskItem& Item, const std::string& Raw, const std::string& TimeZone, bool HasTime);

// A C string of the library as text; empty for null.
inline std::string SafeIcalText(const char* Value) { return Value ? std::string(Value) : std::string(); }

// Every VTODO of `Data`, in document order, each carrying the caller's list id, list name and
// account name. Raises ELumivaneError with a sentence for the user: "Calendar parser is
// unavailable." (no library), "The server returned invalid task data." (over 32 MiB or not a
// calendar), "Unable to parse task data.", "The server returned a task without an ID.",
// "Too many tasks." (more than 50,000) or "Invalid task due date.".
TTaskItems ParseICalTasks(const std::string& Data, const std::string& ListId, const std::string& ListName,
                          const std::string& AccountName, const TIcalLibrary* Lib);
