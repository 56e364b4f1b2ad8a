#pragma once

#include "foundation/notifiers/notifier.h"
#include "foundation/records/sale/customer.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <memory>

namespace zarv {

class AppointmentCustomerRepositoryV2;

/// The customer tab's state: one server page of ERP partners, sorted on the terminal.
struct CustomerListStateV2 {
    /// The search text last stored by the screen; sent when not empty.
    QString searchText{};
    /// The column key the page is sorted by.
    QString sortColumn = QStringLiteral("name");
    bool isAscending = true;
    /// The customers of the current page, sorted.
    QList<Customer> filteredCustomers{};
    bool isLoading = true;
    /// Index of the first partner of the page on the backend.
    qint64 offset = 0;
    /// Matching partners as the last reply reported them.
    qint64 total = 0;
    /// The page size of the last reply; the paging arithmetic uses it.
    qint64 limit = 10;
    bool hasNextPage = false;

    ZARV_RECORD_BASE(CustomerListStateV2)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(searchText, notStored, notInJson),
            ZARV_FIELD(sortColumn, notStored, notInJson),
            ZARV_FIELD(isAscending, notStored, notInJson),
            ZARV_FIELD(filteredCustomers, notStored, notInJson),
            ZARV_FIELD(isLoading, notStored, notInJson),
            ZARV_FIELD(offset, notStored, notInJson),
            ZARV_FIELD(total, notStored, notInJson),
            ZARV_FIELD(limit, notStored, notInJson),
            ZARV_FIELD(hasNextPage, notStored, notInJson),
        };
    }
    QString toString() const;
    bool operator==(const CustomerListStateV2& other) const;
};

/// Pages, searches and sorts the ERP partners of the customer tab. The first page is asked
/// right after creation (from the event loop, once the owner has subscribed). Requests may
/// overlap: each is numbered, and only the newest one's reply or failure changes the
/// state. A failure shows an error toast and keeps the page on screen. UI thread only.
class CustomerListNotifierV2 : public Notifier<CustomerListStateV2> {
public:
    /// The page size asked for.
    static constexpr qint64 kPageSize = 10;

    /// A new AppointmentCustomerRepositoryV2Impl unless a repository is given (the screen
    /// gives the scope's appointmentCustomerRepositoryV2Provider).
    explicit CustomerListNotifierV2(std::shared_ptr<AppointmentCustomerRepositoryV2> repository = nullptr);
    ~CustomerListNotifierV2() override;

    /// Stores the text (no request).
    void updateSearchText(const QString& text);
    /// Stores the text and fetches the first page.
    void triggerSearch(const QString& text);
    /// The same column flips the direction, another sorts ascending; re-sorts the page.
    void setSortColumn(const QString& column);
    /// Page `page` from 1; nothing for 0 or less, or for the current page.
    void goToPage(int page);
    void nextPage();
    /// Never below offset 0; fetches even at offset 0.
    void previousPage();
    void goToFirstPage();
    void goToLastPage();
    /// The first page again; completes when it has been fetched.
    QCoro::Task<> refreshCustomers();

    /// A sorted copy of `customers` (the input is left alone). "popularity" is always most
    /// popular first, ties by name; other columns compare their keys by UTF-16 code units
    /// (or persons before companies for "type") in the given direction; equal keys keep
    /// the page's order.
    static QList<Customer> sorted(const QList<Customer>& customers, const QString& column, bool ascending);
    /// The text of an error as the toast shows it: without a leading "Exception: ".
    static QString toastText(const QString& error);

    /// The number of the newest request.
    quint64 requestCount() const { return m_requests; }

private:
    QCoro::Task<> fetchCustomers();
    void startFetch();
    void changeOffset(qint64 offset);
    template<typename Change>
    void update(Change&& change)
    {
        CustomerListStateV2 next = state();
        change(next);
        setState(std::move(next));
    }

    std::shared_ptr<AppointmentCustomerRepositoryV2> m_repository;
    quint64 m_requests = 0;
};

} // namespace zarv
