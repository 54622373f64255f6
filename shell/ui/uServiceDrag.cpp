/*
 * Turns the mouse events of registered widgets into the host's drag callbacks. A left press on an
 * automatic source arms it, moving far enough calls Begin, and later moves and the release go to
 * Move and Finish; manual sources call Begin themselves. A non-null source_ means that a drag is
 * running. Finish and Cancel both clear the state through Stop before they call End, so Active()
 * is already false there.
 */
#include "uServiceDrag.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

TServiceDrag::TServiceDrag(THandlers handlers, QObject* parent)
    : QObject(parent), h_(std::move(handlers)), escape_(new TEscapeFilter(this))
{
}

// The filter may still be installed if a drag is running. At shutdown the application object can
// be gone already.
TServiceDrag::~TServiceDrag()
{
    if (qApp)
        qApp->removeEventFilter(escape_);
}

bool TServiceDrag::TEscapeFilter::eventFilter(QObject*, QEvent* event)
{
    // Returning true consumes the key, so the Escape that cancels a drag does not also close a
    // dialog.
    if (event->type() == QEvent::KeyPress && drag_->Active() && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        drag_->Cancel();
        return true;
    }
    return false;
}

void TServiceDrag::AddAutomaticSource(QWidget* source)
{
    // This property is what separates the two kinds of source: eventFilter arms a widget on a
    // press only if it is set.
    source->setProperty("ServiceDragAutomatic", true);
    source->installEventFilter(this);
}

void TServiceDrag::AddManualSource(QWidget* source)
{
    source->installEventFilter(this);
}

void TServiceDrag::Begin(QWidget* source)
{
    // A second Begin during a drag is ignored, so Start and End stay paired.
    if (!source || source_)
        return;
    armed_ = nullptr;
    cancelled_ = nullptr;
    source_ = source;
    target_ = nullptr;
    accepted_ = false;
    // The button shows up again and its release is no click.
    if (auto* button = qobject_cast<QAbstractButton*>(source))
        button->setDown(false);
    // Installed on the application because the key goes to the focused widget, which need not be
    // the source.
    qApp->installEventFilter(escape_);
    if (h_.Start)
        h_.Start(source);
}

void TServiceDrag::Move(QPoint global)
{
    QWidget* target = h_.TargetAt ? h_.TargetAt(global) : nullptr;
    // The old target hears that the pointer left before the new one is asked, so it can remove its
    // drop mark first.
    if (target_ && target_ != target && h_.Over)
        h_.Over(target_, target_->mapFromGlobal(global), source_, true);
    target_ = target;
    // Asked again on every move, since acceptance can depend on the position within the same
    // target.
    accepted_ = target && h_.Over && h_.Over(target, target->mapFromGlobal(global), source_, false);
}

void TServiceDrag::Finish(QPoint global)
{
    // The last move may have put another button under the pointer: the drop goes to what is
    // under it now, once that has accepted.
    Move(global);
    // Stop clears source_, but End still needs the widget.
    QWidget* source = source_;
    if (target_ && accepted_ && h_.Drop)
        h_.Drop(target_, target_->mapFromGlobal(global), source);
    Stop();
    if (h_.End)
        h_.End(source);
}

void TServiceDrag::Cancel()
{
    if (!source_)
        return;
    QWidget* source = source_;
    if (target_ && h_.Over)
        h_.Over(target_, QPoint(), source, true);
    // The mouse button may still be held. Remembering the source lets eventFilter swallow its
    // moves until the release.
    cancelled_ = source;
    Stop();
    if (h_.End)
        h_.End(source);
}

void TServiceDrag::Stop()
{
    qApp->removeEventFilter(escape_);
    source_ = nullptr;
    target_ = nullptr;
    accepted_ = false;
}

bool TServiceDrag::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!source_ && e->button() == Qt::LeftButton && widget->property("ServiceDragAutomatic").toBool()) {
            armed_ = widget;
            pressGlobal_ = e->globalPosition().toPoint();
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // cancelled_ is null when nothing was cancelled and so never equals the watched widget.
        if (widget == cancelled_)
            return true;
        if (source_ && widget == source_) {
            Move(e->globalPosition().toPoint());
            return true;
        }
        // The distance is the sum of both axes: with a drag distance of 10, moving 6 across and 5
        // down gives 11 and starts the drag.
        if (armed_ && widget == armed_ && (e->buttons() & Qt::LeftButton) &&
            (e->globalPosition().toPoint() - pressGlobal_).manhattanLength() >= QApplication::startDragDistance()) {
            Begin(widget);
            Move(e->globalPosition().toPoint());
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        // Any left release disarms, so a press without enough movement stays an ordinary click.
        armed_ = nullptr;
        if (widget == cancelled_) {
            cancelled_ = nullptr;
            return false;  // the button is up already: no click
        }
        // The release is passed on so the widget can end its own press handling. Begin has already
        // raised the button, so no click follows.
        if (source_ && widget == source_) {
            Finish(e->globalPosition().toPoint());
            return false;
        }
        return false;
    }
    default:
        return false;
    }
}
