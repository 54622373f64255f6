#pragma once
// Paints the settings page in the palette of the application-wide mode.
#include "uAppTheme.h"

#include <QColor>

class QWidget;

inline QColor ToQColor(const TRGB& c) { return QColor(c.Red, c.Green, c.Blue); }

// Sets a widget's own background colour (filled, not inherited from its parent).
void SetBackground(QWidget* widget, const QColor& color);

// Applies the palette to every control under `settingsPage`: panels their own background (the
// panel named "SettingsNavigation" the navigation colour, panels placed directly in
// `accountDetails` the option-box colour), scroll areas the background, labels the text colour
// (the link colour on the navigation panel, except its "Settings" title), check boxes and radio
// buttons text and background, inputs the background with the text colour. Nothing when
// `settingsPage` is null.
void ApplySettingsColors(QWidget* settingsPage, QWidget* accountDetails, bool dark);
