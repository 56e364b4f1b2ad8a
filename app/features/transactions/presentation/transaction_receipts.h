#pragma once

#include "foundation/records/sale/transaction_sync_hive_model.h"
#include "foundation/records/system/info_model.h"
#include "utilities/date_time.h"

#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace zarv {

/// The text sizes of the printed layouts by the main paper ("48", "60", "72", "80").
struct ReceiptStyle {
    int text = 22;
    int items = 20;
    int heading = 26;
};
ReceiptStyle receiptStyleFor(const QString& paperSize);

/// The card number a merchant copy prints: the record's card_no, else the card line's
/// masked_pan; a whole number (no mask in it) is masked here to its last four digits.
QString merchantCopyCardNumber(const TransactionSyncHiveModel& record, const PaymentLinesModel& cardLine);

/// The reprint ("ДАХИН ХЭВЛЭСЭН\nБОРЛУУЛАЛТЫН ГҮЙЛГЭЭ") or return receipt ("БУЦААЛТЫН
/// ГҮЙЛГЭЭ") of a stored sale: 586 wide on white.
QWidget* buildReceiptLayout(const TransactionSyncHiveModel& record, const std::optional<InfoModel>& info, const QString& cashier,
                            const QString& paperSize, bool isReturn);
/// The merchant copy of a card return, for the record's first card line; none without one.
QWidget* buildMerchantCopyLayout(const TransactionSyncHiveModel& record, const QString& paperSize, const DateTime& now);

/// The main paper's width class from the printer configuration ("48", "60", "72", "80");
/// "80" without a configuration or on any error.
QCoro::Task<QString> loadMainPaperSize();

/// How long a layout settles off screen before it is captured (0 in tests).
std::chrono::milliseconds& receiptSettlingWait();

/// `rePrint`: prints the receipt on the main printer; busy around it, toasts for the outcome.
QCoro::Task<bool> rePrintTransaction(TransactionSyncHiveModel record, bool isReturn, QString paperSize,
                                     std::function<void(bool)> setBusy = {});
/// `rePrintMerchantCopy`: prints the merchant copy when the record has a card line.
QCoro::Task<bool> rePrintMerchantCopy(TransactionSyncHiveModel record, QString paperSize, std::function<void(bool)> setBusy = {});

} // namespace zarv
