#pragma once

#include "features/cart/cart_feature.h"
#include "foundation/records/sale/temp_cart_model.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace zarv::restaurant {

// A kitchen ticket from its print cart to the kitchen: the split of a cart between the main
// and the kitchen printer, what the printed ticket held, marking exactly that as sent, and
// the order frame of the local order channel.

/// The main and the kitchen part of a print cart; either may be none.
struct KitchenSplit {
    std::shared_ptr<TempCartModel> mainCart{};
    std::shared_ptr<TempCartModel> kitchenCart{};
};

/// A copy of `cart` (bill number, table, customer, payments, card fields, discount,
/// promotions, order, notes) holding `lines` as its line list.
std::shared_ptr<TempCartModel> cloneCartWithItems(const TempCartModel& cart, const QList<CartItemModel>& lines);

/// Splits the lines of `cart` (either line container) by `kitchenCategories`, the category
/// pks chosen for the kitchen: lines whose item's category is one of them form the kitchen
/// part, the others (a line without category too) the main part. Without kitchen categories
/// the whole cart is the main part. A cart without lines gives neither part.
KitchenSplit splitCartByCategory(const std::shared_ptr<TempCartModel>& cart, const QList<QString>& kitchenCategories);

/// One line as it stood on a printed ticket.
struct TicketLine {
    QString itemPk;
    double quantity = 0;
    double price = 0;
    bool promotion = false;
};
/// The lines of a print cart, taken when the ticket is requested.
QList<TicketLine> ticketLinesOf(const TempCartModel& ticket);

/// `lines` with what `ticket` carried marked as sent: each ticket line takes the first unsent
/// cart line of the same item, price and promotion flag; a cart line that grew since the
/// ticket was taken keeps the growth as a new unsent line after it. Lines the ticket did not
/// carry stay unsent. None when nothing changed.
std::optional<QList<CartItemModel>> linesAfterTicketSent(const QList<CartItemModel>& lines,
                                                        const QList<TicketLine>& ticket);

/// Marks the ticket's lines of the cart `cartId` as sent (linesAfterTicketSent), in a copy of
/// the cart stamped now, and recomputes the total. False when nothing changed or the cart is
/// gone.
bool markTicketSent(CartBH& carts, const QString& cartId, const QList<TicketLine>& ticket);

/// The "data" of an "order_send" frame: the table id, the note as typed and one entry per
/// ticket line, in ticket order.
nlohmann::ordered_json orderSendData(const QString& tableId, const QString& notes, const TempCartModel& ticket);

} // namespace zarv::restaurant
