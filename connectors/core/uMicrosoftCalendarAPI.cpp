#include "uMicrosoftCalendarAPI.h"

#include "uComboCalendarRecords.h"

bool IsMicrosoftCalendar(const std::string& Id)
{
    return Id.starts_with(MicrosoftWorkCalendarIdPrefix) || Id.starts_with(MicrosoftPersonalCalendarIdPrefix);
}
