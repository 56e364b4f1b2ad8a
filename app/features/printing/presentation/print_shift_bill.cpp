/*
 * Gathers the shop, cashier and shift details, lays out the shift report as one block and signals
 * readiness after a delay. The details are read once, in the constructor, so later changes to the
 * shift do not reach the printed report. The callback hangs on two timers in a row, both tied to
 * this widget.
 */
#include "features/printing/presentation/print_shift_bill.h"

#include "backend/domain/pos_service.h"
#include "backend/state/app_providers.h"
#include "backend/storage/storage_service.h"
#include "features/printing/domain/shift_report_layout.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"
#include "utilities/clock.h"
#include "utilities/format.h"

#include <QTimer>

namespace zarv {

namespace {

constexpr std::chrono::seconds kShiftReportDelay{1};

} // namespace

PrintShiftBill::PrintShiftBill(ProviderScope& scope, nlohmann::ordered_json data, ReadyToPrintCallback onReadyToPrint,
                               bool isDetailed, QWidget* parent)
    : PrintDocumentView(parent),
      m_scope(scope),
      m_data(std::move(data)),
      m_onReadyToPrint(std::move(onReadyToPrint)),
      m_isDetailed(isDetailed),
      m_posService(getIt.find<PosService>()),
      m_storage(getIt.find<StorageService>())
{
    rebuild();
    // The zero timer lets the event loop run first, so the one-second delay is counted from there
    // and not from construction. The widget is context and parent of the timers, so destroying it
    // stops both.
    QTimer::singleShot(0, this, [this] {
        ClockTimer* delay = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this);
        connect(delay, &ClockTimer::timeout, this, [this] {
            if (m_onReadyToPrint)
                m_onReadyToPrint(nullptr);
        });
        delay->start(kShiftReportDelay);
    });
}

void PrintShiftBill::rebuild()
{
    // What cannot be found keeps the context's default: without a service, POS information or a
    // stored user the report is still built.
    ShiftReportContext context;
    if (m_posService)
        if (const std::optional<InfoModel> info = m_posService->posInfo())
            context.shopName = info->shopName;
    if (m_storage)
        if (const std::optional<UserModel> user = HiveManager::getKeyValue(m_storage->userBox(), BoxKey("currentUser")))
            context.userName = user->name.value_or(QString());
    // The print time comes from the process clock, like the delay, so a replaced clock governs
    // both.
    context.printedAt = Format::format(Clock::instance().now());
    const ShiftState& shift = m_scope.read(shiftNotifierProvider).state();
    context.index = shift.index;
    context.startShiftDate = shift.startShiftDate;
    context.endShiftDate = shift.endShiftDate;
    context.ebarimtTotal = shift.ebarimtTotal;
    context.ebarimtCount = shift.ebarimtCount;
    context.noReceiptTotal = shift.noReceiptTotal;
    context.noReceiptCount = shift.noReceiptCount;
    setBlocks({shiftReportBlock(m_data, m_isDetailed, context)});
}

} // namespace zarv
