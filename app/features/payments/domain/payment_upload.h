#pragma once

#include "features/cart/cart_feature.h"
#include "foundation/records/sale/transaction_sync_model.h"
#include "foundation/records/system/info_model.h"

#include <QList>

#include <nlohmann/json.hpp>

#include <optional>

namespace zarv {

/// What one payment's sale upload (the transaction sync processor of the sale-upload code)
/// is built from: the cart being paid, the POS information and the receipt kind the dialog
/// holds. The user and log services are the processor's own concern.
struct PaymentUploadRequest {
    /// The selected cart; never null.
    CartRef cart;
    InfoModel posInfo;
    /// True: the e-receipt goes to a private person.
    bool person = true;
    /// The organisation of an organisation receipt ("reg_no", "name"), or none.
    std::optional<nlohmann::ordered_json> customerInfo{};
};

/// The upload of one payment's sale as the payment flow holds it (PaymentStateModel's
/// `processor`). The payment operations create it through PaymentHooks::createUploadProcessor
/// and the completion page prints from its records.
class PaymentUploadProcessor {
public:
    virtual ~PaymentUploadProcessor() = default;
    /// The records the upload stored for this sale, the completion page's print data:
    /// empty until an upload succeeded.
    virtual QList<TransactionSyncModel> syncedTransactions() const = 0;
};

} // namespace zarv
