/*
 * Detects cart edits by turning the editable fields of a cart into one byte string and comparing
 * it with the string kept from the previous call. stamp obtains the bytes from contentOf, where
 * the put overloads write the optional fields, and m_contents carries them over to the next call.
 */
#include "features/cart/domain/cart_revisions.h"

#include <QDataStream>
#include <QIODevice>

#include <optional>

namespace zarv {

namespace {

namespace revision_content {

void put(QDataStream& out, const std::optional<QString>& text)
{
    // The presence flag keeps an absent text apart from an empty one: nullopt writes false alone,
    // an empty string writes true and then the string.
    out << text.has_value();
    if (text)
        out << *text;
}

void put(QDataStream& out, const std::optional<double>& number)
{
    out << number.has_value();
    if (number)
        out << *number;
}

void put(QDataStream& out, const std::optional<bool>& flag)
{
    out << flag.has_value();
    if (flag)
        out << *flag;
}

void put(QDataStream& out, const std::optional<DateTime>& time)
{
    out << time.has_value();
    if (time)
        out << time->microsecondsSinceEpoch() << time->isUtc();
}

} // namespace revision_content

} // namespace

QByteArray CartRevisions::contentOf(const CartState& cart)
{
    using revision_content::put;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << static_cast<qint64>(cart.items.size());
    for (const CartItemModel& line : cart.items) {
        put(out, line.item ? line.item->pk : std::nullopt);
        out << line.quantity << line.price << line.vat << line.cityTax << line.status << line.fixedAmount;
        put(out, line.discountedPrice);
        put(out, line.discountedTotalPrice);
        put(out, line.isPromotionItem);
        put(out, line.discountAmount);
    }
    put(out, cart.customerId);
    put(out, cart.customer ? cart.customer->pk : std::nullopt);
    out << cart.cashPaymentAmount << cart.bankPaymentAmount << cart.loanPaymentAmount << cart.qpayAmount << cart.paidAmount;
    put(out, cart.loanDueDate);
    // ordered_json keeps insertion order, so the same keys in another order give other text and
    // count as an edit.
    put(out, cart.metadata ? std::optional<QString>(QString::fromStdString(cart.metadata->dump())) : std::nullopt);
    put(out, cart.qrCode);
    put(out, cart.tableId);
    put(out, cart.currentTable);
    out << cart.isService;
    return bytes;
}

void CartRevisions::stamp(const QList<CartRef>& carts)
{
    QHash<QString, QByteArray> contents;
    contents.reserve(carts.size());
    for (const CartRef& cart : carts) {
        QByteArray content = contentOf(*cart);
        const auto before = m_contents.constFind(cart->id);
        if (before != m_contents.constEnd() && *before != content)
            ++cart->revision;
        contents.insert(cart->id, std::move(content));
    }
    // Replacing the whole map drops carts missing from this list; one that comes back later counts
    // as first seen.
    m_contents = std::move(contents);
}

} // namespace zarv
