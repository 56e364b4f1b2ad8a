#pragma once

#include <QList>

class QLayout;
class QWidget;

namespace zarv {

/// One column of a table whose columns share its width: `fixed` above 0 is its width;
/// otherwise it takes a share of what is left by its `weight`, never less than `minimum`.
struct SharedColumn {
    double fixed = 0;
    double weight = 0;
    double minimum = 0;
};

/// The widths of `columns` across `room`: the fixed ones as they are; the others share what
/// is left by weight, and one whose share falls below its minimum takes its minimum while
/// the others share what remains (their shares may then be smaller than their weights ask,
/// never below 0). The tables of the application lay out their header and rows with it.
QList<double> shareColumns(const QList<SharedColumn>& columns, double room);

/// Keeps `content` (the widget of a resizable scroll area) at least as tall as its layout
/// would like at its width, from now on: a scroll area hands a content taller than its
/// viewport only its minimum height, which squeezes every control without a fixed height
/// down to its least height (fields, labels, buttons sized by their caption); with this the
/// content keeps its controls' heights and scrolls instead.
void keepPreferredHeight(QWidget* content);

/// Empties `layout`: every item goes, with its widget (hidden at once, deleted from the
/// event loop, so a widget whose own signal is being handled may be among them) and its
/// sub-layout (emptied the same way). Does nothing for a null layout.
void clearLayout(QLayout* layout);

} // namespace zarv
