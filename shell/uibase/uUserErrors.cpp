/*
 * Puts errors and notices in front of the user, or on the diagnostic channel when no dialog could
 * be answered. Both dialog functions decide this before they build a box, because exec() would
 * wait for a click that cannot come.
 */
#include "uUserErrors.h"

#include "uDiagnostics.h"

#include <QGuiApplication>
#include <QMessageBox>

bool NoInteractiveDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void ShowUserMessage(QWidget* parent, const QString& title, const QString& text)
{
    if (NoInteractiveDisplay() || !qApp) {
        WriteDiagnostic("Lumivane: " + FromQ(text));
        return;
    }
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    // Without this, Qt guesses the format and could render markup found in the text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void ShowUserError(QWidget* parent, const QString& prefix, const std::string& message)
{
    const QString text = prefix + ToQ(message);
    if (NoInteractiveDisplay() || !qApp) {
        WriteDiagnostic(FromQ(text));
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Lumivane"), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void WriteExceptionDiagnostic(const std::string& prefix, const std::exception* e)
{
    // GuardedTick passes null for an exception not derived from std::exception.
    WriteDiagnostic(prefix + (e ? e->what() : "Unknown error."));
}
