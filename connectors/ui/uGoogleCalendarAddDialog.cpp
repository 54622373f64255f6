#include "uGoogleCalendarAddDialog.h"

#include "uUserErrors.h"

// Google sign-in is not part of this build yet: the card says so and registers nothing.
bool AddGoogleCalendarAccount(QWidget* AOwner, TComboCalendarStore& Store)
{
    (void)Store;
    ShowUserMessage(AOwner, QStringLiteral("Lumivane"),
                    QStringLiteral("Google calendars are not available in this build of Lumivane."));
    return false;
}
