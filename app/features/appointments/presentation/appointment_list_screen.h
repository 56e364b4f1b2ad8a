#pragma once

#include "features/appointments/domain/appointment_list_state.h"
#include "foundation/notifiers/derived_notifier.h"
#include "foundation/notifiers/subscription.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace zarv {

class AppointmentListNotifier;
class AppointmentTableRow;
class BusySpinner;
class InvoiceGroupHeaderRow;
class LookAnimation;
class PaginationFooter;
class ProviderScope;
class QirDateField;
class QirDynamicButton;
class QirSearchBar;
class TezoHeaderBar;

/// Opens the create-order dialog ("Захиалга үүсгэх", not closed by a tap outside) whose
/// submit goes to AppointmentListNotifier::createAppointmentOrder unchanged.
void openCreateOrderDialog(ProviderScope& scope);

/// The working surface of the appointment activity: the header bar with the bank-statement
/// and refresh buttons, the filter bar (payment tabs, booking date range applied on
/// confirm, search, order creation), the stale-data banner, the table card (at least as wide as
/// in a window 1200 wide, scrolling sideways) with its header, body and page footer. Everything comes from
/// the session's AppointmentListNotifier; every control calls one of its operations. A
/// return of the application to the foreground reloads the page.
class AppointmentListScreen : public QWidget {
    Q_OBJECT
public:
    explicit AppointmentListScreen(ProviderScope& scope, QWidget* parent = nullptr);
    ~AppointmentListScreen() override;

    /// The range picked in the date field and not yet applied, or the applied one.
    const std::optional<AppointmentDateRange>& pendingRange() const { return m_pendingRange; }
    /// The picks of the date field; applying them is the field's confirmation.
    void pickDates(const QList<std::optional<QDate>>& picked);
    void confirmDates();

    QToolButton* bankStatementButton() const { return m_bank; }
    QToolButton* refreshButton() const { return m_refresh; }
    QList<QPushButton*> statusTabs() const { return m_tabs; }
    QirDateField* dateField() const { return m_dateField; }
    QToolButton* dateFilterButton() const { return m_filterButton; }
    QirSearchBar* searchBar() const { return m_search; }
    QirDynamicButton* createOrderButton() const { return m_create; }
    QFrame* staleBanner() const { return m_banner; }
    QLabel* staleBannerText() const { return m_bannerText; }
    QStackedWidget* body() const { return m_body; }
    /// The body's pages.
    QWidget* loadingPage() const { return m_loadingPage; }
    QWidget* errorPage() const { return m_errorPage; }
    QLabel* errorText() const { return m_errorText; }
    QPushButton* errorRetryButton() const { return m_errorRetry; }
    QPushButton* bannerRetryButton() const { return m_bannerRetry; }
    QWidget* emptyPage() const { return m_emptyPage; }
    QScrollArea* rowsPage() const { return m_rowsScroll; }
    QScrollArea* tableScroll() const { return m_tableScroll; }
    QWidget* table() const { return m_table; }
    PaginationFooter* footer() const { return m_footer; }
    /// The shown rows and group headers, in table order.
    QList<QWidget*> tableItems() const { return m_items; }
    AppointmentTableRow* rowFor(const QString& orderId) const { return m_rows.value(orderId); }

private:
    void render(const AppointmentListState& state);
    void renderItems(const AppointmentListState& state);
    void renderDateFilter(const AppointmentListState& state);
    void applyDateRange(std::optional<AppointmentDateRange> range);

    ProviderScope& m_scope;
    AppointmentListNotifier& m_notifier;
    std::optional<AppointmentDateRange> m_pendingRange;
    QToolButton* m_bank;
    BusySpinner* m_bankSpinner;
    QToolButton* m_refresh;
    BusySpinner* m_refreshSpinner;
    TezoHeaderBar* m_headerBar;
    QList<QPushButton*> m_tabs;
    QList<LookAnimation*> m_tabLooks;
    QirDateField* m_dateField = nullptr;
    QToolButton* m_filterButton;
    LookAnimation* m_filterLook = nullptr;
    QirSearchBar* m_search;
    QirDynamicButton* m_create;
    QFrame* m_banner;
    QLabel* m_bannerText;
    QPushButton* m_bannerRetry;
    QScrollArea* m_tableScroll;
    QWidget* m_table;
    QStackedWidget* m_body;
    QWidget* m_loadingPage;
    QWidget* m_errorPage;
    QLabel* m_errorText;
    QPushButton* m_errorRetry;
    QWidget* m_emptyPage;
    QScrollArea* m_rowsScroll;
    QVBoxLayout* m_rowsLayout;
    PaginationFooter* m_footer;
    QHash<QString, AppointmentTableRow*> m_rows;
    QList<QWidget*> m_items;
    DerivedNotifier<QList<AppointmentListItem>>* m_groupedItems = nullptr;
    QList<AppointmentListItem> m_shownItems;
    qint64 m_shownOffset = -1;
    Subscription m_subscription; // last: stops listening before the widgets go
};

/// The home of the appointment tab: the list screen, nothing of its own.
class AppointmentHomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit AppointmentHomeScreen(ProviderScope& scope, QWidget* parent = nullptr);
    AppointmentListScreen* listScreen() const { return m_list; }

private:
    AppointmentListScreen* m_list;
};

} // namespace zarv
