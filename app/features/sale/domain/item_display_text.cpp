/*
 * Formats catalogue and customer records into the short texts shown on rows and tiles. The
 * functions are independent and stateless, except that stockSuffix() shortens its unit through
 * shortUomName(). Absent optional fields become empty text or zero, so callers need not check them
 * first.
 */
#include "features/sale/domain/item_display_text.h"

#include "foundation/records/catalogue/item_model.h"
#include "foundation/records/sale/pos_customer_model.h"
#include "utilities/money.h"

#include <cmath>

namespace zarv::ItemDisplayText {

QString shortUomName(const std::optional<QString>& uomName)
{
    if (!uomName || uomName->isEmpty())
        return QString();
    if (uomName->size() <= 2)
        return *uomName;
    return uomName->left(1);
}

QString storedStockFigure(const std::optional<Number>& totalQty)
{
    return realToText(totalQty ? totalQty->toReal() : 0.0);
}

// The caller supplies the figure already formatted: "5.0" with the unit "ширхэг" gives " (5.0 ш)",
// and without a unit " (5.0)".
QString stockSuffix(const ItemModel& item, const QString& figure)
{
    if (item.itemTypeKey != QLatin1String("product"))
        return QString();
    const QString unit = shortUomName(item.uomName);
    return QStringLiteral(" (") + figure + (unit.isEmpty() ? QString() : QLatin1Char(' ') + unit) + QLatin1Char(')');
}

QString descriptionSuffix(const ItemModel& item)
{
    if (!item.description || item.description->isEmpty())
        return QString();
    return QStringLiteral(" - ") + *item.description;
}

QString wholesalePill(double wholeSaleQty)
{
    return QString::number(qint64(std::trunc(wholeSaleQty))) + QStringLiteral("ш+");
}

QString tileQuantity(double quantity)
{
    // The bound keeps the conversion well inside the range of qint64; larger values, fractions and
    // non-finite values go through realToText() instead.
    if (std::isfinite(quantity) && quantity == std::trunc(quantity) && std::abs(quantity) < 1e15)
        return QString::number(qint64(quantity));
    return realToText(quantity);
}

QString tilePrice(double price)
{
    return decimalText(price, 0) + QStringLiteral("₮");
}

QString customerDisplayName(const PosCustomerModel& customer)
{
    const QString name = customer.name.value_or(QString());
    const QString lastName = customer.lastName.value_or(QString());
    // An absent person flag counts as an organisation, so the last name is not shown.
    if (!customer.isPerson.value_or(false))
        return name;
    if (customer.isForeign.value_or(false))
        return name + QLatin1Char(' ') + lastName;
    return lastName + QLatin1Char(' ') + name;
}

QString contactLine(const std::optional<QString>& code, const std::optional<QString>& phone)
{
    // The code part ends in a space and the phone part begins with one, so two spaces stand before
    // the bar.
    QString line = QStringLiteral("Код: ") + code.value_or(QString()) + QLatin1Char(' ');
    if (phone && !phone->isEmpty())
        line += QStringLiteral(" | ") + *phone;
    return line;
}

} // namespace zarv::ItemDisplayText
