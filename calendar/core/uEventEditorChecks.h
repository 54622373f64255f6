#pragma once
// The event editor's checks before a save, in the order the user meets them, and the values a
// passing form stands for. No widgets: the editor reads its controls into TEventEditorForm.
#include "uCalendarRecurrence.h"
#include "uEventEditorValues.h"

#include <cstdint>
#include <string>

// What the editor's controls hold when Save is pressed.
struct TEventEditorForm {
    std::string Title;      // as typed
    std::string StartText;  // the two time choices' texts
    std::string FinishText;
    bool CalendarSelected = false;
    bool CalendarLocal = false;
    bool GuestFieldVisible = false;
    std::string GuestText;
    bool IsNew = false;
    bool EditSeries = false;
    TDayNumber EventDate = 0;    // the date button's day
    TDayNumber ExistingDate = 0; // the edited event's day
    // The repeat block (new events only): item indexes of the two choices, in the order of
    // TRecurrenceFrequency and TRecurrenceEnd, and the texts and day beside them.
    int32_t RepeatFrequency = 0;
    std::string IntervalText;
    int32_t RepeatEnding = 0;
    std::string CountText;
    TDayNumber RepeatEndDate = 0;
    bool ZoomChecked = false;
};

// What this opening of the editor has done with Zoom so far.
struct TEditorZoomState {
    bool Created = false;           // a meeting exists for this opening
    bool Uncertain = false;         // a meeting request failed: Zoom may have made one
    bool CalendarUncertain = false; // the calendar write failed after a meeting existed
    std::string Title;              // trimmed title, day and minutes the meeting was made for
    TDayNumber Date = 0;
    int32_t Start = 0;
    int32_t End = 0;
};

// What a form that passes stands for.
struct TEventEditorValues {
    int32_t StartMinute = 0;
    int32_t EndMinute = 0;
    TGuestAddresses Guests;
    TRecurrenceSpec Recurrence; // all zero unless a new event on a connected calendar repeats
};

// The first failing check's message, or empty when the form may be saved; Values holds what
// the checks have read so far (everything when the result is empty).
std::string CheckEventEditorForm(const TEventEditorForm& Form, const TEditorZoomState& Zoom, TEventEditorValues& Values);

// A decimal integer as the editor takes one: optional sign, digits, 32 bits; nothing else.
bool ParseEditorInteger(const std::string& Text, int32_t& Value);
