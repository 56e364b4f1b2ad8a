// The payment amounts, customer, due date, bank, QR code and metadata of the selected cart,
// the replacement of a cart by the discount calculation and the kitchen send of a table's
// lines: operations of the cart notifier declared in cart_bh.h.
#include "features/cart/domain/cart_bh.h"

#include "utilities/clock.h"

#include <QDebug>
#include <QStringList>

namespace zarv {

namespace {

namespace payment_ops {

/// The metadata entries of `cart` as an object to add to (an empty one without metadata).
nlohmann::ordered_json metadataCopy(const CartState& cart)
{
    // Metadata that is absent or is not a JSON object gives a new empty object, so callers can
    // assign keys to the result at once.
    if (cart.metadata && cart.metadata->is_object())
        return *cart.metadata;
    return nlohmann::ordered_json::object();
}

} // namespace payment_ops

} // namespace

// Shared path of the setters below: `change` edits a private copy of the selected cart, the copy
// takes the old one's place in the list, and the list is published. Code still holding the earlier
// CartRef keeps the earlier values. With nothing selected neither `change` nor `closing` runs;
// with a selected id that is not in the list, `change` is skipped but the list is still published
// and `closing` still runs.
void CartBH::updateSelectedByCopy(const std::function<void(CartState&)>& change, const std::function<void()>& closing)
{
    const std::optional<QString>& id = m_selected.state();
    if (!id)
        return;
    QList<CartRef> next = carts();
    for (CartRef& listed : next) {
        if (listed->id == *id) {
            auto copy = std::make_shared<CartState>(*listed);
            change(*copy);
            listed = std::move(copy);
            break;
        }
    }
    publish(std::move(next));
    // Runs after publishing, so that a recalculation or a discount request started here finds the
    // changed cart in the list.
    if (closing)
        closing();
}

void CartBH::setCashPaymentAmount(double amount)
{
    updateSelectedByCopy(
        [amount](CartState& cart) {
            // The cart still holds the old cash amount here, so the sum takes the new `amount` in
            // its place. With cash going from 5000 to 8000 beside 2000 by bank, paidAmount becomes
            // 10000. The other amount setters follow the same pattern, each replacing its own
            // share.
            cart.paidAmount = amount + cart.bankPaymentAmount + cart.qpayAmount + cart.loanPaymentAmount;
            cart.cashPaymentAmount = amount;
        },
        [this] { calcTotalAmt(); });
}

void CartBH::setBankPaymentAmount(double amount)
{
    updateSelectedByCopy(
        [amount](CartState& cart) {
            cart.paidAmount = cart.cashPaymentAmount + amount + cart.qpayAmount + cart.loanPaymentAmount;
            cart.bankPaymentAmount = amount;
        },
        [this] { calcTotalAmt(); });
}

void CartBH::setCardPaymentAmount(double amount)
{
    // Card and bank payments share one field, so a card amount replaces a bank amount set earlier
    // instead of adding to it.
    setBankPaymentAmount(amount);
}

void CartBH::setLoanPaymentAmount(double amount)
{
    updateSelectedByCopy(
        [amount](CartState& cart) {
            cart.paidAmount = cart.cashPaymentAmount + cart.bankPaymentAmount + cart.qpayAmount + amount;
            cart.loanPaymentAmount = amount;
        },
        [this] { calcTotalAmt(); });
}

void CartBH::setQpayPaymentAmount()
{
    updateSelectedByCopy(
        [](CartState& cart) {
            // Takes no amount: it clears the qpay share and leaves paidAmount as the sum of the
            // other three. Cash 3000 with qpay 7000 goes from 10000 paid to 3000.
            cart.paidAmount = cart.cashPaymentAmount + cart.bankPaymentAmount + 0.0 + cart.loanPaymentAmount;
            cart.qpayAmount = 0.0;
        },
        [this] { calcTotalAmt(); });
}

void CartBH::resetPayments()
{
    updateSelectedByCopy(
        [](CartState& cart) {
            // All four shares and their sum go to zero in one copy, so no published cart shows a
            // paid amount without its parts.
            cart.cashPaymentAmount = 0.0;
            cart.bankPaymentAmount = 0.0;
            cart.loanPaymentAmount = 0.0;
            cart.qpayAmount = 0.0;
            cart.paidAmount = 0.0;
        },
        [this] { calcTotalAmt(); });
}

void CartBH::setCustomer(const std::optional<PosCustomerModel>& customer)
{
    updateSelectedByCopy(
        [&customer](CartState& cart) {
            cart.customer = customer;
            // A cleared customer, or one without a key, leaves customerId empty, so the id never
            // outlives the customer it came from. The closing step asks for new discount pricing
            // here, not for calcTotalAmt.
            cart.customerId = customer ? customer->pk : std::nullopt;
        },
        [this] { triggerDiscountCalculation(); });
}

void CartBH::setDueDate(const DateTime& date)
{
    // Writes into the cart object itself, not into a copy, so whoever holds the same CartRef sees
    // the new date. The republish below runs even when no cart is selected.
    if (const CartRef cart = selectedCart())
        cart->loanDueDate = date;
    republish();
}

void CartBH::setBankData(const BankListModel& bank)
{
    if (const CartRef cart = selectedCart()) {
        // The bank's object replaces the whole metadata. Entries that setQrCode or updateMetaData
        // wrote earlier are not carried over, while those two add to what is stored here when they
        // are called afterwards.
        nlohmann::ordered_json metadata = bank.toJson();
        // Only these two bank numbers write isPass; for any other bank the object stays as toJson
        // made it.
        if (bank.mbBankNo == QLatin1String("90"))
            metadata["isPass"] = true;
        else if (bank.mbBankNo == QLatin1String("80"))
            metadata["isPass"] = false;
        cart->metadata = std::move(metadata);
    }
    republish();
}

void CartBH::setQrCode(const QString& code)
{
    updateSelectedByCopy(
        [&code](CartState& cart) {
            // Starts from the existing entries so that the bank data survives. The code is kept
            // twice, in the metadata and in the cart's own field, and both must change together.
            // No total depends on it, hence the empty closing step.
            nlohmann::ordered_json metadata = payment_ops::metadataCopy(cart);
            metadata["qrCode"] = code.toStdString();
            cart.qrCode = code;
            cart.metadata = std::move(metadata);
        },
        {});
}

void CartBH::updateMetaData(const nlohmann::ordered_json& entries)
{
    updateSelectedByCopy(
        [&entries](CartState& cart) {
            nlohmann::ordered_json metadata = payment_ops::metadataCopy(cart);
            if (entries.is_object()) {
                // Merges top-level keys only: a key already present is overwritten, and a nested
                // object is replaced whole. Entries that are not an object add nothing, yet the
                // cart is still published with an object as its metadata.
                for (const auto& [key, value] : entries.items())
                    metadata[key] = value;
            }
            cart.metadata = std::move(metadata);
        },
        [this, &entries] {
            // The metadata holds the e-receipt result and the customer's data: the trace
            // names the carts and the keys written, never their values.
            QStringList listed;
            for (const CartRef& cart : carts())
                listed.append(cart->id);
            QStringList keys;
            if (entries.is_object()) {
                for (const auto& [key, value] : entries.items())
                    keys.append(QString::fromStdString(key));
            }
            qDebug().noquote() << QStringLiteral("💰 [CartBHProvider] updateMetaData: [") + listed.join(QStringLiteral(", "))
                                      + QStringLiteral("] keys: [") + keys.join(QStringLiteral(", ")) + QLatin1Char(']');
        });
}

void CartBH::setCartDate(const CartState& cart)
{
    // Swaps in a copy of the complete `cart` for the listed one with the same id; no date is set
    // here. An unknown id publishes the list unchanged.
    QList<CartRef> next = carts();
    for (CartRef& listed : next) {
        if (listed->id == cart.id) {
            listed = std::make_shared<CartState>(cart);
            break;
        }
    }
    publish(std::move(next));
}

void CartBH::setCartLines(const CartState& cart, const QList<CartItemModel>& lines, const DateTime& now)
{
    // Builds on the cart passed in, not on the listed one, so it must be current: whatever changed
    // in the listed cart since `cart` was taken is overwritten by setCartDate.
    CartState next = cart;
    next.items = lines;
    next.lastUpdated = now;
    // Totals are taken from the new lines before publishing, so that lines, total and taxes appear
    // together.
    const CartPricing::CartTotals totals = CartPricing::calculateTotals(next.items);
    next.totalAmount = totals.total;
    next.vatAmount = totals.vat;
    next.cityTaxAmount = totals.cityTax;
    setCartDate(next);
    calcTotalAmt();
}

// Marks the lines of one cart that are not yet done. False means that nothing was published,
// either because the id is not listed or because every line was already done.
bool CartBH::setDraftItemsToDone(const QString& cartId)
{
    QList<CartRef> next = carts();
    bool changed = false;
    for (CartRef& listed : next) {
        if (listed->id != cartId)
            continue;
        // Lines are edited in a list of their own, so the published cart stays intact, and
        // lastUpdated moves only when a line really changed.
        QList<CartItemModel> lines = listed->items;
        bool cartChanged = false;
        for (CartItemModel& line : lines) {
            if (isDoneItemStatus(line.status))
                continue;
            line = line.copyWith({.status = QStringLiteral("status_done")});
            cartChanged = true;
        }
        if (cartChanged) {
            auto copy = std::make_shared<CartState>(*listed);
            copy->items = std::move(lines);
            copy->lastUpdated = Clock::instance().now();
            listed = std::move(copy);
            changed = true;
        }
    }
    if (!changed)
        return false;
    publish(std::move(next));
    calcTotalAmt();
    return true;
}

} // namespace zarv
