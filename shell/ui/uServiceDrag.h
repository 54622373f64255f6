#pragma once
// Reordering drags of the sidebar's service buttons and of the account rows: press, move past the
// drag distance, release. The pressed widget keeps the pointer for the whole drag, so each move
// is handed to the host with the widget under the pointer; Escape cancels (the drag then ends
// without a drop). A button that was dragged is never clicked by the release.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

class TServiceDrag : public QObject {
    Q_OBJECT
public:
    struct THandlers {
        // The drag began (the order snapshot is taken here).
        std::function<void(QWidget* source)> Start;
        // The pointer is over `target` at `pos` (target coordinates), or is `leaving` it; returns
        // whether a drop there is accepted.
        std::function<bool(QWidget* target, QPoint pos, QWidget* source, bool leaving)> Over;
        // Released over a target whose last Over accepted.
        std::function<void(QWidget* target, QPoint pos, QWidget* source)> Drop;
        // Always last: after a drop, a release elsewhere, or Escape.
        std::function<void(QWidget* source)> End;
        // The drop target under a global pointer position; null for none.
        std::function<QWidget*(QPoint global)> TargetAt;
    };

    explicit TServiceDrag(THandlers handlers, QObject* parent = nullptr);
    ~TServiceDrag() override;

    // A widget whose left-button press turns into a drag once the pointer moved the drag distance.
    void AddAutomaticSource(QWidget* source);
    // A widget that starts its drags itself by calling Begin (the account rows from their handle).
    void AddManualSource(QWidget* source);
    void Begin(QWidget* source);
    bool Active() const { return source_ != nullptr; }
    // Ends the drag without a drop (what Escape does).
    void Cancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Move(QPoint global);
    void Finish(QPoint global);
    void Stop();

    // Watches the whole application for Escape while a drag runs.
    class TEscapeFilter : public QObject {
    public:
        explicit TEscapeFilter(TServiceDrag* drag) : QObject(drag), drag_(drag) {}
        bool eventFilter(QObject* watched, QEvent* event) override;

    private:
        TServiceDrag* drag_;
    };

    THandlers h_;
    TEscapeFilter* escape_;
    QPointer<QWidget> armed_;
    QPoint pressGlobal_;
    QPointer<QWidget> source_;
    QPointer<QWidget> target_;
    bool accepted_ = false;
    // After Escape the button is still held: its moves and release are swallowed until then.
    QPointer<QWidget> cancelled_;
};
