/*
 * Derives the figures of a cart from its lines, payment amounts and metadata, and renders the cart
 * as text. The calculate methods work from the lines on each call and store nothing, whereas
 * remainingAmount and changeAmount compare the payments with the stored totalAmount, so they are
 * only as current as that field. The metadata readers share metadataEntry, which copies the entry
 * out.
 */
#include "features/cart/domain/cart_state.h"

#include "foundation/records/record.h"
#include "utilities/format.h"

#include <QStringList>

namespace zarv {

QString toString(CartStatus /*status*/)
{
    return QStringLiteral("CartStatus.draft"); // the only status
}

QString toString(CartType type)
{
    return type == CartType::service ? QStringLiteral("CartType.service") : QStringLiteral("CartType.regular");
}

namespace {

std::optional<nlohmann::ordered_json> metadataEntry(const std::optional<nlohmann::ordered_json>& metadata, const char* key)
{
    // Metadata that is an array, a string or another non-object counts as having no entries. A key
    // that is present with a JSON null still yields a value, namely that null.
    if (!metadata || !metadata->is_object())
        return std::nullopt;
    const auto it = metadata->find(key);
    if (it == metadata->end())
        return std::nullopt;
    return *it;
}

double paidTotal(const CartState& cart)
{
    // paidAmount is not part of this sum; remainingAmount and changeAmount both rest on these four
    // amounts alone.
    return cart.cashPaymentAmount + cart.bankPaymentAmount + cart.loanPaymentAmount + cart.qpayAmount;
}

QString jsonText(const std::optional<nlohmann::ordered_json>& value)
{
    // An absent value and a stored JSON null both read "null" in the text.
    return value ? QString::fromStdString(value->dump()) : QStringLiteral("null");
}

} // namespace

double CartState::itemCount() const
{
    double count = 0.0;
    for (const CartItemModel& line : items)
        count += line.quantity;
    return count;
}

double CartState::remainingAmount() const
{
    // With a total of 100 and payments of 30 and 50 this gives 20; with payments of 120 the
    // difference is -20, which becomes 0 while changeAmount gives 20.
    const double remaining = totalAmount - paidTotal(*this);
    return remaining > 0.0 ? remaining : 0.0;
}

double CartState::changeAmount() const
{
    const double change = paidTotal(*this) - totalAmount;
    return change > 0.0 ? change : 0.0;
}

double CartState::calculateTotal() const
{
    double sum = 0.0;
    bool discounted = false;
    for (const CartItemModel& line : items) {
        // The flag is optional, so an absent flag counts like false and the line stays in the
        // total.
        if (line.isPromotionItem == true)
            continue;
        if (line.discountedTotalPrice) {
            discounted = true;
            sum += *line.discountedTotalPrice;
        } else {
            sum += line.amount();
        }
    }
    // Line amounts of 0.1 and 0.2 add up to 0.30000000000000004 in binary and are returned as 0.3.
    // A single discounted line among those counted switches the rounding off for the whole sum,
    // undiscounted lines included.
    return discounted ? sum : NumberUtils::roundToDecimals(sum);
}

double CartState::calculateTotalVat() const
{
    double sum = 0.0;
    for (const CartItemModel& line : items)
        sum += line.vat * line.quantity;
    return NumberUtils::roundToDecimals(sum);
}

double CartState::calculateTotalCityTax() const
{
    double sum = 0.0;
    for (const CartItemModel& line : items)
        sum += line.cityTax * line.quantity;
    return NumberUtils::roundToDecimals(sum);
}

double CartState::calculateTotalNoTax() const
{
    // Rounding again after the subtractions removes the binary residue that they can add to
    // already rounded figures.
    return NumberUtils::roundToDecimals(calculateTotal() - calculateTotalVat() - calculateTotalCityTax());
}

int CartState::taxType() const
{
    // Only the first line decides, so the order of the lines matters in a cart with mixed VAT
    // types. A first line without an item gives 1.
    if (items.isEmpty() || !items.first().item)
        return 1;
    const std::optional<QString>& vatType = items.first().item->vatType;
    if (vatType == QLatin1String("vat_free"))
        return 2;
    if (vatType == QLatin1String("vat_zero"))
        return 3;
    return 1;
}

std::optional<nlohmann::ordered_json> CartState::passenger() const
{
    return metadataEntry(metadata, "passenger");
}

std::optional<nlohmann::ordered_json> CartState::getLoyaltyData() const
{
    return metadataEntry(metadata, "loyalty");
}

bool CartState::isPassMeta() const
{
    // The type is checked before get<bool>, which throws on a JSON value that is not a boolean.
    const std::optional<nlohmann::ordered_json> isPassEntry = metadataEntry(metadata, "isPass");
    return isPassEntry && isPassEntry->is_boolean() && isPassEntry->get<bool>();
}

QString CartState::toString() const
{
    using records::textOf;
    // The zarv:: qualifier on the type and status calls is needed: inside this member the plain
    // name toString finds CartState::toString, which hides the namespace functions.
    const QStringList fields = {
        QStringLiteral("id: ") + id,
        QStringLiteral("items: ") + textOf(items),
        QStringLiteral("type: ") + zarv::toString(type),
        QStringLiteral("status: ") + zarv::toString(status),
        QStringLiteral("totalAmount: ") + textOf(totalAmount),
        QStringLiteral("vatAmount: ") + textOf(vatAmount),
        QStringLiteral("cityTaxAmount: ") + textOf(cityTaxAmount),
        QStringLiteral("discountAmount: ") + textOf(discountAmount),
        QStringLiteral("billNo: ") + billNo,
        QStringLiteral("tableId: ") + textOf(tableId),
        QStringLiteral("customerId: ") + textOf(customerId),
        QStringLiteral("lastUpdated: ") + textOf(lastUpdated),
        QStringLiteral("promotionNames: ") + textOf(promotionNames),
        QStringLiteral("promotionIds: ") + textOf(promotionIds),
        QStringLiteral("cashPaymentAmount: ") + textOf(cashPaymentAmount),
        QStringLiteral("bankPaymentAmount: ") + textOf(bankPaymentAmount),
        QStringLiteral("loanPaymentAmount: ") + textOf(loanPaymentAmount),
        QStringLiteral("qpayAmount: ") + textOf(qpayAmount),
        QStringLiteral("totalVat: ") + textOf(totalVat),
        QStringLiteral("totalCityTax: ") + textOf(totalCityTax),
        QStringLiteral("loanDueDate: ") + textOf(loanDueDate),
        QStringLiteral("metadata: ") + jsonText(metadata),
        QStringLiteral("paidAmount: ") + textOf(paidAmount),
        QStringLiteral("isWithHeb: ") + textOf(isWithHeb),
        QStringLiteral("customer: ") + textOf(customer),
        QStringLiteral("qrCode: ") + textOf(qrCode),
        QStringLiteral("isPass: ") + textOf(isPass),
        QStringLiteral("currentTable: ") + textOf(currentTable),
        QStringLiteral("isService: ") + textOf(isService),
        QStringLiteral("orderType: ") + textOf(orderType),
    };
    return QStringLiteral("CartState(") + fields.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace zarv
