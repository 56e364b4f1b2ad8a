/*
 * Uploads the sale of an approved card payment and settles its charge in the journal.
 * syncTransaction puts the approved cart into a copy of the request, builds a SaleUpload over it,
 * lets the cart be settled at the first stored record, and closes the journal entry after the
 * upload has ended. Until it has run, syncedTransactions() is empty.
 */
#include "features/payments/domain/terminal_sale_upload.h"

#include "backend/upload/transaction_sync_processor.h"
#include "features/payments/domain/card_charge_journal.h"
#include "features/payments/domain/sale_upload.h"
#include "foundation/log/log_service.h"

namespace zarv {

TerminalSaleUpload::TerminalSaleUpload(PaymentUploadRequest request, TxnNotifier* notifier, std::function<bool()> view)
    : m_request(std::move(request)), m_notifier(notifier), m_view(std::move(view))
{
}

TerminalSaleUpload::~TerminalSaleUpload() = default;

QCoro::Task<bool> TerminalSaleUpload::syncTransaction(CartState cart, bool sendToGate)
{
    m_approved = true;
    // Read before the cart is moved into the request, as the journal needs it at the end.
    const QString billNo = cart.billNo;
    PaymentUploadRequest request = m_request;
    request.cart = std::make_shared<CartState>(std::move(cart));
    const CartRef sold = request.cart;
    m_upload = std::dynamic_pointer_cast<SaleUpload>(createSaleUpload(request));
    if (!m_upload) {
        logError(QStringLiteral("❌ [TerminalSaleUpload] the sale upload could not be prepared; the charge of bill %1 stays kept")
                     .arg(billNo));
        m_finished = true;
        co_return false;
    }
    TxnSyncContext context;
    context.notifier = m_notifier;
    context.isShown = m_view;
    // Captures the cart by value, which keeps it alive for the callback.
    context.firstWrite = [sold](const TransactionSyncModel& sale) { settleRecordedSale(sold, sale); };
    const std::shared_ptr<SaleUpload> upload = m_upload; // kept alive while the upload runs
    bool accepted = false;
    // A raised upload counts as not accepted, yet the code goes on to settle the journal.
    try {
        accepted = co_await upload->sync().syncTransaction(context, sendToGate);
    } catch (const std::exception& error) {
        logError(QStringLiteral("❌ [TerminalSaleUpload] the upload raised: ") + QString::fromUtf8(error.what()));
    }
    m_finished = true;
    co_await cardChargeJournal::settle(billNo);
    co_return accepted;
}

QList<TransactionSyncModel> TerminalSaleUpload::syncedTransactions() const
{
    return m_upload ? m_upload->syncedTransactions() : QList<TransactionSyncModel>{};
}

} // namespace zarv
