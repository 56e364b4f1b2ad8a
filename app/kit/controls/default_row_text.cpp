/*
 * Assembles a label and a value into one fixed-height row and leaves the looks to dynamic
 * properties set on the widgets.
 */
#include "kit/controls/default_row_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace zarv {

QWidget* defaultRowText(const QString& label, const QString& value, RowBorder border, QWidget* parent)
{
    auto* row = new QFrame(parent);
    // No line is drawn here; the border choice is only recorded in this property for styling to
    // act on.
    row->setProperty("qirRole", border == RowBorder::bottom ? QStringLiteral("rowWithBorder") : QStringLiteral("row"));
    row->setFixedHeight(50);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* labelText = new QLabel(label, row);
    labelText->setObjectName(QStringLiteral("rowLabel"));
    labelText->setProperty("qirTextRole", QStringLiteral("bodyMedium"));
    labelText->setWordWrap(false);
    auto* valueText = new QLabel(value, row);
    valueText->setObjectName(QStringLiteral("rowValue"));
    valueText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(labelText);
    // The stretch takes the spare width and so pushes the value to the right edge. The row belongs
    // to the parent given; without one, the caller owns it.
    layout->addStretch(1);
    layout->addWidget(valueText);
    return row;
}

} // namespace zarv
