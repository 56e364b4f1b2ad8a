#pragma once

#include "features/cart/domain/cart_state.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace zarv {

/// Keeps CartState::revision of the open carts: remembers the content of each cart (by id) as
/// last published and raises the revision of a cart whose content differs at the next
/// publication, whether the cart was changed in place or replaced by a changed copy. A cart
/// seen for the first time keeps its revision. Owned by the cart notifier; UI thread only.
class CartRevisions {
public:
    /// Called with every list the cart notifier is about to publish.
    void stamp(const QList<CartRef>& carts);

    /// What the revision follows: the lines with every field the cashier, the payment flow or
    /// the discount calculation sets, the customer, the payment amounts, the loan due date, the
    /// metadata, the QR code and the table. The totals and `lastUpdated` are results of these
    /// and are left out, so a recomputation alone is no edit.
    static QByteArray contentOf(const CartState& cart);

private:
    QHash<QString, QByteArray> m_contents;
};

} // namespace zarv
