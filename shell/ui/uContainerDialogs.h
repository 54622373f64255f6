#pragma once
// The message boxes and questions of the main window behind one small interface, so that the
// window can be driven without a person (tests answer them) and so that none of them opens
// inside the scheduler tick.
#include <QString>

class QWidget;

class IContainerDialogs {
public:
    virtual ~IContainerDialogs() = default;
    // A one-sentence refusal or notice with an OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // A warning with one OK button.
    virtual void ShowWarning(const QString& text) = 0;
    // An error box where a person can see it; nothing otherwise (the caller has already written
    // the diagnostic line).
    virtual void ShowErrorBox(const QString& text) = 0;
    // A Yes/No question with a question icon; true only for Yes.
    virtual bool Confirm(const QString& title, const QString& text) = 0;
    // A one-line input box; false when cancelled.
    virtual bool InputText(const QString& title, const QString& prompt, QString& value) = 0;
};

// Modal Qt dialogs over `parent`; where nobody could answer (offscreen), messages go to standard
// error and questions are answered No / Cancel.
class TQtContainerDialogs : public IContainerDialogs {
public:
    explicit TQtContainerDialogs(QWidget* parent) : parent_(parent) {}
    void ShowMessage(const QString& text) override;
    void ShowWarning(const QString& text) override;
    void ShowErrorBox(const QString& text) override;
    bool Confirm(const QString& title, const QString& text) override;
    bool InputText(const QString& title, const QString& prompt, QString& value) override;

private:
    QWidget* parent_;
};
