#pragma once

#include <QLayout>
#include <QList>

namespace zarv {

/// Lays widgets of equal rank (summary cards) out as a grid of equal columns that reflows
/// with its width: as many columns as fit at the widest item's minimum width, the rows
/// balanced (five cards that fit four to a row go three over two), every item of the grid
/// as wide as the others. Rows are as high as their tallest item at that width (items that
/// wrap their text grow), so the parent has to honour height for width, as box layouts and
/// resizable scroll areas do.
class CardFlowLayout : public QLayout {
public:
    explicit CardFlowLayout(QWidget* parent = nullptr, int spacing = 12);
    ~CardFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

    /// The number of columns at `width` (the layout's own width, margins included).
    int columnsAt(int width) const;

private:
    /// Places the items in `rect` when `apply`; returns the height used.
    int arrange(const QRect& rect, bool apply) const;
    QList<QLayoutItem*> shownItems() const;

    QList<QLayoutItem*> m_items;
};

} // namespace zarv
