#pragma once
// The check list in which a person chooses which of an account's calendars to show. It knows
// nothing of the provider: the Google add dialog and the Microsoft add dialog both fill it with
// their calendars' names (the Microsoft one sets its own caption).
#include <QDialog>

#include <string>
#include <vector>

class QListWidget;
class QPushButton;

class TGoogleCalendarSelectionDialog : public QDialog {
    Q_OBJECT
public:
    // CreateForCalendars: one item per name, in order. Item i is checked when `Selected` has an
    // entry i that is true, and also when `Selected` is shorter than `Names`.
    TGoogleCalendarSelectionDialog(QWidget* AOwner, const std::vector<std::string>& Names,
                                   const std::vector<bool>& Selected);

    // True only for an index inside the list whose item is checked.
    bool IsSelected(int Index) const;

    // "Select all" and "Clear all".
    void SelectAllClick();
    void SelectNoneClick();

    QListWidget* FList = nullptr;
    QPushButton* FSelectAll = nullptr;
    QPushButton* FClearAll = nullptr;
    QPushButton* FCancel = nullptr;
    QPushButton* FContinue = nullptr;

private:
    void CheckAll(bool Checked);
};
