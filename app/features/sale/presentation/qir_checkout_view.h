#pragma once

#include "features/cart/cart_feature.h"
#include "foundation/notifiers/notifier.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zarv {

class BusySpinner;
class ProviderScope;

/// One line of the checkout list: name, quantity with minus and plus, line amount,
/// wholesale hint, promotion name and, in the table-served activities, the sent mark. A tap
/// opens the line edit dialog; a swipe to the left reveals "Устгах". Sent lines of hotel and
/// service tables and promotion lines take no tap and no stepper. The restaurant checkout
/// reuses the row and gives the line's position in `index`.
class QirCheckoutItem : public QWidget {
    Q_OBJECT
public:
    QirCheckoutItem(CartItemModel item, ProviderScope& scope, std::optional<int> index = std::nullopt,
                    QWidget* parent = nullptr);

    const CartItemModel& item() const { return m_item; }
    bool isLocked() const { return m_locked; }
    bool isTapEnabled() const { return !m_locked && !m_promotion; }
    bool hasDeleteAction() const { return m_deletable; }

    QString nameText() const;
    /// The quantity with two decimals ("1.00").
    QString quantityText() const;
    QString amountText() const;
    /// "Илгээгдсэн", "Илгээгээгүй" or "" outside the table-served activities.
    QString sentMarkText() const;
    /// The first promotion name shown, or "".
    QString promotionText() const;
    /// The wholesale hint ("10ш+ 1,000₮ → 900₮"), or "" without one.
    QString wholesaleText() const;
    bool showsPriceTag() const { return m_priceTag != nullptr; }
    QToolButton* minusButton() const { return m_minus; }
    QToolButton* plusButton() const { return m_plus; }

    /// Opens the line edit dialog, unless the tap is disabled.
    void tap();
    /// The swipe to the left: shows the red "Устгах" over the right half of the row (when the
    /// row has a delete action). Null without one.
    QPushButton* revealDeleteAction();
    QPushButton* deleteButton() const { return m_deleteButton; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void deleteLine();

    CartItemModel m_item;
    ProviderScope& m_scope;
    std::optional<int> m_index;
    bool m_tableServed = false;
    bool m_locked = false;
    bool m_promotion = false;
    bool m_deletable = false;
    QLabel* m_name = nullptr;
    QLabel* m_quantity = nullptr;
    QLabel* m_amount = nullptr;
    QLabel* m_sentMark = nullptr;
    QLabel* m_promotionName = nullptr;
    QWidget* m_wholesale = nullptr;
    QString m_wholesaleText;
    QLabel* m_priceTag = nullptr;
    QToolButton* m_minus = nullptr;
    QToolButton* m_plus = nullptr;
    QPushButton* m_deleteButton = nullptr;
    std::optional<QPoint> m_pressAt;
    bool m_swiped = false;
};

/// The lines of one cart in display order (the line added last first, promotion lines
/// last), and under them the totals block: discount, city tax and VAT (each only above 0)
/// and the total, with a small progress ring beside it while the discount calculation runs.
class QirCheckoutView : public QWidget {
    Q_OBJECT
public:
    explicit QirCheckoutView(ProviderScope& scope, QWidget* parent = nullptr);

    /// Shows `cart` (nothing for null or a cart without lines); the rows are built anew.
    void setCart(const CartRef& cart);

    QList<QirCheckoutItem*> rows() const { return m_rows; }
    /// The label and amount texts of the totals block, top to bottom.
    QList<QPair<QString, QString>> totalTexts() const;
    bool showsProgressRing() const;

private:
    void rebuildTotals();

    ProviderScope& m_scope;
    CartRef m_cart;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_lines = nullptr;
    QWidget* m_totals = nullptr;
    BusySpinner* m_ring = nullptr;
    QList<QirCheckoutItem*> m_rows;
    QList<QPair<QString, QString>> m_totalTexts;
    Subscription m_calculating;
};

} // namespace zarv
