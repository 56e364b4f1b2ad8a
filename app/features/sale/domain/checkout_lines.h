#pragma once

#include "features/cart/cart_feature.h"
#include "foundation/records/system/info_model.h"

#include <QList>
#include <QString>

#include <optional>

namespace zarv {

/// The rules the checkout sidebar shows the open carts by: the order of the lines, which
/// lines the cashier may still touch, the rows of the totals block and when the charge is
/// blocked. Pure functions over the cart records, so the views only lay them out.
namespace CheckoutLines {

/// The lines as listed: the line added last first, every promotion line after all the
/// others, the reverse order kept within both groups.
QList<CartItemModel> displayOrder(const QList<CartItemModel>& lines);

/// Whether the line was already sent ("status_done" or "done").
bool isDone(const CartItemModel& line);
/// Whether the POS activity serves tables whose lines are sent: "HOTEL" or "SERVICE".
bool isTableServed(const QString& posActivity);
/// A sent line of a table-served activity: no tap, no stepper, no delete.
bool isLocked(const CartItemModel& line, bool tableServed);
bool isPromotion(const CartItemModel& line);

/// The first of the line's own promotion names followed by the cart's; none when both are
/// empty.
std::optional<QString> firstPromotionName(const CartItemModel& line, const CartState* cart);

/// One row of the totals block.
struct TotalRow {
    QString label;
    double amount = 0.0;
    /// The total, drawn larger.
    bool isTotal = false;
};

/// "НХАТ (<rate>%):" and "НӨАТ (<rate>%):" with the rate in its shortest form ("2", "12.5").
QString cityTaxLabel(double rate);
QString vatLabel(double rate);

/// The rows under the lines: "Хямдрал:", the city tax and the VAT (each only above 0) with
/// the POS's own rates (the defaults of a POS information record without one), then
/// "НИЙТ ДҮН:" always.
QList<TotalRow> totalRows(const CartState& cart, const std::optional<InfoModel>& posInfo);

/// "Сонгосон бараа (<number of lines>)".
QString selectedLineCount(const QString& selectedItemText, int lineCount);
/// "Сагс #<billNo>".
QString cartTabText(const CartState& cart);

/// The first listed cart with the selected id; null when none has it.
CartRef findSelected(const QList<CartRef>& carts, const std::optional<QString>& selectedId);

/// A running discount calculation blocks the charge only when the POS is linked to the
/// ERP (no POS information or an absent flag: not linked).
bool chargeBlocked(bool calculatingDiscount, const std::optional<InfoModel>& posInfo);
/// Whether the charge may proceed: a selected cart with a line and no block.
bool mayCharge(const QList<CartRef>& carts, const std::optional<QString>& selectedId, bool calculatingDiscount,
               const std::optional<InfoModel>& posInfo);

} // namespace CheckoutLines

} // namespace zarv
