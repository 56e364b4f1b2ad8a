/*
 * Keeps one page of appointment orders in an observable state and runs the changes on single
 * orders. Filter and paging calls alter the state and start a load; loads do not overlap, and a
 * request number discards an answer that has been overtaken. When the reply to an order change is
 * lost, the order is read back to learn whether the change was made. A listed order that could not
 * be read back stays in m_staleOrderIds, and is read again before another order change builds on
 * it.
 */
#include "features/appointments/domain/appointment_list_notifier.h"

#include "backend/domain/appointment_company.h"
#include "backend/network/backoffice_writes.h"
#include "backend/network/read_back_write.h"
#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "features/appointments/domain/amount_checks.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/records/record.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "foundation/store/hive_manager.h"
#include "kit/overlay/toast_service.h"
#include "utilities/background_worker.h"
#include "utilities/format.h"

#include <algorithm>
#include <exception>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;
using State = AppointmentListState;

/// A cancellation or a refund is held once the order is cancelled at the back-office.
bool isCancelled(const AppointmentRecord& held)
{
    return held.rawState == QLatin1String("cancel");
}

/// The answer of a repository request as settleWrite reads a reply: made, refused, or
/// unknown when no usable answer came.
GenericResponse writeAnswerOf(const CancelOrderResult& result)
{
    GenericResponse reply{.success = result.ok};
    // The status only says that an answer came. A refusal is therefore success false with a
    // status, and a lost reply is success false without one; settleWrite needs that difference to
    // know when to read back.
    if (!result.outcomeUnknown)
        reply.httpStatusCode = 200;
    return reply;
}

enum class Toast { success, warning, error };

void toast(Toast kind, const QString& text)
{
    // Without a registered toast service, or with an empty text, nothing is shown, so callers need
    // not check for either.
    const auto toasts = getIt.find<ToastService>();
    if (!toasts || text.isEmpty())
        return;
    switch (kind) {
    case Toast::success:
        toasts->showSuccessToastMessage(text);
        break;
    case Toast::warning:
        toasts->showWarningToastMessage(text);
        break;
    case Toast::error:
        toasts->showErrorToastMessage(text);
        break;
    }
}

QString storedBranchCode()
{
    // Gives an empty code when storage is not registered or the stored value is absent or null;
    // fetchBankStatement then sends the empty code on.
    const auto storage = getIt.find<StorageService>();
    if (!storage)
        return {};
    const std::optional<Value> value = HiveManager::getKeyValue(storage->configBox(), BoxKey(SettingsKey::brcCode));
    return value && !value->isNull() ? value->toText() : QString();
}

} // namespace

AppointmentListNotifier::AppointmentListNotifier(std::shared_ptr<AppointmentRepository> repository)
    : Notifier(initialState()), m_repository(std::move(repository))
{}

// Also the state that invalidate and a change of company go back to, so both drop the filters and
// the page position along with the rows.
AppointmentListState AppointmentListNotifier::initialState()
{
    return AppointmentListState{};
}

void AppointmentListNotifier::start()
{
    startLoad();
}

// Starts a load that nobody waits for. The filter and paging methods call it after they have
// changed the state, because the load takes its query from there.
void AppointmentListNotifier::startLoad()
{
    startDetached(loadAppointments(), QStringLiteral("[Appointments] loadAppointments"));
}

// ---- Loading ---------------------------------------------------------------------------------

QCoro::Task<> AppointmentListNotifier::loadAppointments()
{
    // Keeps the notifier alive across the waits below, even when its last outside owner lets go of
    // it meanwhile. The same line in later coroutines serves the same end.
    const auto self = shared_from_this();
    // A call made while a load runs only leaves a flag and returns at once, so its caller may go
    // on before the list is new. However many such calls arrive, one further load follows, and it
    // uses the filters as they stand by then.
    if (m_loadInFlight) {
        m_reloadPending = true;
        co_return;
    }
    m_loadInFlight = true;
    // The exception is held until m_loadInFlight is cleared. If it left the coroutine earlier, the
    // flag would stay set and later loads would only queue themselves.
    std::exception_ptr failure;
    try {
        co_await loadOnce();
    } catch (...) {
        failure = std::current_exception();
    }
    m_loadInFlight = false;
    if (failure)
        std::rethrow_exception(failure);
    if (m_reloadPending) {
        // Cleared before the follow-up load, so that a call arriving during that load can ask for
        // one more.
        m_reloadPending = false;
        co_await loadAppointments();
    }
}

// Fetches the page described by the state and publishes it, provided this is still the latest
// request. A failure keeps the rows in the state and changes only the loading flag and the error
// text.
QCoro::Task<> AppointmentListNotifier::loadOnce()
{
    const Alive alive(this);
    // The number is compared again after the wait. invalidate and each later loadOnce raise the
    // counter, so an overtaken answer is dropped and does not overwrite newer state.
    const quint64 request = ++m_requestCounter;
    try {
        const qint64 companyId = resolveAppointmentCompanyId();
        // Compared with the company of the last page received. A switch clears the other company's
        // rows, filters and offset before the query is built.
        if (m_lastCompanyId && *m_lastCompanyId != companyId)
            setState(initialState());
        setState(copyWith(state(), with(&State::isLoading, true)));

        // Read after the possible reset above, so the first query for another company carries no
        // filter of the previous one.
        const State& now = state();
        AppointmentPageQuery query{.companyId = companyId, .pageSize = State::kPageSize, .offset = now.offset};
        // A search of blanks only is left out of the query.
        if (const QString search = now.searchText.trimmed(); !search.isEmpty())
            query.search = search;
        if (now.dateRange) {
            query.dateFrom = now.dateRange->start.toString(QStringLiteral("yyyy-MM-dd"));
            query.dateTo = now.dateRange->end.toString(QStringLiteral("yyyy-MM-dd"));
        }
        query.remainingBalance = remainingBalanceFilter(now.statusFilter);

        auto call1 = m_repository->getAppointments(query);
        const auto page = co_await std::move(call1);
        if (!alive)
            co_return;
        // Loads do not overlap, so it is invalidate that overtakes a waiting load. It has already
        // put the state back, so nothing is written here.
        if (m_requestCounter != request)
            co_return;
        if (!page) {
            logWarning(QStringLiteral("[Appointments] ") + page.error().toString());
            setState(copyWith(state(), with(&State::isLoading, false), with(&State::errorMessage, std::optional(page.error().message))));
            co_return;
        }
        const AppointmentPageResult& result = page.value();
        // The page position lies past the end, for example offset 60 when a change has left 45
        // orders. The offset goes back to 0 and the page is loaded anew; at offset 0 this
        // condition cannot hold, which ends the recursion.
        if (result.total > 0 && state().offset > 0 && state().offset >= result.total) {
            setState(copyWith(state(), with(&State::offset, qint64(0)), with(&State::total, result.total),
                              with(&State::limit, result.limit)));
            co_await loadOnce();
            co_return;
        }
        // Recorded once a page of this company has arrived, so the comparison at the top is with
        // the company whose rows were loaded last.
        m_lastCompanyId = companyId;
        // The filters went out with the query, so both lists hold the page as it came;
        // replaceAppointment keeps them equal too.
        update([&](State& next) {
            next.appointments = result.appointments;
            next.filteredAppointments = result.appointments;
            next.total = result.total;
            next.limit = result.limit;
            // At offset 30 with 30 rows and a total of 75, 60 < 75 means there is a next page. At
            // offset 60 with 15 rows, 75 < 75 is false.
            next.hasNextPage = next.offset + result.appointments.size() < result.total;
            next.isLoading = false;
            next.errorMessage = std::nullopt;
        });
    } catch (...) {
        const QString reason = detail::exceptionText(std::current_exception());
        // The failure of an overtaken load no longer concerns the state shown, so it ends without
        // a log entry or an error text.
        if (m_requestCounter != request)
            co_return;
        logError(QStringLiteral("[Appointments] the order list failed: ") + reason);
        // The exception's own text goes to the log only; the state gets the repository's fixed
        // text for a failed list.
        setState(copyWith(state(), with(&State::isLoading, false),
                          with(&State::errorMessage, std::optional(AppointmentRepositoryImpl::listErrorText()))));
    }
}

void AppointmentListNotifier::invalidate()
{
    // Raised so that a load still waiting drops its answer. m_loadInFlight is left alone, because
    // that load has yet to return and clear it. No new load is started from here.
    ++m_requestCounter;
    m_reloadPending = false;
    m_lastCompanyId.reset();
    m_staleOrderIds.clear();
    m_unsentVatpsReceipts.clear();
    setState(initialState());
}

QCoro::Task<> AppointmentListNotifier::retryLoadAppointments()
{
    const auto self = shared_from_this();
    // Cleared before the attempt, so the old message goes away while the load runs and not only
    // when it ends.
    setState(copyWith(state(), with(&State::errorMessage, std::nullopt)));
    co_await loadAppointments();
}

// ---- Filters and paging ----------------------------------------------------------------------

void AppointmentListNotifier::setDateRange(std::optional<AppointmentDateRange> range)
{
    // A new filter starts again at the first page, since the old offset may lie beyond the new
    // result. The status and search setters below do the same.
    setState(copyWith(state(), with(&State::dateRange, range), with(&State::offset, qint64(0))));
    startLoad();
}

void AppointmentListNotifier::setStatusFilter(AppointmentStatusFilter filter)
{
    setState(copyWith(state(), with(&State::statusFilter, filter), with(&State::offset, qint64(0))));
    startLoad();
}

void AppointmentListNotifier::setSearchText(const QString& text)
{
    // Each call asks for a load. While one is running, several quick changes of the text are
    // answered by a single follow-up load with the last text.
    setState(copyWith(state(), with(&State::searchText, text), with(&State::offset, qint64(0))));
    startLoad();
}

void AppointmentListNotifier::goToPage(qint64 page)
{
    if (page <= 0)
        return;
    // Pages count from 1: page 3 with a limit of 30 gives offset 60. The limit is the one the last
    // answer reported. The page is not checked against the total; loadOnce returns to the first
    // page when the offset lies past the end.
    const qint64 offset = (page - 1) * state().limit;
    if (offset == state().offset)
        return;
    setState(copyWith(state(), with(&State::offset, offset)));
    startLoad();
}

void AppointmentListNotifier::goToFirstPage()
{
    if (state().offset == 0)
        return;
    setState(copyWith(state(), with(&State::offset, qint64(0))));
    startLoad();
}

void AppointmentListNotifier::previousPage()
{
    // On the first page the offset stays 0, and the page is loaded again all the same.
    setState(copyWith(state(), with(&State::offset, std::max<qint64>(0, state().offset - state().limit))));
    startLoad();
}

void AppointmentListNotifier::nextPage()
{
    // There is no test for the last page here: hasNextPage in the state tells whether there is
    // one, and loadOnce handles an offset past the end.
    setState(copyWith(state(), with(&State::offset, state().offset + state().limit)));
    startLoad();
}

void AppointmentListNotifier::goToLastPage()
{
    const qint64 total = state().total;
    const qint64 limit = state().limit;
    if (total <= 0 || limit <= 0)
        return;
    // Total 95 with limit 30 gives 30 * (94 / 30) = 90. The minus 1 matters for exact multiples:
    // total 90 gives 60, the last page with rows, where 90 / 30 would lead to an empty page at 90.
    const qint64 offset = limit * ((total - 1) / limit);
    if (offset == state().offset)
        return;
    setState(copyWith(state(), with(&State::offset, offset)));
    startLoad();
}

// ---- Single orders ---------------------------------------------------------------------------

QCoro::Task<std::optional<AppointmentRecord>> AppointmentListNotifier::fetchOrder(QString orderId, std::optional<QString> orderNo)
{
    // Reads one order without touching the list. Failures, returned or thrown, are logged and come
    // back as none, so callers need no try block; they must take none as "not known", not as "no
    // such order".
    const auto self = shared_from_this();
    try {
        const qint64 size = std::max<qint64>(30, state().appointments.size());
        // The number of the listed order goes before the one passed in, which may be absent.
        if (const std::optional<AppointmentRecord> listed = findAppointment(state(), orderId))
            orderNo = listed->orderNo;
        auto call2 = m_repository->getAppointmentById(orderId, orderNo, resolveAppointmentCompanyId(), size);
        const auto found = co_await std::move(call2);
        if (!found) {
            logWarning(QStringLiteral("[Appointments] refreshing order ") + orderId + QStringLiteral(" failed: ") + found.error().toString());
            co_return std::nullopt;
        }
        co_return found.value();
    } catch (...) {
        logError(QStringLiteral("[Appointments] refreshing order ") + orderId + QStringLiteral(" failed: ")
                 + detail::exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

// True only when the order was read and stands on the current page; one that was read but is not
// listed also gives false. A failed read does not mark the order as stale, since nothing was
// changed here.
QCoro::Task<bool> AppointmentListNotifier::refreshAppointmentById(QString orderId)
{
    const auto self = shared_from_this();
    auto call3 = fetchOrder(orderId);
    const std::optional<AppointmentRecord> fetched = co_await std::move(call3);
    if (!fetched)
        co_return false;
    m_staleOrderIds.remove(orderId);
    co_return replaceAppointment(*fetched);
}

// Goes through readInvoice, so the amount is freshly read and the listed order is renewed along
// the way. None means the amount is not known, which must not be taken for 0 owed.
QCoro::Task<std::optional<double>> AppointmentListNotifier::invoiceAmountDue(qint64 invoiceId)
{
    const auto self = shared_from_this();
    auto reading = readInvoice(invoiceId);
    const std::optional<InvoiceRecord> invoice = co_await std::move(reading);
    co_return invoice ? std::optional<double>(invoice->amountResidualValue) : std::nullopt;
}

// cancelInvoice uses this to find out whether a cancellation without an answer took effect.
QCoro::Task<std::optional<QString>> AppointmentListNotifier::invoiceState(qint64 invoiceId)
{
    const auto self = shared_from_this();
    auto reading = readInvoice(invoiceId);
    const std::optional<InvoiceRecord> invoice = co_await std::move(reading);
    co_return invoice ? std::optional<QString>(invoice->state) : std::nullopt;
}

// An invoice is read by way of the order that holds it: the order is looked up on the current page
// and then fetched anew. An invoice whose order is not on that page gives none without a request.
QCoro::Task<std::optional<InvoiceRecord>> AppointmentListNotifier::readInvoice(qint64 invoiceId)
{
    const auto self = shared_from_this();
    const auto holds = [invoiceId](const AppointmentRecord& order) {
        return std::any_of(order.invoices.cbegin(), order.invoices.cend(), [invoiceId](const InvoiceRecord& i) { return i.id == invoiceId; });
    };
    const QList<AppointmentRecord>& listed = state().appointments;
    const auto order = std::find_if(listed.cbegin(), listed.cend(), holds);
    if (order == listed.cend())
        co_return std::nullopt;
    // The id is copied into the call before the wait. During the wait a load may replace the list
    // and leave the iterator dangling, so only `fresh` is used from here on.
    auto reading = fetchOrder(order->id);
    const std::optional<AppointmentRecord> fresh = co_await std::move(reading);
    if (!fresh)
        co_return std::nullopt;
    m_staleOrderIds.remove(fresh->id);
    replaceAppointment(*fresh);
    for (const InvoiceRecord& invoice : fresh->invoices)
        if (invoice.id == invoiceId)
            co_return invoice;
    // The order was read, but it no longer has this invoice.
    co_return std::nullopt;
}

// Puts a freshly read order in the place of the listed one, in both lists, so the row keeps its
// position. An order that is not on the page is not added, and false tells the caller so.
bool AppointmentListNotifier::replaceAppointment(const AppointmentRecord& record)
{
    const QList<AppointmentRecord>& current = state().appointments;
    for (qsizetype i = 0; i < current.size(); ++i) {
        if (current[i].id != record.id)
            continue;
        // Changed in a copy, because `current` refers into the state that update is about to
        // change.
        QList<AppointmentRecord> next = current;
        next[i] = record;
        update([&](State& s) {
            s.appointments = next;
            s.filteredAppointments = next;
        });
        return true;
    }
    return false;
}

// Reads an order again after a change. True means the list now shows the fresh record, and
// createInvoiceWithParams relies on that to look the order up in the state afterwards.
QCoro::Task<bool> AppointmentListNotifier::refreshAfterChange(QString orderId)
{
    const auto self = shared_from_this();
    auto call4 = fetchOrder(orderId);
    const std::optional<AppointmentRecord> fetched = co_await std::move(call4);
    if (!fetched) {
        // Only a listed order can be shown old; one the list does not hold is read afresh
        // by whoever shows it.
        if (findAppointment(state(), orderId))
            m_staleOrderIds.insert(orderId);
        co_return false;
    }
    m_staleOrderIds.remove(orderId);
    co_return replaceAppointment(*fetched);
}

// Gives the record that a change re-sending the whole order may build on. A stale order is
// fetched, with none when that fails; any other costs no request.
QCoro::Task<std::optional<AppointmentRecord>> AppointmentListNotifier::upToDate(AppointmentRecord order)
{
    const auto self = shared_from_this();
    if (m_staleOrderIds.contains(order.id)) {
        auto call5 = fetchOrder(order.id);
        const std::optional<AppointmentRecord> fetched = co_await std::move(call5);
        if (!fetched)
            co_return std::nullopt;
        m_staleOrderIds.remove(order.id);
        replaceAppointment(*fetched);
        co_return fetched;
    }
    // The listed record goes before the caller's copy, which may date from before a refresh. The
    // copy serves when the order is not on the page.
    co_return findAppointment(state(), order.id).value_or(order);
}

// The busy ids are part of the state, so observers see them. Actions that mark, and
// createInvoiceWithParams, turn a request away while its order is among them, so each way out
// after a mark needs its unmark.
void AppointmentListNotifier::mark(const QString& orderId)
{
    update([&](State& s) { s.processingOrderIds.insert(orderId); });
}

void AppointmentListNotifier::unmark(const QString& orderId)
{
    update([&](State& s) { s.processingOrderIds.remove(orderId); });
}

// ---- Order actions ---------------------------------------------------------------------------

QCoro::Task<bool> AppointmentListNotifier::runSingleOrderAction(AppointmentRecord order, SingleOrderAction action, OrderRequest request)
{
    // The common course of the order changes: check the id, mark the order busy if asked, send the
    // request, settle a missing reply by reading the order, then show a toast. `request` sends the
    // change; `action.holds` tells from a record whether the change is in effect. The result is
    // true when the change is known to be made, whether the reply or the reading showed it.
    const auto self = shared_from_this();
    const std::optional<qint64> orderId = order.parsedOrderId();
    if (!orderId) {
        toast(Toast::error, invalidOrderIdText());
        co_return false;
    }
    if (action.marks) {
        // One request of this kind at a time: a second press while the first is out asks
        // for nothing.
        if (state().processingOrderIds.contains(order.id)) {
            logInfo(QStringLiteral("[Appointments] order %1 is busy; %2 not asked again").arg(order.id, action.fallbackText));
            co_return false;
        }
        mark(order.id);
    }
    // The exits from here on go through this helper; one that did not would leave the order
    // marked, and its next marked action would be turned away.
    const auto finish = [&](bool ok) {
        if (action.marks)
            unmark(order.id);
        return ok;
    };
    // No usable answer: the order, read again, shows whether it holds the change. An order
    // known to be old (a change or a refresh of it had no answer) is read before the change
    // is asked again, and the change is not asked when it is made.
    const auto read = std::make_shared<std::optional<AppointmentRecord>>();
    // The two tasks below hand their findings back through these shared values: the last order
    // read and the last reply.
    const auto answered = std::make_shared<CancelOrderResult>();
    auto settling = settleKeptWrite(
        QStringLiteral("change of order ") + order.id, m_staleOrderIds.contains(order.id),
        [request, id = *orderId, answered, read, fallback = action.fallbackText]() -> QCoro::Task<GenericResponse> {
            read->reset(); // what a read before the change brought is old once it is asked
            // An exception is turned into an answer here, so a request that throws still passes
            // through the settling and the exits below.
            try {
                auto asking = request(id);
                *answered = co_await std::move(asking);
            } catch (...) {
                logError(QStringLiteral("[Appointments] ") + fallback + QStringLiteral(": ") + detail::exceptionText(std::current_exception()));
                *answered = CancelOrderResult{.message = fallback};
            }
            co_return writeAnswerOf(*answered);
        },
        [this, self, order, holds = action.holds, read]() -> QCoro::Task<std::optional<bool>> {
            // The order number is passed for an order the list does not hold; without it
            // fetchOrder would have only the id to go by.
            auto reading = fetchOrder(order.id, order.orderNo);
            *read = co_await std::move(reading);
            // None says the order could not be read, which leaves the outcome open. False says it
            // was read and does not hold the change.
            if (!*read)
                co_return std::nullopt;
            m_staleOrderIds.remove(order.id);
            replaceAppointment(**read);
            co_return holds(**read);
        });
    const SettledWrite settled = co_await std::move(settling);
    if (settled.outcome == WriteOutcome::unknown) {
        // Neither the reply nor a reading settled the matter. The order is noted as stale so that
        // its next change begins with a reading, and the user is told that the outcome is not
        // known instead of that it failed.
        m_staleOrderIds.insert(order.id);
        toast(Toast::error, writeOutcomeNotKnownText());
        co_return finish(false);
    }
    // The order as read holds the change, and that reading has already put the record into the
    // list, so no further refresh is needed.
    if (settled.foundDone) {
        logInfo(QStringLiteral("[Appointments] order %1: no answer, and the back-office holds the change").arg(order.id));
        toast(Toast::success, action.successText);
        co_return finish(true);
    }
    const bool ok = settled.outcome == WriteOutcome::done;
    if (ok)
        toast(Toast::success, action.successText);
    // Also after a refusal: the back-office may have acted all the same, and the order's
    // controls are offered again only on what it holds now.
    if (!*read) {
        // Nothing has been read since the request went out, so the order is read now.
        auto reading = fetchOrder(order.id, order.orderNo);
        *read = co_await std::move(reading);
        if (*read) {
            m_staleOrderIds.remove(order.id);
            replaceAppointment(**read);
        } else if (findAppointment(state(), order.id)) {
            // Not known what the back-office holds: the next change of the order reads it first.
            m_staleOrderIds.insert(order.id);
        }
    }
    if (ok)
        co_return finish(true);
    // The fresh record overrules a refusal: cancelling an order that turns out to be cancelled
    // already counts as done.
    if (*read && action.holds(**read)) {
        toast(Toast::success, action.successText);
        co_return finish(true);
    }
    // The message of the reply goes before the general text of the action.
    toast(Toast::error, answered->message.value_or(action.fallbackText));
    co_return finish(false);
}

QCoro::Task<bool> AppointmentListNotifier::updateAppointmentStatus(AppointmentRecord order, QString status)
{
    const qint64 company = resolveAppointmentCompanyId();
    const qint64 partner = order.partnerId;
    // The action lists, in this order, the success text, the failure text, whether the order is
    // marked busy, and the test for the change being in effect. This change does not mark. An
    // order without a status does not pass the test.
    auto call8 = runSingleOrderAction(
        order,
        {QStringLiteral("Цаг захиалгын төлөв амжилттай шинэчлэгдлээ"), QStringLiteral("Цаг захиалгын төлөв шинэчлэхэд алдаа гарлаа"), false,
         [status](const AppointmentRecord& held) { return held.appointmentStatus == status; }},
        [repository = m_repository, status, company, partner](qint64 id) {
            return repository->updateAppointmentStatus(status, company, partner, id);
        });
    co_return co_await std::move(call8);
}

QCoro::Task<bool> AppointmentListNotifier::updateAppointmentDate(AppointmentRecord order, QString appointmentAt)
{
    const qint64 company = resolveAppointmentCompanyId();
    const qint64 partner = order.partnerId;
    auto call9 = runSingleOrderAction(
        order,
        {QStringLiteral("Цаг товлолтын огноо амжилттай шинэчлэгдлээ"), QStringLiteral("Цаг товлолтын огноо шинэчлэхэд алдаа гарлаа"), false,
         [wanted = DateTime::parse(appointmentAt)](const AppointmentRecord& held) {
             // A wanted time that does not parse, or an order without a booked time, cannot
             // confirm the change.
             if (!wanted || !held.serviceAppointmentAt)
                 return false;
             // Less than a minute apart either way counts as the same time. 10:00:40 sent and
             // 10:00:00 held differ by 40 seconds and match, so dropped seconds do not make a kept
             // change look missing; exactly one minute does not match.
             const auto apart = *held.serviceAppointmentAt - *wanted;
             return apart < std::chrono::minutes(1) && apart > -std::chrono::minutes(1);
         }},
        [repository = m_repository, appointmentAt, company, partner](qint64 id) {
            return repository->updateAppointmentDate(appointmentAt, company, partner, id);
        });
    co_return co_await std::move(call9);
}

QCoro::Task<bool> AppointmentListNotifier::validateDeliveryPicking(AppointmentRecord order)
{
    const auto self = shared_from_this();
    // Checked here as well as in runSingleOrderAction, so a bad id is reported as such before a
    // missing picking could be.
    if (!order.parsedOrderId()) {
        toast(Toast::error, invalidOrderIdText());
        co_return false;
    }
    // The picking is chosen once, from the record passed in; the request and the test below both
    // go by its id.
    const std::optional<PickingRecord> picking = order.validatablePicking();
    if (!picking) {
        toast(Toast::warning, QStringLiteral("Баталгаажуулах боломжтой хүргэлт олдсонгүй"));
        co_return false;
    }
    const qint64 company = resolveAppointmentCompanyId();
    auto call10 = runSingleOrderAction(
        order,
        {QStringLiteral("Хүргэлт амжилттай баталгаажлаа"), QStringLiteral("Хүргэлт баталгаажуулахад алдаа гарлаа"), false,
         [pickingId = picking->id](const AppointmentRecord& held) {
             // The delivery counts as validated when this picking is no longer the one offered for
             // validation: either none is left or another has taken its place.
             const std::optional<PickingRecord> open = held.validatablePicking();
             return !open || open->id != pickingId;
         }},
        [repository = m_repository, company, pickingId = picking->id](qint64 id) {
            return repository->validateDeliveryPicking(company, pickingId, id);
        });
    co_return co_await std::move(call10);
}

QCoro::Task<bool> AppointmentListNotifier::updatePaymentCustomer(AppointmentRecord order, qint64 paymentCustomerId)
{
    const auto self = shared_from_this();
    const QString fallback = QStringLiteral("Төлбөрийн харилцагч шинэчлэхэд алдаа гарлаа");
    // The request also names the order's customer, so an order without one is turned away before
    // anything is read or sent.
    if (!order.parsedOrderId() || order.partnerId < 1) {
        toast(Toast::error, invalidOrderIdText());
        co_return false;
    }
    // The upsert re-sends the order's lines: it is built on the freshest record, never on
    // one known to be old.
    auto call11 = upToDate(order);
    const std::optional<AppointmentRecord> fresh = co_await std::move(call11);
    if (!fresh) {
        toast(Toast::error, fallback);
        co_return false;
    }
    const qint64 company = resolveAppointmentCompanyId();
    const QString success = paymentCustomerId < 1 ? QStringLiteral("Төлбөрийн харилцагч амжилттай хасагдлаа")
                                                  : QStringLiteral("Төлбөрийн харилцагч амжилттай шинэчлэгдлээ");
    // An id below 1 asks for the payer to be removed. The test then expects an unset field, which
    // is how mapSaleOrder leaves a payer id below 1.
    const std::optional<qint64> wanted = paymentCustomerId < 1 ? std::nullopt : std::optional<qint64>(paymentCustomerId);
    const auto holds = [wanted](const AppointmentRecord& held) { return held.paymentCustomerId == wanted; };
    // The request gets its own copy of the fresh record, so a list refresh during the waits does
    // not alter what is sent.
    auto call12 = runSingleOrderAction(*fresh, {success, fallback, false, holds},
                                            [repository = m_repository, record = *fresh, company, paymentCustomerId](qint64 id) {
                                                return repository->updatePaymentCustomer(record, company, record.partnerId,
                                                                                         paymentCustomerId, id);
                                            });
    co_return co_await std::move(call12);
}

QCoro::Task<bool> AppointmentListNotifier::cancelAppointment(AppointmentRecord order)
{
    const qint64 company = resolveAppointmentCompanyId();
    // The true marks the order busy, so a second press while the request is out is turned away.
    auto call13 = runSingleOrderAction(
        order, {QStringLiteral("Захиалга амжилттай цуцлагдлаа"), QStringLiteral("Захиалга цуцлахад алдаа гарлаа"), true, isCancelled},
        [repository = m_repository, company](qint64 id) { return repository->cancelOrder(company, id); });
    co_return co_await std::move(call13);
}

QCoro::Task<bool> AppointmentListNotifier::submitRefund(AppointmentRecord order, std::optional<QString> reason,
                                                        std::optional<QString> remark)
{
    const qint64 company = resolveAppointmentCompanyId();
    // Shares its test with cancelAppointment: when the reply is lost, an order read back as
    // cancelled is taken as a refund request that was accepted. It marks the order busy too.
    auto call14 = runSingleOrderAction(
        order,
        {QStringLiteral("Буцаалтын хүсэлт илгээгдлээ. Нягтлан баталгаажуулж буцаалтыг гүйцэтгэнэ."),
         QStringLiteral("Буцаалтын хүсэлт илгээхэд алдаа гарлаа"), true, isCancelled},
        [repository = m_repository, company, reason, remark](qint64 id) { return repository->refundSubmit(company, reason, remark, id); });
    co_return co_await std::move(call14);
}

QCoro::Task<bool> AppointmentListNotifier::cancelInvoice(qint64 invoiceId)
{
    // Starts from an invoice id and not from an order, so it settles its request itself instead of
    // going through runSingleOrderAction. The reading depends on the invoice's order being on the
    // current page; for another invoice it has nothing to report.
    const auto self = shared_from_this();
    const QString fallback = QStringLiteral("Нэхэмжлэх цуцлахад алдаа гарлаа");
    try {
        // No usable answer: the invoice's order is read, and the invoice counts as cancelled
        // when the back-office holds it so.
        auto answered = std::make_shared<CancelOrderResult>();
        auto settling = settleWrite(
            QStringLiteral("saleOrderInvoiceCancel %1").arg(invoiceId),
            [repository = m_repository, company = resolveAppointmentCompanyId(), invoiceId, answered]() -> QCoro::Task<GenericResponse> {
                auto cancelling = repository->cancelInvoiceById(company, invoiceId);
                *answered = co_await std::move(cancelling);
                co_return writeAnswerOf(*answered);
            },
            [this, invoiceId]() -> QCoro::Task<std::optional<bool>> {
                auto reading = invoiceState(invoiceId);
                const std::optional<QString> held = co_await std::move(reading);
                // None is passed on as "not known". Made into false, it would report as failed a
                // cancellation that may have gone through.
                co_return held ? std::optional<bool>(*held == QLatin1String("cancel")) : std::nullopt;
            });
        const SettledWrite settled = co_await std::move(settling);
        if (settled.outcome == WriteOutcome::done) {
            toast(Toast::success, QStringLiteral("Нэхэмжлэх амжилттай цуцлагдлаа"));
            co_return true;
        }
        // An unknown outcome has a text of its own; a refusal shows the message of the reply when
        // there is one.
        toast(Toast::error, settled.outcome == WriteOutcome::unknown ? writeOutcomeNotKnownText() : answered->message.value_or(fallback));
        co_return false;
    } catch (...) {
        logError(QStringLiteral("[Appointments] cancelInvoice failed: ") + detail::exceptionText(std::current_exception()));
    }
    // Reached only after an exception, since the try block returns on both of its ways out.
    toast(Toast::error, fallback);
    co_return false;
}

QCoro::Task<std::optional<RefundPreview>> AppointmentListNotifier::fetchRefundPreview(AppointmentRecord order)
{
    const auto self = shared_from_this();
    const std::optional<qint64> orderId = order.parsedOrderId();
    // Neither a bad id nor a failed request shows a toast here; none leaves it to the caller what
    // to show.
    if (!orderId)
        co_return std::nullopt;
    try {
        auto call16 = m_repository->refundPreview(resolveAppointmentCompanyId(), *orderId);
        co_return co_await std::move(call16);
    } catch (...) {
        logError(QStringLiteral("[Appointments] fetchRefundPreview failed: ") + detail::exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> AppointmentListNotifier::createAppointmentOrder(AppointmentOrderRequest request)
{
    // Books an order with a single line and then loads the first page. True is also returned when
    // the request did not report success but the booked order is found at the back-office.
    const auto self = shared_from_this();
    const QString fallback = QStringLiteral("Захиалга үүсгэхэд алдаа гарлаа");
    try {
        Json line = Json::object();
        // Absent ids are sent as JSON null, so both keys are present in the line.
        line["item_id"] = request.itemId ? Json(request.itemId->toStdString()) : Json(nullptr);
        line["product_id"] = request.productId ? Json(*request.productId) : Json(nullptr);
        line["product_uom_qty"] = double(request.quantity);
        line["price_unit"] = double(request.priceUnit);
        NewAppointmentOrder order;
        order.appointmentAt = request.appointmentAt;
        order.companyId = resolveAppointmentCompanyId();
        order.giftCardCode = request.giftCardCode;
        order.tezoAppointmentId = request.tezoAppointmentId;
        order.orderLines.push_back(std::move(line));
        order.partnerId = request.partnerId;
        order.partnerInvoiceId = request.partnerInvoiceId;
        order.partnerShippingId = request.partnerShippingId;
        order.shippingChoice = request.shippingChoice;
        auto call17 = m_repository->createOrder(std::move(order));
        const CancelOrderResult result = co_await std::move(call17);
        // A plain refusal comes this way as well as a lost reply, so it too is followed by a
        // search.
        if (!result.ok) {
            // The reply may have been lost after the back-office booked it: the order is
            // looked for before the cashier may book again.
            auto looking = findBookedOrder(request);
            const bool booked = co_await std::move(looking);
            if (!booked) {
                toast(Toast::error, result.message.value_or(fallback));
                co_return false;
            }
            logWarning(QStringLiteral("[Appointments] the reply to a new booking was lost; the back-office holds the order"));
        }
        toast(Toast::success, QStringLiteral("Захиалга амжилттай үүслээ"));
        // Set before the load, which takes its offset from the state.
        setState(copyWith(state(), with(&State::offset, qint64(0))));
        co_await loadAppointments();
        co_return true;
    } catch (...) {
        logError(QStringLiteral("[Appointments] createAppointmentOrder failed: ") + detail::exceptionText(std::current_exception()));
    }
    toast(Toast::error, fallback);
    co_return false;
}

// Searches one page of the booked day for the order that a lost reply may have left behind. A
// failed search gives false just like an empty one, so false does not prove that nothing was
// booked.
QCoro::Task<bool> AppointmentListNotifier::findBookedOrder(AppointmentOrderRequest request)
{
    const auto self = shared_from_this();
    const std::optional<DateTime> at = DateTime::parse(request.appointmentAt);
    if (!at)
        co_return false;
    // The first ten characters of an ISO text are its day, used as both ends of the range.
    const QString day = request.appointmentAt.left(10);
    auto asking = m_repository->getAppointments(
        {.companyId = resolveAppointmentCompanyId(), .pageSize = State::kPageSize, .dateFrom = day, .dateTo = day});
    const auto page = co_await std::move(asking);
    if (!page) {
        logWarning(QStringLiteral("[Appointments] looking for a booking whose reply was lost failed: ") + page.error().toString());
        co_return false;
    }
    // Customer, moment and the need for confirmation must all match. The moment is compared to the
    // microsecond, not within a minute as in updateAppointmentDate. An order for the same time
    // that no longer needs confirmation is not taken for the new one.
    for (const AppointmentRecord& order : page.value().appointments)
        if (order.partnerId == request.partnerId && order.serviceAppointmentAt
            && order.serviceAppointmentAt->microsecondsSinceEpoch() == at->microsecondsSinceEpoch() && order.needsConfirmation())
            co_return true;
    co_return false;
}

QCoro::Task<> AppointmentListNotifier::fetchBankStatement()
{
    const auto self = shared_from_this();
    // Not started while another fetch or a list load runs. There is no wait between this test and
    // the setting of the flag below, so two quick presses cannot both get through.
    if (state().isBankStatementFetching || state().isLoading)
        co_return;
    const QString failed = QStringLiteral("Банкны хуулга татахад алдаа гарлаа");
    const QString brc = storedBranchCode();
    setState(copyWith(state(), with(&State::isBankStatementFetching, true)));
    try {
        auto fetching = m_repository->fetchBankStatement(brc, resolveAppointmentCompanyId());
        const bool fetched = co_await std::move(fetching);
        // Also after a failure: the back-office may have imported the statement before its
        // reply was lost, and the orders show what it reconciled. A fetch asked again imports
        // each bank line once.
        co_await loadAppointments();
        if (fetched)
            toast(Toast::success, QStringLiteral("Банкны хуулга амжилттай татагдлаа"));
        else
            toast(Toast::error, failed);
    } catch (...) {
        logError(QStringLiteral("[Appointments] fetchBankStatement failed: ") + detail::exceptionText(std::current_exception()));
        toast(Toast::error, failed);
    }
    // Stands after the try block, so the flag is cleared after a success, a failure and an
    // exception alike.
    setState(copyWith(state(), with(&State::isBankStatementFetching, false)));
}

QCoro::Task<AppendOrderLineResult> AppointmentListNotifier::appendOrderLine(AppointmentRecord order, Json line)
{
    // Failures are returned as a text in the result and show no toast here, so the caller has to
    // show them. A success shows its own toast.
    const auto self = shared_from_this();
    const std::optional<qint64> orderId = order.parsedOrderId();
    if (!orderId || order.partnerId < 1)
        co_return AppendOrderLineResult{.ok = false, .message = QStringLiteral("Захиалгын дугаар буруу байна")};
    try {
        // The upsert re-sends the order's lines: it is built on the freshest record, never on
        // one known to be old (a line added since would be dropped).
        auto call18 = upToDate(order);
        const std::optional<AppointmentRecord> fresh = co_await std::move(call18);
        if (!fresh)
            co_return AppendOrderLineResult{.ok = false, .message = QStringLiteral("Мөр хадгалахад алдаа гарлаа")};
        // Existing lines and customer come from the fresh record; the id parsed above belongs to
        // the same order.
        auto call19 = m_repository->appendOrderLine(*fresh, resolveAppointmentCompanyId(), std::move(line), fresh->partnerId, *orderId);
        const AppendOrderLineResult result = co_await std::move(call19);
        if (result.ok) {
            toast(Toast::success, QStringLiteral("Мөр амжилттай хадгалагдлаа"));
            // The outcome of the refresh is not looked at, because the line is stored either way.
            // If the reading fails, a listed order becomes stale and its next change starts with a
            // reading.
            auto call20 = refreshAfterChange(order.id);
            co_await std::move(call20);
        }
        co_return result;
    } catch (...) {
        co_return AppendOrderLineResult{
            .ok = false,
            .message = shownFailure(QStringLiteral("[Appointments] appendOrderLine failed"), QStringLiteral("Мөр хадгалахад алдаа гарлаа"))};
    }
}

namespace {

/// The invoices of `after` that `before` did not have and that are not cancelled: what a
/// request whose reply was lost made.
QList<qint64> invoicesMadeSince(const AppointmentRecord& before, const AppointmentRecord& after)
{
    // Invoices are told apart by id: with 11 and 12 before and 11, 12 and 13 after, the result is
    // 13. A refund invoice is left out as well, since it is not what the request asked for.
    QSet<qint64> known;
    for (const InvoiceRecord& invoice : before.invoices)
        known.insert(invoice.id);
    QList<qint64> made;
    for (const InvoiceRecord& invoice : after.invoices)
        if (!known.contains(invoice.id) && invoice.state != QLatin1String("cancel") && !OrderRefundInvoiceUtils::isRefundInvoice(invoice))
            made.append(invoice.id);
    return made;
}

} // namespace

QCoro::Task<std::optional<QList<qint64>>> AppointmentListNotifier::createInvoiceWithParams(AppointmentRecord given,
                                                                                          InvoiceCreationParams params)
{
    // Works in stages: turn away a bad id or a busy order, renew a stale record, turn the chosen
    // method into an amount and check it, then send the request and settle its outcome while the
    // order is marked. Returns the ids of the invoices made, or none when no invoice can be
    // reported.
    const auto self = shared_from_this();
    const QString failedText = QStringLiteral("Нэхэмжлэл үүсгэхэд алдаа гарлаа");
    const std::optional<qint64> orderId = given.parsedOrderId();
    if (!orderId) {
        toast(Toast::error, invalidOrderIdText());
        co_return std::nullopt;
    }
    // The same busy ids as in runSingleOrderAction, so an order with a cancellation, a refund or
    // another invoice request under way is turned away here.
    if (state().processingOrderIds.contains(given.id)) {
        logInfo(QStringLiteral("[Appointments] order %1 is busy; no second invoice asked").arg(given.id));
        co_return std::nullopt;
    }
    // An order whose last refresh failed (a reply lost after an invoice was made or after
    // the confirmation went through) is read again first: the checks, the confirmation and
    // the amount go by what the back-office holds, and nothing is asked while it cannot be.
    std::optional<AppointmentRecord> fresh = given;
    if (m_staleOrderIds.contains(given.id)) {
        auto reading = upToDate(given);
        fresh = co_await std::move(reading);
    }
    // Only a stale order that could not be read gets here; otherwise `fresh` holds the record
    // passed in or a newer one.
    if (!fresh) {
        toast(Toast::error, failedText);
        co_return std::nullopt;
    }
    // A copy from before the request. invoicesMadeSince later compares the order read afterwards
    // with it to tell new invoices from old ones.
    const AppointmentRecord order = *fresh;
    if (!order.canCreateInvoice()) {
        toast(Toast::warning, QStringLiteral("Энэ захиалгад нэхэмжлэл үүсгэх боломжгүй байна"));
        co_return std::nullopt;
    }
    std::optional<QString> method;
    std::optional<double> fixedAmount = params.fixedAmount;
    std::optional<double> percentage = params.percentage;
    // With any other method both amounts are dropped, even when the caller filled them in, and the
    // request goes out without a method.
    if (params.method == InvoicePaymentMethod::percentage)
        method = QStringLiteral("percentage");
    else if (params.method == InvoicePaymentMethod::fixed)
        method = QStringLiteral("fixed");
    else
        fixedAmount = percentage = std::nullopt;

    const double uninvoiced = order.uninvoicedAmountValue();
    if (method == QLatin1String("percentage") && percentage) {
        // 0 is refused and 100 is allowed.
        if (*percentage <= 0 || *percentage > 100) {
            toast(Toast::warning, QStringLiteral("Урьдчилгааны хувь 0–100 хооронд байх ёстой"));
            co_return std::nullopt;
        }
        // The percentage applies to what is not invoiced yet, not to the order's total: 30 percent
        // of 200000 is 30 * 200000 / 100 = 60000. It continues as a fixed amount, so the checks
        // below cover it too.
        fixedAmount = *percentage * uninvoiced / 100;
        method = QStringLiteral("fixed");
        percentage = std::nullopt;
    }
    if (method == QLatin1String("fixed") && fixedAmount) {
        // A percentage can fail here as well: when nothing is left to invoice, its amount comes to
        // 0.
        if (*fixedAmount <= 0) {
            toast(Toast::warning, QStringLiteral("Нэхэмжлэлийн дүн 0-ээс их байх ёстой"));
            co_return std::nullopt;
        }
        // The limit is the uninvoiced amount plus the appointment tolerance, and
        // AmountCheck::above adds the money tolerance, so a slight rounding excess is not refused.
        if (AmountCheck::above(*fixedAmount, uninvoiced + kAppointmentAmountTolerance)) {
            toast(Toast::warning, QStringLiteral("Нэхэмжлэлийн дүн үлдэгдэл ") + Format::formatCurrency(uninvoiced)
                                      + QStringLiteral("-с их байж болохгүй"));
            co_return std::nullopt;
        }
    }

    // The order is busy from here on. The early return in the confirmation branch has to unmark it
    // by itself; the other paths meet at the end.
    mark(order.id);
    std::optional<QList<qint64>> created;
    try {
        // The order's state goes along because an unconfirmed order is confirmed before it is
        // invoiced. confirmOutcomeUnknown in the result speaks of that first step.
        auto call21 = m_repository->createInvoiceForOrder(
            method, resolveAppointmentCompanyId(), fixedAmount, percentage, *orderId, order.rawState);
        AppointmentInvoiceCreationResult result = co_await std::move(call21);
        if (!result.ok && result.confirmOutcomeUnknown) {
            // The confirmation had no answer: the order is read, and only a confirmed order
            // goes on to its invoice (a request not sent yet); the confirmation is never sent
            // again blind.
            auto reading = refreshAfterChange(order.id);
            const bool refreshed = co_await std::move(reading);
            // Looked up only after a successful refresh; after a failed one the list still holds
            // the old record, which says nothing about the confirmation.
            const std::optional<AppointmentRecord> after = refreshed ? findAppointment(state(), order.id) : std::nullopt;
            if (!after || after->needsConfirmation()) {
                // An order read as still unconfirmed shows the message of the reply. An order that
                // could not be read gets the text for an unknown outcome, since the confirmation
                // may have gone through.
                toast(Toast::error, after ? result.message.value_or(failedText) : writeOutcomeNotKnownText());
                unmark(order.id);
                co_return std::nullopt;
            }
            logWarning(QStringLiteral("[Appointments] the confirmation reply of order %1 was lost; the back-office holds it confirmed").arg(order.id));
            // Sent with the state just read, not with the one from before the confirmation. Its
            // result replaces the first one and goes through the same checks below.
            auto invoicing = m_repository->createInvoiceForOrder(method, resolveAppointmentCompanyId(), fixedAmount, percentage, *orderId,
                                                                 after->rawState);
            result = co_await std::move(invoicing);
        }
        if (!result.ok) {
            // A refusal or a lost reply: what the back-office did meanwhile (the confirmation,
            // or the invoice itself when only its reply was lost) is read before anything
            // more is offered. An invoice that was made goes on to its payment as if its
            // reply had come.
            auto call22 = refreshAfterChange(order.id);
            const bool refreshed = co_await std::move(call22);
            const std::optional<AppointmentRecord> after = refreshed ? findAppointment(state(), order.id) : std::nullopt;
            // Without a fresh record no invoice is claimed: the list stays empty and the failure
            // text is shown.
            const QList<qint64> made = after ? invoicesMadeSince(order, *after) : QList<qint64>{};
            if (made.isEmpty()) {
                toast(Toast::error, result.message.value_or(failedText));
            } else {
                logWarning(QStringLiteral("[Appointments] the invoice reply of order %1 was lost; the back-office holds it").arg(order.id));
                // `order` is the record from before the request, so needsConfirmation tells
                // whether the order was confirmed along with its invoice.
                toast(Toast::success, order.needsConfirmation() ? QStringLiteral("Захиалга баталгаажиж, нэхэмжлэл амжилттай үүслээ")
                                                                : QStringLiteral("Нэхэмжлэл амжилттай үүслээ"));
                created = made;
            }
        } else if (!result.created) {
            // The request went through but made no invoice, so `created` stays none. The order is
            // read again all the same, because it may have been confirmed on the way.
            toast(Toast::warning, QStringLiteral("Нэхэмжлэх боломжтой мөр олдсонгүй"));
            auto call23 = refreshAfterChange(order.id);
            co_await std::move(call23);
        } else {
            toast(Toast::success, order.needsConfirmation() ? QStringLiteral("Захиалга баталгаажиж, нэхэмжлэл амжилттай үүслээ")
                                                            : QStringLiteral("Нэхэмжлэл амжилттай үүслээ"));
            // The refresh gets a second attempt. If that fails too, the user is only warned: the
            // invoice exists, so its ids are still returned.
            bool refreshed = co_await refreshAfterChange(order.id);
            if (!refreshed)
                refreshed = co_await refreshAfterChange(order.id);
            if (!refreshed)
                toast(Toast::warning, QStringLiteral("Нэхэмжлэл үүслээ. Жагсаалт шинэчлэгдсэнгүй — дэлгэцээ дахин ачаална уу."));
            created = result.invoiceIds;
        }
    } catch (...) {
        logError(QStringLiteral("[Appointments] createInvoiceWithParams failed: ") + detail::exceptionText(std::current_exception()));
        toast(Toast::error, failedText);
        created = std::nullopt;
    }
    // Reached after an exception too, so the order does not stay busy.
    unmark(order.id);
    co_return created;
}

} // namespace zarv
