/*
 * Lays seven cells into a row with the same margins, gaps and stretches each time, so rows built
 * separately still line up, and picks a row's background from its number.
 */
#include "features/appointments/presentation/appointment_order_line_columns.h"

#include <QColor>
#include <QHBoxLayout>
#include <QPalette>
#include <QWidget>

namespace zarv {

namespace {

constexpr int kNumberWidth = 32;
constexpr int kActionWidth = 32;
/// Stretch of the name, quantity, unit price, discount and total columns.
constexpr std::array<int, 5> kStretch{4, 2, 2, 2, 2};

} // namespace

QHBoxLayout* layOrderLineCells(QWidget* row, const OrderLineCells& cells)
{
    // Installs itself on `row`, which must have no layout yet.
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 6, 12, 6);
    line->setSpacing(8);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        QWidget* cell = cells[i] ? cells[i] : new QWidget(row);
        cell->setParent(row);
        if (i == 0 || i + 1 == cells.size()) {
            cell->setFixedWidth(i == 0 ? kNumberWidth : kActionWidth);
            line->addWidget(cell, 0);
        } else {
            // The stretch alone decides the width, whatever the cell's text.
            cell->setSizePolicy(QSizePolicy::Ignored, cell->sizePolicy().verticalPolicy());
            // Cells 1 to 5 take stretches 0 to 4. In a row 736 wide, margins, gaps and end cells
            // use 136; twelve shares of the remaining 600 give the name 200 and the others 100
            // each.
            line->addWidget(cell, kStretch[i - 1]);
        }
    }
    return line;
}

QRgb orderLineRowBackground(int number)
{
    return number % 2 == 0 ? QRgb(0xFFF8FAFC) : QRgb(0xFFFFFFFF);
}

void paintOrderLineRow(QWidget* row, int number)
{
    QPalette palette = row->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(orderLineRowBackground(number)));
    row->setPalette(palette);
    row->setAutoFillBackground(true);
}

} // namespace zarv
