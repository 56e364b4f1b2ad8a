#pragma once

#include "foundation/log/shown_failure.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <exception>
#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zarv {

class QirInputField;

/// Whether the stored POS information has the ERP link on (false without one): the
/// catalogue pages then offer no create and no edit action. Read at every use.
bool catalogueIsOdooEnabled();
/// The search field of a catalogue page, with its search icon; `onChanged` gets every
/// edit. `automationId` is set when not empty.
QirInputField* catalogueSearchField(std::function<void(const QString&)> onChanged, const QString& automationId,
                                    QWidget* parent);
/// "Жагсаалт хоосон" over `what` and "хоосон байна" on a second line.
QWidget* catalogueEmptyView(const QString& what, QWidget* parent);

/// The paged list of the catalogue pages: integer page keys from 0, a page-request
/// listener, pages appended with the next key or as the last page, an error state and a
/// refresh that drops every loaded page and asks for key 0 again.
///
/// Pages are asked for one at a time: the first after a refresh, the next when the cashier
/// scrolls near the end or when the rows shown do not fill the view. A page that adds no row
/// but is not the last asks for the next one at once, so the list only ends on the last
/// page. Answers are matched to their request by the generation, which every refresh
/// raises: a page that arrives for an older generation is dropped by its caller.
class CataloguePagedList : public QWidget {
    Q_OBJECT
public:
    /// Asked to load the page `key`; answers through appendPage, appendLastPage or setError.
    using PageRequest = std::function<void(int key)>;
    /// The view of a list that ended without any row.
    using EmptyView = std::function<QWidget*(QWidget* parent)>;

    explicit CataloguePagedList(EmptyView empty, QWidget* parent = nullptr);

    void setPageRequestListener(PageRequest listener) { m_request = std::move(listener); }

    /// Drops the loaded pages and asks for key 0.
    void refresh();
    /// Asks for the next page unless one is out or the last one came.
    void loadMore();

    /// The rows of the page asked for; the next page has `nextKey`.
    void appendPage(const QList<QWidget*>& rows, int nextKey);
    void appendLastPage(const QList<QWidget*>& rows);
    void setError(const QString& message);

    int generation() const { return m_generation; }
    /// The key asked for last; -1 before the first request.
    int requestedKey() const { return m_requestedKey; }
    /// How many pages were asked for since the list was made.
    int requestCount() const { return m_requestCount; }
    /// How often the list started again from key 0.
    int refreshCount() const { return m_generation; }
    bool isLoading() const { return m_loading; }
    bool hasEnded() const { return m_ended; }
    bool hasError() const { return !m_error.isEmpty(); }
    QList<QWidget*> rows() const { return m_rows; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void request(int key);
    void clearRows();
    void addRows(const QList<QWidget*>& rows);
    void showState();
    void fillIfShort();

    EmptyView m_emptyView;
    PageRequest m_request;
    QScrollArea* m_scroll;
    QWidget* m_body;
    QVBoxLayout* m_column;
    QWidget* m_empty = nullptr;
    QLabel* m_status;
    QList<QWidget*> m_rows;
    QString m_error;
    int m_generation = 0;
    int m_nextKey = 0;
    int m_requestedKey = -1;
    int m_requestCount = 0;
    bool m_loading = false;
    bool m_ended = false;
};

/// Asks `load` for one page (it completes with at most a page of T) and hands the answer
/// to `list` as the page `key`: an empty answer ends the list, any other is appended as the
/// rows `rowsOf` makes with the next key, a failure (or no loader) is the list's error. An
/// answer that comes after the list went away or was refreshed is dropped.
template<typename T>
QCoro::Task<> appendLoadedPage(QPointer<CataloguePagedList> list, int key, std::function<QCoro::Task<QList<T>>()> load,
                               std::function<QList<QWidget*>(const QList<T>&)> rowsOf)
{
    if (!list)
        co_return;
    const int generation = list->generation();
    if (!load) {
        list->setError(QStringLiteral("Жагсаалт ачаалах боломжгүй байна"));
        co_return;
    }
    QList<T> page;
    try {
        auto loading = load();
        page = co_await loading;
    } catch (...) {
        const QString shown = shownFailure(QStringLiteral("[Catalogue] a page was not loaded"), failedSentence());
        if (list && list->generation() == generation)
            list->setError(shown);
        co_return;
    }
    if (!list || list->generation() != generation)
        co_return;
    if (page.isEmpty()) {
        list->appendLastPage({});
        co_return;
    }
    list->appendPage(rowsOf(page), key + 1);
}

} // namespace zarv
