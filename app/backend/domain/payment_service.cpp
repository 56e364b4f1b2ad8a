/*
 * Reads and replaces the single payment configuration record in the store. Reading falls back to a
 * default model when the store, the box or the record is missing, whereas writing throws when it
 * cannot keep the model.
 */
#include "backend/domain/payment_service.h"

#include "backend/storage/storage_service.h"
#include "foundation/runtime/service_locator.h"

#include <stdexcept>

namespace zarv {

namespace {

const QString kPaymentConfigKey = QStringLiteral("payment_config");

} // namespace

PaymentService::PaymentService(std::shared_ptr<StorageService> storage) : m_storage(std::move(storage)) {}

std::shared_ptr<PaymentService> PaymentService::instance()
{
    static const std::shared_ptr<PaymentService> service = std::make_shared<PaymentService>();
    return service;
}

// Resolved at first use and then kept, so instance() can be created before the store is
// registered. The member is mutable because the const reader comes through here too.
std::shared_ptr<StorageService> PaymentService::storage() const
{
    if (!m_storage)
        m_storage = getIt.require<StorageService>();
    return m_storage;
}

PaymentConfigModel PaymentService::paymentConfig() const
{
    const std::shared_ptr<StorageService> store = storage();
    const auto box = store ? store->paymentConfigBox() : nullptr;
    if (box)
        if (std::optional<PaymentConfigModel> stored = box->get(BoxKey(kPaymentConfigKey)))
            return *stored;
    return PaymentConfigModel{};
}

// As this is a coroutine, its exceptions are held in the task and reach the caller when it awaits
// the task.
QCoro::Task<> PaymentService::updatePaymentConfig(PaymentConfigModel model)
{
    const std::shared_ptr<StorageService> store = storage();
    const auto box = store ? store->paymentConfigBox() : nullptr;
    if (!box)
        throw std::runtime_error("the payment configuration box is not open");
    const StoreStatus stored = box->put(BoxKey(kPaymentConfigKey), model);
    if (!stored)
        throw std::runtime_error(stored.error().message.toStdString());
    co_return;
}

QCoro::Task<> PaymentService::onInit()
{
    co_return;
}

} // namespace zarv
