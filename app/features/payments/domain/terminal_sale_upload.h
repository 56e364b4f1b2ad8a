#pragma once

#include "features/payments/domain/payment_upload.h"
#include "features/payments/domain/terminal_transaction_base.h"

#include <functional>
#include <memory>

namespace zarv {

class SaleUpload;
class TxnNotifier;

/// The upload of one card payment: built when the terminal approved, over the cart as it
/// stands then (its metadata holding the terminal's answer), so that the record carries the
/// card references. Its records are the completion page's print data. The upload runs to
/// its end whatever becomes of the payment view: before it leaves, the sale is in
/// "failed_card_txn"; an accepted upload moves it to "transaction".
class TerminalSaleUpload final : public PaymentUploadProcessor, public CardSaleUpload {
public:
    /// `request` gives the POS information and the receipt kind (its cart is replaced by the
    /// approved cart); `view` tells whether the payment view is still shown (for what the
    /// upload shows only).
    TerminalSaleUpload(PaymentUploadRequest request, TxnNotifier* notifier, std::function<bool()> view);
    ~TerminalSaleUpload() override;

    QCoro::Task<bool> syncTransaction(CartState cart, bool sendToGate) override;
    ReceiptChoice receipt() const override { return {.person = m_request.person, .customerInfo = m_request.customerInfo}; }
    QList<TransactionSyncModel> syncedTransactions() const override;

    /// The terminal approved and the sale was handed over.
    bool approved() const { return m_approved; }
    /// The upload ended (accepted, or stored as failed).
    bool finished() const { return m_finished; }

private:
    PaymentUploadRequest m_request;
    TxnNotifier* m_notifier;
    std::function<bool()> m_view;
    std::shared_ptr<SaleUpload> m_upload;
    bool m_approved = false;
    bool m_finished = false;
};

} // namespace zarv
