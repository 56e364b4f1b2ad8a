#pragma once

// The transactions feature: the terminal's own sales after they were paid. The sale upload
// and the holder of the stored sales (TxnNotifier, txnNotifierProvider) live below the
// features, in backend/upload; this feature wires them into the session.

#include "foundation/records/sale/lines_model.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <functional>

class QWidget;

namespace zarv {

class ProviderScope;

/// The item rows of a stored sale's receipt, as its reprint prints them: per line the name,
/// the quantity × unit price and the total, with its discount below; every line given is
/// printed (the caller leaves out what it does not print). For the main paper `paperSize`
/// ("48", "60", "72", "80"); the caller owns the widget.
QWidget* buildTransactionItemRows(const QList<LinesModel>& lines, const QString& paperSize);

/// How the void of a card payment ended: the terminal (or, its answer lost, the cashier) says
/// it was voided or not; `unknown` when its answer was lost and nobody could say.
enum class CardVoidOutcome { voided, refused, unknown };

/// Lets the card payment void a card sale that is taken back (trace number, bank reference
/// number). Until it is set, the return of a card sale is refused with "Картын гүйлгээ
/// буцаалт хийхэд алдаа гарлаа" and nothing is returned.
void setTransactionCardVoid(std::function<QCoro::Task<CardVoidOutcome>(QString traceNo, QString dbRefNo)> cardVoid);

/// Lets the payments look up what is still open at their providers (QR orders whose outcome is
/// not known) each time the list of synced sales opens; `check` returns at once. Until it is
/// set, the list only shows the sales.
void setTransactionListOpened(std::function<void()> check);

/// At the start: sends once every sale a stop left pending (its upload never answered),
/// with the references it had, and tells the cashier of each in a sentence (see
/// resendInterruptedSales). Answers how many the back-office accepted.
QCoro::Task<int> resumeInterruptedSales(ProviderScope& session);

/// Drops the failed twins of sales that were accepted before the last stop (before any list
/// of sales is read), lets the session exits reload the holder of the stored sales, and
/// shows the upload's long error toasts through the kit's toasts. Installs the sales list
/// tab (HomePage::transactions) and the failed-uploads screen (Screen::transactionReturn).
void registerTransactions(ProviderScope& session);

} // namespace zarv
