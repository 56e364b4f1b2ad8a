#pragma once

#include "features/cart/cart_feature.h"
#include "features/payments/domain/payment_state.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

namespace zarv {

/// A card charge (or a terminal MPM payment) that has left (or is about to leave) for the terminal and whose sale is not
/// recorded yet: the cart as it was charged, the amount, the terminal and the time. Kept in
/// the config box under kStoreKey (a map from the bill number to the charge), written before
/// the request goes out and removed once the sale is in "failed_card_txn" or "transaction",
/// or once the terminal declined. It holds the cashier's receipt choice from the start, and
/// the terminal's answer (approval code, reference, trace number) from the moment the
/// terminal approved until the sale is stored. A charge still kept at the next start is
/// shown to the cashier like a lost answer, and recorded with what it holds.
///
/// A QR order (a QPay invoice or a Pass/DiGi-Pay order) is kept the same way under
/// kQrOrdersKey (a map from the order id to the order): written before its QR is shown to the
/// customer, removed once its sale is stored or the provider answered that it was not paid,
/// and kept while nobody knows; a kept one is looked up at its provider again (KeptQrOrderCheck).
struct CardChargeInProgress {
    static constexpr const char* kStoreKey = "CARD_CHARGES_IN_PROGRESS";
    static constexpr const char* kQrOrdersKey = "QR_ORDERS_IN_PROGRESS";

    QString billNo;
    QString cartId;
    double amount = 0.0;
    /// The payment method that sent it ("PaymentOption.goConnection", …).
    QString terminal;
    /// "mpm" for a terminal MPM payment, empty for a card charge; for a QR order "qpay" or
    /// "mpm_order".
    QString method;
    /// The provider's id of a QR order; empty for a terminal payment.
    QString orderId;
    /// Local time as "yyyy-MM-dd HH:mm:ss".
    QString time;
    /// The lines, amounts, table, customer and metadata of the charged cart; once the
    /// terminal approved, the metadata is the cart's with the terminal's answer.
    nlohmann::ordered_json cart = nlohmann::ordered_json::object();
    /// What the cashier chose for the receipt when the charge (or the QR) went out.
    ReceiptChoice receipt{};
    /// The terminal approved and its answer is in the cart's metadata.
    bool approved = false;

    nlohmann::ordered_json toJson() const;
    static std::optional<CardChargeInProgress> fromJson(const nlohmann::ordered_json& json);

    /// The charge of `cart` for `amount` on `terminal` by `method`, now.
    static CardChargeInProgress of(const CartState& cart, double amount, const QString& terminal, QString method = {});
    /// The charged cart as an open cart under `id` (lines, amounts, table, customer and
    /// metadata as they were), the charge's amount as its bank amount.
    CartState openCart(const QString& id) const;
    /// openCart with the lost-answer mark in its metadata: its next payment first asks what
    /// the terminal did.
    CartState restoredCart(const QString& id) const;
};

/// Puts the cart of `charge` back among the open carts, selected: the open cart of its bill,
/// else the table cart of its table, else a new cart, holding `stateFor(id)` (the kept state
/// made for that cart's id). Null when there are no carts.
CartRef reopenChargedCart(const CardChargeInProgress& charge, const std::function<CartState(const QString& id)>& stateFor);

/// Whether `cart` waits for the answer to the question whether a lost card charge went
/// through (its metadata holds the lost-answer mark).
bool hasLostCardReply(const CartState& cart);
/// The metadata key of that mark.
inline constexpr const char* kLostCardReplyKey = "card_reply_lost";

namespace cardChargeJournal {

/// Keeps `charge` (replacing one of the same bill number). False when it could not be
/// written: the charge must not be sent then.
QCoro::Task<bool> keep(CardChargeInProgress charge);
/// The terminal approved the charge of `billNo`: its cart's metadata becomes `metadata` (the
/// terminal's answer in it), before the sale is handed to its upload. False when it could
/// not be written or no charge of the bill is kept.
QCoro::Task<bool> keepApproval(QString billNo, nlohmann::ordered_json metadata);
/// Forgets the charge of `billNo`; a bill without one is no failure.
QCoro::Task<> forget(QString billNo);
/// Every kept charge, in bill-number order.
QList<CardChargeInProgress> kept();
/// Whether a sale of `billNo` is stored in "transaction" or "failed_card_txn".
bool saleRecorded(const QString& billNo);
/// After the sale of `billNo` was handed to its upload: forgets its charge when the sale is
/// stored; one in no box stays kept (and is logged) for the next start to ask about.
QCoro::Task<> settle(QString billNo);

/// Keeps the QR order `order` (by its order id, replacing one of the same id). False when it
/// could not be written: its QR must not be shown then.
QCoro::Task<bool> keepQrOrder(CardChargeInProgress order);
/// Forgets the QR order `orderId`; an id without one is no failure.
QCoro::Task<> forgetQrOrder(QString orderId);
/// Every kept QR order, in order-id order.
QList<CardChargeInProgress> keptQrOrders();
/// After the sale of the paid QR order `orderId` was handed to its upload: forgets the order
/// when the sale of `billNo` is stored; one in no box stays kept (and is logged) for the next
/// check.
QCoro::Task<> settleQrOrder(QString orderId, QString billNo);

} // namespace cardChargeJournal

} // namespace zarv
