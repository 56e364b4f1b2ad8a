#pragma once

#include <QRgb>

#include <array>

class QHBoxLayout;
class QWidget;

namespace zarv {

// The columns of the detail panel's order-lines card, shared by its heads, its saved lines,
// its draft rows and its totals, so that every row lines up with the heads.

/// The cells of one row, left to right: number, name (double width), quantity, unit price,
/// discount, line total and the narrow action cell. A null cell leaves its column empty.
using OrderLineCells = std::array<QWidget*, 7>;

/// Lays `cells` into `row` in the card's columns (the cells become children of `row`).
QHBoxLayout* layOrderLineCells(QWidget* row, const OrderLineCells& cells);

/// The background of the row numbered `number`: lightly tinted for even numbers, white
/// otherwise.
QRgb orderLineRowBackground(int number);

/// Paints `row` in the background of the row numbered `number`.
void paintOrderLineRow(QWidget* row, int number);

} // namespace zarv
