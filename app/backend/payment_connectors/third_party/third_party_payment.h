#pragma once

#include "backend/payment_connectors/third_party/tpp_response.h"

#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {
class StorageService;
}

namespace zarv::third_party_payment {

/// One call of the payment provider package. What each argument means depends on the
/// provider and the action:
/// - `qpay`, plain: create sends `requestId` as the bill number; check and cancel take
///   `requestId` as the QPay invoice id.
/// - `qpay`, Quick-QR (`useQuickQr`): create sends `billNo` as the description and `brc`
///   in the body; check and cancel take `requestId` as the invoice id.
/// - `MostMoney`: create only, with `billNo`.
/// - `ippos`: `cardEntryMode`, `operationCode`, `terminalId`, `terminalPort` and `amount`;
///   `requestId` is only checked to be given, the action only validated.
/// `brc` and `token` authenticate the QR services.
struct TppRequest {
    DevelopmentMode mode = DevelopmentMode::PRODUCTION;
    PaymentAction action = PaymentAction::create;
    PaymentProvider provider = PaymentProvider::qpay;
    QString requestId{};
    /// In tugrik.
    double amount = 0;
    QString billNo{};
    QString brc{};
    QString cardEntryMode{};
    QString operationCode{};
    std::optional<QString> terminalId{};
    std::optional<QString> terminalPort{};
    QString token{};
    bool useQuickQr = false;
    /// The store for the terminal's POS registration code; the locator's when null.
    std::shared_ptr<StorageService> storage{};
};

/// The facade of the payment provider package: QPay QR invoices (plain and Quick-QR),
/// MostMoney QR payments and the IPPOS card bridge. Never throws: every refusal and failure
/// comes back as a result with status "ng" (or the bridge's code) and its message.
class ThirdPartyPayment {
public:
    /// Validates `request` (a refused request sends nothing and comes back "ng" with the
    /// rule's message, not sent), then runs it on its provider: `qpay` as Quick-QR when
    /// `useQuickQr`, else plain QPay; `MostMoney`; `ippos` through the IPPOS bridge.
    static QCoro::Task<TppResponse> thirdPartyPayment(TppRequest request);

    /// The first validation rule that `request` breaks, as its message; none when it
    /// breaks none.
    static std::optional<QString> validationError(const TppRequest& request);
};

} // namespace zarv::third_party_payment
