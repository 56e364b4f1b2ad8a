#pragma once

#include <QString>

class QWidget;

namespace zarv {

enum class RowBorder { bottom, none };

/// The label/value row of detail panels: 50 high, the label at the left in the body-medium
/// text role without wrapping, the value at the right in the default text, the free space
/// between them; with RowBorder::bottom a thin grey line (50 % opacity) under the row.
/// The label and value are the children named "rowLabel" and "rowValue".
QWidget* defaultRowText(const QString& label, const QString& value, RowBorder border = RowBorder::bottom,
                        QWidget* parent = nullptr);

} // namespace zarv
