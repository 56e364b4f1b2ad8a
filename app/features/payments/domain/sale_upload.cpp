/*
 * Builds the upload of a paid sale and settles the cart once that sale is recorded.
 * createSaleUpload copies the cart into a read-only view, hands it to a TransactionSyncProcessor
 * and wraps that in a SaleUpload, from which the payment later reads the records to print.
 * settleRecordedSale works on the live cart instead of the copy: it runs after the sale's first
 * record is stored and carries the stock, the paid order and the table along.
 */
#include "features/payments/domain/sale_upload.h"

#include "backend/upload/sale_cart_view.h"
#include "backend/upload/sale_steps.h"
#include "backend/upload/transaction_sync_processor.h"
#include "features/payments/domain/paid_order.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"

#include <algorithm>

namespace zarv {

namespace {

/// The cart being paid as the sale upload reads it, frozen when the payment started.
class CartSaleView final : public SaleCartView {
public:
    explicit CartSaleView(CartState cart) : m_cart(std::move(cart)) {}

    QString billNo() const override { return m_cart.billNo; }
    bool hasLines() const override { return !m_cart.items.isEmpty(); }
    QList<LinesModel> getAllItemLines() const override { return m_cart.getAllItemLines(); }
    bool hasDiscountedLine() const override
    {
        return std::any_of(m_cart.items.cbegin(), m_cart.items.cend(),
                           [](const CartItemModel& line) { return line.discountedTotalPrice.has_value(); });
    }

    double totalAmount() const override { return m_cart.totalAmount; }
    double vatAmount() const override { return m_cart.vatAmount; }
    double cityTaxAmount() const override { return m_cart.cityTaxAmount; }
    double discountAmount() const override { return m_cart.discountAmount; }

    double calculateTotal() const override { return m_cart.calculateTotal(); }
    double calculateTotalVat() const override { return m_cart.calculateTotalVat(); }
    double calculateTotalCityTax() const override { return m_cart.calculateTotalCityTax(); }
    double calculateTotalNoTax() const override { return m_cart.calculateTotalNoTax(); }
    double calculateItemCount() const override { return m_cart.calculateItemCount(); }
    int taxType() const override { return m_cart.taxType(); }

    double cashPaymentAmount() const override { return m_cart.cashPaymentAmount; }
    double bankPaymentAmount() const override { return m_cart.bankPaymentAmount; }
    double loanPaymentAmount() const override { return m_cart.loanPaymentAmount; }
    double paidAmount() const override { return m_cart.paidAmount; }
    double changeAmount() const override { return m_cart.changeAmount(); }

    std::optional<DateTime> loanDueDate() const override { return m_cart.loanDueDate; }
    std::optional<nlohmann::ordered_json> metadata() const override { return m_cart.metadata; }
    std::optional<PosCustomerModel> customer() const override { return m_cart.customer; }

private:
    CartState m_cart;
};

} // namespace

SaleUpload::SaleUpload(std::shared_ptr<TransactionSyncProcessor> sync) : m_sync(std::move(sync)) {}

SaleUpload::~SaleUpload() = default;

// Takes the first source that has something: the records set by the payment flow, the processor's
// synced records, then the one record stored as failed.
QList<TransactionSyncModel> SaleUpload::syncedTransactions() const
{
    // A list that was set wins even when it is empty, so setting an empty list hides the
    // processor's records.
    if (m_records)
        return *m_records;
    if (!m_sync->syncedTransactions().isEmpty())
        return m_sync->syncedTransactions();
    // Both conditions are needed: print data alone, with another outcome, is not offered as a
    // record.
    if (m_sync->outcome() == TxnOutcome::storedAsFailed && m_sync->printData())
        return {*m_sync->printData()};
    return {};
}

std::shared_ptr<PaymentUploadProcessor> createSaleUpload(const PaymentUploadRequest& request)
{
    TransactionSyncProcessor::Fields fields;
    // Copies the cart, so the request must hold one. Changes made to the live cart during the
    // upload do not reach the stored sale.
    fields.cart = std::make_shared<CartSaleView>(*request.cart);
    fields.info = request.posInfo;
    fields.isPerson = request.person;
    fields.vatCustomer = request.customerInfo;
    // Nothing to do on failure: syncedTransactions() reads the failed record from the processor
    // itself.
    fields.onFailure = [](const TransactionSyncModel&) {};
    return std::make_shared<SaleUpload>(std::make_shared<TransactionSyncProcessor>(std::move(fields)));
}

// The order of the steps matters when the till stops between them: each passSaleStep comes right
// after the work it names.
void settleRecordedSale(const CartRef& cart, const TransactionSyncModel& sale)
{
    const auto carts = getIt.find<CartBHService>();
    if (!carts || !cart)
        return;
    // The owed receipt is kept first, before the stock is touched, so a stop in a later step does
    // not lose it.
    if (sale.sendToGate == true)
        owedReceipts::keep(sale);
    // A failed stock write is logged and the remaining steps still run, because the sale itself is
    // already recorded.
    if (const StoreStatus lowered = carts->lowerStockOfSale(cart); !lowered)
        logError(QStringLiteral("[SaleUpload] the stock of bill %1 was not lowered").arg(cart->billNo));
    passSaleStep(SaleStep::stockLowered);
    storePaidOrder(*cart);
    passSaleStep(SaleStep::paidOrderStored);
    if (cart->tableId && !cart->tableId->isEmpty()) {
        // The paid order is no longer the table's open one, also for a till stopped before
        // the receipt.
        carts->dropHeldTableCart(*cart);
        passSaleStep(SaleStep::tableFreed);
    }
}

} // namespace zarv
