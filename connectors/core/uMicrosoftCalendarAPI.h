#pragma once
// The Microsoft Graph calendar connector.
#include <string>

// True for the id of a connected Microsoft calendar: it begins "mswork-" (a work or school
// account) or "mspersonal-" (a personal account), letter case as written.
bool IsMicrosoftCalendar(const std::string& Id);
