/*
 * Asks the user for a start and an inclusive end day and turns them into an anchor day and a day
 * count. ChooseCustomRange fills the dialog from the caller's values and runs it. The dialog's
 * accept parses both texts and closes only on a valid range, leaving the result in its Anchor and
 * Days fields. ChooseCustomRange copies these back after an accepted exec.
 */
#include "uCalendarRangeDialog.h"

#include "uCalendarCustomRange.h"
#include "uUserErrors.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

class TCustomRangeDialog : public QDialog {
public:
    TCustomRangeDialog(QWidget* Parent, TDayNumber Anchor, int32_t CustomDays) : QDialog(Parent)
    {
        setObjectName(QStringLiteral("CustomRangeDialog"));
        setWindowTitle(QStringLiteral("Custom date range"));
        setFont(QFont(QStringLiteral("Lato")));
        setFixedSize(360, 190);
        auto Label = [this](const QString& Text, int Top) {
            auto* L = new QLabel(Text, this);
            L->setTextFormat(Qt::PlainText);
            L->setGeometry(20, Top, 300, 20);
        };
        Label(QStringLiteral("Start date (YYYY-MM-DD)"), 18);
        StartEdit = new QLineEdit(QString::fromStdString(FormatDayText(Anchor)), this);
        StartEdit->setObjectName(QStringLiteral("StartDate"));
        StartEdit->setGeometry(20, 40, 145, 28);
        Label(QStringLiteral("End date, inclusive (YYYY-MM-DD)"), 75);
        // The end shown is the last day of the range, so one is taken off: 7 days from day 100 end
        // on day 106. A count below 1 shows the start day twice.
        EndEdit = new QLineEdit(QString::fromStdString(FormatDayText(Anchor + std::max(CustomDays, 1) - 1)), this);
        EndEdit->setObjectName(QStringLiteral("EndDate"));
        EndEdit->setGeometry(20, 98, 145, 28);
        auto* Ok = new QPushButton(QStringLiteral("OK"), this);
        Ok->setObjectName(QStringLiteral("OK"));
        Ok->setGeometry(180, 138, 75, 30);
        Ok->setDefault(true);
        auto* Cancel = new QPushButton(QStringLiteral("Cancel"), this);
        Cancel->setObjectName(QStringLiteral("Cancel"));
        Cancel->setGeometry(265, 138, 75, 30);
        // accept is virtual, so this connection reaches the override below and its parsing.
        connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
        // Half of the fixed 360 by 190 size is taken off to centre the dialog; primaryScreen can
        // be null.
        if (QScreen* Screen = QGuiApplication::primaryScreen())
            move(Screen->availableGeometry().center() - QPoint(180, 95));
    }

    void accept() override
    {
        GuardedCall(this, QString(), [&] {
            if (ParseCustomRange(FromQ(StartEdit->text()), FromQ(EndEdit->text()), Anchor, Days)) {
                QDialog::accept();
                return;
            }
            // The dialog stays open for another try.
            ShowUserMessage(this, QStringLiteral("Custom date range"), QString::fromUtf8(InvalidCustomRangeMessage));
        });
    }

    QLineEdit* StartEdit = nullptr;
    QLineEdit* EndEdit = nullptr;
    // Stays 0 until accept has parsed a range, so read it and Days only after exec returned
    // Accepted.
    TDayNumber Anchor = 0;
    int32_t Days = 0;
};

} // namespace

bool ChooseCustomRange(QWidget* Parent, TDayNumber& Anchor, int32_t& CustomDays)
{
    TCustomRangeDialog Dialog(Parent, Anchor, CustomDays);
    if (Dialog.exec() != QDialog::Accepted)
        return false;
    Anchor = Dialog.Anchor;
    CustomDays = Dialog.Days;
    return true;
}
