#pragma once
// A plain canvas whose painting and pointer handling belong to its owner, as a paint box's
// handlers do. Each handler runs inside the owner's exception boundary.
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <functional>

class TCalendarPaintBox : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    std::function<void(QPainter&, const QRect& Exposed)> OnPaint;
    std::function<void(QMouseEvent*)> OnMouseDown;
    std::function<void(QMouseEvent*)> OnMouseMove;
    std::function<void(QMouseEvent*)> OnMouseUp;
    std::function<void()> OnResize;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
};
