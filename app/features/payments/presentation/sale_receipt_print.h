#pragma once

#include "foundation/records/sale/transaction_sync_model.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <chrono>

namespace zarv {

class ProviderScope;

/// The waits before the copies of a sale are captured, on the process clock.
struct SaleReceiptWaits {
    static constexpr std::chrono::milliseconds kCustomerCopy{300};
    static constexpr std::chrono::milliseconds kMerchantCopy{100};
};

/// The width of the copies laid out off screen.
inline constexpr int kCopyWidth = 586;

/// Printing a finished sale: the receipt, then what follows a printed receipt (the
/// customer's copy when the payment configuration asks for it, the card merchant copy when
/// the sale has a card trace number, the cash drawer when cash was taken).
namespace SaleReceiptPrint {

/// Prints the rendered receipt `key` on the main printer with the first record's bill
/// number. False when it did not print; a thrown failure shows its text as an error toast.
QCoro::Task<bool> printReceipt(QPointer<QWidget> key, QList<TransactionSyncModel> records);
/// What follows a printed receipt; failures of the copies and the drawer are logged only.
QCoro::Task<> afterPrint(ProviderScope& scope, QList<TransactionSyncModel> records);
/// Whether the sale prints a merchant copy: it has card data with a trace number.
bool hasMerchantCopy(const TransactionSyncModel& sale);

/// The receipts a stop left owed (owedReceipts), each printed once on the main printer from a
/// layout off screen and then owed no more; one whose sale is stored nowhere is dropped. One
/// that does not print stays owed (logged). Answers how many printed.
QCoro::Task<int> printOwedReceipts(ProviderScope& scope);

} // namespace SaleReceiptPrint

/// The card merchant copy of a sale: 586 wide, white, 16 around, in rows from the bank logo
/// to "MERCHANT COPY". The card number is printed masked, its last four digits kept.
class MerchantCopyView : public QWidget {
    Q_OBJECT
public:
    explicit MerchantCopyView(const TransactionSyncModel& sale, QWidget* parent = nullptr);
    /// The row texts as printed, top to bottom (dividers and dotted lines as "—" and "…").
    const QStringList& rowTexts() const { return m_rows; }

private:
    QStringList m_rows;
};

} // namespace zarv
