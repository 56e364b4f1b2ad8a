/*
 * Arranges items in equal columns whose number follows from the width. One routine, arrange, does
 * the work for both questions a parent asks: as a dry run it gives the height for a width, and
 * with `apply` it also places the items. Both take their column count from columnsAt and their
 * items from shownItems, so the height reported and the height used agree. The layout owns its
 * items but not the widgets in them.
 */
#include "kit/layout/card_flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace zarv {

CardFlowLayout::CardFlowLayout(QWidget* parent, int spacing) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

CardFlowLayout::~CardFlowLayout()
{
    // takeAt shortens the list before the item is deleted, so the loop ends with an empty list and
    // no item is deleted twice.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void CardFlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    // Drops cached sizes and makes the parent ask for them again; takeAt does the same after a
    // removal.
    invalidate();
}

int CardFlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem* CardFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* CardFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations CardFlowLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

bool CardFlowLayout::hasHeightForWidth() const
{
    return true;
}

int CardFlowLayout::heightForWidth(int width) const
{
    // The zero height does no harm, since arrange reads only the width and the top edge of the
    // rectangle.
    return arrange(QRect(0, 0, width, 0), false);
}

QList<QLayoutItem*> CardFlowLayout::shownItems() const
{
    QList<QLayoutItem*> shown;
    // An item whose widget is hidden reports itself empty, so hidden cards take no cell and the
    // others close up.
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            shown.append(item);
    return shown;
}

QSize CardFlowLayout::minimumSize() const
{
    // One column of the widest item; the height of the shortest arrangement, since the
    // height at a given width comes from heightForWidth.
    int width = 0;
    int height = 0;
    for (QLayoutItem* item : shownItems()) {
        width = std::max(width, item->minimumSize().width());
        height = std::max(height, item->minimumSize().height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

QSize CardFlowLayout::sizeHint() const
{
    // All in one row.
    const QList<QLayoutItem*> shown = shownItems();
    int widest = 0;
    int height = 0;
    for (QLayoutItem* item : shown) {
        widest = std::max(widest, std::max(item->sizeHint().width(), item->minimumSize().width()));
        height = std::max(height, item->sizeHint().height());
    }
    // A negative spacing counts as none, so that cells cannot overlap.
    const int gap = std::max(0, spacing());
    const int count = int(shown.size());
    const QMargins margins = contentsMargins();
    // Each cell counts as wide as the widest one: three cards, the widest 200, with a gap of 12
    // ask for 3 * 200 + 2 * 12 = 624 plus the margins.
    return QSize(count * widest + std::max(0, count - 1) * gap + margins.left() + margins.right(),
                 height + margins.top() + margins.bottom());
}

void CardFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int CardFlowLayout::columnsAt(int width) const
{
    const QList<QLayoutItem*> shown = shownItems();
    if (shown.isEmpty())
        return 0;
    const QMargins margins = contentsMargins();
    const int room = width - margins.left() - margins.right();
    const int gap = std::max(0, spacing());
    // Starting at 1 keeps the divisor below above zero even when no item has a minimum width and
    // the gap is 0.
    int widest = 1;
    for (QLayoutItem* item : shown)
        widest = std::max(widest, item->minimumSize().width());
    const int count = int(shown.size());
    // Adding one gap to the room makes up for the last column, which has none after it: with room
    // 1200, widest 228 and gap 12, 1212 / 240 gives 5. The lower bound keeps one column even where
    // the widest item does not fit.
    const int fit = std::clamp((room + gap) / (widest + gap), 1, count);
    // The rows that many columns need, then the fewest columns that fill those rows evenly.
    const int rows = (count + fit - 1) / fit;
    // Seven cards that fit five to a row need (7 + 4) / 5 = 2 rows, and two rows are filled by (7
    // + 1) / 2 = 4 columns, so they go four over three.
    return (count + rows - 1) / rows;
}

int CardFlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QList<QLayoutItem*> shown = shownItems();
    const QMargins margins = contentsMargins();
    if (shown.isEmpty())
        return margins.top() + margins.bottom();
    const QRect area = rect.marginsRemoved(margins);
    const int gap = std::max(0, spacing());
    const int columns = columnsAt(rect.width());
    // An area 1000 wide with three columns and a gap of 12 leaves 976 for the items: 325 each and
    // one pixel over, which makes the first column 326. The division below is sound because
    // columnsAt gives at least 1 once an item is shown.
    const int room = std::max(0, area.width() - (columns - 1) * gap);
    const int itemWidth = room / columns;
    int y = area.top();
    for (int first = 0; first < shown.size(); first += columns) {
        const int last = std::min(int(shown.size()), first + columns);
        int rowHeight = 0;
        for (int i = first; i < last; ++i) {
            QLayoutItem* item = shown.at(i);
            const int wanted = item->hasHeightForWidth() ? item->heightForWidth(itemWidth) : item->sizeHint().height();
            rowHeight = std::max(rowHeight, std::max(wanted, item->minimumSize().height()));
        }
        if (apply) {
            // The pixels the division leaves go to the first columns, one each.
            int x = area.left();
            for (int i = first; i < last; ++i) {
                const int column = i - first;
                // The width depends on the column, not on how many items the row has, so a short
                // last row keeps the grid and leaves its right end empty.
                const int width = itemWidth + (column < room % columns ? 1 : 0);
                shown.at(i)->setGeometry(QRect(x, y, width, rowHeight));
                x += width + gap;
            }
        }
        // The gap is added between rows only; the last row ends at its own bottom edge.
        y += rowHeight + (last < shown.size() ? gap : 0);
    }
    return y - area.top() + margins.top() + margins.bottom();
}

} // namespace zarv
