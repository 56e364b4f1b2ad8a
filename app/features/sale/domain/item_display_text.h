#pragma once

#include "foundation/store/value.h"

#include <QString>

#include <optional>

namespace zarv {

struct ItemModel;
struct PosCustomerModel;

/// The texts of the library's rows and tiles, apart from the controls that show them.
namespace ItemDisplayText {

/// The unit name after a stock figure: empty for none or empty, one or two characters as
/// they are ("кг"), otherwise the first character ("ширхэг" → "ш", "литр" → "л").
QString shortUomName(const std::optional<QString>& uomName);
/// The stock figure of the catalogue rows: the stored stock as a real in its default text
/// form ("5.0", "2.5", "0.0" without stock).
QString storedStockFigure(const std::optional<Number>& totalQty);
/// " (<figure> <short unit>)" for an item whose type key is exactly "product", " (<figure>)"
/// when it has no unit; "" for every other item.
QString stockSuffix(const ItemModel& item, const QString& figure);
/// " - <description>" when the item has a non-empty description, else "".
QString descriptionSuffix(const ItemModel& item);
/// The wholesale pill of the catalogue rows: the quantity cut to a whole number and "ш+"
/// (2.5 → "2ш+").
QString wholesalePill(double wholeSaleQty);
/// A quantity on a tile: whole numbers without a fraction ("12"), others in their shortest
/// decimal form ("2.5").
QString tileQuantity(double quantity);
/// A price on a tile: rounded to a whole number, halves away from zero, no grouping, "₮"
/// after it ("1500₮").
QString tilePrice(double price);
/// The name a customer row shows: an organisation's name; a person's "<last name> <name>",
/// or "<name> <last name>" when foreign.
QString customerDisplayName(const PosCustomerModel& customer);
/// The second line of the customer and user rows: "Код: <code> ", then " | <phone>" when
/// a phone is given.
QString contactLine(const std::optional<QString>& code, const std::optional<QString>& phone);

} // namespace ItemDisplayText

} // namespace zarv
