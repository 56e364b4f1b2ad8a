/*
 * Stores a dialog's buttons and close guard, then notifies its listeners.
 */
#include "kit/dialogs/dialog_handler.h"

#include "kit/basics/kit_debug.h"

namespace zarv {

void DialogHandler::change(std::optional<QList<DialogAction>> actions, CloseGuard onClose)
{
    // An engaged but empty list logs 0, not null.
    QString count = QStringLiteral("null");
    if (actions)
        count = QString::number(actions->size());
    kitDebug(QStringLiteral("DialogHandler.register: ") + count);
    m_actions = std::move(actions);
    m_onClose = std::move(onClose);
    // Flipped last, so listeners read the new values.
    setState(!state());
}

} // namespace zarv
