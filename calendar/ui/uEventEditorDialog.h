#pragma once
// The plain form of the calendar's modal dialogs (the event editor and the event details), and
// the question whether an action on a recurring event means one occurrence or the series.
#include "uCalendarPainter.h"

#include <QDialog>

class TEventEditorDialog : public QDialog {
    Q_OBJECT
public:
    // Lato, a dialog frame without minimise and maximise buttons, the palette's colours.
    TEventEditorDialog(QWidget* Owner, const TCalendarPalette& Palette);
    // Shows the form modally; the modal result.
    int ShowEventModal() { return exec(); }
};

// Modal results of ChooseRecurringScope.
inline constexpr int RecurringScopeOccurrence = 6; // "This occurrence"
inline constexpr int RecurringScopeSeries = 7;     // "Entire series"
inline constexpr int RecurringScopeCancel = 2;

// ActionName ("Edit" or "Delete") + " only this occurrence, or the entire series?" with three
// buttons; the result of the one chosen (Cancel when the form is closed).
int ChooseRecurringScope(QWidget* Owner, const TCalendarPalette& Palette, const QString& ActionName);
