/*
 * Shows one checkable row per calendar name and reports the rows' states by index. The caller runs
 * the dialog, and after Continue asks IsSelected for each position; the list itself holds the
 * state, so the dialog object must still exist at that point. Row order equals the order of the
 * names passed in, and callers rely on this to match answers to calendars.
 */
#include "uGoogleCalendarSelectionDialog.h"

#include "uUserErrors.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int Spacing = 14;
constexpr int PanelHeight = 58;
constexpr int ItemHeight = 24;

// Positions are relative to the panel: 12 above the button and 32 high leaves 14 below it in a
// panel of 58.
QPushButton* AddButton(QWidget* Panel, const QString& Caption, int X, int Width)
{
    auto* button = new QPushButton(Caption, Panel);
    button->setGeometry(X, 12, Width, 32);
    button->setAutoDefault(false);
    return button;
}

} // namespace

TGoogleCalendarSelectionDialog::TGoogleCalendarSelectionDialog(QWidget* AOwner, const std::vector<std::string>& Names,
                                                               const std::vector<bool>& Selected)
    : QDialog(AOwner)
{
    setWindowTitle(QStringLiteral("Choose Google calendars"));
    setFont(QFont(QStringLiteral("Lato")));
    setMinimumSize(460, 280);
    resize(520, 440);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* intro = new QLabel(
        QStringLiteral("Choose which calendars to show in ComboCalendar. You can change this later."), this);
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label alone is 58 high; with the margin of 14 above and below, the intro takes 86 in
    // all.
    intro->setFixedHeight(PanelHeight);
    auto* introBox = new QVBoxLayout;
    introBox->setContentsMargins(Spacing, Spacing, Spacing, Spacing);
    introBox->addWidget(intro);
    layout->addLayout(introBox);

    FList = new QListWidget(this);
    for (size_t i = 0; i < Names.size(); ++i) {
        // Calendar names come from the provider: QListWidgetItem shows them as plain text.
        auto* item = new QListWidgetItem(ToQ(Names[i]), FList);
        // Leaving out the selectable flag means a row can be ticked but not highlighted, so there
        // is no second kind of selection to confuse with the check mark.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setSizeHint(QSize(0, ItemHeight));
        // The size test comes first, so Selected is not read past its end. With three names and
        // Selected holding a single false, the first row starts unchecked and the other two
        // checked.
        const bool checked = i >= Selected.size() || Selected[i];
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    auto* listBox = new QVBoxLayout;
    listBox->setContentsMargins(Spacing, 0, Spacing, 4);
    listBox->addWidget(FList);
    // The stretch of 1 gives the list the extra height when the window grows; the panels above and
    // below stay fixed.
    layout->addLayout(listBox, 1);

    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(PanelHeight);
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(0, 0, 0, 0);
    bottomRow->setSpacing(0);
    auto* left = new QWidget(bottom);
    // The widths follow from the buttons: on the left 110 + 90 = 200, on the right 96 + 96 = 192
    // plus a margin of 14 makes 206. Changing a button's place or width means changing these too.
    left->setFixedWidth(200);
    FSelectAll = AddButton(left, QStringLiteral("Select all"), 14, 90);
    FClearAll = AddButton(left, QStringLiteral("Clear all"), 110, 90);
    auto* right = new QWidget(bottom);
    right->setFixedWidth(206);
    FCancel = AddButton(right, QStringLiteral("Cancel"), 0, 90);
    FContinue = AddButton(right, QStringLiteral("Continue"), 96, 96);
    FContinue->setDefault(true);
    bottomRow->addWidget(left);
    bottomRow->addStretch(1);
    bottomRow->addWidget(right);
    layout->addWidget(bottom);

    connect(FSelectAll, &QPushButton::clicked, this, [this] { SelectAllClick(); });
    connect(FClearAll, &QPushButton::clicked, this, [this] { SelectNoneClick(); });
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FContinue, &QPushButton::clicked, this, &QDialog::accept);

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// An index outside the list counts as not selected, so a caller with more entries than rows gets
// false for the surplus.
bool TGoogleCalendarSelectionDialog::IsSelected(int Index) const
{
    if (Index < 0 || Index >= FList->count())
        return false;
    return FList->item(Index)->checkState() == Qt::Checked;
}

void TGoogleCalendarSelectionDialog::SelectAllClick()
{
    CheckAll(true);
}

void TGoogleCalendarSelectionDialog::SelectNoneClick()
{
    CheckAll(false);
}

void TGoogleCalendarSelectionDialog::CheckAll(bool Checked)
{
    for (int i = 0; i < FList->count(); ++i)
        FList->item(i)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}
