/*
 * Shows rows in a scrolling column that asks its owner for one page after another, with small
 * helpers for the catalogue pages. A refresh starts at key 0, the listener answers through one of
 * the append methods or setError(), and showState() then redraws the status line and the empty
 * view. Further requests come from scrolling, from rows too short for the view, or straight from a
 * page without rows. The loading, ended and error state together decide whether loadMore() may
 * ask.
 */
#include "features/sale/presentation/catalogue/catalogue_paged_list.h"

#include "backend/domain/pos_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/qir_loading.h"
#include "utilities/automation_helper.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace zarv {

namespace {

/// How close to the end (in pixels) the view asks for the next page.
constexpr int kLoadAhead = 120;

} // namespace

bool catalogueIsOdooEnabled()
{
    const auto pos = getIt.find<PosService>();
    if (!pos)
        return false;
    const std::optional<InfoModel> info = pos->posInfo();
    return info && info->isOdooEnabled.value_or(false);
}

QirInputField* catalogueSearchField(std::function<void(const QString&)> onChanged, const QString& automationId,
                                    QWidget* parent)
{
    QirInputFieldSettings settings;
    settings.prefixIcon = iconView(KitIcon::search, 0xFF757575);
    settings.borderType = BorderType::full;
    settings.onChanged = std::move(onChanged);
    auto* field = new QirInputField(std::move(settings), parent);
    if (!automationId.isEmpty())
        AutomationHelper::withAutomationId(field, automationId);
    return field;
}

QWidget* catalogueEmptyView(const QString& what, QWidget* parent)
{
    return new QirNoItemFound(what + QStringLiteral("\nхоосон байна"), parent);
}

CataloguePagedList::CataloguePagedList(EmptyView empty, QWidget* parent)
    : QWidget(parent), m_emptyView(std::move(empty)), m_scroll(new QScrollArea(this)), m_body(new QWidget()),
      m_column(new QVBoxLayout(m_body)), m_status(new QLabel(m_body))
{
    setObjectName(QStringLiteral("catalogue_paged_list"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_status->setObjectName(QStringLiteral("catalogue_paged_list_status"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setMinimumHeight(48);
    m_column->addWidget(m_status);
    m_column->addStretch(1);
    m_scroll->setWidget(m_body);
    layout->addWidget(m_scroll);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // With a maximum of 1000 the next page is asked for from 880 on. The signal repeats while
        // the user scrolls there; loadMore() ignores the repeats while a page is out.
        if (value >= m_scroll->verticalScrollBar()->maximum() - kLoadAhead)
            loadMore();
    });
    showState();
}

void CataloguePagedList::refresh()
{
    // Raised before the new request, so that an answer still on its way carries an older number
    // and appendLoadedPage drops it.
    ++m_generation;
    clearRows();
    m_error.clear();
    m_ended = false;
    m_loading = false;
    m_nextKey = 0;
    request(0);
}

void CataloguePagedList::loadMore()
{
    // The negative key keeps scroll, show and resize events from loading before the first
    // refresh(). After an error nothing loads by itself until refresh() clears it.
    if (m_loading || m_ended || hasError() || m_requestedKey < 0)
        return;
    request(m_nextKey);
}

void CataloguePagedList::request(int key)
{
    // Set before the listener runs, because it may answer before it returns, as appendLoadedPage
    // does without a loader. Set afterwards, the list would look busy although its answer had
    // come.
    m_loading = true;
    m_requestedKey = key;
    ++m_requestCount;
    showState();
    if (m_request)
        m_request(key);
}

void CataloguePagedList::appendPage(const QList<QWidget*>& rows, int nextKey)
{
    m_loading = false;
    m_nextKey = nextKey;
    addRows(rows);
    showState();
    if (rows.isEmpty()) {
        // Nothing to scroll to: the next page cannot wait for the cashier.
        request(m_nextKey);
        return;
    }
    fillIfShort();
}

void CataloguePagedList::appendLastPage(const QList<QWidget*>& rows)
{
    m_loading = false;
    m_ended = true;
    addRows(rows);
    showState();
}

void CataloguePagedList::setError(const QString& message)
{
    m_loading = false;
    // hasError() goes by the text alone, so an empty message needs this fallback; without it the
    // failure would not count as an error.
    m_error = message.isEmpty() ? QStringLiteral("Алдаа гарлаа") : message;
    showState();
}

void CataloguePagedList::clearRows()
{
    for (QWidget* row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    delete m_empty;
    m_empty = nullptr;
}

void CataloguePagedList::addRows(const QList<QWidget*>& rows)
{
    // New rows go directly above the status label, which keeps it and the stretch at the bottom.
    // With three rows the label is at 3; two more rows take 3 and 4 and push it to 5.
    const int before = m_column->indexOf(m_status);
    int at = before;
    for (QWidget* row : rows) {
        m_column->insertWidget(at++, row);
        row->show();
        m_rows.append(row);
    }
}

void CataloguePagedList::showState()
{
    if (!m_error.isEmpty()) {
        m_status->setText(m_error);
        m_status->show();
    } else if (m_loading) {
        m_status->setText(QStringLiteral("Түр хүлээнэ үү..."));
        m_status->show();
    } else {
        m_status->hide();
    }
    // The empty view is built the first time it is needed and lives until clearRows() deletes it.
    const bool empty = m_ended && m_rows.isEmpty() && m_error.isEmpty();
    if (empty && !m_empty && m_emptyView) {
        m_empty = m_emptyView(m_body);
        m_column->insertWidget(0, m_empty);
    }
    if (m_empty)
        m_empty->setVisible(empty);
}

void CataloguePagedList::fillIfShort()
{
    QPointer<CataloguePagedList> self(this);
    // Runs on a later turn of the event loop, after the current change is done. A hidden list
    // skips the check, and showEvent() makes up for it.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isVisible())
            return;
        // Rows of 300 px in a view of 500 px cannot be scrolled, so the scroll bar would never
        // ask. Each page added repeats the check until the view is full or the list ends.
        if (self->m_body->sizeHint().height() <= self->m_scroll->viewport()->height())
            self->loadMore();
    });
}

void CataloguePagedList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fillIfShort();
}

void CataloguePagedList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fillIfShort();
}

} // namespace zarv
