#pragma once
// The file format of "combo-calendar.sqlite3": its tables and indexes, the upgrade that adds
// the columns newer versions need, and the clean-up done on every open.
#include "uSqlite.h"

#include <cstdint>

inline constexpr const char* ComboCalendarFileName = "combo-calendar.sqlite3";

// Reminder deliveries are remembered for 90 days after they were due.
inline constexpr int64_t ReminderDeliveryRetentionSeconds = 7776000;

// Creates what is missing, adds missing columns to an older file, forgets deliveries due
// before NowUnix - 90 days and creates the date index, all in one transaction committed at
// the end. Any failure raises and leaves the file as it was.
void PrepareComboCalendarDatabase(TSqlConnection& Db, int64_t NowUnix);
