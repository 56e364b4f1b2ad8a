/*
 * Keeps one server page of customers in step with the search text, offset and sort order held in
 * the state. Searching, paging and refreshing change the offset or text first and then run
 * fetchCustomers, which reads its query from the state, so that order matters. Sorting never asks
 * the server: it reorders the rows already held, and each new page is sorted the same way before
 * it is stored. Overlapping fetches are told apart by m_requests, which is raised at the start of
 * each fetch and compared once the reply is in.
 */
#include "features/customers/domain/customer_list_notifier_v2.h"

#include "backend/domain/appointment_company.h"
#include "backend/domain/appointment_customer_repository.h"
#include "backend/domain/customer_helpers.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/overlay/toast_service.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

// A missing key and a value that is not a string both give empty text; the type test comes first
// because get<std::string>() throws on other types.
QString textField(const Customer& customer, const char* key)
{
    const auto it = customer.additionalData.find(key);
    if (it == customer.additionalData.end() || !it->is_string())
        return QString();
    return QString::fromStdString(it->get<std::string>());
}

// Missing or non-integer popularity counts as 0, so such customers sort after those with a
// positive one.
qint64 popularity(const Customer& customer)
{
    const auto it = customer.additionalData.find("popularity");
    return it != customer.additionalData.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

QString addressString(const Customer& customer)
{
    QStringList parts;
    for (const char* key : {"street", "street2", "stateName", "countryName"})
        if (const QString part = textField(customer, key); !part.isEmpty())
            parts.append(part);
    return parts.join(QStringLiteral(", "));
}

/// Three-way comparison of texts by their UTF-16 code units.
int compareTexts(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseSensitive) < 0 ? -1 : (a == b ? 0 : 1);
}

/// The text key of a column; "type" is compared apart.
QString textKey(const Customer& customer, const QString& column)
{
    if (column == QLatin1String("phone"))
        return customer.phone.value_or(QString());
    if (column == QLatin1String("email"))
        return customer.email.value_or(QString());
    if (column == QLatin1String("address"))
        return addressString(customer);
    // These column keys double as keys of additionalData. The temporary from toLatin1 lives until
    // the call returns, which is long enough for the lookup.
    if (column == QLatin1String("gender") || column == QLatin1String("dateOfBirth") || column == QLatin1String("tezoAdminId"))
        return textField(customer, column.toLatin1().constData());
    return customer.name;
}

} // namespace

QString CustomerListStateV2::toString() const { return records::text(*this); }
bool CustomerListStateV2::operator==(const CustomerListStateV2& other) const { return records::equal(*this, other); }

CustomerListNotifierV2::CustomerListNotifierV2(std::shared_ptr<AppointmentCustomerRepositoryV2> repository)
    : Notifier(CustomerListStateV2{}),
      m_repository(repository ? std::move(repository) : std::make_shared<AppointmentCustomerRepositoryV2Impl>())
{
    // The timer's context is the application, not this object, so destroying the notifier does not
    // cancel the call; the lambda has to test `alive` before it touches a member.
    const Alive alive(this);
    QTimer::singleShot(0, QCoreApplication::instance(), [this, alive] {
        if (alive)
            startFetch();
    });
}

CustomerListNotifierV2::~CustomerListNotifierV2() = default;

QString CustomerListNotifierV2::toastText(const QString& error)
{
    static const QString prefix = QStringLiteral("Exception: ");
    return error.startsWith(prefix) ? error.mid(prefix.size()) : error;
}

QList<Customer> CustomerListNotifierV2::sorted(const QList<Customer>& customers, const QString& column, bool ascending)
{
    QList<Customer> copy = customers;
    if (column == QLatin1String("popularity")) {
        std::stable_sort(copy.begin(), copy.end(), [](const Customer& a, const Customer& b) {
            const qint64 pa = popularity(a);
            const qint64 pb = popularity(b);
            if (pa != pb)
                return pa > pb;
            return compareTexts(a.name, b.name) < 0;
        });
        return copy;
    }
    // A stable sort keeps the page's order among equal keys, so the order is a strict weak
    // one whichever direction is asked.
    std::stable_sort(copy.begin(), copy.end(), [&](const Customer& a, const Customer& b) {
        int order = 0;
        // A person ranks 0 and a company 1, so person against company gives -1 and puts the person
        // first when ascending.
        if (column == QLatin1String("type"))
            order = int(isCustomerPerson(a) ? 0 : 1) - int(isCustomerPerson(b) ? 0 : 1);
        else
            order = compareTexts(textKey(a, column), textKey(b, column));
        return ascending ? order < 0 : order > 0;
    });
    return copy;
}

void CustomerListNotifierV2::startFetch()
{
    startDetached(fetchCustomers(), QStringLiteral("[CustomerListV2] fetch"));
}

QCoro::Task<> CustomerListNotifierV2::fetchCustomers()
{
    const Alive alive(this);
    const quint64 request = ++m_requests;
    update([](CustomerListStateV2& s) { s.isLoading = true; });
    const std::shared_ptr<AppointmentCustomerRepositoryV2> repository = m_repository;
    // A copy of the state, so the query stays fixed whatever the screen changes during the wait.
    const CustomerListStateV2 asked = state();
    const std::optional<QString> search = asked.searchText.isEmpty() ? std::nullopt : std::optional<QString>(asked.searchText);
    const Result<CustomerPageResult, QString> page =
        co_await repository->getCustomers(resolveAppointmentCompanyId(), kPageSize, asked.offset, search);
    // `alive` must be tested first, since m_requests is itself a member. An outdated request
    // leaves isLoading alone, because the newer one still has to clear it.
    if (!alive || request != m_requests)
        co_return;
    if (!page.ok()) {
        if (const auto toasts = getIt.find<ToastService>())
            toasts->showErrorToastMessage(toastText(page.error()));
        update([](CustomerListStateV2& s) { s.isLoading = false; });
        co_return;
    }
    const CustomerPageResult& result = page.value();
    // Read again after the wait: the sort column or direction may have changed meanwhile, and the
    // rows must follow the current choice.
    const CustomerListStateV2 now = state();
    // With 20 matches and a page size of 10, "next" on the last page asks for offset 20, and 20 >=
    // 20 leads here. The retry starts at offset 0, which fails the `offset > 0` test, so it does
    // not loop.
    if (result.total > 0 && now.offset > 0 && now.offset >= result.total) {
        // The page lies past the end (partners went away, or "next" on the last page):
        // back to the first page.
        update([&](CustomerListStateV2& s) {
            s.offset = 0;
            s.total = result.total;
            s.limit = result.limit;
        });
        // The nested call takes a new request number and finishes the loading state; nothing here
        // may use the members after it.
        co_await fetchCustomers();
        co_return;
    }
    QList<Customer> rows = sorted(result.customers, now.sortColumn, now.isAscending);
    update([&](CustomerListStateV2& s) {
        s.isLoading = false;
        s.total = result.total;
        s.filteredCustomers = std::move(rows);
        s.limit = result.limit;
        // Offset 10 with 10 rows of 25 gives 20 < 25, so a page follows; offset 20 with 5 rows
        // gives 25 < 25, so none does.
        s.hasNextPage = s.offset + result.customers.size() < result.total;
    });
}

void CustomerListNotifierV2::updateSearchText(const QString& text)
{
    update([&](CustomerListStateV2& s) { s.searchText = text; });
}

void CustomerListNotifierV2::triggerSearch(const QString& text)
{
    update([&](CustomerListStateV2& s) {
        s.searchText = text;
        s.offset = 0;
    });
    startFetch();
}

void CustomerListNotifierV2::setSortColumn(const QString& column)
{
    update([&](CustomerListStateV2& s) {
        // The direction has to be settled before sortColumn is overwritten, or each click would
        // look like a repeat of the same column.
        s.isAscending = s.sortColumn == column ? !s.isAscending : true;
        s.sortColumn = column;
        s.filteredCustomers = sorted(s.filteredCustomers, s.sortColumn, s.isAscending);
    });
}

void CustomerListNotifierV2::changeOffset(qint64 offset)
{
    update([&](CustomerListStateV2& s) { s.offset = offset; });
    startFetch();
}

void CustomerListNotifierV2::goToPage(int page)
{
    if (page <= 0)
        return;
    // Page 3 at a limit of 10 starts at offset 20.
    const qint64 offset = qint64(page - 1) * state().limit;
    if (offset != state().offset)
        changeOffset(offset);
}

void CustomerListNotifierV2::nextPage()
{
    changeOffset(state().offset + state().limit);
}

void CustomerListNotifierV2::previousPage()
{
    changeOffset(std::max<qint64>(0, state().offset - state().limit));
}

void CustomerListNotifierV2::goToFirstPage()
{
    if (state().offset != 0)
        changeOffset(0);
}

void CustomerListNotifierV2::goToLastPage()
{
    const CustomerListStateV2& s = state();
    if (s.total <= 0 || s.limit <= 0)
        return;
    // Subtracting one keeps a full last page from counting as an extra one: 25 matches at limit 10
    // give 24 / 10 = 2, offset 20, while 20 matches give 19 / 10 = 1, offset 10.
    const qint64 offset = ((s.total - 1) / s.limit) * s.limit;
    if (offset != s.offset)
        changeOffset(offset);
}

QCoro::Task<> CustomerListNotifierV2::refreshCustomers()
{
    update([](CustomerListStateV2& s) { s.offset = 0; });
    co_await fetchCustomers();
}

} // namespace zarv
