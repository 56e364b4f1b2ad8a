#pragma once

#include "features/cart/cart_feature.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <optional>

namespace zarv {

/// A card charge (or a terminal MPM payment) that has left (or is about to leave) for the terminal and whose sale is not
/// recorded yet: the cart as it was charged, the amount, the terminal and the time. Kept in
/// the config box under kStoreKey (a map from the bill number to the charge), written before
/// the request goes out and removed once the sale is in "failed_card_txn" or "transaction",
/// or once the terminal declined. A charge still kept at the next start is shown to the
/// cashier like a lost answer.
struct CardChargeInProgress {
    static constexpr const char* kStoreKey = "CARD_CHARGES_IN_PROGRESS";

    QString billNo;
    QString cartId;
    double amount = 0.0;
    /// The payment method that sent it ("PaymentOption.goConnection", …).
    QString terminal;
    /// "mpm" for a terminal MPM payment, empty for a card charge.
    QString method;
    /// Local time as "yyyy-MM-dd HH:mm:ss".
    QString time;
    /// The lines, amounts, table, customer and metadata of the charged cart.
    nlohmann::ordered_json cart = nlohmann::ordered_json::object();

    nlohmann::ordered_json toJson() const;
    static std::optional<CardChargeInProgress> fromJson(const nlohmann::ordered_json& json);

    /// The charge of `cart` for `amount` on `terminal` by `method`, now.
    static CardChargeInProgress of(const CartState& cart, double amount, const QString& terminal, QString method = {});
    /// The charged cart as an open cart under `id` (lines, amounts, table, customer and
    /// metadata as they were).
    CartState restoredCart(const QString& id) const;
};

/// Whether `cart` waits for the answer to the question whether a lost card charge went
/// through (its metadata holds the lost-answer mark).
bool hasLostCardReply(const CartState& cart);
/// The metadata key of that mark.
inline constexpr const char* kLostCardReplyKey = "card_reply_lost";

namespace cardChargeJournal {

/// Keeps `charge` (replacing one of the same bill number). False when it could not be
/// written: the charge must not be sent then.
QCoro::Task<bool> keep(CardChargeInProgress charge);
/// Forgets the charge of `billNo`; a bill without one is no failure.
QCoro::Task<> forget(QString billNo);
/// Every kept charge, in bill-number order.
QList<CardChargeInProgress> kept();
/// Whether a sale of `billNo` is stored in "transaction" or "failed_card_txn".
bool saleRecorded(const QString& billNo);
/// After the sale of `billNo` was handed to its upload: forgets its charge when the sale is
/// stored; one in no box stays kept (and is logged) for the next start to ask about.
QCoro::Task<> settle(QString billNo);

} // namespace cardChargeJournal

} // namespace zarv
