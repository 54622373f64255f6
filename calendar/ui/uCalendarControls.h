#pragma once
// The calendar's themed controls, shared by the Calendar page, the event editor, the right-hand
// panel and the calendar settings: a drop-down choice whose closed height can be set exactly,
// the calendar choice with colour swatches, the painted calendar check box, the theme toggles,
// the mini month's expand button, the primary button, the event edit and suggestion list, and
// scroll boxes whose scroll bars follow the light or dark look. Each keeps a dark flag; the
// look is a palette and the Fusion style on the control itself (no native theme per window).
#include <QAbstractButton>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>

#include <vector>

// Gives Widget the dark or light calendar look: the Fusion style (so the palette is honoured
// whatever the desktop's style) and a palette for its frame, text, fields and scroll bars.
void ApplyCalendarTheme(QWidget* Widget, bool Dark);

// Colours of a plain widget through its palette: the background (filled), the text, and a
// button's face and text.
void SetCalendarBackground(QWidget* W, const QColor& Color);
void SetCalendarTextColor(QWidget* W, const QColor& Color);
void SetCalendarButtonColors(QWidget* W, const QColor& Button, const QColor& Text);

// A drop-down list in the button colour; SetEventFieldHeight gives its closed box an exact
// total height.
class TCalendarViewChoice : public QComboBox {
    Q_OBJECT
public:
    explicit TCalendarViewChoice(QWidget* Parent = nullptr);
    // Dark: control 45, 58, 76 with text 240, 246, 255; light: white with 30, 42, 56.
    void SetDarkMode(bool ADark);
    bool DarkMode() const { return FDark; }
    // The closed box's whole height, kept through later moves and resizes.
    void SetEventFieldHeight(int AHeight);
    int EventFieldHeight() const { return FNativeHeight; }

protected:
    void ApplyTheme();
    void showPopup() override;

    bool FDark = false;
    int FNativeHeight = 0; // 0: the style's own height
};

// The editor's calendar picker: every row a 16 x 16 colour swatch and the calendar's name.
class TEventCalendarChoice : public TCalendarViewChoice {
    Q_OBJECT
public:
    explicit TEventCalendarChoice(QWidget* Parent = nullptr);
    void AddCalendar(const QString& AName, const QColor& AColor);
    // The rows' own colours: 29, 39, 53 (dark) or white behind 240, 246, 255 or 30, 42, 56.
    void SetCalendarTheme(bool ADark);
    bool DarkChoice() const { return FDarkChoice; }
    QColor ColorAt(int Index) const;

private:
    std::vector<QColor> FColors;
    bool FDarkChoice = false;
};

// One calendar row of the sidebar: an 18 x 18 box in the calendar's colour, ticked when
// checked, and the calendar's name. Space and clicks toggle it; OnChange follows every real
// change of Checked, from the user or from SetChecked.
class TCalendarCheckBox : public QAbstractButton {
    Q_OBJECT
public:
    explicit TCalendarCheckBox(QWidget* Parent = nullptr);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool AValue) { setChecked(AValue); }
    void SetCalendarColors(const QColor& ACalendar, const QColor& ABackground, const QColor& AText);
    QColor CalendarColor() const { return FCalendarColor; }
    QColor BackgroundColor() const { return FBackgroundColor; }
    QColor TextColor() const { return FTextColor; }

signals:
    void OnChange();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    QColor FCalendarColor;
    QColor FBackgroundColor;
    QColor FTextColor;
};

// "Overlay calendars" and "Dark mode"; their owner sets their colours.
class TCalendarThemeToggle : public QCheckBox {
    Q_OBJECT
public:
    explicit TCalendarThemeToggle(const QString& Text, QWidget* Parent = nullptr);
    // The box follows the look; the owner sets the colours behind and of the caption.
    void SetDarkMode(bool ADark);
    bool DarkMode() const { return FDark; }

private:
    bool FDark = false;
};

// The mini month's "^" (expanded) / "v" (collapsed) button.
class TMiniExpandButton : public QPushButton {
    Q_OBJECT
public:
    explicit TMiniExpandButton(QWidget* Parent = nullptr);
    void SetTextColor(const QColor& AColor);
    void SetExpanded(bool AExpanded);
    bool Expanded() const { return FExpanded; }

private:
    QColor FTextColor;
    bool FExpanded = false;
};

// "New Event" and the empty calendar page's add button.
class TCalendarPrimaryButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
};

class TCalendarEventEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    void SetDarkMode(bool ADark) { FDark = ADark; }
    bool DarkMode() const { return FDark; }

private:
    bool FDark = false;
};

class TCalendarSuggestionList : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
    void SetDarkMode(bool ADark);
    bool DarkMode() const { return FDark; }

private:
    bool FDark = false;
};

// A scroll box whose scroll bars follow the look.
class TCalendarScrollBox : public QScrollArea {
    Q_OBJECT
public:
    explicit TCalendarScrollBox(QWidget* Parent = nullptr);
    void SetDarkMode(bool ADark);
    bool DarkMode() const { return FDark; }

private:
    bool FDark = false;
};

// The holder of the calendar canvas: the canvas paints every pixel itself, so nothing behind it
// is erased first and nothing flickers.
class TCalendarGridScrollBox : public TCalendarScrollBox {
    Q_OBJECT
public:
    explicit TCalendarGridScrollBox(QWidget* Parent = nullptr);
};
