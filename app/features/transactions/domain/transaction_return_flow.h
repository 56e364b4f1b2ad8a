#pragma once

#include "features/transactions/transactions_feature.h"
#include "foundation/records/sale/transaction_sync_hive_model.h"

#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>

namespace zarv {

class ApiService;
class StorageService;
class TxnNotifier;

/// What the return of a sale reaches outside the sales holder. The card void belongs to the
/// card payment; the prints and the drawer to the printing. An unset card void refuses the
/// return of a card sale (the money is never given back twice); the other unset steps are
/// left out and logged.
struct TransactionReturnPorts {
    /// Voids a card payment by its trace number and bank reference.
    std::function<QCoro::Task<CardVoidOutcome>(QString traceNo, QString dbRefNo)> cardVoid{};
    std::function<void(const TransactionSyncHiveModel&)> printMerchantCopy{};
    std::function<void(const TransactionSyncHiveModel&)> printReturnReceipt{};
    std::function<void()> openCashbox{};
    /// Reads the stock shown for the returned lines again.
    std::function<void(const QList<LinesModel>&)> invalidateStock{};
};

/// The ports the detail screens use; filled in by whoever owns each step at start-up.
TransactionReturnPorts& transactionReturnPorts();

enum class ReturnOutcome {
    returned,
    /// Refused before anything was voided or returned (code, rights, check).
    refused,
    /// A void or the return itself failed.
    failed,
};

struct TransactionReturnContext {
    TxnNotifier* notifier = nullptr;
    std::shared_ptr<StorageService> storage{};
    std::shared_ptr<ApiService> api{};
    TransactionReturnPorts ports{};
    /// Shows and hides the busy block of the screen that started it.
    std::function<void(bool)> setBusy{};
};

/// The return of a sale from its detail page (`validate`): the code, the manager's right
/// (checked here), the back-office check and "can_refund", the Pass void, the card void,
/// the return, then stock, merchant copy, return receipt and drawer. A failed card sale
/// (`failedCard`) is returned locally and stays in the failed list marked "Буцаалт
/// хийгдсэн", so that it is neither resent nor returned again; the mark is written before the
/// void and taken back only when the void was refused (a void nobody could confirm keeps it).
/// A Pass or card payment that went back for an attempt whose return then failed is kept as
/// given back (TxnNotifier::paymentGivenBack): the next attempt goes on from it without a
/// second void.
QCoro::Task<ReturnOutcome> validateTransactionReturn(TransactionReturnContext context, QString code, TransactionSyncHiveModel record,
                                                     bool failedCard);

/// "Картын буцаалтын хариу ирсэнгүй. Терминал дээрх сүүлийн гүйлгээг шалгаад менежерт
/// мэдэгдэнэ үү.": a void whose answer was lost and that nobody could confirm.
QString cardVoidUnconfirmedMessage();

/// `_handleCardTransactionVoid`: voided without payment lines; otherwise the void of the first
/// card line (a trace number) by its db_ref_no; refused (with a toast) when it cannot start.
QCoro::Task<CardVoidOutcome> handleCardTransactionVoid(const TransactionReturnPorts& ports, std::optional<QList<PaymentLinesModel>> lines);

} // namespace zarv
