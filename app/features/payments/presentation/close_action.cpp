/*
 * Binds a widget's close intent to an asynchronous guard and closes the topmost dialog only after
 * the guard answers true.
 */
#include "features/payments/presentation/close_action.h"

#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/qir_shortcuts.h"
#include "kit/dialogs/dialog_service.h"

namespace zarv {

namespace {

QCoro::Task<> closeWhenAllowed(DialogHandler::CloseGuard guard)
{
    // An empty guard means nothing is closed. The top dialog is looked up after the wait, so it is
    // the one open at that moment.
    if (!guard || !co_await guard())
        co_return;
    if (const auto dialogs = getIt.find<DialogService>())
        if (DialogRoute* top = dialogs->topDialog())
            top->close();
}

} // namespace

void CloseAction::invoke() const
{
    startDetached(closeWhenAllowed(m_guard), QStringLiteral("[CloseAction] close guard"));
}

void CloseAction::bind(QWidget* scope, DialogHandler::CloseGuard guard)
{
    if (!scope)
        return;
    IntentActions::of(scope).on(Intent::close, [action = CloseAction(std::move(guard))] { action.invoke(); });
}

} // namespace zarv
