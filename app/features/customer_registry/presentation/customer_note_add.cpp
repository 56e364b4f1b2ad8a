/*
 * Takes one note for a customer and sends it to the back-office through the session's
 * CustomerNotifier. The form and its dialog share a DialogHandler: each change of the text hands
 * the dialog a new save action, which can be tapped only when the field is not empty. A tap starts
 * customerNoteAdd, which sends the note, waits for the reply and closes the dialog only on
 * success.
 */
#include "features/customer_registry/presentation/customer_note_add.h"

#include "backend/network/backoffice_writes.h"
#include "backend/domain/domain_toasts.h"
#include "features/customer_registry/domain/customer_form.h"
#include "features/customer_registry/domain/customer_notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/first_show.h"
#include "utilities/clock.h"

#include <QVBoxLayout>

namespace zarv {

CustomerNoteAdd::CustomerNoteAdd(ProviderScope& scope, PosCustomerModel customer, std::shared_ptr<DialogHandler> handler,
                                 QWidget* parent)
    : QWidget(parent), m_scope(scope), m_customer(std::move(customer)), m_handler(std::move(handler))
{
    setObjectName(QStringLiteral("customer_note_add"));
    setMinimumHeight(200);
    setMaximumHeight(300);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    m_note = new QirInputField({.height = 150,
                                .hint = QStringLiteral("Тэмдэглэл орууна уу ..."),
                                .borderType = BorderType::full,
                                .radius = 10,
                                .required = false,
                                .maxLines = 5},
                               this);
    m_note->setObjectName(QStringLiteral("customer_note_input"));
    column->addWidget(m_note);
    column->addStretch(1);
    connect(&m_note->controller(), &TextController::changed, this, [this] { initHandler(); });
    // In open the form is built before the dialog service gets the handler, so the first action is
    // handed over at the first show instead of here.
    afterFirstShow(this, [self = QPointer<CustomerNoteAdd>(this)] {
        if (self)
            self->initHandler();
    });
}

DialogRoute* CustomerNoteAdd::open(ProviderScope& scope, const PosCustomerModel& customer)
{
    // Looked up before the form is made: without the service there would be no dialog to take the
    // widget over.
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return nullptr;
    auto handler = std::make_shared<DialogHandler>();
    return dialogs->showCustomDialogBox(new CustomerNoteAdd(scope, customer, handler), QStringLiteral("Тэмдэглэл"),
                                        {.handler = handler});
}

bool CustomerNoteAdd::onValidate() const
{
    return !m_note->text().isEmpty();
}

void CustomerNoteAdd::initHandler()
{
    if (!m_handler)
        return;
    DialogAction save{.label = AppLocalizations().buttonSave()};
    // Without a tap handler the action is shown disabled.
    if (onValidate())
        save.onTap = [self = QPointer<CustomerNoteAdd>(this)] {
            if (self)
                startDetached(self->customerNoteAdd(), QStringLiteral("[CustomerNoteAdd] saving a note"));
        };
    m_handler->change(QList<DialogAction>{save}, []() -> QCoro::Task<bool> { co_return true; });
}

QCoro::Task<> CustomerNoteAdd::customerNoteAdd()
{
    const QString text = m_note->text();
    // The flag turns away a second tap while the first note is still on its way, which would
    // otherwise be sent twice.
    if (text.trimmed().isEmpty() || m_saving)
        co_return;
    QPointer<CustomerNoteAdd> self(this);
    nlohmann::ordered_json note = nlohmann::ordered_json::object();
    note["customer"] = m_customer.pk.value_or(QString()).toStdString();
    note["note"] = text.toStdString();
    // The first ten characters of the ISO text are the day: "2024-03-05T14:07:00" gives
    // "2024-03-05". It is the local day, so a note written shortly after midnight gets the new
    // date.
    note["date"] = Clock::instance().now().toLocal().toIso8601().left(10).toStdString();
    note["tags"] = nlohmann::ordered_json::array();
    m_saving = true;
    auto sending = m_scope.read(customerNotifierProvider).addCustomerNote(std::move(note));
    const GenericResponse reply = co_await sending;
    // With the form gone there is no dialog left to close, and no member may be touched.
    if (!self)
        co_return;
    // Reset for either outcome, so a refused note can be sent again.
    m_saving = false;
    if (!reply.success) {
        DomainToasts::error(reply.msg ? reply.msg->body.value_or(QString()) : QString());
        co_return;
    }
    // A reply carrying this particular text is also a success, but its own wording is shown
    // instead of the usual message.
    const bool foundDone = reply.msg && reply.msg->body == writeFoundDoneText();
    DomainToasts::success(foundDone ? writeFoundDoneText() : savedMessage());
    closeDialog(this);
}

} // namespace zarv
