#pragma once

#include <QEasingCurve>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcorotask.h>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

class QPropertyAnimation;

namespace zarv {

class DialogFrame;

/// How one dialog comes in and what a tap outside its frame does.
struct DialogTransition {
    std::chrono::milliseconds duration;
    QEasingCurve curve;

    /// The frames' fade: 500 ms, ease in and out.
    static DialogTransition frame();
    /// The fade of the yes/no, choice and progress dialogs: 300 ms, ease out (quadratic).
    static DialogTransition quick();
};

enum class Barrier {
    dismissible, ///< a tap outside the frame closes the dialog without a result
    blocking,    ///< taps outside the frame do nothing
};

namespace detail {
/// The outcome of one dialog, shared with whoever awaits it.
struct DialogCompletion {
    bool done = false;
    std::optional<QVariant> result;
    std::vector<std::coroutine_handle<>> waiters;
};
} // namespace detail

/// One open modal dialog: a barrier over the whole window (black at 54 % unless its opener
/// asks for another colour), and its frame on top. It blocks every click to the screens below. A dialog is closed only through its own
/// route (its close control, its content, a tap outside when dismissible, or its opener);
/// closing one never touches another dialog of the stack.
class DialogRoute : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kBarrierColour = 0x8A000000;

    /// Takes ownership of `frame`. Shown by DialogService.
    DialogRoute(DialogFrame* frame, Barrier barrier, const DialogTransition& transition, QWidget* window);
    ~DialogRoute() override;

    /// The dialog that encloses `inside` (a content view or any widget in it), or null.
    static DialogRoute* of(const QWidget* inside);

    DialogFrame* frame() const { return m_frame; }
    Barrier barrier() const { return m_barrier; }
    /// The colour the barrier paints over the window (ARGB).
    QRgb barrierColour() const { return m_barrierColour; }
    void setBarrierColour(QRgb colour);
    bool isOpen() const { return !m_completion->done; }
    /// While the fade-in runs.
    bool isFading() const;

    /// Closes this dialog with `result` (the value its opener receives; none by default).
    /// Only the first call counts. The dialog disappears at once; its widgets are deleted
    /// from the event loop, so a button may close its own dialog. The keyboard focus it
    /// held goes back to the view that had it when the dialog opened (the window when that
    /// view is gone or hidden), not on to the next view in the tab order as a Tab would.
    void close(std::optional<QVariant> result = std::nullopt);

    /// Completes with the value the dialog was closed with (at once when already closed).
    /// A dialog that goes away without being closed completes with none.
    QCoro::Task<std::optional<QVariant>> result() const;

    /// Starts the fade-in; called once by the service after the route is on screen.
    void fadeIn();

    /// While this dialog is open, keys that arrive as a barcode scan reach neither it nor
    /// the dialogs over it (a payment: a scanned code must never become an amount).
    void setRefusesScans(bool refuses) { m_refusesScans = refuses; }
    bool refusesScans() const { return m_refusesScans; }

Q_SIGNALS:
    /// The dialog was closed (once), before its opener resumes.
    void closed();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutFrame();
    void scheduleLayout();
    void complete(std::optional<QVariant> result);

    DialogFrame* m_frame;
    Barrier m_barrier;
    QRgb m_barrierColour = kBarrierColour;
    DialogTransition m_transition;
    std::shared_ptr<detail::DialogCompletion> m_completion;
    QPointer<QPropertyAnimation> m_fade;
    /// The view that had the keyboard focus when the dialog opened.
    QPointer<QWidget> m_returnFocus;
    /// The window size the frame was last placed in (empty before the first placement).
    QSize m_placedIn;
    /// The fade-in has ended: from now on the frame keeps its place as its content changes.
    bool m_shown = false;
    bool m_pressedOutside = false;
    bool m_layoutScheduled = false;
    bool m_refusesScans = false;
};

/// Closes the dialog enclosing `inside` with `result`; false when `inside` is in no dialog.
/// This is how a content view closes its own dialog.
bool closeDialog(const QWidget* inside, std::optional<QVariant> result = std::nullopt);

} // namespace zarv
