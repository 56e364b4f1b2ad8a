#include "features/payments/domain/card_settlement.h"

#include "foundation/log/log_service.h"

#include <exception>

namespace zarv {

QCoro::Task<std::optional<ShiftSettlementResult>> settleCardTerminal(QPointer<QWidget> context, InfoModel posInfo,
                                                                     PaymentProcessor::StrategyFactory factory)
{
    logInfo(QStringLiteral("💳 [CardSettlement] settlement of POS ") + posInfo.pk);
    try {
        PaymentProcessor dispatcher(std::move(factory));
        // Named, not temporaries of the awaited call: the dispatcher keeps copies of these.
        const PaymentView view = [context] { return !context.isNull(); };
        const PaymentProcessOptions options{.paymentOption = PaymentOption::goConnection};
        // The settlement uploads no sale: there is no cart to record, so no upload either.
        QCoro::Task<PaymentProcessResponse> settling =
            dispatcher.process(CartState::empty(), view, PaymentOperation::settlement, nullptr, 0.0, options);
        const PaymentProcessResponse response = co_await settling;
        co_return ShiftSettlementResult{response.success.value_or(false), response.statusMessage};
    } catch (const std::exception& e) {
        logError(QStringLiteral("❌ [CardSettlement] ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

void installCardSettlement(PaymentProcessor::StrategyFactory factory)
{
    shiftSettlement() = [factory = std::move(factory)](QPointer<QWidget> context, InfoModel posInfo) {
        return settleCardTerminal(std::move(context), std::move(posInfo), factory);
    };
}

} // namespace zarv
