#include "uZoomAddDialog.h"

#include "uUserErrors.h"

// Zoom sign-in is not part of this build yet: the button says so and connects nothing.
bool ConnectZoomAccount(QWidget* AOwner)
{
    ShowUserMessage(AOwner, QStringLiteral("Lumivane"),
                    QStringLiteral("Zoom meetings are not available in this build of Lumivane."));
    return false;
}
