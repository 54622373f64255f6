#pragma once
// The event editor's guest field: which calendars take guests and what shows instead, the two
// online-meeting boxes that depend on the calendar, the contact suggestions under the field
// (asked for 400 ms after the last change, answered later through the view) and the keyboard
// between field and list. Works on controls the editor made; they all belong to its dialog.
#include <QObject>
#include <QStyledItemDelegate>

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QTimer;
class TCalendarEventEdit;
class TCalendarSuggestionList;
class TComboCalendarView;
class TEventCalendarChoice;

class TGuestEntry : public QObject {
    Q_OBJECT
public:
    struct TControls {
        TCalendarEventEdit* Input = nullptr;
        TEventCalendarChoice* Calendar = nullptr;
        TCalendarSuggestionList* Suggestions = nullptr;
        QLabel* Label = nullptr;
        QLabel* Warning = nullptr;
        QLabel* Help = nullptr;
        QCheckBox* Conference = nullptr; // new events only
        QCheckBox* Zoom = nullptr;       // new events only
    };
    // CalendarIds and Warnings run parallel to the calendar choice's rows ('' = guests allowed).
    // Wires the controls' signals; the lookup timer is a child of Owner.
    TGuestEntry(TComboCalendarView& View, QObject* Owner, const TControls& Controls, std::vector<std::string> CalendarIds,
                std::vector<std::string> Warnings, bool ZoomAvailable);

    void GuestInputChanged();
    void GuestLookupTimer();
    // An answer of the main window for lookup Request.
    void AcceptGuestSuggestions(int32_t Request, const std::string& Payload);
    void GuestSuggestionSelected();
    void UpdateGuestAvailability();
    void ConferenceChoiceChanged(QCheckBox* Sender);
    // Stops the lookup pause (the editor is closing).
    void Stop();

    const std::vector<std::string>& SuggestionEmails() const { return FGuestEmails; }
    QTimer* LookupTimer() const { return FGuestTimer; }
    bool ZoomAvailable() const { return FZoomAvailable; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool FieldUsable() const;
    bool CaretAtEnd() const;
    void HideSuggestions();
    void SetHelp(const QString& Text);

    TComboCalendarView& FView;
    TControls FControls;
    QTimer* FGuestTimer = nullptr;
    std::vector<std::string> FGuestEmails;
    std::vector<std::string> FGuestCalendarIds;
    std::vector<std::string> FGuestWarnings;
    bool FZoomAvailable = false;
    bool FGuestUpdating = false;
};

// Draws a suggestion row: the contact's tile with its initials, name and address, and a person
// icon. Rows are 56 pixels high.
class TGuestSuggestionDelegate : public QStyledItemDelegate {
public:
    // Emails: the address of each row, owned by the guest entry.
    TGuestSuggestionDelegate(TCalendarSuggestionList* List, const std::vector<std::string>& Emails);
    void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

private:
    TCalendarSuggestionList* FList;
    const std::vector<std::string>& FEmails;
};

inline constexpr int GuestSuggestionRowHeight = 56;
