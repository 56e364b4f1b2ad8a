#pragma once

#include "kit/dialogs/dialog_handler.h"

class QWidget;

namespace zarv {

/// Escape inside a dialog sends the close intent (Intent::close, "CloseIntent"); this is its
/// action: it asks the close guard and closes the top dialog when the answer is exactly true.
class CloseAction {
public:
    explicit CloseAction(DialogHandler::CloseGuard guard) : m_guard(std::move(guard)) {}

    /// Starts the guard and returns at once; the dialog closes when it answers true.
    void invoke() const;
    /// Makes this the close intent's action of `scope` (and of everything inside it).
    static void bind(QWidget* scope, DialogHandler::CloseGuard guard);

private:
    DialogHandler::CloseGuard m_guard;
};

} // namespace zarv
