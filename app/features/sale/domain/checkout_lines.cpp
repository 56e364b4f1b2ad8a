/*
 * Derives from the cart records what the checkout sidebar lists and when a charge may start. The
 * functions take everything they need as arguments and keep no state, so they can be called in any
 * order. Larger answers are built from smaller ones: totalRows() gets its labels through
 * checkoutRateText(), and mayCharge() joins findSelected() with chargeBlocked().
 */
#include "features/sale/domain/checkout_lines.h"

#include "foundation/store/value.h"

#include <algorithm>

namespace zarv::CheckoutLines {

QList<CartItemModel> displayOrder(const QList<CartItemModel>& lines)
{
    QList<CartItemModel> ordinary;
    QList<CartItemModel> promotions;
    // Walking backwards fills both groups newest first: lines added as A, P1, B, P2, with P1 and
    // P2 as promotions, come out as B, A, P2, P1.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        (isPromotion(*it) ? promotions : ordinary).append(*it);
    ordinary.append(promotions);
    return ordinary;
}

bool isDone(const CartItemModel& line)
{
    return CartBH::isDoneItemStatus(line.status);
}

bool isTableServed(const QString& posActivity)
{
    return posActivity == QLatin1String("HOTEL") || posActivity == QLatin1String("SERVICE");
}

bool isLocked(const CartItemModel& line, bool tableServed)
{
    // Both conditions are needed: without table service a done line is not locked, and with it a
    // line locks only once it is done.
    return tableServed && isDone(line);
}

bool isPromotion(const CartItemModel& line)
{
    // An absent flag counts as an ordinary line.
    return line.isPromotionItem.value_or(false);
}

std::optional<QString> firstPromotionName(const CartItemModel& line, const CartState* cart)
{
    // The emptiness tests guard first(), which needs a list with at least one element.
    if (line.promotionNames && !line.promotionNames->isEmpty())
        return line.promotionNames->first();
    if (cart && cart->promotionNames && !cart->promotionNames->isEmpty())
        return cart->promotionNames->first();
    return std::nullopt;
}

namespace {

QString checkoutRateText(double rate)
{
    QString text = realToText(rate);
    // A whole rate arrives with a ".0" ending, so 2.0 turns from "2.0" into "2", while "12.5" is
    // left as it is.
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

} // namespace

QString cityTaxLabel(double rate)
{
    return QStringLiteral("НХАТ (") + checkoutRateText(rate) + QStringLiteral("%):");
}

QString vatLabel(double rate)
{
    return QStringLiteral("НӨАТ (") + checkoutRateText(rate) + QStringLiteral("%):");
}

QList<TotalRow> totalRows(const CartState& cart, const std::optional<InfoModel>& posInfo)
{
    // The record supplies only the rates printed in the labels; the amounts themselves are
    // calculated by the cart.
    const InfoModel info = posInfo.value_or(InfoModel{});
    QList<TotalRow> rows;
    if (cart.discountAmount > 0)
        rows.append({QStringLiteral("Хямдрал:"), cart.discountAmount, false});
    if (const double cityTax = cart.calculateTotalCityTax(); cityTax > 0)
        rows.append({cityTaxLabel(info.capitalTaxRate), cityTax, false});
    if (const double vat = cart.calculateTotalVat(); vat > 0)
        rows.append({vatLabel(info.vatRate), vat, false});
    rows.append({QStringLiteral("НИЙТ ДҮН:"), cart.calculateTotal(), true});
    return rows;
}

QString selectedLineCount(const QString& selectedItemText, int lineCount)
{
    return selectedItemText + QStringLiteral(" (") + QString::number(lineCount) + QLatin1Char(')');
}

QString cartTabText(const CartState& cart)
{
    return QStringLiteral("Сагс #") + cart.billNo;
}

CartRef findSelected(const QList<CartRef>& carts, const std::optional<QString>& selectedId)
{
    if (!selectedId)
        return nullptr;
    // Null entries in the list are passed over before their id is read.
    const auto it = std::find_if(carts.cbegin(), carts.cend(),
                                 [&](const CartRef& cart) { return cart && cart->id == *selectedId; });
    return it == carts.cend() ? nullptr : *it;
}

bool chargeBlocked(bool calculatingDiscount, const std::optional<InfoModel>& posInfo)
{
    return calculatingDiscount && posInfo && posInfo->isOdooEnabled.value_or(false);
}

bool mayCharge(const QList<CartRef>& carts, const std::optional<QString>& selectedId, bool calculatingDiscount,
               const std::optional<InfoModel>& posInfo)
{
    const CartRef selected = findSelected(carts, selectedId);
    // The null test has to come first, since isNotEmpty() is called through the reference.
    return selected && selected->isNotEmpty() && !chargeBlocked(calculatingDiscount, posInfo);
}

} // namespace zarv::CheckoutLines
