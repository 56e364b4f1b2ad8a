#pragma once

#include "foundation/records/system/payment_config_model.h"

#include <qcorotask.h>

#include <memory>

namespace zarv {

class StorageService;

/// The holder of the stored payment and card-terminal configuration (the record under
/// "payment_config" of the box "payment_config"), which the payment flow and the settings
/// read and replace through it. One process-wide instance (instance()), which the locator's
/// re-registration registers again. UI thread only.
class PaymentService {
public:
    explicit PaymentService(std::shared_ptr<StorageService> storage = nullptr);

    /// The process-wide instance, created at first use.
    static std::shared_ptr<PaymentService> instance();

    /// The stored configuration, or a new default one (not stored) when there is none.
    PaymentConfigModel paymentConfig() const;
    /// Stores `model` in place of the configuration; the store's error is thrown on.
    QCoro::Task<> updatePaymentConfig(PaymentConfigModel model);
    /// The start hook: nothing to do.
    QCoro::Task<> onInit();

private:
    std::shared_ptr<StorageService> storage() const;

    mutable std::shared_ptr<StorageService> m_storage;
};

} // namespace zarv
