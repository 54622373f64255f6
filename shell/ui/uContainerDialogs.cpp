/*
 * Puts the window's notices and questions on screen as modal boxes over `parent_`, each holding
 * its caller until it is answered. ShowMessage leaves the choice of output to ShowUserMessage; the
 * others ask NoInteractiveDisplay first, since a modal loop that nobody can answer would not
 * return.
 */
#include "uContainerDialogs.h"

#include "uUserErrors.h"

#include <QInputDialog>
#include <QMessageBox>

void TQtContainerDialogs::ShowMessage(const QString& text)
{
    ShowUserMessage(parent_, QStringLiteral("Lumivane"), text);
}

void TQtContainerDialogs::ShowWarning(const QString& text)
{
    if (NoInteractiveDisplay()) {
        ShowUserMessage(parent_, QStringLiteral("Lumivane"), text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Lumivane"), text, QMessageBox::Ok, parent_);
    // Without this Qt guesses the format, and a text that looks like HTML would be rendered as
    // markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TQtContainerDialogs::ShowErrorBox(const QString& text)
{
    if (NoInteractiveDisplay())
        return;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Lumivane"), text, QMessageBox::Ok, parent_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool TQtContainerDialogs::Confirm(const QString& title, const QString& text)
{
    if (NoInteractiveDisplay())
        return false;
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent_);
    box.setTextFormat(Qt::PlainText);
    // Escape counts as No, the box's only rejecting button.
    return box.exec() == QMessageBox::Yes;
}

bool TQtContainerDialogs::InputText(const QString& title, const QString& prompt, QString& value)
{
    if (NoInteractiveDisplay())
        return false;
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, title, prompt, QLineEdit::Normal, value, &ok);
    // `value` is also the initial text, so a cancelled box leaves it as it was.
    if (ok)
        value = text;
    return ok;
}
