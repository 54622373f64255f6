// A stand-in for libical that exports every name the binding asks for, except those the
// version script hides (icalcomponent_get_status and icalcomponent_foreach_recurrence).
#include "uLibIcalExports.h"

#define LUMIVANE_STUB_EXPORT(field, symbol) extern "C" void symbol() {}
LUMIVANE_ICAL_EXPORTS(LUMIVANE_STUB_EXPORT)
