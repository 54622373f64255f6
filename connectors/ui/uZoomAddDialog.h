#pragma once
// Connecting Zoom, whose meetings events of connected calendars can carry.

class QWidget;

// Shows the Zoom connect dialog over `AOwner`; true when Zoom was connected (the dialog writes
// [zoom] client_id and connected itself).
bool ConnectZoomAccount(QWidget* AOwner);
