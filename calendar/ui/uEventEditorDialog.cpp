/*
 * Gives the calendar's modal forms their font and colours, and builds on such a form the
 * three-button question about a recurring event, whose answer travels back as the modal result.
 */
#include "uEventEditorDialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

TEventEditorDialog::TEventEditorDialog(QWidget* Owner, const TCalendarPalette& Palette)
    : QDialog(Owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setFont(QFont(QStringLiteral("Lato")));
    QPalette P = palette();
    P.setColor(QPalette::Window, Palette.Background);
    P.setColor(QPalette::WindowText, Palette.Foreground);
    setPalette(P);
    // Without this a child widget need not paint its own Window colour; the palette set above
    // supplies it.
    setAutoFillBackground(true);
}

int ChooseRecurringScope(QWidget* Owner, const TCalendarPalette& Palette, const QString& ActionName)
{
    TEventEditorDialog Form(Owner, Palette);
    Form.setObjectName(QStringLiteral("RecurringScope"));
    Form.setWindowTitle(ActionName + QStringLiteral(" recurring event"));
    Form.setFixedSize(440, 140);
    auto* Question = new QLabel(&Form);
    Question->setTextFormat(Qt::PlainText);
    Question->setWordWrap(true);
    Question->setText(ActionName + QStringLiteral(" only this occurrence, or the entire series?"));
    Question->setGeometry(20, 18, 400, 50);
    const struct {
        const char* Caption;
        int Left, Width, Result;
    } Buttons[] = {{"This occurrence", 20, 125, RecurringScopeOccurrence},
                   {"Entire series", 155, 125, RecurringScopeSeries},
                   {"Cancel", 300, 120, RecurringScopeCancel}};
    for (const auto& B : Buttons) {
        auto* Button = new QPushButton(QString::fromUtf8(B.Caption), &Form);
        Button->setGeometry(B.Left, 87, B.Width, 32);
        // Push buttons in a QDialog are auto-default unless told otherwise, so Enter could pick a
        // scope without a deliberate choice.
        Button->setAutoDefault(false);
        const int Result = B.Result;
        QObject::connect(Button, &QPushButton::clicked, &Form, [&Form, Result] { Form.done(Result); });
    }
    // Half of the fixed 440 by 140 size is subtracted, so the form's middle lands on the screen's
    // middle.
    if (QScreen* Screen = QGuiApplication::primaryScreen())
        Form.move(Screen->availableGeometry().center() - QPoint(220, 70));
    // Escape ends exec with QDialog::Rejected, which is 0 and none of the three constants, so the
    // return below maps it to RecurringScopeCancel (2).
    const int Result = Form.ShowEventModal();
    // Closing the form (or Escape) counts as Cancel.
    return Result == RecurringScopeOccurrence || Result == RecurringScopeSeries ? Result : RecurringScopeCancel;
}
