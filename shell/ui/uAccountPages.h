#pragma once
// The account sections of the settings page, built in code inside the main window's scroll
// boxes: "Existing Accounts" (every account in sidebar order, reordered by dragging a row's
// handle, with a "Hibernated" box per account) and the page of one account (its name, its
// active switch and its notification, audio and badge switches). Every change is written to
// preferences.ini at once; the checks that keep a linked service consistent with its parent
// refuse a change with a message and leave the file and the boxes as they were.
#include <QObject>
#include <QPoint>

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QWidget;
class TAccountRow;
class TContainerForm;

class TAccountPages : public QObject {
public:
    explicit TAccountPages(TContainerForm& form);

    // Rebuilds "Existing Accounts" (when that section is shown).
    void BuildAccountList();
    // Places the rows and boxes for the list's width.
    void PositionAccountRows();
    // The reordering drag over the list (`target` is the list's content or a row in it, `pos`
    // in its coordinates); accepted only for a row of this list.
    bool AccountDragOver(QWidget* target, QPoint pos, QWidget* source, bool leaving);
    void AccountDragDrop(QWidget* target, QPoint pos, QWidget* source);
    // The list's content (where a row's drag-over and drop go), or null before the list exists.
    QWidget* ListContent() const;
    // `target` is the list's content or one of its rows.
    bool IsListTarget(const QWidget* target) const;

    // Opens the page of account `index` (from its row, the service menu, or the sidebar button
    // of an inactive account).
    void ShowAccountSettings(int index);
    void SaveAccountName();
    // The change handler of the page's switches; `tag` 0 active, 1 desktop notifications,
    // 2 audio, 3 unread badge.
    void AccountOptionChanged(int tag);
    // The page is open for account `index`.
    bool ShowingAccount(int index) const;

    // Indexed by account index; null where no row exists.
    std::vector<TAccountRow*> AccountRows;
    std::vector<QCheckBox*> HibernateChecks;
    QLabel* EmptyLine = nullptr;
    int SelectedAccount = -1;
    QLineEdit* AccountNameEdit = nullptr;
    QLabel* AccountHeading = nullptr;
    QCheckBox* ActiveCheck = nullptr;
    QCheckBox* NotificationsCheck = nullptr;
    QCheckBox* AudioCheck = nullptr;
    QCheckBox* UnreadCheck = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Puts the newly built `content` in the scroll box; the old content goes once the event
    // loop runs again, so that a control whose handler is still running is never freed under it.
    QWidget* ReplaceContent(QScrollArea* scrollBox, std::unique_ptr<QWidget> content);
    QCheckBox* AddOption(QWidget* box, const char* caption, int top, int tag, bool ticked);

    TContainerForm& form_;
    bool watchingList_ = false;
};
