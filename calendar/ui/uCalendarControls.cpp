/*
 * Themes the calendar's widgets by writing palette roles and one shared Fusion style onto the
 * widgets themselves. The SetDarkMode methods store a flag and pass it to ApplyCalendarTheme,
 * which rewrites most of the palette, so a control with colours of its own must set them after
 * that call. Views and scroll bars get calls of their own. The calendar picker and its row
 * delegate work as a pair: the delegate reads the theme flag, font, palette and row colours back
 * from the picker each time it paints.
 */
#include "uCalendarControls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>

namespace {

// The plain drop-down uses DarkControl for its closed box, while the calendar picker puts
// DarkPanel there, so the two differ only in the dark look.
const QColor DarkControl(45, 58, 76);
const QColor DarkText(240, 246, 255);
const QColor LightText(30, 42, 56);
const QColor DarkPanel(29, 39, 53);

// One Fusion style for every themed control, owned by the application.
QStyle* CalendarStyle()
{
    // The QPointer becomes null when the application deletes the style, so the pointer never
    // dangles and a later call can create a new one. Without an application the result is null,
    // and ApplyCalendarTheme then leaves the widget's style alone.
    static QPointer<QStyle> Style;
    if (!Style && qApp) {
        Style = QStyleFactory::create(QStringLiteral("Fusion"));
        if (Style)
            Style->setParent(qApp);
    }
    return Style;
}

// Rows of the calendar choice: a swatch and the name on the row's own colours.
class TCalendarChoiceDelegate : public QStyledItemDelegate {
public:
    // The choice is also the delegate's parent and deletes it, so Choice_ stays valid while rows
    // are painted.
    explicit TCalendarChoiceDelegate(TEventCalendarChoice* Choice) : QStyledItemDelegate(Choice), Choice_(Choice) {}

    // Paints the whole row without calling the base class, so nothing of the style's own selection
    // or focus drawing appears. A row for which ColorAt has no valid colour gets its background
    // only.
    void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const bool Dark = Choice_->DarkChoice();
        const bool Selected = Option.state & QStyle::State_Selected;
        const QRect R = Option.rect;
        const QColor Back = Selected ? (Dark ? QColor(49, 91, 133) : QColor(232, 240, 254))
                                     : Choice_->palette().color(QPalette::Base);
        P->fillRect(R, Back);
        const int Row = Index.row();
        if (Row >= 0 && Row < Choice_->count() && Choice_->ColorAt(Row).isValid()) {
            // Centres the swatch: a row 32 high leaves 8 pixels above and below it.
            const int Top = R.top() + (R.height() - 16) / 2;
            P->fillRect(QRect(R.left() + 8, Top, 16, 16), Choice_->ColorAt(Row));
            QFont Font = Choice_->font();
            Font.setFamily(QStringLiteral("Lato"));
            P->setFont(Font);
            P->setPen(Choice_->palette().color(QPalette::Text));
            // The name starts after an 8 pixel margin, the 16 pixel swatch and an 8 pixel gap;
            // taking 36 off the width keeps 4 pixels free on the right.
            const QRect Text(R.left() + 32, R.top(), R.width() - 36, R.height());
            const QString Name = QFontMetrics(Font).elidedText(Index.data().toString(), Qt::ElideRight, Text.width());
            P->drawText(Text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Name);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        return {QStyledItemDelegate::sizeHint(Option, Index).width(), 32};
    }

private:
    TEventCalendarChoice* Choice_;
};

} // namespace

void SetCalendarBackground(QWidget* W, const QColor& Color)
{
    QPalette P = W->palette();
    P.setColor(QPalette::Window, Color);
    W->setPalette(P);
    // A child widget does not paint its Window colour by default, so without this the new colour
    // would stay invisible.
    W->setAutoFillBackground(true);
}

// Sets both text roles because widgets differ in the one they draw with: labels use WindowText,
// edit fields and lists use Text.
void SetCalendarTextColor(QWidget* W, const QColor& Color)
{
    QPalette P = W->palette();
    P.setColor(QPalette::WindowText, Color);
    P.setColor(QPalette::Text, Color);
    W->setPalette(P);
}

// Setting a colour without naming a group writes the active, inactive and disabled groups alike,
// so this also replaces the dimmed disabled caption that ApplyCalendarTheme gives.
void SetCalendarButtonColors(QWidget* W, const QColor& Button, const QColor& Text)
{
    QPalette P = W->palette();
    P.setColor(QPalette::Button, Button);
    P.setColor(QPalette::ButtonText, Text);
    W->setPalette(P);
}

// Starts from the widget's current palette, so roles not named here survive, while earlier colours
// in the named roles are lost. A null widget is ignored.
void ApplyCalendarTheme(QWidget* Widget, bool Dark)
{
    if (!Widget)
        return;
    // Setting a style repolishes the widget, so it is skipped when already in place.
    // QWidget::setStyle does not reach child widgets and takes no ownership, hence the separate
    // calls for views and scroll bars and the application as the style's parent.
    if (QStyle* Style = CalendarStyle(); Style && Widget->style() != Style)
        Widget->setStyle(Style);
    QPalette P = Widget->palette();
    const QColor Window = Dark ? DarkPanel : QColor(237, 242, 248);
    const QColor Button = Dark ? DarkControl : QColor(Qt::white);
    const QColor Text = Dark ? DarkText : LightText;
    // Active and inactive get the same colours, so the look does not change when the window loses
    // the focus.
    for (const QPalette::ColorGroup Group : {QPalette::Active, QPalette::Inactive}) {
        P.setColor(Group, QPalette::Window, Window);
        P.setColor(Group, QPalette::WindowText, Text);
        P.setColor(Group, QPalette::Base, Dark ? DarkPanel : QColor(Qt::white));
        P.setColor(Group, QPalette::AlternateBase, Window);
        P.setColor(Group, QPalette::Text, Text);
        P.setColor(Group, QPalette::Button, Button);
        P.setColor(Group, QPalette::ButtonText, Text);
        P.setColor(Group, QPalette::Highlight, Dark ? QColor(49, 91, 133) : QColor(24, 104, 179));
        P.setColor(Group, QPalette::HighlightedText, Qt::white);
        P.setColor(Group, QPalette::Light, Dark ? QColor(70, 86, 108) : QColor(Qt::white));
        P.setColor(Group, QPalette::Mid, Dark ? QColor(46, 61, 80) : QColor(207, 216, 227));
        P.setColor(Group, QPalette::Dark, Dark ? QColor(12, 25, 42) : QColor(160, 172, 186));
    }
    P.setColor(QPalette::Disabled, QPalette::WindowText, Dark ? QColor(120, 134, 152) : QColor(140, 150, 162));
    P.setColor(QPalette::Disabled, QPalette::ButtonText, Dark ? QColor(120, 134, 152) : QColor(140, 150, 162));
    Widget->setPalette(P);
}

// ---- TCalendarViewChoice ----

TCalendarViewChoice::TCalendarViewChoice(QWidget* Parent) : QComboBox(Parent)
{
    // The width hint follows the minimum contents length and not the longest entry, so a long name
    // cannot widen the box.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ApplyTheme();
}

void TCalendarViewChoice::SetDarkMode(bool ADark)
{
    FDark = ADark;
    ApplyTheme();
}

void TCalendarViewChoice::ApplyTheme()
{
    // Must come first, since it writes the same button roles that are set below.
    ApplyCalendarTheme(this, FDark);
    QPalette P = palette();
    P.setColor(QPalette::Button, FDark ? DarkControl : QColor(Qt::white));
    P.setColor(QPalette::ButtonText, FDark ? DarkText : LightText);
    setPalette(P);
    // The drop-down list is a window of its own.
    ApplyCalendarTheme(view(), FDark);
}

void TCalendarViewChoice::SetEventFieldHeight(int AHeight)
{
    FNativeHeight = AHeight;
    // A fixed height sets both the minimum and the maximum, which is what holds it through
    // layouts. Zero or less is only stored and leaves the present limits as they are.
    if (AHeight > 0)
        setFixedHeight(AHeight);
}

void TCalendarViewChoice::showPopup()
{
    // Themes the list again just before it opens. Base and Text come out the same as
    // SetCalendarTheme sets them, so the calendar picker's rows keep their colours.
    ApplyCalendarTheme(view(), FDark);
    QComboBox::showPopup();
}

// ---- TEventCalendarChoice ----

TEventCalendarChoice::TEventCalendarChoice(QWidget* Parent) : TCalendarViewChoice(Parent)
{
    setItemDelegate(new TCalendarChoiceDelegate(this));
    setMaxVisibleItems(12);
}

// FColors runs parallel to the items: entry i belongs to row i, so rows have to be added through
// here. The colour goes in first because adding the first item already makes it current and
// signals that, and a listener may then ask for ColorAt(0).
void TEventCalendarChoice::AddCalendar(const QString& AName, const QColor& AColor)
{
    FColors.push_back(AColor);
    addItem(AName);
}

// An index outside the list, such as the -1 of a box with no current row, gives an invalid colour.
QColor TEventCalendarChoice::ColorAt(int Index) const
{
    return Index >= 0 && static_cast<size_t>(Index) < FColors.size() ? FColors[static_cast<size_t>(Index)] : QColor();
}

void TEventCalendarChoice::SetCalendarTheme(bool ADark)
{
    FDarkChoice = ADark;
    // Has to run before the loop, because it rewrites the palettes of both the box and its list.
    SetDarkMode(ADark);
    for (QWidget* W : {static_cast<QWidget*>(this), static_cast<QWidget*>(view())}) {
        QPalette P = W->palette();
        P.setColor(QPalette::Base, ADark ? DarkPanel : QColor(Qt::white));
        P.setColor(QPalette::Button, ADark ? DarkPanel : QColor(Qt::white));
        P.setColor(QPalette::Text, ADark ? DarkText : LightText);
        P.setColor(QPalette::ButtonText, ADark ? DarkText : LightText);
        W->setPalette(P);
    }
    update();
}

// ---- TCalendarCheckBox ----

TCalendarCheckBox::TCalendarCheckBox(QWidget* Parent) : QAbstractButton(Parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    // Promises Qt that paintEvent covers every pixel, which its first fillRect does; that fill
    // must stay.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The toggled signal comes only with a change, so the starting state has to be described here.
    setAccessibleDescription(QStringLiteral("Unchecked"));
    // The description is updated and the repaint requested before OnChange goes out, so its
    // listeners find the box up to date.
    connect(this, &QAbstractButton::toggled, this, [this](bool On) {
        setAccessibleDescription(On ? QStringLiteral("Checked") : QStringLiteral("Unchecked"));
        update();
        emit OnChange();
    });
}

void TCalendarCheckBox::SetCalendarColors(const QColor& ACalendar, const QColor& ABackground, const QColor& AText)
{
    FCalendarColor = ACalendar;
    FBackgroundColor = ABackground;
    FTextColor = AText;
    update();
}

// Takes the focus on a left press before the button handles it, unless the box is disabled or has
// been set to refuse focus.
void TCalendarCheckBox::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton && focusPolicy() != Qt::NoFocus && isEnabled())
        setFocus(Qt::MouseFocusReason);
    QAbstractButton::mousePressEvent(Event);
}

void TCalendarCheckBox::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    P.fillRect(rect(), FBackgroundColor);
    P.setRenderHint(QPainter::Antialiasing, true);
    const int Top = (height() - 18) / 2;
    // The half-pixel offset puts the 1 pixel outline on whole pixels: it runs from 0 to 18, making
    // the box 18 wide although the rectangle is 17.
    const QRectF Box(0.5, Top + 0.5, 17, 17);
    P.setPen(QPen(FCalendarColor, 1));
    P.setBrush(isChecked() ? FCalendarColor : FBackgroundColor);
    P.drawRoundedRect(Box, 3, 3);
    if (isChecked()) {
        P.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The points hang on Top: in a row 30 high Top is 6, and the tick runs (4, 15), (7, 18),
        // (14, 11).
        const QPointF Tick[] = {{4, Top + 9.0}, {7, Top + 12.0}, {14, Top + 5.0}};
        P.drawPolyline(Tick, 3);
    }
    P.setRenderHint(QPainter::Antialiasing, false);
    P.setPen(FTextColor);
    // The caption starts 11 pixels right of the box; the maximum keeps its width from going
    // negative in a row narrower than 29.
    const QRect Caption(29, 0, std::max(0, width() - 29), height());
    P.drawText(Caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fontMetrics().elidedText(text(), Qt::ElideRight, Caption.width()));
    if (hasFocus()) {
        QStyleOptionFocusRect Focus;
        Focus.initFrom(this);
        Focus.rect = rect();
        Focus.backgroundColor = FBackgroundColor;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &Focus, &P, this);
    }
}

// ---- TCalendarThemeToggle ----

TCalendarThemeToggle::TCalendarThemeToggle(const QString& Text, QWidget* Parent) : QCheckBox(Text, Parent)
{
    // A check box fills its background from the button colour; the sidebar's is the window's.
    setBackgroundRole(QPalette::Window);
    ApplyCalendarTheme(this, false);
}

void TCalendarThemeToggle::SetDarkMode(bool ADark)
{
    FDark = ADark;
    // ApplyCalendarTheme overwrites the background and caption colours that the owner chose, so
    // they are saved here and put back afterwards.
    const QPalette Own = palette();
    ApplyCalendarTheme(this, ADark);
    QPalette P = palette();
    P.setColor(QPalette::Window, Own.color(QPalette::Window));
    P.setColor(QPalette::WindowText, Own.color(QPalette::WindowText));
    setPalette(P);
}

// ---- TMiniExpandButton ----

TMiniExpandButton::TMiniExpandButton(QWidget* Parent) : QPushButton(Parent)
{
    setFlat(true);
    // Gives the button its first caption, "v".
    SetExpanded(false);
}

void TMiniExpandButton::SetTextColor(const QColor& AColor)
{
    FTextColor = AColor;
    QPalette P = palette();
    P.setColor(QPalette::ButtonText, AColor);
    setPalette(P);
}

void TMiniExpandButton::SetExpanded(bool AExpanded)
{
    FExpanded = AExpanded;
    setText(AExpanded ? QStringLiteral("^") : QStringLiteral("v"));
}

// ---- Lists and scroll boxes ----

void TCalendarSuggestionList::SetDarkMode(bool ADark)
{
    FDark = ADark;
    ApplyCalendarTheme(this, ADark);
}

TCalendarScrollBox::TCalendarScrollBox(QWidget* Parent) : QScrollArea(Parent)
{
    setFrameShape(QFrame::NoFrame);
    ApplyCalendarTheme(this, false);
}

void TCalendarScrollBox::SetDarkMode(bool ADark)
{
    FDark = ADark;
    ApplyCalendarTheme(this, ADark);
    // The bars are child widgets and do not inherit the style, so each is themed by itself.
    ApplyCalendarTheme(verticalScrollBar(), ADark);
    ApplyCalendarTheme(horizontalScrollBar(), ADark);
    // The contents are drawn on the viewport, so that is the widget to repaint.
    viewport()->update();
}

TCalendarGridScrollBox::TCalendarGridScrollBox(QWidget* Parent) : TCalendarScrollBox(Parent)
{
    // Both settings stop Qt from filling the viewport before the canvas paints.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The canvas keeps the size it is given instead of being stretched to the viewport, so it can
    // be larger and scroll.
    setWidgetResizable(false);
}
