#pragma once
// The task record that travels from the task sync to the main window and the Tasks panel.
// The record is shaped for several providers; every task read here comes from a CalDAV to-do.
#include "uCalendarDateTime.h"

#include <string>
#include <vector>

enum TTaskProvider { tpGoogle = 0, tpMicrosoft = 1, tpCalDAV = 2 };

struct TTaskListInfo {
    std::string Id;
    std::string Name;
};
using TTaskLists = std::vector<TTaskListInfo>;

struct TTaskItem {
    TTaskProvider Provider = tpCalDAV;
    std::string ListId;      // the collection the task came from
    std::string ListName;
    std::string AccountName;
    std::string Id;          // the task's UID; never empty
    std::string Title;
    std::string Notes;
    std::string NotesFormat = "text";
    std::string Status;      // STATUS in upper case, empty when absent
    std::string ParentId;
    std::string Position;
    std::string DueRaw;      // "yyyy-mm-dd", with "T" and "hh:nn:ss" for a date-time
    std::string DueTimeZone;
    std::string CompletedRaw;
    std::string UpdatedRaw;
    std::string WebURL;
    bool HasDueDate = false;
    bool DueHasTime = false;
    bool Completed = false;
    bool Deleted = false;
    TDayNumber DueDate = 0;
};
using TTaskItems = std::vector<TTaskItem>;
