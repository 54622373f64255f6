#include "uCalendarPaintBox.h"

#include "uUserErrors.h"

#include <QPaintEvent>

namespace {

// Painting and pointer handlers may not let an exception reach Qt; a failing paint cannot
// show a dialog, so it leaves a diagnostic line.
template <typename F>
void Guarded(F&& Work)
{
    GuardedTick("Lumivane calendar: ", std::forward<F>(Work));
}

} // namespace

void TCalendarPaintBox::paintEvent(QPaintEvent* Event)
{
    QPainter P(this);
    if (OnPaint)
        Guarded([&] { OnPaint(P, Event->rect()); });
}

void TCalendarPaintBox::mousePressEvent(QMouseEvent* Event)
{
    if (OnMouseDown)
        Guarded([&] { OnMouseDown(Event); });
}

void TCalendarPaintBox::mouseMoveEvent(QMouseEvent* Event)
{
    if (OnMouseMove)
        Guarded([&] { OnMouseMove(Event); });
}

void TCalendarPaintBox::mouseReleaseEvent(QMouseEvent* Event)
{
    if (OnMouseUp)
        Guarded([&] { OnMouseUp(Event); });
}

void TCalendarPaintBox::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    if (OnResize)
        Guarded([&] { OnResize(); });
}
