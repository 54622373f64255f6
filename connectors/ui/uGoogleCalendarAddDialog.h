#pragma once
// Connecting a Google account to the calendar.
#include "uComboCalendar.h"

class QWidget;

// Shows the Google add dialog over `AOwner`; true when calendars were registered in `Store`.
bool AddGoogleCalendarAccount(QWidget* AOwner, TComboCalendarStore& Store);
