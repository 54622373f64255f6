#pragma once
// Desktop glue shared by the shell: the desktop's dark-mode preference, the window title-bar
// theme, opaque unthemed settings controls, and the two owner-drawn controls of a service
// view's bottom bar.
#include <QAbstractButton>
#include <QColor>
#include <QLineEdit>
#include <QRect>
#include <QVariant>
#include <QWidget>

// True when the desktop prefers a dark colour scheme: the XDG desktop portal's
// org.freedesktop.appearance color-scheme is 1. No portal, no session bus, no answer within a
// short time, or any other value: false (light).
bool WindowsAppsUseDarkMode();

// The rule behind WindowsAppsUseDarkMode, on the portal's reply (a variant that may hold
// further variants): dark only for the unsigned value 1.
bool PortalColorSchemeIsDark(const QVariant& reply);

// Asks the window manager to draw `window`'s title bar dark or light. On X11 this sets the
// window's _GTK_THEME_VARIANT property, which window managers that know it honour; elsewhere
// (Wayland, offscreen) there is no such request and nothing happens. Failures are ignored.
void ApplyWindowsTitleBarTheme(QWidget* window, bool dark);

// Makes `control` paint its whole area in its own palette, without the desktop style's theme.
// Nothing for nullptr.
void ApplyWindowsSettingsControl(QWidget* control);

// Colours of the bottom bar's controls.
struct TWindowsBarPalette {
    QColor ButtonBackground, ButtonHover, ButtonText, ButtonTextDisabled;
    QColor AddressBackground, AddressField, AddressBorder, EditText;
};
const TWindowsBarPalette& WindowsBarPalette(bool dark);

class TWindowsToolbarButton : public QAbstractButton {
public:
    explicit TWindowsToolbarButton(QWidget* parent = nullptr);
    bool Dark() const { return FDark; }
    void SetDark(bool value);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    bool FDark = false;
};

// The edit's place inside an address host of `width` × `height` whose edit font is
// `fontHeight` pixels high.
QRect AddressEditGeometry(int width, int height, int fontHeight);

class TWindowsAddressHost : public QWidget {
public:
    explicit TWindowsAddressHost(QWidget* parent = nullptr);
    bool Dark() const { return FDark; }
    void SetDark(bool value);
    QLineEdit* Edit() const { return FEdit; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    bool FDark = false;
    QLineEdit* FEdit;
};
