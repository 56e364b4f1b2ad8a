#pragma once

#include "features/restaurant/domain/order_cancel.h"
#include "features/restaurant/domain/order_entry.h"
#include "foundation/notifiers/notifier.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <vector>

class QLabel;
class QLineEdit;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace zarv {
class ClockTimer;
class ProviderScope;
}

namespace zarv::restaurant {

/// The order list: the open table carts merged with the stored restaurant orders, with the
/// header figures, the type rail, status chips, search, four sorts and day groups; each row
/// opens, prints or (a stored active order, with a manager's approval) cancels.
class QirOrderInfo : public QWidget {
    Q_OBJECT
public:
    explicit QirOrderInfo(ProviderScope& scope, QWidget* parent = nullptr);
    ~QirOrderInfo() override;

    /// The rows built from the three states now, before any filter.
    QList<OrderEntry> entries() const;
    /// The rows shown: filtered and sorted.
    QList<OrderEntry> shownEntries() const;

    void setTypeIndex(int index);
    void setStatusFilter(const std::optional<QString>& status);
    void setSortMode(OrderSortMode mode);
    void setSearchText(const QString& text);
    std::optional<QString> statusFilter() const { return m_statusFilter; }

    /// Reloads the stored orders.
    void refreshOrders();
    /// Rebuilds everything from the states.
    void rebuild();

    QCoro::Task<> openOrder(OrderEntry entry);
    void showDetails(const OrderEntry& entry);
    /// Asks to confirm, then cancels the stored order with a manager's approval.
    void confirmCancel(const OrderEntry& entry);
    void printEntry(const OrderEntry& entry);
    /// The approval asked before a cancel; showManagerAuthDialog unless a test replaces it.
    ManagerApproval managerApproval;

    QLineEdit* searchField() const { return m_search; }

private:
    void buildRow(QVBoxLayout* into, const OrderEntry& entry, const DateTime& now);
    void rebuildChips();

    ProviderScope& m_scope;
    int m_typeIndex = 0;
    std::optional<QString> m_statusFilter;
    OrderSortMode m_sortMode = OrderSortMode::newest;
    std::vector<Subscription> m_subscriptions;
    ClockTimer* m_refreshTimer = nullptr;
    QList<QToolButton*> m_rail;
    QToolButton* m_sort = nullptr;
    QWidget* m_figures = nullptr;
    QWidget* m_chips = nullptr;
    QLineEdit* m_search = nullptr;
    QStackedLayout* m_content = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_error = nullptr;
    QLabel* m_errorText = nullptr;
    QWidget* m_listPage = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyText = nullptr;
    QWidget* m_list = nullptr;
};

} // namespace zarv::restaurant
