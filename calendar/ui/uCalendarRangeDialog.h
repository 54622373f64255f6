#pragma once
// The modal "Custom date range" dialog: a start day and an inclusive end day typed as
// YYYY-MM-DD. It opens again with a message until the range is valid or the user cancels.
#include "uCalendarDateTime.h"

#include <cstdint>

class QWidget;

// True with Anchor and CustomDays set when the user accepted a valid range; false (nothing
// changed) on Cancel.
bool ChooseCustomRange(QWidget* Parent, TDayNumber& Anchor, int32_t& CustomDays);
