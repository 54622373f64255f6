/*
 * Draws the shell's own widgets by hand: a page switcher, an empty-calendar panel, a position
 * chooser, toolbar buttons, draggable account rows, sidebar buttons with badges, and provider
 * cards. The chooser, buttons, rows and cards read SidebarUsesDarkTheme each time they paint,
 * while the empty-calendar panel keeps its own flag. Icons enter through SetButtonIcon or a row's
 * LoadIcon. Both record a failed load, and painting then falls back to letters from the widget's
 * text. A sidebar button may load its file again while painting, when the size it needs differs
 * from the one it holds.
 */
#include "uShellControls.h"

#include "uCalendarControls.h"
#include "uIconImages.h"
#include "uPaths.h"
#include "uServiceRegistry.h"
#include "uSvgIconRenderer.h"
#include "uUserErrors.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

// A plain flag with no change notification: the widgets pick up a new value at their next paint,
// so code that changes it must also have them repainted.
bool SidebarUsesDarkTheme = false;

namespace {

// Dark background, also used as the fixed page colour of the page switcher.
const QColor kNavy(12, 25, 42);

// Top of the first position item's click band: the band is centred on the painted circle.
constexpr int kFirstItemBand = 166 + 8 - 18;
// Light background, the counterpart of kNavy in the widgets that follow SidebarUsesDarkTheme.
const QColor kSand(242, 239, 231);

QFont Lato(int pointSize, bool bold = false)
{
    QFont f(QStringLiteral("Lato"));
    f.setPointSize(pointSize);
    f.setBold(bold);
    return f;
}

// The rectangle from (x1, y1) up to, not including, (x2, y2).
QRect Span(int x1, int y1, int x2, int y2)
{
    // QRect built from two points includes both corners, hence the minus one: Span(0, 0, 10, 10)
    // is 10 pixels wide, not 11.
    return QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1));
}

// A rounded rectangle whose corner ellipse is `corner` pixels wide, filled and outlined.
void RoundRect(QPainter& p, int x1, int y1, int x2, int y2, int corner, const QColor& fill, const QColor& line)
{
    // The half-pixel inset centres the one-pixel outline on pixel centres, so it stays inside the
    // given bounds: from 3 to 13 the path runs from 3.5 to 12.5 and the pen covers exactly 3 to
    // 13. Save and restore keep the caller's pen, brush and render hints as they were.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(line, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(x1 + 0.5, y1 + 0.5, x2 - x1 - 1, y2 - y1 - 1), corner / 2.0, corner / 2.0);
    p.restore();
}

void Ellipse(QPainter& p, int x1, int y1, int x2, int y2, const QColor& fill, const QPen& pen)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(pen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(x1 + 0.5, y1 + 0.5, x2 - x1 - 1, y2 - y1 - 1));
    p.restore();
}

QString ServicesAsset(const char* name)
{
    return ToQ(AssetsPath("services/")) + QLatin1String(name);
}

// Loads an asset at most once into the caller's image, which serves as the cache. On a missing or
// unreadable file it returns false and the image stays null, so the next paint tries again.
bool LoadAsset(QImage& image, const char* name)
{
    if (!image.isNull())
        return true;
    const QString path = ServicesAsset(name);
    if (!QFileInfo::exists(path))
        return false;
    return image.load(path, "PNG");
}

} // namespace

// ---- page switcher ----

TLumivanePageControl::TLumivanePageControl(QWidget* parent) : QWidget(parent)
{
    // Without auto-fill the palette's Window colour would not be painted for this child widget.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kNavy);
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// The old page is hidden before the new one is shown, so the layout does not have to fit both at
// once; hidden widgets take no space in it. Null is accepted and leaves no page showing.
void TLumivanePageControl::SetActivePage(TLumivanePage* Page)
{
    if (Page == FActivePage)
        return;
    if (FActivePage)
        FActivePage->hide();
    FActivePage = Page;
    if (FActivePage)
        FActivePage->show();
}

TLumivanePage::TLumivanePage(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kNavy);
    setPalette(pal);
    // An explicit hide keeps the page hidden when its parent is shown; it appears only once
    // something shows it, normally SetActivePage.
    hide();
}

void TLumivanePage::SetPageControl(TLumivanePageControl* PageControl)
{
    // setParent hides a widget, so whether this page is the control's active one is worked out
    // first and applied again at the end. With a null control the page ends up without a parent
    // and hidden.
    const bool wasVisible = PageControl && PageControl->ActivePage() == this;
    setParent(PageControl);
    if (PageControl)
        PageControl->layout()->addWidget(this);
    setVisible(wasVisible);
}

// ---- calendar empty state ----

TComboWelcomePanel::TComboWelcomePanel(QWidget* parent) : QWidget(parent), FButton(new TCalendarPrimaryButton(this))
{
    setObjectName(QStringLiteral("ComboWelcome"));
    FButton->setObjectName(QStringLiteral("AddFirstCalendar"));
    FButton->setText(QStringLiteral("Add your first calendar"));
    FButton->setProperty("Tag", 3);
}

void TComboWelcomePanel::SetDarkMode(bool Value)
{
    FDark = Value;
    update();
}

// The text block is centred and at most 570 pixels wide, with 20-pixel margins on narrower panels:
// a width of 800 gives 115 to 685, a width of 500 gives 20 to 480. Vertically it starts 95 pixels
// above the middle and ends 35 below it, which must stay clear of the button that resizeEvent
// places 70 below the middle.
void TComboWelcomePanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor bg = FDark ? kNavy : QColor(248, 249, 252);
    const QColor title = FDark ? QColor(Qt::white) : QColor(25, 39, 56);
    const QColor body = FDark ? QColor(177, 193, 213) : QColor(90, 108, 130);
    p.fillRect(rect(), bg);
    const int blockWidth = std::min(width() - 40, 570);
    const int top = height() / 2 - 95;
    const int left = (width() - blockWidth) / 2;
    const int right = (width() + blockWidth) / 2;
    p.setPen(title);
    p.setFont(Lato(21, true));
    p.drawText(Span(left, top, right, top + 42), Qt::AlignCenter | Qt::TextWordWrap,
               QStringLiteral("Add your first calendar"));
    p.setPen(body);
    p.setFont(Lato(11));
    p.drawText(Span(left, top + 52, right, top + 130), Qt::AlignCenter | Qt::TextWordWrap,
               QStringLiteral("Connect your calendars to see your events together in one place. Choose colors for "
                              "each calendar, browse your schedule, and create events."));
}

void TComboWelcomePanel::resizeEvent(QResizeEvent*)
{
    FButton->setGeometry((width() - 220) / 2, height() / 2 + 70, 220, 36);
}

// ---- service bar position ----

TSettingsPositionChoice::TSettingsPositionChoice(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Service bar position"));
}

// Ignores values outside 0 to 3 and the current value. It emits nothing, so setting the index from
// code does not raise Click; the mouse and key handlers emit that themselves.
void TSettingsPositionChoice::SetItemIndex(int Value)
{
    if (Value < 0 || Value > 3 || Value == FItemIndex)
        return;
    FItemIndex = Value;
    update();
}

void TSettingsPositionChoice::paintEvent(QPaintEvent*)
{
    const bool dark = SidebarUsesDarkTheme;
    const QColor bg = dark ? kNavy : kSand;
    const QColor text = dark ? QColor(240, 246, 255) : QColor(30, 43, 59);
    QPainter p(this);
    p.fillRect(rect(), bg);
    p.setPen(text);
    p.setFont(Lato(20, true));
    p.drawText(QRect(26, 28, width(), 40), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Appearance"));
    p.setFont(Lato(11));
    p.drawText(QRect(26, 84, width(), 30), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Service bar position"));
    static const char* const kLabels[] = {"Left", "Right", "Top", "Bottom"};
    for (int i = 0; i < 4; ++i) {
        // The 36-pixel step and the 166 start are repeated in kFirstItemBand and mousePressEvent,
        // so all three must change together or clicks will miss the painted circles.
        const int y = 166 + 36 * i;
        const bool selected = i == FItemIndex;
        Ellipse(p, 27, y, 43, y + 16, selected ? QColor(50, 113, 220) : bg, QPen(QColor(132, 154, 179), 1));
        if (selected)
            Ellipse(p, 32, y + 5, 38, y + 11, Qt::white, QPen(Qt::white, 1));
        p.setPen(text);
        p.drawText(QRect(54, y - 1, width() - 54, 24), Qt::AlignLeft | Qt::AlignTop, QLatin1String(kLabels[i]));
    }
}

void TSettingsPositionChoice::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    // Each item's band is 36 pixels high around its painted circle (y = 166 + 36 i .. + 16).
    if (e->button() == Qt::LeftButton && pos.y() >= kFirstItemBand) {
        const int item = (pos.y() - kFirstItemBand) / 36;
        if (item >= 0 && item <= 3 && pos.x() > 17 && pos.x() <= 240) {
            setFocus(Qt::MouseFocusReason);
            SetItemIndex(item);
            // Emitted even when the clicked item was already selected, so a listener must cope
            // with an unchanged index.
            emit Click();
            return;
        }
    }
    QWidget::mousePressEvent(e);
}

void TSettingsPositionChoice::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // Adding 3 modulo 4 steps back by one without going negative: from 0 it wraps to 3,
        // "Bottom". The forward step wraps from 3 to 0.
        SetItemIndex((FItemIndex + 3) % 4);
        emit Click();
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        SetItemIndex((FItemIndex + 1) % 4);
        emit Click();
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

// ---- workspace toolbar buttons ----

TWorkspaceActionButton::TWorkspaceActionButton(int Tag, QWidget* parent) : QAbstractButton(parent), FTag(Tag) {}

void TWorkspaceActionButton::paintEvent(QPaintEvent*)
{
    const bool dark = SidebarUsesDarkTheme;
    QPainter p(this);
    p.fillRect(rect(), dark ? kNavy : kSand);
    if (isDown() || isChecked()) {
        const QColor c = dark ? QColor(42, 65, 92) : QColor(215, 224, 233);
        RoundRect(p, 3, 3, width() - 3, height() - 3, 7, c, c);
    }
    // Set again here because RoundRect restores the painter's earlier hints when it returns.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(dark ? QColor(225, 233, 243) : QColor(38, 50, 65), 2));
    p.setBrush(Qt::NoBrush);
    // The shapes below use coordinates in an 18 by 18 box; this moves that box to the button's
    // centre, so a 40-pixel-wide button draws it from x = 11.
    p.translate((width() - 18) / 2, (height() - 18) / 2);
    // Tag 1 draws a calendar sheet and 3 a checklist; any other value gets the arrow pointing down
    // into a tray.
    if (FTag == 1) {
        p.drawRoundedRect(QRectF(0, 3, 18, 15), 1.5, 1.5);
        p.drawLine(0, 8, 18, 8);
        p.drawLine(5, 1, 5, 5);
        p.drawLine(13, 1, 13, 5);
    } else if (FTag == 3) {
        p.drawRoundedRect(QRectF(0, 1, 18, 17), 1.5, 1.5);
        p.drawPolyline(QPolygon({QPoint(4, 5), QPoint(6, 7), QPoint(9, 3)}));
        p.drawPolyline(QPolygon({QPoint(4, 12), QPoint(6, 14), QPoint(9, 10)}));
        p.drawLine(11, 6, 15, 6);
        p.drawLine(11, 13, 15, 13);
    } else {
        p.drawLine(9, 0, 9, 12);
        p.drawPolyline(QPolygon({QPoint(4, 8), QPoint(9, 13), QPoint(14, 8)}));
        p.drawPolyline(QPolygon({QPoint(0, 14), QPoint(0, 18), QPoint(18, 18), QPoint(18, 14)}));
    }
}

// ---- account and calendar rows ----

TAccountRow::TAccountRow(QWidget* parent) : QAbstractButton(parent)
{
    // Tracking delivers move events with no button held, which mouseMoveEvent needs to switch the
    // cursor over the drag handle.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

void TAccountRow::LoadIcon(const QString& FileName)
{
    // The old image is dropped first, so a failed load cannot leave the previous account's icon on
    // the row; paintEvent then draws the first two letters of the text instead.
    FIcon = QImage();
    FIconFailed = !GuardedTick("Lumivane: unable to load icon: ", [&] { FIcon = LoadIconImage(FileName, 32); });
    update();
}

// The handle is the left strip up to x = 32, around the painted dots. Calendar rows have a check
// box there and no handle, so presses on it act as ordinary button clicks.
bool TAccountRow::OnHandle(const QPoint& p) const
{
    return !CalendarMode && p.x() <= 32;
}

void TAccountRow::paintEvent(QPaintEvent*)
{
    const bool dark = SidebarUsesDarkTheme;
    QPainter p(this);
    const int w = width(), h = height();
    if (dark) {
        p.fillRect(rect(), kNavy);
        // The three images are loaded only when all of the files exist, and drawn only when all
        // are loaded and the row is at least as wide as both ends together. Otherwise the plain
        // navy fill remains. The ends keep their own size and the middle is stretched to fill the
        // gap.
        if (FLeft.isNull() || FMiddle.isNull() || FRight.isNull()) {
            const bool all = QFileInfo::exists(ServicesAsset("account-row-left.png"))
                && QFileInfo::exists(ServicesAsset("account-row-middle.png"))
                && QFileInfo::exists(ServicesAsset("account-row-right.png"));
            if (all) {
                LoadAsset(FLeft, "account-row-left.png");
                LoadAsset(FMiddle, "account-row-middle.png");
                LoadAsset(FRight, "account-row-right.png");
            }
        }
        if (!FLeft.isNull() && !FMiddle.isNull() && !FRight.isNull() && w >= FLeft.width() + FRight.width()) {
            p.drawImage(0, 0, FLeft);
            p.drawImage(QRect(FLeft.width(), 0, w - FLeft.width() - FRight.width(), h), FMiddle);
            p.drawImage(w - FRight.width(), 0, FRight);
        }
    } else {
        p.fillRect(rect(), kSand);
        RoundRect(p, 0, 0, w - 1, h - 1, 10, QColor(255, 254, 251), QColor(205, 202, 194));
    }

    if (CalendarMode) {
        p.setPen(QPen(dark ? QColor(139, 155, 176) : QColor(92, 108, 125), 1));
        p.setBrush(dark ? kNavy : QColor(Qt::white));
        p.drawRect(QRect(11, 19, 15, 15));
        if (CalendarVisible) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(dark ? QColor(99, 188, 255) : QColor(45, 104, 210), 2));
            p.drawPolyline(QPolygon({QPoint(13, 27), QPoint(17, 31), QPoint(25, 22)}));
            p.restore();
        }
    } else {
        const QColor dot = dark ? QColor(139, 155, 176) : QColor(125, 139, 154);
        for (int x : {20, 25})
            for (int y : {20, 25, 30})
                p.fillRect(QRect(x, y, 3, 3), dot);
    }

    // A row whose icon was not loaded and did not fail leaves this place empty; the lettered tile
    // is for failures only.
    if (!FIcon.isNull()) {
        p.drawImage(40, (h - FIcon.height()) / 2, FIcon);
    } else if (FIconFailed) {
        RoundRect(p, 40, (h - 32) / 2, 72, (h + 32) / 2, 10, QColor(45, 103, 169), QColor(45, 103, 169));
        p.setPen(Qt::white);
        p.setFont(Lato(10, true));
        p.drawText(QRect(40, (h - 32) / 2, 32, 32), Qt::AlignCenter, text().left(2));
    }
    // The colour dot spans x 67 to 77 and is drawn after the icon, so it overlaps the right edge
    // of the 32-pixel icon that starts at 40.
    if (CalendarMode)
        Ellipse(p, 67, 33, 77, 43, CalendarColor, QPen(CalendarColor, 1));

    p.setPen(dark ? QColor(Qt::white) : QColor(30, 43, 59));
    p.setFont(Lato(10));
    if (CalendarMode && !CalendarDetail.isEmpty()) {
        p.drawText(Span(83, 5, w - 12, 29), Qt::AlignLeft | Qt::AlignTop, text());
        p.setPen(dark ? QColor(165, 180, 198) : QColor(90, 103, 118));
        p.setFont(Lato(8));
        p.drawText(Span(83, 29, w - 12, h - 3), Qt::AlignLeft | Qt::AlignTop, CalendarDetail);
    } else {
        p.drawText(Span(83, 0, w - 12, h), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
}

void TAccountRow::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    // A press on the handle does not reach QAbstractButton, so the button does not go down and
    // releasing it gives no click. It only arms a drag, which starts once the pointer has moved
    // far enough.
    if (e->button() == Qt::LeftButton && OnHandle(pos)) {
        FDragArmed = true;
        FPressPos = pos;
        return;
    }
    QAbstractButton::mousePressEvent(e);
}

void TAccountRow::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    setCursor(OnHandle(pos) ? Qt::SizeAllCursor : Qt::PointingHandCursor);
    if (FDragArmed && (pos - FPressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // Disarmed before the signal, so DragStarted is raised once per press even if a slot runs
        // its own event loop, as QDrag::exec does.
        FDragArmed = false;
        emit DragStarted();
        return;
    }
    QAbstractButton::mouseMoveEvent(e);
}

void TAccountRow::mouseReleaseEvent(QMouseEvent* e)
{
    // A handle press released before the drag distance was reached ends here, without a click.
    if (FDragArmed) {
        FDragArmed = false;
        return;
    }
    QAbstractButton::mouseReleaseEvent(e);
}

// ---- sidebar buttons ----

QImage RenderBadgePill(int W)
{
    if (W < 1)
        return {};
    QImage image(W, 18, QImage::Format_RGBA64);
    // Centre of the right cap in sixteenths: for W = 26 it is 272. Samples between 144 and 272
    // have dx = 0 and depend on height alone.
    const int right = 16 * W - 144;
    for (int y = 0; y < 18; ++y) {
        auto* row = reinterpret_cast<QRgba64*>(image.scanLine(y));
        for (int x = 0; x < W; ++x) {
            int inside = 0;
            for (int j = 0; j < 8; ++j) {
                const int sx = 16 * x + 2 * j + 1;
                // The left cap is tested first, so a pill narrower than 18 pixels measures every
                // sample left of 9 pixels from the left cap centre.
                const int dx = sx < 144 ? 144 - sx : (sx > right ? sx - right : 0);
                for (int k = 0; k < 8; ++k) {
                    const int dy = 16 * y + 2 * k + 1 - 144;
                    if (dx * dx + dy * dy <= 20736)
                        ++inside;
                }
            }
            // Multiplying by 257 widens an 8-bit channel to 16 bits exactly (255 becomes 65535).
            // Coverage goes into alpha alone, as the format is not premultiplied: 64 samples give
            // 65535, 32 give 32767. Each pixel is written, which matters because a new QImage
            // starts uninitialised.
            row[x] = QRgba64::fromRgba64(224 * 257, 52 * 257, 52 * 257, static_cast<quint16>(inside * 65535 / 64));
        }
    }
    return image;
}

TSidebarButton::TSidebarButton(QWidget* parent) : QAbstractButton(parent) {}

bool TSidebarButton::event(QEvent* e)
{
    // A tool tip that looks like markup would be rendered as rich text; show it escaped instead.
    if (e->type() == QEvent::ToolTip) {
        const QString tip = toolTip();
        if (!tip.isEmpty() && Qt::mightBeRichText(tip)) {
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), Qt::convertFromPlainText(tip, Qt::WhiteSpaceNoWrap),
                               this);
            return true;
        }
    }
    return QAbstractButton::event(e);
}

void TSidebarButton::SetGlyph(const QImage& Glyph)
{
    FGlyph = Glyph;
    update();
}

// The pill depends only on its width, so it is kept until a count needs another width; counts of
// equal text width share one image.
void TSidebarButton::PrepareBadge(int W)
{
    if (!FBadgeImage.isNull() && FBadgeImage.width() == W)
        return;
    FBadgeImage = RenderBadgePill(W);
}

// Size must be the size the icon was loaded at, because paintEvent reloads the file when it
// differs from the size it wants. No repaint is requested here; the caller does that.
void TSidebarButton::SetScaledIcon(const QImage& Icon, int Size)
{
    FScaledIcon = Icon;
    FIconSize = Size;
}

void TSidebarButton::paintEvent(QPaintEvent*)
{
    const bool dark = SidebarUsesDarkTheme;
    QPainter p(this);
    const int w = width(), h = height();
    p.fillRect(rect(), dark ? QColor(8, 19, 34) : kSand);
    if (isDown() || isChecked())
        p.fillRect(QRect(0, 13, 3, h - 26), QColor(112, 175, 255));

    // A failed icon takes this branch even when an older glyph is still stored. Without a failure
    // the whole text is drawn, not just two letters.
    if (FGlyph.isNull() || FIconFailed) {
        RoundRect(p, (w - 48) / 2, 5, (w + 48) / 2, 53, 14, QColor(45, 103, 169), QColor(45, 103, 169));
        p.setPen(Qt::white);
        p.setFont(Lato(13, true));
        // An icon that could not be read shows the name's first two letters instead.
        p.drawText(rect(), Qt::AlignCenter, FIconFailed ? text().left(2) : text());
    } else {
        // The icon follows the button's width within limits: 58 gives 50, 36 gives 32 rather than
        // 28.
        const int size = std::clamp(w - 8, 32, 50);
        int loadSize = size;
        // These files are loaded at device resolution so they stay sharp: size 50 at a ratio of
        // 1.5 loads 75 pixels, which land on 75 device pixels. The result is capped at 1024 and
        // does not fall below the logical size.
        if (IsPrototypeSvgIcon(FIconFile)) {
            const int scaled = static_cast<int>(std::lround(size * devicePixelRatioF()));
            loadSize = std::max(size, std::min(scaled, 1024));
        }
        if (!FIconFile.isEmpty() && FIconSize != loadSize) {
            // Recorded before loading, so a file that fails is not read again on every paint. This
            // paint still shows the stored glyph; the requested update then draws the letters.
            FIconSize = loadSize;
            FScaledIcon = QImage();
            if (!GuardedTick("Lumivane: unable to load icon: ",
                             [&] { FScaledIcon = LoadIconImage(FIconFile, loadSize); })) {
                FIconFailed = true;
                update();
            }
        }
        const QRect target((w - size) / 2, (h - size) / 2, size, size);
        if (!FScaledIcon.isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform, loadSize != size);
            p.drawImage(target, FScaledIcon);
        } else {
            p.drawImage((w - FGlyph.width()) / 2, (h - FGlyph.height()) / 2, FGlyph);
        }
    }

    // Drawn after the icon so that the indicators lie on top of it. A count of zero or below shows
    // nothing, and neither does dot mode when its image cannot be loaded.
    if (ShowUnreadCount && UnreadCount > 0) {
        if (DotIndicator) {
            if (LoadAsset(FDotImage, "unread-dot.png"))
                p.drawImage(w - FDotImage.width(), 0, FDotImage);
        } else {
            const QString count = QString::number(UnreadCount);
            const QFont font = Lato(8, true);
            const QFontMetrics fm(font);
            // Four pixels of padding on each side: a count 14 pixels wide gives a pill of 22. On a
            // 60-pixel button the pill starts at 37 and the digits at 41, leaving one free pixel
            // at the right edge.
            const int pill = fm.horizontalAdvance(count) + 8;
            PrepareBadge(pill);
            p.drawImage(w - pill - 1, 1, FBadgeImage);
            p.setFont(font);
            p.setPen(Qt::white);
            // Drawing at a point takes the text's baseline, hence the ascent; the extra 1 matches
            // the pill's top offset.
            p.drawText(QPoint(w - pill + 3, (18 - fm.height()) / 2 + 1 + fm.ascent()), count);
        }
    }
    // Any nonzero state draws the same mark; the individual bits are not told apart here.
    if (MediaCaptureState != 0)
        Ellipse(p, 2, 2, 15, 15, QColor(218, 51, 47), QPen(Qt::white, 1));
}

// ---- provider cards ----

TServiceCard::TServiceCard(QWidget* parent) : QAbstractButton(parent) {}

void TServiceCard::paintEvent(QPaintEvent*)
{
    const bool dark = SidebarUsesDarkTheme;
    QPainter p(this);
    const int w = width(), h = height();
    if (dark) {
        p.fillRect(rect(), kNavy);
        // Without the image the card keeps the plain navy fill.
        if (LoadAsset(FBackground, "service-card.png"))
            p.drawImage(rect(), FBackground);
    } else {
        p.fillRect(rect(), kSand);
        RoundRect(p, 0, 0, w - 1, h - 1, 14, QColor(255, 254, 251), QColor(205, 202, 194));
    }
    if (FGlyph.isNull()) {
        RoundRect(p, (w - 48) / 2, 8, (w + 48) / 2, 56, 14, QColor(46, 100, 166), QColor(46, 100, 166));
        p.setPen(Qt::white);
        p.setFont(Lato(18, true));
        p.drawText(QRect(0, 14, w, 40), Qt::AlignHCenter | Qt::AlignTop, text().left(1));
    } else {
        p.drawImage((w - FGlyph.width()) / 2, 8, FGlyph);
    }
    p.setFont(Lato(10));
    const QFontMetrics fm(p.font());
    // Measured from the text itself, so the dark fill below covers only the area behind the
    // caption and not the whole card width.
    const QRect caption((w - fm.horizontalAdvance(text())) / 2, 67, fm.horizontalAdvance(text()), fm.height());
    if (dark) {
        p.fillRect(caption, QColor(25, 39, 58));
        p.setPen(isEnabled() ? QColor(Qt::white) : QColor(157, 171, 190));
    } else {
        p.setPen(isEnabled() ? QColor(30, 43, 59) : QColor(140, 140, 140));
    }
    p.drawText(caption, Qt::AlignCenter, text());
}

// ---- icon helpers ----

int ProviderIndex(const std::string& Id)
{
    for (std::size_t i = 0; i < ProviderIds.size(); ++i)
        if (Id == ProviderIds[i])
            return static_cast<int>(i);
    return -1;
}

QString IconFilename(const QString& Name)
{
    return ResolveIconFile(ToQ(AssetsPath("services/")) + Name);
}

// Gives a button the icon from a file. A null button or a missing file changes nothing, so the
// earlier icon stays. A file that exists but cannot be read marks a sidebar button as failed,
// while other buttons keep what they had.
void SetButtonIcon(QAbstractButton* Button, const QString& FileName)
{
    if (!Button)
        return;
    const QString resolved = ResolveIconFile(FileName);
    if (!QFileInfo::exists(resolved))
        return;
    if (auto* sidebar = qobject_cast<TSidebarButton*>(Button)) {
        sidebar->FIconFile = FileName;
        // Zero matches no size that paintEvent asks for (at least 32), so the next paint reloads
        // from the new file unless SetScaledIcon below records a fitting size.
        sidebar->FIconSize = 0;
    }
    constexpr int GlyphSize = 50;
    QImage image;
    const bool loaded = GuardedTick("Lumivane: unable to load icon: ", [&] { image = LoadIconImage(FileName, GlyphSize); });
    if (auto* sidebar = qobject_cast<TSidebarButton*>(Button)) {
        // Set on success too, which clears the mark left by an earlier failure; otherwise the
        // button would go on showing letters.
        sidebar->FIconFailed = !loaded;
        sidebar->update();
    }
    if (image.isNull())
        return;
    if (auto* sidebar = qobject_cast<TSidebarButton*>(Button)) {
        sidebar->SetGlyph(image);
        // The first paint at the usual size needs no second read of the file.
        sidebar->SetScaledIcon(image, GlyphSize);
    } else if (auto* card = qobject_cast<TServiceCard*>(Button))
        card->SetGlyph(image);
    else
        Button->setIcon(QIcon(QPixmap::fromImage(image)));
    Button->update();
}
