#include "features/appointments/appointments_feature.h"

#include "features/appointments/domain/appointment_list_notifier.h"
#include "features/appointments/domain/appointment_providers.h"
#include "features/appointments/presentation/appointment_detail_content.h"
#include "features/appointments/presentation/appointment_list_screen.h"
#include "features/appointments/presentation/appointment_screen_hooks.h"
#include "features/appointments/presentation/partner_select_dialog_content.h"
#include "features/authentication/authentication_feature.h"
#include "features/home/home_feature.h"
#include "features/payments/payments_feature.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/navigation/feature_registry.h"

namespace zarv {

namespace {

QCoro::Task<std::optional<double>> listedInvoiceAmountDue(ProviderScope& session, qint64 invoiceId)
{
    if (!session.contains(appointmentListProvider))
        co_return std::nullopt;
    const std::shared_ptr<AppointmentListNotifier> notifier = session.read(appointmentListProvider).shared_from_this();
    co_return co_await notifier->invoiceAmountDue(invoiceId);
}

} // namespace

void registerAppointments(ProviderScope& session)
{
    // The appointment tab of the desktop shell and the mobile appointment home.
    HomePages::registerPage(HomePage::appointments, [](ProviderScope& scope, const HomePageContext&, QWidget* parent) -> QWidget* {
        return new AppointmentHomeScreen(scope, parent);
    });
    // The order list of a session that has one starts afresh after a sign-out, a reset or a
    // new pairing: the orders belong to the merchant and cashier that were signed in.
    const auto invalidate = [&session] {
        if (session.contains(appointmentListProvider))
            session.read(appointmentListProvider).invalidate();
    };
    sessionExitHooks().invalidateSessionLists[QStringLiteral("appointments")] = invalidate;
    pairingListInvalidations()[QStringLiteral("appointments")] = invalidate;
    // A payment registration of an appointment's invoice whose reply was lost: the invoice's
    // order is read again.
    paymentHooks().invoiceAmountDue = [&session](qint64 invoiceId) { return listedInvoiceAmountDue(session, invoiceId); };
    // The details dialog's content: the order's detail panel.
    appointmentScreenHooks().detailPanel = [](ProviderScope& scope, AppointmentDetailPanelInputs inputs, QWidget* parent) -> QWidget* {
        return new AppointmentDetailContent(scope, std::move(inputs), parent);
    };
    // The invoice dialog's payment customer: a company of the ERP, as the booking dialog picks it.
    appointmentScreenHooks().pickPaymentCustomer = [](ProviderScope&) -> QCoro::Task<std::optional<ErpPartner>> {
        const auto dialogs = getIt.find<DialogService>();
        if (!dialogs)
            co_return std::nullopt;
        auto picking = pickErpPartner(*dialogs, QStringLiteral("Төлбөрийн харилцагч"),
                                      QStringLiteral("Төлбөрийн нэхэмжлэх хүлээн авах харилцагч сонгоно уу"), std::nullopt, true);
        const std::optional<Customer> picked = co_await std::move(picking);
        if (!picked)
            co_return std::nullopt;
        co_return asErpPartner(*picked);
    };
}

ZARV_FEATURE(appointments, registerAppointments)

} // namespace zarv
