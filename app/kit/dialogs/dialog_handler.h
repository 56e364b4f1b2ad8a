#pragma once

#include "foundation/notifiers/notifier.h"

#include <QIcon>
#include <QList>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace zarv {

/// One button of a dialog's title bar.
struct DialogAction {
    /// Run when the button is pressed; none shows the button disabled.
    std::function<void()> onTap{};
    /// The caption (callers pass "" when they give a custom control).
    QString label{};
    /// Shown beside the caption when not null.
    QIcon icon{};
    /// When set, the half-screen frame shows the view this builds in place of a button. It
    /// is called at every redraw of the action area and the frame owns what it returns. The
    /// other frames always build a button.
    std::function<QWidget*()> customControl{};
};

/// The link between a dialog's content and the frame that shows it: the content registers
/// its title-bar buttons and an optional close guard; the frame listens and redraws its
/// title bar. Made by whoever opens the dialog and given both to the content and (through
/// the dialog options) to the frame; it lives as long as either holds it.
///
/// The notifier's state is the `changed` flag: false at first, flipped by every `change`.
class DialogHandler : public Notifier<bool> {
public:
    /// Asked before the frame's close button closes the dialog: only exactly true closes.
    using CloseGuard = std::function<QCoro::Task<bool>()>;

    DialogHandler() : Notifier(false) {}

    bool changed() const { return state(); }
    /// The registered buttons in display order; none before the first registration and after
    /// a registration without actions.
    const std::optional<QList<DialogAction>>& actions() const { return m_actions; }
    const CloseGuard& onClose() const { return m_onClose; }

    /// Replaces both the buttons and the guard (an omitted one is cleared: registering
    /// actions alone removes an earlier guard), writes "DialogHandler.register: " and the
    /// number of actions (or "null") to the console, and flips `changed` so that the open
    /// frame redraws. Never fails; after the dialog closed it only updates the values.
    void change(std::optional<QList<DialogAction>> actions = std::nullopt, CloseGuard onClose = {});

private:
    std::optional<QList<DialogAction>> m_actions;
    CloseGuard m_onClose;
};

} // namespace zarv
