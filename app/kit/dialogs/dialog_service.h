#pragma once

#include "kit/dialogs/confirmation_dialog.h"
#include "kit/dialogs/dialog_frames.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/select_option_dialog.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <qcorotask.h>

#include <optional>

class QWidget;

namespace zarv {

/// Opens every modal dialog of the application over the main window. Each dialog is a
/// route of its own (DialogRoute): a barrier over the window (black at 54 % unless the
/// dialog's options or opener ask for another colour) with the frame on top; dialogs stack, the newest above. Results come back as tasks that complete when
/// the dialog closes. A content view closes its own dialog with closeDialog(this, value).
/// The dialog owns the content view it is given. UI thread only.
///
///     auto handler = std::make_shared<DialogHandler>();
///     std::optional<QVariant> picked = co_await dialogs.showDialogBox(
///         new UnitPicker(handler), QStringLiteral("Хэмжих нэгж"), {.handler = handler});
class DialogService : public QObject {
    Q_OBJECT
public:
    DialogService();
    /// The same as initialize(window) on a new service.
    explicit DialogService(QWidget* window);
    ~DialogService() override;

    /// The main window the dialogs cover (its overlay layer is installed when missing).
    /// Calling it again replaces the window for dialogs opened later.
    void initialize(QWidget* window);
    QWidget* window() const { return m_window; }

    /// The half-screen card, fading in over 500 ms. Completes with the value the content
    /// closed the dialog with; none when the close button or a tap outside closed it.
    QCoro::Task<std::optional<QVariant>> showDialogBox(QWidget* content, const QString& title,
                                                       DialogOptions options = {});
    /// The scrollable card, fading in over 500 ms. Takes the keyboard focus away from the
    /// widget that holds it first. Returns the open dialog (null when none could open).
    DialogRoute* showCustomDialogBox(QWidget* content, const QString& title, DialogOptions options = {});
    /// The whole-window frame, fading in over 500 ms. Returns the open dialog.
    DialogRoute* showFullscreenDialogBox(QWidget* content, const QString& title, DialogOptions options = {});
    /// The yes/no question, fading in over 300 ms. Completes with true when the confirm
    /// button closed it, with none otherwise (cancel, or a tap outside a dismissible one,
    /// which runs neither callback). A config without onConfirm is refused: nothing opens
    /// and the result is none.
    QCoro::Task<std::optional<bool>> showConfirmationDialogBox(ConfirmationDialogConfig config,
                                                               Barrier barrier = Barrier::dismissible);
    /// The list of choices, fading in over 300 ms; a tap outside never closes it.
    DialogRoute* showSelectOptionDialogBox(SelectOptionDialogConfig config);

    /// Opens any frame as a dialog: the entry the ready-made dialogs share, for frames of
    /// other parts of the kit (the sync progress dialog). Null when there is no window.
    DialogRoute* showModal(DialogFrame* frame, Barrier barrier, const DialogTransition& transition,
                           QRgb barrierColour = DialogRoute::kBarrierColour);

    /// The open dialogs, lowest first.
    QList<DialogRoute*> openDialogs() const;
    /// The dialog on top, or null.
    DialogRoute* topDialog() const;

private:
    void keepFocusInside(QWidget* now);

    QPointer<QWidget> m_window;
    QList<QPointer<DialogRoute>> m_routes;
};

} // namespace zarv
