#pragma once

#include "features/customers/domain/customer_list_notifier_v2.h"
#include "foundation/notifiers/subscription.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <memory>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace zarv {

class BusySpinner;
class CustomerTableHeader;
class PaginationFooter;
class ProviderScope;
class QirDynamicButton;
class QirInputField;
class TextController;
class TezoHeaderBar;

/// The customer tab of the appointment activity: the ERP partners as a paged, sortable
/// table with a server-side search (sent on Enter or "Хайх", never while typing), the
/// read-only detail of one partner and the dialog that registers a new one. The screen owns
/// its notifier, which fetches the first page as soon as the screen exists.
class CustomerListScreenV2 : public QWidget {
    Q_OBJECT
public:
    /// Width from which title, search and add button stand in one row.
    static constexpr int kRowLayoutWidth = 1080;

    explicit CustomerListScreenV2(ProviderScope& scope, QWidget* parent = nullptr,
                                  std::shared_ptr<CustomerListNotifierV2> notifier = nullptr);
    ~CustomerListScreenV2() override;

    CustomerListNotifierV2& notifier() const { return *m_notifier; }
    /// "Хуудас N": N = offset / limit + 1 (1 for a limit below 1).
    static QString pageLabel(qint64 offset, qint64 limit);

    QLabel* pageLabelView() const { return m_page; }
    QirInputField* searchField() const { return m_search; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* clearButton() const { return m_clear; }
    QToolButton* searchButton() const { return m_searchButton; }
    QirDynamicButton* addButton() const { return m_add; }
    /// Shown while a page loads, when no rows are to be shown, or the table.
    QWidget* loadingView() const { return m_loading; }
    QWidget* emptyView() const { return m_empty; }
    QScrollArea* tableArea() const { return m_tableArea; }
    QWidget* table() const { return m_table; }
    CustomerTableHeader* tableHeader() const { return m_header; }
    PaginationFooter* footer() const { return m_footer; }
    /// The rows shown, in order.
    QList<QWidget*> rows() const;
    /// Whether title, search and add button stand in one row.
    bool headerInRow() const;

    /// Opens the read-only detail of `customer`.
    void showCustomerDetail(const Customer& customer);
    /// Opens "Харилцагч бүртгэх"; a saved customer refreshes the list to its first page.
    void showCustomerDialog();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render(const CustomerListStateV2& state);
    void triggerSearch();
    void layoutHeader();
    void refreshClearButton();

    std::shared_ptr<CustomerListNotifierV2> m_notifier;
    TextController* m_searchText;
    TezoHeaderBar* m_bar = nullptr;
    QToolButton* m_refresh = nullptr;
    BusySpinner* m_refreshSpinner = nullptr;
    QBoxLayout* m_headerLayout = nullptr;
    QLabel* m_page = nullptr;
    QWidget* m_searchBox = nullptr;
    QirInputField* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    QToolButton* m_searchButton = nullptr;
    QirDynamicButton* m_add = nullptr;
    QStackedWidget* m_cardStack = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_empty = nullptr;
    QScrollArea* m_tableArea = nullptr;
    QWidget* m_table = nullptr;
    QVBoxLayout* m_tableLayout = nullptr;
    CustomerTableHeader* m_header = nullptr;
    QScrollArea* m_rowsArea = nullptr;
    QWidget* m_rowsBody = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    PaginationFooter* m_footer = nullptr;
    Subscription m_subscription; // last: stops listening before the widgets go
};

} // namespace zarv
