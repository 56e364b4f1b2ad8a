#pragma once

#include "features/loans/domain/loan_book.h"
#include "foundation/notifiers/notifier.h"

#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class ApiService;
class PosService;

/// The loan list screen's state, replaced whole on every change.
struct LoanListState {
    LoanBook book{};
    LoanFilter filter = LoanFilter::open;
    QString search{};
    /// The highlighted entry.
    LoanRef selected{};
    bool listLoading = true;
    std::optional<QString> listError{};
    bool detailLoading = false;
    std::optional<QString> detailError{};
    LoanRef detail{};
    /// Of the sale behind the shown loan ("transaction" of the detail reply).
    std::optional<QString> returnCode{};
    std::optional<QString> billNo{};

    QList<LoanRef> visible() const { return book.visible(filter, search); }
};

/// Loads the loans of the terminal's stock location and the detail of the selected one. The
/// back-office is read on every load; nothing is stored. A detail reply is shown only when it
/// belongs to the latest selection, so replies that arrive out of order never replace the
/// last one. UI thread only; the list is parsed on a worker thread.
class LoanListNotifier : public Notifier<LoanListState> {
public:
    static QString listErrorPrefix() { return QStringLiteral("Жагсаалт татахад алдаа гарлаа: "); }
    static QString detailFailed() { return QStringLiteral("Дэлгэрэнгүй татахад алдаа гарлаа"); }
    static QString detailMissing() { return QStringLiteral("Дэлгэрэнгүй мэдээлэл олдсонгүй"); }

    /// Takes the services from the service locator unless given.
    explicit LoanListNotifier(std::shared_ptr<ApiService> api = nullptr, std::shared_ptr<PosService> pos = nullptr);

    /// Reloads the loans and the refund numbers together; then selects the first visible loan
    /// without waiting for its detail.
    QCoro::Task<> fetchLoanList();
    /// Shows `loan` as selected and fetches its detail.
    QCoro::Task<> selectLoan(LoanRef loan);
    /// Makes `filter` current (clears the selection) and selects its first loan.
    void setFilter(LoanFilter filter);
    /// Filters at once; the detail stays as it was.
    void setSearch(const QString& text);

    /// How many detail requests were started (the latest one wins).
    quint64 detailGeneration() const { return m_detailGeneration; }

private:
    QCoro::Task<QSet<QString>> fetchReturnedInvoiceNumbers(QString locationId);
    QString locationId() const;
    template<typename Change>
    void update(Change&& change)
    {
        LoanListState next = state();
        change(next);
        setState(std::move(next));
    }

    std::shared_ptr<ApiService> m_api;
    std::shared_ptr<PosService> m_pos;
    quint64 m_detailGeneration = 0;
    quint64 m_listGeneration = 0;
};

} // namespace zarv
