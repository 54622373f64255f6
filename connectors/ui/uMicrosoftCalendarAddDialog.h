#pragma once
// Connecting a Microsoft work, school or personal account to the calendar.
#include "uComboCalendar.h"

class QWidget;

// Shows the Microsoft add dialog over `AOwner` for a work or school account (`Work`) or a
// personal one; true when calendars were registered in `Store`.
bool AddMicrosoftCalendarAccount(QWidget* AOwner, TComboCalendarStore& Store, bool Work);
