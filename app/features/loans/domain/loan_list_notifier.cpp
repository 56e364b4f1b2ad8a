/*
 * Loads the loan list and the detail of the selected loan into one LoanListState. fetchLoanList
 * asks for the loans and the refund invoices, has the loans parsed on a worker, stores both as one
 * book and then selects the first visible loan; setFilter makes the same selection after a change.
 * Each request runs as a coroutine that may resume after the notifier is gone or after a newer
 * request has started. An Alive guard and the counters m_listGeneration and m_detailGeneration are
 * therefore checked before a late answer reaches the state.
 */
#include "features/loans/domain/loan_list_notifier.h"

#include "backend/domain/pos_service.h"
#include "backend/network/api_service.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "utilities/background_worker.h"

#include <QDebug>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

// Missing and null both give none. A string comes without quotes and any other value as its JSON
// text, so a code sent as the number 12 reads "12".
std::optional<QString> textAt(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

/// The loans of a list reply, read on a worker thread (the reply can hold thousands).
QCoro::Task<WorkerResult<QList<LoanPayment>>> parseInWorker(std::shared_ptr<const Json> ret)
{
    // The lambda holds its own shared pointer, so the JSON stays valid on the worker thread even
    // if the coroutine that started it is gone.
    return runInWorker([ret] { return parseLoanList(*ret); });
}

} // namespace

LoanListNotifier::LoanListNotifier(std::shared_ptr<ApiService> api, std::shared_ptr<PosService> pos)
    : Notifier(LoanListState{}), m_api(getIt.require(std::move(api))),
      m_pos(getIt.require(std::move(pos)))
{
}

// An empty string means that there is no POS service or no POS information; the list is then
// requested with that empty location.
QString LoanListNotifier::locationId() const
{
    if (!m_pos)
        return QString();
    const std::optional<InfoModel> info = m_pos->posInfo();
    return info ? info->inventoryLocationId : QString();
}

QCoro::Task<QSet<QString>> LoanListNotifier::fetchReturnedInvoiceNumbers(QString locationId)
{
    // Made before the first co_await, while the notifier surely exists; after a wait it tells
    // whether `this` may still be used.
    const Alive alive(this);
    const std::shared_ptr<ApiService> api = m_api;
    if (!api)
        co_return QSet<QString>{};
    QCoro::Task<GenericResponse> asking = api->getLoanList(Json::object(), locationId, QStringLiteral("in_refund"));
    const GenericResponse reply = co_await asking;
    if (!alive)
        co_return {};
    // A refused refund request yields no numbers instead of an error, so the loans are still
    // listed, with none named as returned by it.
    if (!reply.success)
        co_return QSet<QString>{};
    const QSet<QString> numbers = returnedInvoiceNumbers(reply.ret);
    qDebug().noquote() << (QStringLiteral("[LoanTransactionList] refund invoices name %1 numbers").arg(numbers.size()));
    co_return numbers;
}

QCoro::Task<> LoanListNotifier::fetchLoanList()
{
    const Alive alive(this);
    // Marks this run as the newest. If a second refresh raises the counter from 1 to 2 while the
    // first waits, the first finds 1 != 2 on its return and drops its result.
    const quint64 generation = ++m_listGeneration;
    // The selection and its detail are cleared at once, but the book is left alone, so the earlier
    // loans stay in the state until new ones arrive.
    update([](LoanListState& s) {
        s.listLoading = true;
        s.listError.reset();
        s.selected.reset();
        s.detail.reset();
    });
    const std::shared_ptr<ApiService> api = m_api;
    const QString location = locationId();
    std::optional<QString> error;
    LoanBook book;
    if (!api) {
        error = QStringLiteral("no back-office service");
    } else {
        // Both requests are in flight together.
        QCoro::Task<GenericResponse> listing = api->getLoanList(Json::object(), location);
        QCoro::Task<QSet<QString>> refunds = fetchReturnedInvoiceNumbers(location);
        const GenericResponse reply = co_await listing;
        if (!reply.success) {
            // A failed request is an error, never an empty list of loans.
            error = reply.messageOr(QStringLiteral("Холболт амжилтгүй"));
        } else {
            // The reply is copied into shared ownership because the worker needs it beyond this
            // statement. A parse failure comes back as a value in `parsed` and becomes the list
            // error below.
            QCoro::Task<WorkerResult<QList<LoanPayment>>> parsing = parseInWorker(std::make_shared<const Json>(reply.ret));
            WorkerResult<QList<LoanPayment>> parsed = co_await parsing;
            if (!parsed.ok())
                error = parsed.error().message;
            else
                for (LoanPayment& loan : parsed.value())
                    book.loans.append(std::make_shared<LoanPayment>(std::move(loan)));
        }
        // Awaited after a failed listing too, so the refund task started above is finished before
        // this coroutine goes on.
        book.returnedNumbers = co_await refunds;
    }
    // `alive` is tested first, as the counter is a member and may not be read once the notifier is
    // gone. An outdated run leaves listLoading as it is, because the newer run will reset it.
    if (!alive || generation != m_listGeneration)
        co_return;
    if (error) {
        logError(QStringLiteral("❌ [LoanTransactionList] ") + listErrorPrefix() + *error);
        // The book is not touched here, so a failed refresh keeps the loans of the last good one
        // beside the error.
        update([&](LoanListState& s) {
            s.listError = listErrorPrefix() + *error;
            s.listLoading = false;
        });
        co_return;
    }
    update([&](LoanListState& s) {
        s.book = std::move(book);
        s.listLoading = false;
    });
    qDebug().noquote() << (QStringLiteral("[LoanTransactionList] %1 loans, %2 returned")
                 .arg(state().book.loans.size())
                 .arg(state().book.countFor(LoanFilter::returned)));
    // Read after the update so that it reflects the new book. The detail is started detached: the
    // fetch ends without waiting for it, and an empty result starts nothing.
    const QList<LoanRef> shown = state().visible();
    if (!shown.isEmpty())
        startDetached(selectLoan(shown.first()), QStringLiteral("loan detail"));
}

QCoro::Task<> LoanListNotifier::selectLoan(LoanRef loan)
{
    const Alive alive(this);
    // Quick clicks on several loans each raise the counter, so only the last one's answer is
    // stored, whatever order the replies come in.
    const quint64 generation = ++m_detailGeneration;
    update([&](LoanListState& s) {
        s.selected = loan;
        s.detailLoading = true;
        s.detailError.reset();
        s.detail.reset();
    });
    const std::shared_ptr<ApiService> api = m_api;
    std::optional<QString> error;
    LoanRef detail;
    std::optional<QString> returnCode;
    std::optional<QString> billNo;
    if (!api) {
        logError(QStringLiteral("[LoanList] no back-office service for the detail"));
        error = detailFailed();
    } else {
        // A null loan or one without a pk is asked for with an empty id; the outcome then rests on
        // the reply.
        const QString invoiceId = loan ? loan->pk.value_or(QString()) : QString();
        QCoro::Task<GenericResponse> asking = api->getLoanDetail(invoiceId);
        const GenericResponse reply = co_await asking;
        if (!alive || generation != m_detailGeneration)
            co_return; // a later selection owns the pane
        // A refusal shows the back-office's own text; a reply that cannot be read shows the
        // sentence and its reason goes to the log.
        if (!reply.success) {
            const QString refusal = reply.messageOr(QString());
            error = refusal.isEmpty() ? detailFailed() : detailFailed() + QStringLiteral(": ") + refusal;
        } else {
            try {
                const Json& ret = reply.ret;
                // A reply that is no object is given end() here, so it takes the same throw as one
                // lacking a transaction.
                const auto transaction = ret.is_object() ? ret.find("transaction") : ret.end();
                if (transaction == ret.end() || !transaction->is_object())
                    throw LoanRecordError("the detail has no \"transaction\"");
                // Read before the invoice, so both values are kept even when the invoice turns out
                // to be missing or unreadable.
                returnCode = textAt(*transaction, "return_code");
                billNo = textAt(*transaction, "bill_no");
                // The invoice may be an array, of which the first element is used, or a single
                // object. An empty array or any other form is reported as a missing detail, not as
                // a failed read.
                const auto invoice = ret.find("invoice");
                if (invoice != ret.end() && invoice->is_array() && !invoice->empty())
                    detail = std::make_shared<LoanPayment>(LoanPayment::fromJson(invoice->front()));
                else if (invoice != ret.end() && invoice->is_object())
                    detail = std::make_shared<LoanPayment>(LoanPayment::fromJson(*invoice));
                else
                    error = detailMissing();
            } catch (...) {
                error = shownFailure(QStringLiteral("[LoanList] the loan detail was not read"), detailFailed());
            }
        }
    }
    if (!alive || generation != m_detailGeneration)
        co_return;
    // Stores success and failure alike: after an error `detail` is null and detailError is set,
    // and the loading flag is cleared in both cases.
    update([&](LoanListState& s) {
        s.detailLoading = false;
        s.detailError = error;
        s.detail = detail;
        s.returnCode = returnCode;
        s.billNo = billNo;
    });
}

void LoanListNotifier::setFilter(LoanFilter filter)
{
    // Choosing the current filter again keeps the selection and its detail and sends no request.
    if (filter == state().filter)
        return;
    // Needed here and not just in selectLoan: when the new filter shows no loans, selectLoan is
    // not called and nothing else would turn the old answer away.
    ++m_detailGeneration; // a detail still in flight belongs to the old filter
    update([&](LoanListState& s) {
        s.filter = filter;
        s.selected.reset();
        s.detail.reset();
        s.detailLoading = false;
        s.detailError.reset();
    });
    const QList<LoanRef> shown = state().visible();
    if (!shown.isEmpty())
        startDetached(selectLoan(shown.first()), QStringLiteral("loan detail"));
}

// Changes only the text. The selected loan and its detail stay, even if the loan no longer
// matches, and nothing is requested.
void LoanListNotifier::setSearch(const QString& text)
{
    update([&](LoanListState& s) { s.search = text; });
}

} // namespace zarv
