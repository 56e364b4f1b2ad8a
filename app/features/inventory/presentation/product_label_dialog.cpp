/*
 * Lets the user pick products and prints labels for them one after another. A call to print and
 * the notifier's state changes both lead to render, which picks one of three views and, while
 * printing, calls renderPrinting; that builds the current label and starts the printLabels
 * coroutine once per run. The coroutine prints, advances the item and copy indexes and calls
 * renderPrinting again for the next label, until finish reports and closes the dialog. The
 * selection and the two indexes are shared by these steps, so they must not be reset while a run
 * is going on.
 */
#include "features/inventory/presentation/product_label_dialog.h"

#include "backend/printing/printer_service_wrapper.h"
#include "features/printing/printing_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/busy_spinner.h"
#include "kit/controls/default_check_box.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/qir_loading.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/layout/first_show.h"
#include "kit/overlay/message_bar.h"
#include "kit/theme/theme_settings.h"
#include "utilities/automation_helper.h"
#include "utilities/clock.h"
#include "utilities/format.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <qcorosignal.h>

namespace zarv {

namespace {

// These values are page indexes, so they have to match the order in which the constructor adds the
// pages to m_views: selection 0, loading 1, printing 2.
constexpr int kSelectionView = 0;
constexpr int kLoadingView = 1;
constexpr int kPrintingView = 2;
// Bounds one wait for a label's first frame. When it runs out, printLabels goes on and tries to
// print anyway, so a label that does not report ready cannot stall the run.
constexpr std::chrono::seconds kLabelReadyLimit{5};
/// The bar's words for a label that failed in an unforeseen way.
const QString kUnexpectedFailure = QStringLiteral("хэвлэгч рүү илгээж чадсангүй");
/// The line under each row; set through its palette, as the rows carry no style sheet.
const QColor kDividerColour(0xE0, 0xE0, 0xE0);

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("qirTextRole", "titleMedium");
    return label;
}

QString automationId(const char* name, const char* kind)
{
    return AutomationHelper::generateAutomationId(QString::fromLatin1(name), QString::fromLatin1(kind),
                                                  QStringLiteral("product_label_dialog"));
}

/// The close guard handed to the dialog: asks the dialog while it is there.
QCoro::Task<bool> askToClose(QPointer<ProductLabelDialog> dialog)
{
    if (!dialog)
        co_return true;
    auto asking = dialog->mayClose();
    const bool answer = co_await asking;
    co_return answer;
}

} // namespace

ProductLabelDialog::ProductLabelDialog(ProviderScope& scope, std::shared_ptr<DialogHandler> handler,
                                       std::shared_ptr<PrinterServiceWrapper> printer, QWidget* parent)
    : QWidget(parent),
      m_handler(std::move(handler)),
      m_printer(getIt.require(std::move(printer))),
      m_notifier(pagedProductsNotifierProvider.watch(scope)),
      m_views(new QStackedWidget(this)),
      m_searchTimer(Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this))
{
    setObjectName(QStringLiteral("productLabelDialog"));
    setMinimumSize(520, 560);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_views);

    // The selection view.
    auto* selection = new QWidget(m_views);
    auto* column = new QVBoxLayout(selection);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(heading(QStringLiteral("Хэвлэх хувь"), selection));
    m_copies = new QirInputField(QirInputFieldSettings{.hint = QStringLiteral("Хэвлэх хувь"),
                                                       .borderType = BorderType::full,
                                                       .inputFormatters = {digitsOnlyFormatter()},
                                                       .required = false,
                                                       .keyboardType = KeyboardType::number},
                                 selection);
    m_copies->setText(QStringLiteral("1"));
    AutomationHelper::withAutomationId(m_copies, automationId("copies", "input"));
    column->addWidget(m_copies);
    m_extra = new QirInputField(
        QirInputFieldSettings{.hint = QStringLiteral("Нэмэлт мэдээлэл"), .borderType = BorderType::full, .required = false},
        selection);
    AutomationHelper::withAutomationId(m_extra, automationId("extra_text", "input"));
    column->addWidget(m_extra);
    column->addWidget(heading(QStringLiteral("Барааны мэдээлэл"), selection));
    m_search = new QirInputField(QirInputFieldSettings{.prefixIcon = iconView(KitIcon::search, MaterialColors::grey),
                                                       .hint = QStringLiteral("Бараа хайх"),
                                                       .borderType = BorderType::full,
                                                       .onChanged = [this](const QString&) { m_searchTimer->start(kSearchDelay); },
                                                       .required = false},
                                 selection);
    AutomationHelper::withAutomationId(m_search, automationId("search", "input"));
    column->addWidget(m_search);
    m_selectAll = new DefaultCheckBox(false, [this](std::optional<bool> next) { tapSelectAll(next); }, selection,
                                      DefaultCheckBox::Cycle::triState);
    AutomationHelper::withAutomationId(m_selectAll, automationId("select_all", "checkbox"));
    column->addWidget(m_selectAll, 0, Qt::AlignLeft);

    m_list = new QScrollArea(selection);
    m_list->setObjectName(QStringLiteral("productLabelList"));
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    auto* rowsHost = new QWidget(m_list);
    m_rowsColumn = new QVBoxLayout(rowsHost);
    m_rowsColumn->setContentsMargins(0, 0, 0, 0);
    m_rowsColumn->setSpacing(0);
    // This spinner and the stretch stay the last two entries of the column, because renderList
    // inserts rows at count() - 2: with three rows count() is 5 and the next row goes in at 3.
    m_trailingProgress = new BusySpinner(SpinnerKind::circular, MaterialColors::blue, 24, rowsHost);
    m_rowsColumn->addWidget(m_trailingProgress, 0, Qt::AlignHCenter);
    m_rowsColumn->addStretch(1);
    m_list->setWidget(rowsHost);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { maybeLoadNextPage(); });
    column->addWidget(m_list, 1);

    m_emptyState = new QWidget(selection);
    auto* emptyColumn = new QVBoxLayout(m_emptyState);
    m_emptySpinner = new BusySpinner(SpinnerKind::circular, MaterialColors::blue, 32, m_emptyState);
    m_emptyText = new QLabel(QStringLiteral("Бараа олдсонгүй"), m_emptyState);
    m_emptyText->setObjectName(QStringLiteral("productLabelEmpty"));
    emptyColumn->addWidget(m_emptySpinner, 0, Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyText, 0, Qt::AlignCenter);
    column->addWidget(m_emptyState, 1);
    m_views->addWidget(selection);

    // While the notifier reports a label being prepared.
    m_views->addWidget(new QirLoading(QirLoadingSettings{.caption = QStringLiteral("Шошго бэлдэж байна.")}, m_views));

    // The printing view.
    auto* printing = new QWidget(m_views);
    auto* printColumn = new QVBoxLayout(printing);
    auto* printingBlock = new QirLoading(QirLoadingSettings{.caption = QStringLiteral("Шошго хэвлэж байна.")}, printing);
    m_printingCaption = printingBlock->captionLabel();
    printColumn->addStretch(1);
    printColumn->addWidget(printingBlock);
    m_progress = new QLabel(printing);
    m_progress->setObjectName(QStringLiteral("productLabelProgress"));
    m_progress->setAlignment(Qt::AlignCenter);
    m_itemLine = new QLabel(printing);
    m_itemLine->setObjectName(QStringLiteral("productLabelItem"));
    m_itemLine->setAlignment(Qt::AlignCenter);
    printColumn->addWidget(m_progress);
    printColumn->addWidget(m_itemLine);
    // The label is laid out at its own size inside a box of no height: drawn for the
    // capture, never seen.
    m_labelBoundary = new QWidget(printing);
    m_labelBoundary->setObjectName(QStringLiteral("productLabelBoundary"));
    m_labelBoundary->setFixedHeight(0);
    printColumn->addWidget(m_labelBoundary);
    printColumn->addStretch(1);
    m_views->addWidget(printing);

    // Runs once typing has paused for kSearchDelay. The field is read here and not at the edit,
    // then trimmed and lower-cased, so " Milk " is searched as "milk".
    connect(m_searchTimer, &ClockTimer::timeout, this, [this] {
        m_appliedSearch = m_search->text().trimmed().toLower();
        startDetached(m_notifier->loadItems(true, m_appliedSearch), QStringLiteral("[ProductLabelDialog] search"));
    });

    // The listener is also called for the current state, not just for later changes, so the
    // widgets that render touches have to exist before this line.
    m_subscription = m_notifier->listen([this](const ProductsState& state) { render(state); }, Fire::nowAndOnChange);

    afterFirstShow(this, [this] {
        // The handler keeps these callbacks, so they hold a QPointer: once the dialog is gone, the
        // button does nothing and the guard allows the close.
        QPointer<ProductLabelDialog> self(this);
        if (m_handler)
            m_handler->change(QList<DialogAction>{DialogAction{.onTap = [self] {
                                                                   if (self)
                                                                       self->print();
                                                               },
                                                               .label = QStringLiteral("Хэвлэх")}},
                              [self] { return askToClose(self); });
        // Replaces whatever print state the shared notifier still carries, so that it is not idle,
        // the value isPrinting takes for a running job, until print sets it.
        m_notifier->changeLabelPrintState(ProductWidgetState::finished);
        startDetached(m_notifier->loadItems(true), QStringLiteral("[ProductLabelDialog] first page"));
    });
}

ProductLabelDialog::~ProductLabelDialog() = default;

void ProductLabelDialog::showEvent(QShowEvent* event)
{
    // Qt keeps an explicitly hidden child hidden when its parent shows, so the cells that
    // renderList hid need their own show(). The cell is the tile's parent.
    QWidget::showEvent(event);
    for (DefaultCheckBoxTile* row : std::as_const(m_rows))
        row->parentWidget()->show();
}

int ProductLabelDialog::copies() const
{
    // toInt fails on an empty field and on overflow, so "" and "99999999999" both give 1, as does
    // "0", while "3" gives 3.
    bool readable = false;
    const int value = m_copies->text().trimmed().toInt(&readable);
    // An empty field and 0 both print one label per product.
    return readable && value > 0 ? value : 1;
}

// The request flag is not reset after a run. What ends a run for this test is the state leaving
// idle, which finish and the branch for a missing printer bring about.
bool ProductLabelDialog::isPrinting() const
{
    return m_printRequested && m_notifier->state().labelPrintState == ProductWidgetState::idle;
}

QString ProductLabelDialog::progressText() const
{
    return m_progress->text();
}

QString ProductLabelDialog::itemText() const
{
    return m_itemLine->text();
}

QString ProductLabelDialog::shownView() const
{
    switch (m_views->currentIndex()) {
    case kLoadingView: return QStringLiteral("loading");
    case kPrintingView: return QStringLiteral("printing");
    default: return QStringLiteral("selection");
    }
}

// Having no route counts as closed, so printLabels stops at its first check when the widget is not
// hosted in a DialogRoute.
bool ProductLabelDialog::isStillOpen() const
{
    const DialogRoute* route = DialogRoute::of(this);
    return route && route->isOpen();
}

void ProductLabelDialog::render(const ProductsState& state)
{
    if (state.labelPrintState == ProductWidgetState::loading) {
        m_views->setCurrentIndex(kLoadingView);
    } else if (isPrinting()) {
        m_views->setCurrentIndex(kPrintingView);
        renderPrinting();
    } else {
        m_views->setCurrentIndex(kSelectionView);
    }
    // The first list at once, so that the dialog has its rows at its first frame; later ones
    // once per turn of the event loop, from the state of then: a refresh that empties the list
    // and brings the same first page back in one turn keeps the rows it shows.
    if (!m_listRendered) {
        m_listRendered = true;
        renderList(state);
        return;
    }
    if (m_listPending)
        return;
    m_listPending = true;
    QTimer::singleShot(0, this, [this] {
        m_listPending = false;
        renderList(m_notifier->state());
    });
}

// Reuses the rows of the common beginning. With A, B, C shown and A, B, D, E arriving, kept is 2:
// the row of C is deleted and D and E get new ones. A page added at the end therefore leaves the
// earlier rows alone.
void ProductLabelDialog::renderList(const ProductsState& state)
{
    const QList<ItemRef>& items = state.items;
    const bool empty = items.isEmpty();
    m_emptyState->setVisible(empty);
    m_list->setVisible(!empty);
    m_emptySpinner->setVisible(empty && state.isLoading);
    m_emptyText->setVisible(empty && !state.isLoading);

    // The rows of the items the list still begins with stay; those after them go.
    qsizetype kept = 0;
    // Null items have no row, so items and rows are counted apart: when A, null, B all match, kept
    // is 3 but keptRows is 2.
    qsizetype keptRows = 0;
    for (; kept < m_shownItems.size() && kept < items.size() && m_shownItems[kept] == items[kept]; ++kept)
        keptRows += m_shownItems[kept] ? 1 : 0;
    // Deleting the cell takes its tile and divider along and removes it from the layout; the
    // resize below then drops the dangling pointers.
    for (qsizetype i = keptRows; i < m_rows.size(); ++i)
        delete m_rows[i]->parentWidget();
    m_rows.resize(keptRows);
    QWidget* host = m_list->widget();
    for (qsizetype i = kept; i < items.size(); ++i) {
        const ItemRef& item = items[i];
        if (!item)
            continue;
        auto* cell = new QWidget(host);
        auto* cellColumn = new QVBoxLayout(cell);
        cellColumn->setContentsMargins(0, 0, 0, 0);
        cellColumn->setSpacing(0);
        // The callback keeps its own copy of the record, so a tap still has valid data after the
        // notifier replaces its list.
        const ItemModel model = *item;
        auto* tile = new DefaultCheckBoxTile(model.name.value_or(QString()), Format::formatCurrency(model.price), false,
                                             [this, model](std::optional<bool> next) { toggle(model, next == true); }, cell);
        tile->setObjectName(QStringLiteral("productLabelRow"));
        tile->setProperty("itemPk", model.pk.value_or(QString()));
        auto* divider = new QFrame(cell);
        divider->setFrameShape(QFrame::HLine);
        QPalette line;
        line.setColor(QPalette::WindowText, kDividerColour);
        divider->setPalette(line);
        divider->setFixedHeight(1);
        cellColumn->addWidget(tile);
        cellColumn->addWidget(divider);
        // Rows made before the dialog shows wait hidden, unmeasured and unpolished: the dialog
        // moves into its frame and then its route first, and each move polishes again every
        // widget polished before it. They show with the dialog.
        if (!isVisible())
            cell->hide();
        // Before the trailing progress row and the stretch.
        m_rowsColumn->insertWidget(m_rowsColumn->count() - 2, cell);
        m_rows.append(tile);
    }
    m_shownItems = items;
    refreshTicks();
}

void ProductLabelDialog::refreshTicks()
{
    for (DefaultCheckBoxTile* row : std::as_const(m_rows))
        row->setValue(m_selectedIds.contains(row->property("itemPk").toString()));
    const qsizetype loaded = m_notifier->state().items.size();
    // Left unset, the value means partly chosen: with 50 products loaded, 0 chosen gives false, 50
    // gives true and 3 leaves it unset. Another loaded page raises the count, so a full tick turns
    // partial.
    std::optional<bool> all;
    if (loaded == 0 || m_selectedIds.isEmpty())
        all = false;
    else if (m_selectedIds.size() == loaded)
        all = true;
    m_selectAll->setValue(all);
}

// Keeps m_selected and m_selectedIds in step: the list holds the print order, the set answers
// lookups. Choosing A and B, then removing A and choosing it again, prints B first.
void ProductLabelDialog::toggle(const ItemModel& item, bool on)
{
    const QString id = item.pk.value_or(QString());
    if (on) {
        if (m_selectedIds.contains(id))
            return;
        m_selected.append(item);
        m_selectedIds.insert(id);
    } else {
        m_selectedIds.remove(id);
        m_selected.removeIf([&id](const ItemModel& chosen) { return chosen.pk.value_or(QString()) == id; });
    }
    refreshTicks();
}

// Starts from nothing either way, so products picked under an earlier search go too. A true value
// then takes the loaded items in list order, passing over null ones, ones without a key and
// repeated keys. Pages not yet loaded are not included.
void ProductLabelDialog::tapSelectAll(std::optional<bool> next)
{
    m_selected.clear();
    m_selectedIds.clear();
    if (next == true) {
        for (const ItemRef& item : m_notifier->state().items) {
            if (!item || !item->pk || m_selectedIds.contains(*item->pk))
                continue;
            m_selected.append(*item);
            m_selectedIds.insert(*item->pk);
        }
    }
    refreshTicks();
}

void ProductLabelDialog::maybeLoadNextPage()
{
    // With a maximum of 1000, a value of 799 leaves 201 and does nothing, while 800 leaves 200 and
    // asks for a page. The isLoading test stops further scrolling from asking again while a page
    // is on its way.
    const QScrollBar* bar = m_list->verticalScrollBar();
    if (bar->maximum() - bar->value() > kPagingReach || m_notifier->state().isLoading)
        return;
    startDetached(m_notifier->loadItems(), QStringLiteral("[ProductLabelDialog] next page"));
}

void ProductLabelDialog::print()
{
    if (m_selected.isEmpty()) {
        MessageBar::show(this, QStringLiteral("Хэвлэх бараа сонгоно уу"), MessageBar::kShort);
        return;
    }
    if (isPrinting())
        return;
    m_itemIndex = 0;
    m_copyIndex = 0;
    // The number of copies is fixed here, so that progress and total agree for the whole run: 3
    // copies of 4 products make 12 labels.
    m_copiesAtStart = copies();
    m_labelTotal = m_copiesAtStart * static_cast<int>(m_selected.size());
    m_printedLabels = 0;
    m_labelFor = -1;
    m_loopStarted = false;
    m_printRequested = true;
    m_notifier->changeLabelPrintState(ProductWidgetState::idle);
    // Called directly so that the run starts even if setting the state brings no notification. If
    // that has rendered already, m_labelFor and m_loopStarted prevent a second label or loop.
    render(m_notifier->state());
}

void ProductLabelDialog::renderPrinting()
{
    const auto count = static_cast<int>(m_selected.size());
    if (m_itemIndex < count) {
        m_printingCaption->setText(QStringLiteral("Шошго хэвлэж байна."));
        if (m_labelTotal > 0) {
            // Counts the labels of finished items plus the current copy: with 3 copies of 4
            // products, the first copy of the second is 3 * 1 + 0 + 1 = 4, shown as 4 / 12 and
            // (1/3).
            const int n = m_copiesAtStart * m_itemIndex + m_copyIndex + 1;
            m_progress->setText(QStringLiteral("Хэвлэж байна: %1 / %2").arg(n).arg(m_labelTotal));
            const QString name = m_selected[m_itemIndex].name.value_or(QStringLiteral("Бараа"));
            m_itemLine->setText(QStringLiteral("%1 (%2/%3)").arg(name).arg(m_copyIndex + 1).arg(m_copiesAtStart));
        }
        // One label widget serves all copies of an item; a new one is built only when the item
        // changes.
        if (m_labelFor != m_itemIndex)
            buildLabel();
    } else {
        m_printingCaption->setText(QStringLiteral("Хэвлэх бараа олдсонгүй"));
        m_progress->clear();
        m_itemLine->clear();
    }
    // While labels print there is nothing to tap in the title bar; the close guard stays.
    QPointer<ProductLabelDialog> self(this);
    if (m_handler)
        m_handler->change(QList<DialogAction>{}, [self] { return askToClose(self); });
    // Repeated renders before the first label is done would pass the index tests, so the flag
    // keeps it to one loop per run. The label is built above first, since the coroutine prints
    // m_label.
    if (!m_loopStarted && m_itemIndex == 0 && m_copyIndex == 0) {
        m_loopStarted = true;
        startDetached(printLabels(), QStringLiteral("[ProductLabelDialog] printing"));
    }
}

void ProductLabelDialog::buildLabel()
{
    delete m_label.data();
    // Reset before the new label is created, so that a ready report arriving from then on is not
    // overwritten.
    m_labelReady = false;
    m_labelFor = m_itemIndex;
    QPointer<ProductLabelDialog> self(this);
    auto* label = new PrintProductLabel(
        {m_selected[m_itemIndex]},
        [self] {
            if (!self)
                return;
            self->m_labelReady = true;
            Q_EMIT self->labelReady();
        },
        m_extra->text().trimmed(), m_labelBoundary);
    label->setObjectName(QStringLiteral("productLabelLayout"));
    label->adjustSize();
    label->show();
    m_label = label;
}

// One coroutine carries out the whole run. The dialog can be closed or destroyed during a wait, so
// self is tested after each one before any member is touched. Each round checks the printer,
// pauses, waits for the label to be drawn, prints it and advances.
QCoro::Task<> ProductLabelDialog::printLabels()
{
    QPointer<ProductLabelDialog> self(this);
    co_await sleepFor(kFirstLabelDelay);
    while (self && self->isStillOpen() && !m_selected.isEmpty()) {
        bool connected = false;
        if (m_printer) {
            // Asked again for each label, so a printer lost halfway ends the run instead of
            // failing every label that remains.
            auto checking = m_printer->isPrinterConnected();
            connected = co_await checking;
        }
        if (!self || !isStillOpen())
            co_return;
        // Also taken when there is no printer facade, so m_printer can be used further down
        // without a check. The state is set to finished before closing, so mayClose sees no
        // running print and does not ask.
        if (!connected) {
            m_notifier->changeLabelPrintState(ProductWidgetState::finished);
            MessageBar::show(this, QStringLiteral("Принтер холбогдоогүй байна"), MessageBar::kLong);
            closeDialog(this);
            co_return;
        }
        if (m_itemIndex >= m_selected.size()) {
            finish();
            co_return;
        }
        co_await sleepFor(kBeforeEachLabel);
        if (!self || !isStillOpen())
            co_return;
        // The flag is tested first, because a wait begun now would miss a labelReady sent earlier.
        // Further copies of an item reuse the ready label and skip the wait.
        if (!m_labelReady) {
            auto ready = qCoro(this, &ProductLabelDialog::labelReady, kLabelReadyLimit);
            co_await ready;
            if (!self || !isStillOpen())
                co_return;
        }
        // This has to be a copy: the catch blocks use it and may run after the dialog is gone,
        // when m_selected can no longer be read.
        const QString name = m_selected[m_itemIndex].name.value_or(QString());
        bool printed = false;
        QString error;
        try {
            auto printing = m_printer->printImage(QPointer<QWidget>(m_label.data()), std::nullopt, false, true);
            printed = co_await printing;
            if (!printed && self)
                error = m_printer->lastFailureReason();
        } catch (const PrinterServiceException& e) {
            error = e.message();
        } catch (const std::exception& e) {
            // The cause is the program's own wording: the log keeps it, the bar says what happened.
            logWarning(QStringLiteral("[ProductLabelDialog] printing the label of %1 threw: %2").arg(name, QString::fromUtf8(e.what())));
            error = kUnexpectedFailure;
        } catch (...) {
            logWarning(QStringLiteral("[ProductLabelDialog] printing the label of %1 threw an unknown exception").arg(name));
            error = kUnexpectedFailure;
        }
        if (!self)
            co_return;
        if (printed) {
            ++m_printedLabels;
        } else {
            logWarning(QStringLiteral("[ProductLabelDialog] the label of %1 did not print: %2").arg(name, error));
            MessageBar::show(this, name + QStringLiteral(" хэвлэхэд алдаа гарлаа: ") + error, MessageBar::kShort);
        }
        if (!isStillOpen())
            co_return;
        // Advances after a failure too, so a failed label is not tried again. With 2 copies the
        // item and copy indexes go (0,0), (0,1), (1,0).
        if (++m_copyIndex >= m_copiesAtStart) {
            ++m_itemIndex;
            m_copyIndex = 0;
        }
        renderPrinting();
        if (m_itemIndex >= m_selected.size()) {
            finish();
            co_return;
        }
        co_await sleepFor(kBetweenLabels);
    }
}

// Setting finished first ends isPrinting, so mayClose no longer objects to the close below. With
// 11 of 12 labels printed, the report reads 11 / 12.
void ProductLabelDialog::finish()
{
    m_notifier->changeLabelPrintState(ProductWidgetState::finished);
    // The report counts the labels that came out, so a failure never reads as a full success.
    const QString report = m_printedLabels == m_labelTotal
                               ? QStringLiteral("%1 шошго амжилттай хэвлэгдлээ").arg(m_labelTotal)
                               : QStringLiteral("%1 / %2 шошго амжилттай хэвлэгдлээ").arg(m_printedLabels).arg(m_labelTotal);
    MessageBar::show(this, report, m_printedLabels == m_labelTotal ? MessageBar::kShort : MessageBar::kLong);
    closeDialog(this);
}

// Labels go on printing in their own coroutine while the question is open. Without a dialog
// service the close goes ahead unasked.
QCoro::Task<bool> ProductLabelDialog::mayClose()
{
    if (!isPrinting())
        co_return true;
    const std::shared_ptr<DialogService> dialogs = getIt.find<DialogService>();
    if (!dialogs)
        co_return true;
    QPointer<ProductLabelDialog> self(this);
    auto asking = dialogs->showConfirmationDialogBox(
        {.title = QStringLiteral("Анхаар"),
         .message = QStringLiteral("Хэвлэх процесс дуусаагүй байна. Та цуцлахдаа итгэлтэй байна уу?"),
         .onConfirm = [] {}});
    const std::optional<bool> answer = co_await asking;
    // No answer counts as a refusal and keeps the dialog open; if the dialog has gone meanwhile,
    // the close is allowed.
    co_return !self || answer.value_or(false);
}

} // namespace zarv
