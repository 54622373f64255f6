#pragma once
// The user-facing exception boundary. Nothing may escape a Qt slot, event handler or timer
// (Qt would end the program), so every such entry point runs its work through one of these.
#include <QString>
#include <QWidget>

#include <exception>
#include <string>
#include <utility>

// UTF-8 std::string <-> QString at the boundary between core and widgets.
inline QString ToQ(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string FromQ(const QString& s) { return s.toUtf8().toStdString(); }

// True where nobody could answer a dialog (QT_QPA_PLATFORM=offscreen or minimal).
bool NoInteractiveDisplay();

// Shows `prefix` + `message` in a modal message box as plain text. Where no person could see
// it (see NoInteractiveDisplay) the same text goes to standard error instead.
void ShowUserError(QWidget* parent, const QString& prefix, const std::string& message);

// Shows a one-sentence refusal or notice (no prefix) the same way.
void ShowUserMessage(QWidget* parent, const QString& title, const QString& text);

// Runs `work`; an exception is shown behind `prefix` and false is returned.
template <typename F>
bool GuardedCall(QWidget* parent, const QString& prefix, F&& work) noexcept
{
    try {
        std::forward<F>(work)();
        return true;
    } catch (const std::exception& e) {
        try { ShowUserError(parent, prefix, e.what()); } catch (...) {}
    } catch (...) {
        try { ShowUserError(parent, prefix, "Unknown error."); } catch (...) {}
    }
    return false;
}

// For timer ticks and engine callbacks, where no dialog may open: an exception becomes one
// diagnostic line `prefix` + message on standard error.
void WriteExceptionDiagnostic(const std::string& prefix, const std::exception* e);

template <typename F>
bool GuardedTick(const std::string& prefix, F&& work) noexcept
{
    try {
        std::forward<F>(work)();
        return true;
    } catch (const std::exception& e) {
        WriteExceptionDiagnostic(prefix, &e);
    } catch (...) {
        WriteExceptionDiagnostic(prefix, nullptr);
    }
    return false;
}
