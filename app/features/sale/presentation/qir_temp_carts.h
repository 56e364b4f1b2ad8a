#pragma once

#include "features/cart/cart_feature.h"
#include "foundation/notifiers/notifier.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace zarv {

class ProviderScope;
class QirCheckoutView;

/// The open-cart bar of the checkout sidebar over the lines of the selected cart: the line
/// count "Сонгосон бараа (<n>)", one tab "Сагс #<billNo>" per open cart, a plus button that
/// opens a new cart and a red minus button that closes the selected one (asking first when
/// it holds lines). With no open cart only the faint shop logo shows. Follows the open-cart
/// list and the selection.
class QirTempCarts : public QWidget {
    Q_OBJECT
public:
    explicit QirTempCarts(ProviderScope& scope, QWidget* parent = nullptr);

    /// Whether the bar (and the lines) show: false with no open cart.
    bool showsBar() const;
    QString lineCountText() const;
    QList<QPushButton*> tabs() const { return m_tabs; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* removeButton() const { return m_remove; }
    QirCheckoutView* checkoutView() const { return m_view; }
    QWidget* logo() const { return m_logo; }

    /// The minus button: closes the selected cart at once when it is empty; asks first when
    /// it holds lines.
    void closeSelectedCart();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    ProviderScope& m_scope;
    QWidget* m_logo = nullptr;
    QWidget* m_bar = nullptr;
    QLabel* m_count = nullptr;
    QScrollArea* m_tabScroll = nullptr;
    QHBoxLayout* m_tabRow = nullptr;
    QList<QPushButton*> m_tabs;
    QToolButton* m_add = nullptr;
    QToolButton* m_remove = nullptr;
    QirCheckoutView* m_view = nullptr;
    Subscription m_cartsSubscription;
    Subscription m_selectionSubscription;
};

} // namespace zarv
