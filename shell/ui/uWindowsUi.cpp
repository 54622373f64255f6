/*
 * Supplies the light and dark look of the bars and the settings controls: it reads the desktop's
 * colour preference, hints the X11 window frame, and paints a toolbar button and an address field.
 * The two widgets keep just a dark flag and look their colours up in WindowsBarPalette when
 * painting, so SetDark is enough to recolour them. Nothing here follows later changes of the
 * desktop's preference; the caller has to ask again and pass the result on.
 */
#include "uWindowsUi.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QEnterEvent>
#include <QFontInfo>
#include <QGuiApplication>
#include <qguiapplication_platform.h>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleFactory>

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

bool PortalColorSchemeIsDark(const QVariant& reply)
{
    QVariant v = reply;
    // The portal's Read can wrap the value in more than one variant. At most four layers are
    // removed, so a deeper nesting ends as a type mismatch and counts as not dark.
    for (int depth = 0; depth < 4 && v.canConvert<QDBusVariant>() && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        v = qvariant_cast<QDBusVariant>(v).variant();
    if (v.metaType() != QMetaType::fromType<uint>())
        return false;
    // In the portal's setting 1 means prefer dark; 0 (no preference) and 2 (prefer light) both
    // give false.
    return v.toUInt() == 1;
}

bool WindowsAppsUseDarkMode()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Blocks the calling thread, hence the limit of 200 ms. A timeout or an error reply counts as
    // light.
    const QDBusMessage answer = bus.call(call, QDBus::Block, 200);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return false;
    return PortalColorSchemeIsDark(answer.arguments().constFirst());
}

void ApplyWindowsTitleBarTheme(QWidget* window, bool dark)
{
    // Only X11 has a theme-variant hint; there is nothing to ask for anywhere else.
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    // Waits for the server's reply on each call. The 0 asks the server to create a name it does
    // not know yet. The reply is allocated by xcb and must be released with free; a null one
    // becomes XCB_ATOM_NONE.
    auto atom = [c](const char* name) -> xcb_atom_t {
        xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
        const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    };
    const xcb_atom_t variant = atom("_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return;
    const char* value = dark ? "dark" : "light";
    // The hint belongs on the top-level window, hence window(); winId creates the native window if
    // there is none yet. Format 8 counts bytes without the terminating zero: 4 for "dark", 5 for
    // "light".
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->window()->winId()), variant, utf8,
                        8, static_cast<uint32_t>(std::strlen(value)), value);
    // xcb buffers requests, so without a flush the change could stay unsent until something else
    // is sent.
    xcb_flush(c);
}

void ApplyWindowsSettingsControl(QWidget* control)
{
    if (!control)
        return;
    // One unthemed style for every such control, alive as long as the application.
    static QStyle* plain = [] {
        QStyle* s = QStyleFactory::create(QStringLiteral("Fusion"));
        // QWidget::setStyle does not take ownership, so the application object becomes the parent
        // and deletes the style.
        if (s && qApp)
            s->setParent(qApp);
        return s;
    }();
    control->setAttribute(Qt::WA_OpaquePaintEvent, true);
    control->setAutoFillBackground(true);
    if (plain)
        control->setStyle(plain);
    // Called for its side effect: asking for the id gives the control a native window of its own.
    control->winId();
}

const TWindowsBarPalette& WindowsBarPalette(bool dark)
{
    // The colours are positional, so their order has to match TWindowsBarPalette. Both tables are
    // built on the first call and last as long as the program, so the returned reference may be
    // kept.
    static const TWindowsBarPalette light{QColor(242, 239, 231), QColor(215, 224, 233), QColor(28, 28, 28),
                                          QColor(155, 155, 155), QColor(242, 239, 231), QColor(255, 255, 255),
                                          QColor(196, 196, 196), QColor(28, 28, 28)};
    static const TWindowsBarPalette darkPalette{QColor(12, 25, 42), QColor(42, 65, 92), QColor(242, 242, 242),
                                                QColor(125, 125, 125), QColor(12, 25, 42), QColor(48, 48, 48),
                                                QColor(78, 78, 78), QColor(242, 242, 242)};
    return dark ? darkPalette : light;
}

// ---- Toolbar button -----------------------------------------------------------------------

TWindowsToolbarButton::TWindowsToolbarButton(QWidget* parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover, true);
    // A click leaves the keyboard focus where it was, for instance in an address field.
    setFocusPolicy(Qt::NoFocus);
}

void TWindowsToolbarButton::SetDark(bool value)
{
    if (FDark == value)
        return;
    FDark = value;
    update();
}

QSize TWindowsToolbarButton::sizeHint() const { return QSize(32, 28); }

void TWindowsToolbarButton::enterEvent(QEnterEvent* e)
{
    QAbstractButton::enterEvent(e);
    // paintEvent reads the hover state through underMouse, so entering and leaving each need a
    // repaint.
    update();
}

void TWindowsToolbarButton::leaveEvent(QEvent* e)
{
    QAbstractButton::leaveEvent(e);
    update();
}

void TWindowsToolbarButton::paintEvent(QPaintEvent*)
{
    const TWindowsBarPalette& p = WindowsBarPalette(FDark);
    QPainter painter(this);
    painter.fillRect(rect(), p.ButtonBackground);
    // Hovering and pressing share one highlight; a disabled button shows neither.
    if (isEnabled() && (underMouse() || isDown())) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(p.ButtonHover);
        painter.setBrush(p.ButtonHover);
        // Corner size 7 × 7 is the ellipse's diameter.
        painter.drawRoundedRect(QRectF(2, 3, width() - 4, height() - 6), 3.5, 3.5);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    painter.setFont(font());
    painter.setPen(isEnabled() ? p.ButtonText : p.ButtonTextDisabled);
    const QFontMetrics fm(font());
    // A text wider than the button gets a negative offset: 35 pixels in a width of 32 give x = -3
    // / 2 = -1, and both ends are cut off.
    const int tw = fm.horizontalAdvance(text());
    const int th = fm.height();
    // Integer division rounds towards zero, as the layout asks.
    const int x = (width() - tw) / 2;
    const int y = (height() - th) / 2;
    painter.drawText(QRect(x, y, tw, th), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text());
}

// ---- Address host -------------------------------------------------------------------------

QRect AddressEditGeometry(int width, int height, int fontHeight)
{
    // The height is the text plus 4, limited so that 4 pixels stay free above and below, as in the
    // painted field. A host of 300 x 32 with font height 13 gives h = 17, w = 278 and the
    // rectangle (11, 7, 278, 17). The sign of the font height does not matter.
    int h = std::abs(fontHeight) + 4;
    if (h > height - 8)
        h = height - 8;
    // A host of 8 pixels or less would give no height at all: height 6 yields -2, which is raised
    // to 1.
    if (h < 1)
        h = 1;
    int w = width - 22;
    if (w < 1)
        w = 1;
    return QRect(11, (height - h) / 2, w, h);
}

TWindowsAddressHost::TWindowsAddressHost(QWidget* parent) : QWidget(parent), FEdit(new QLineEdit(this))
{
    FEdit->setFrame(false);
    FEdit->setFont(QFont(QStringLiteral("Lato"), 10));
    SetDark(false);
    FDark = false;
}

void TWindowsAddressHost::SetDark(bool value)
{
    // No early return for an equal value, because the constructor relies on this call to give the
    // edit its first colours.
    FDark = value;
    const TWindowsBarPalette& p = WindowsBarPalette(value);
    // Works on a copy of the current palette, so roles other than Base and Text keep their
    // colours.
    QPalette pal = FEdit->palette();
    pal.setColor(QPalette::Base, p.AddressField);
    pal.setColor(QPalette::Text, p.EditText);
    FEdit->setPalette(pal);
    update();
}

void TWindowsAddressHost::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The font is set in points, for which QFont::pixelSize would return -1; QFontInfo reports the
    // pixel size really used.
    FEdit->setGeometry(AddressEditGeometry(width(), height(), QFontInfo(FEdit->font()).pixelSize()));
}

void TWindowsAddressHost::paintEvent(QPaintEvent*)
{
    const TWindowsBarPalette& p = WindowsBarPalette(FDark);
    QPainter painter(this);
    // Fills the whole host first, since the rounded field leaves its corners and margins
    // uncovered.
    painter.fillRect(rect(), p.AddressBackground);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(p.AddressBorder);
    painter.setBrush(p.AddressField);
    // The field starts 2 pixels from the sides and the edit 11, so the square edit stays clear of
    // the rounded corners.
    painter.drawRoundedRect(QRectF(2, 4, width() - 4, height() - 8), 4, 4);
}
