/*
 * Connects the loan screens, the loan instrument and the QR banner to the running app when the
 * feature is registered. Without a dialog service, its window or an overlay layer there is no
 * banner, but the screen and the ports are still set up.
 */
#include "features/loans/loans_feature.h"

#include "backend/state/app_providers.h"
#include "features/loans/domain/loan_instrument_service.h"
#include "features/loans/domain/pass_qr_monitor.h"
#include "features/loans/presentation/ebarimt_qr_close_banner.h"
#include "features/loans/presentation/loan_transaction_list.h"
#include "features/loans/presentation/pass_code_dialog.h"
#include "foundation/runtime/service_locator.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/navigation/feature_registry.h"
#include "kit/navigation/screen_registry.h"
#include "kit/overlay/overlay_layer.h"

namespace zarv {

void registerLoans(ProviderScope& session)
{
    ScreenRegistry::registerSubScreen(Screen::loan, [](ProviderScope& scope, std::function<void()> back, QWidget* parent) -> QWidget* {
        return new LoanTransactionList(scope, std::move(back), false, parent);
    });

    // The reference reaches the shared default ports, so what is set here is seen by their later
    // users. Only empty ports are filled; one that was set earlier keeps its function.
    LoanInstrumentService::Ports& ports = LoanInstrumentService::defaultPorts();
    if (!ports.askCpmCode)
        ports.askCpmCode = [](QPointer<QWidget> context) { return PassCodeDialog::ask(context); };
    if (!ports.monitorPassQr)
        ports.monitorPassQr = passQrMonitor();

    // The banner floats on the main window's overlay, above whatever page is shown.
    if (const auto dialogs = getIt.find<DialogService>(); dialogs && dialogs->window())
        if (OverlayLayer* layer = OverlayLayer::install(dialogs->window()))
            new EbarimtQrCloseBanner(*layer, session.read(ebarimtQrDisplayProvider));
}

ZARV_FEATURE(loans, registerLoans)

} // namespace zarv
