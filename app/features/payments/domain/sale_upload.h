#pragma once

#include "features/cart/cart_feature.h"
#include "features/payments/domain/payment_upload.h"

#include <QList>

#include <memory>
#include <optional>

namespace zarv {

class TransactionSyncProcessor;

/// The upload of one payment's sale over the sale-upload code: the transaction sync
/// processor built over the cart being paid, and the records the payment prints from.
///
/// The print data is what the payment flow set (setSyncedTransactions, after an upload it
/// ran itself); else the processor's synced records (a card sale the processor uploaded);
/// else the record the processor stored as failed, so that a sale the terminal keeps prints
/// even without its e-receipt data.
class SaleUpload : public PaymentUploadProcessor {
public:
    explicit SaleUpload(std::shared_ptr<TransactionSyncProcessor> sync);
    ~SaleUpload() override;

    TransactionSyncProcessor& sync() const { return *m_sync; }
    QList<TransactionSyncModel> syncedTransactions() const override;
    void setSyncedTransactions(QList<TransactionSyncModel> records) { m_records = std::move(records); }

private:
    std::shared_ptr<TransactionSyncProcessor> m_sync;
    std::optional<QList<TransactionSyncModel>> m_records;
};

/// Settles the paid cart with its sale `sale`, right after the sale's first record is committed
/// (TxnSendOptions::firstWrite), before any print: lowers the stored stock by the sale
/// (CartBHService::lowerStockOfSale), stores the paid-order record of a cart with lines,
/// frees the cart's table (its held order leaves "temp_cart") and, when the cashier asked
/// for the receipt ("send_to_gate"), keeps it as owed until it prints. Failures are logged.
/// Nothing lowers the stock or stores the paid order again when the cart goes.
void settleRecordedSale(const CartRef& cart, const TransactionSyncModel& sale);

/// PaymentHooks::createUploadProcessor of this build: a SaleUpload over a snapshot of the
/// request's cart, with the dialog's receipt kind and the services of the service locator.
std::shared_ptr<PaymentUploadProcessor> createSaleUpload(const PaymentUploadRequest& request);

} // namespace zarv
