/*
 * Lets the user tick products in a searchable, paged list and hands the chosen ones to a callback.
 * A new search text or category goes through restart(), which raises m_generation, empties the
 * list and asks for page 0. Each page is fetched by a detached coroutine that reports to
 * pageArrived() or pageFailed(), and both drop answers from an older generation. m_selection is
 * kept apart from the rows, so ticks outlast a restart. After a change to it refreshSelectionBar()
 * has to run, so that the boxes, the count and the select-all box agree.
 */
#include "features/sale/presentation/favourites/qir_favourite_add_item_view.h"

#include "features/sale/domain/qir_template_controller.h"
#include "features/sale/presentation/item_data.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/busy_spinner.h"
#include "kit/controls/default_check_box.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/layout/first_show.h"
#include "kit/theme/theme_data.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace zarv {

namespace {

// How far from the end the next page is asked for: with a scroll maximum of 1000, reaching 880 is
// enough.
constexpr int kPickerLoadAheadPx = 120;

QString pickerChipStyle(bool selected)
{
    return selected ? QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 16px;"
                                     " padding: 6px 14px; }")
                          .arg(QColor(currentTheme().colorScheme.primary).name())
                    : QStringLiteral("QPushButton { background: #f1f3f6; color: #212121; border: none;"
                                     " border-radius: 16px; padding: 6px 14px; }");
}

// Two references match if they are the same object or carry the same pk. Items without a pk match
// only themselves, so two unsaved items are not taken for one. Two null references count as equal,
// one null does not.
bool pickerSameItem(const ItemRef& a, const ItemRef& b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return a->pk && a->pk == b->pk;
}

} // namespace

QirFavouriteAddItemView::QirFavouriteAddItemView(QString itemType, OnAdd onAdd, std::shared_ptr<DialogHandler> handler,
                                                 QList<ItemRef> existingItems, QWidget* parent)
    : QWidget(parent), m_itemType(std::move(itemType)), m_onAdd(std::move(onAdd)), m_handler(std::move(handler)),
      m_existing(std::move(existingItems))
{
    setObjectName(QStringLiteral("qirFavouriteAddItemView"));
    setMinimumSize(420, 480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_searchController = new TextController(QString(), this);
    QirInputFieldSettings search;
    search.controller = m_searchController;
    search.prefixIcon = iconView(KitIcon::search, currentTheme().colorScheme.onSurface);
    search.hint = QStringLiteral("Хайх...");
    search.height = 60;
    search.borderType = BorderType::full;
    search.onChanged = [this](const QString& text) { setSearchText(text); };
    m_search = new QirInputField(search, this);
    column->addWidget(m_search);

    m_chipStrip = new QWidget(this);
    m_chipStrip->setFixedHeight(50);
    auto* chipArea = new QScrollArea(m_chipStrip);
    chipArea->setFrameShape(QFrame::NoFrame);
    chipArea->setWidgetResizable(true);
    chipArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* chipBody = new QWidget(chipArea);
    m_chips = new QHBoxLayout(chipBody);
    m_chips->setContentsMargins(0, 0, 0, 0);
    m_chips->setSpacing(6);
    m_categorySpinner = new BusySpinner(SpinnerKind::circular, currentTheme().colorScheme.primary, 20, chipBody);
    m_chips->addWidget(m_categorySpinner);
    // The stretch stays last; rebuildChips() inserts in front of it.
    m_chips->addStretch(1);
    chipArea->setWidget(chipBody);
    auto* stripLayout = new QVBoxLayout(m_chipStrip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->addWidget(chipArea);
    column->addWidget(m_chipStrip);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 0, 4, 0);
    // The box's own value is ignored, since the new state is worked out from m_selection.
    m_selectAll = new DefaultCheckBox(false, [this](std::optional<bool>) { tapSelectAll(); }, this);
    m_selectAll->setObjectName(QStringLiteral("favouriteSelectAll"));
    bar->addWidget(m_selectAll);
    auto* selectAllLabel = new QLabel(QStringLiteral("Бүгдийг сонгох"), this);
    setTextLook(selectAllLabel, 14, FontWeight::w500, currentTheme().colorScheme.onSurface);
    bar->addWidget(selectAllLabel);
    bar->addStretch(1);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("favouriteCountPill"));
    m_count->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 12px; padding: 4px 12px; }")
                               .arg(QColor(currentTheme().colorScheme.primary).name()));
    bar->addWidget(m_count);
    column->addLayout(bar);

    m_area = new QScrollArea(this);
    m_area->setObjectName(QStringLiteral("favouritePickerList"));
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setWidgetResizable(true);
    auto* listBody = new QWidget(m_area);
    m_rows = new QVBoxLayout(listBody);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_status = new QLabel(listBody);
    m_status->setObjectName(QStringLiteral("favouritePickerStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_rows->addWidget(m_status);
    m_rows->addStretch(1);
    m_area->setWidget(listBody);
    column->addWidget(m_area, 1);
    // Fires on many scroll steps; loadNextPage() turns away the calls made while a page is on its
    // way.
    connect(m_area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= m_area->verticalScrollBar()->maximum() - kPickerLoadAheadPx)
            loadNextPage();
    });

    // From here on every widget exists, which refreshSelectionBar() and restart() depend on.
    refreshSelectionBar();
    startDetached(loadCategories(QPointer<QirFavouriteAddItemView>(this)), QStringLiteral("favourite picker categories"));
    restart();
    // The dialog's button is set only once the view is shown. The inner action checks `self` again
    // because the handler may keep it longer than the view lives.
    afterFirstShow(this, [self = QPointer<QirFavouriteAddItemView>(this)] {
        if (!self || !self->m_handler)
            return;
        self->m_handler->change(QList<DialogAction>{DialogAction{.onTap = [self] {
                                                                     if (self)
                                                                         self->confirm();
                                                                 },
                                                                 .label = QStringLiteral("Нэмэх")}});
    });
}

QirFavouriteAddItemView::~QirFavouriteAddItemView() = default;

// ---- Categories ------------------------------------------------------------------------------

QCoro::Task<> QirFavouriteAddItemView::loadCategories(QPointer<QirFavouriteAddItemView> self)
{
    const ControllerCore::SyncCategories loader = ControllerCore::instance().syncCategories();
    QList<ItemCategoryModel> loaded;
    if (loader) {
        try {
            // Only category page 0 is requested. A failure is logged and then treated like an
            // empty answer: the spinner goes and no chips appear.
            loaded = co_await loader(0, QStringLiteral("product"), std::nullopt);
        } catch (const std::exception& e) {
            logWarning(QStringLiteral("[QirFavouriteAddItemView] categories: ") + QString::fromUtf8(e.what()));
            loaded.clear();
        }
    }
    // The view can be destroyed while the load is awaited, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    self->m_loadingCategories = false;
    self->m_categories = loaded.mid(0, kMaxCategories);
    self->rebuildChips();
}

void QirFavouriteAddItemView::rebuildChips()
{
    for (QPushButton* chip : std::as_const(m_chipButtons)) {
        // A chip's own click leads here through chooseCategory(), so the chip must not be deleted
        // while its signal is still running. Hiding takes it out of sight until then.
        chip->hide();
        chip->deleteLater();
    }
    m_chipButtons.clear();
    m_categorySpinner->setVisible(m_loadingCategories);
    if (m_loadingCategories || m_categories.isEmpty())
        return;
    const auto addChip = [this](const QString& label, bool selected, std::optional<QString> pk) {
        auto* chip = new QPushButton(label, m_chips->parentWidget());
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(pickerChipStyle(selected));
        connect(chip, &QPushButton::clicked, this, [this, pk] { chooseCategory(pk); });
        // Inserted before the trailing stretch, so the chips keep the order in which they are
        // added.
        m_chips->insertWidget(m_chips->count() - 1, chip);
        m_chipButtons.append(chip);
    };
    addChip(QStringLiteral("Бүгд"), !m_chosenCategory, std::nullopt);
    // The test for a chosen category comes first because two absent keys compare equal: without
    // it, a category lacking a pk would look selected while none is chosen.
    for (const ItemCategoryModel& category : std::as_const(m_categories))
        addChip(category.name.value_or(QStringLiteral("Ангилал")), m_chosenCategory && category.pk == m_chosenCategory,
                category.pk);
}

QStringList QirFavouriteAddItemView::chipLabels() const
{
    QStringList labels;
    for (const QPushButton* chip : m_chipButtons)
        labels.append(chip->text());
    return labels;
}

void QirFavouriteAddItemView::chooseCategory(const std::optional<QString>& pk)
{
    // A tap on the chosen chip clears the choice, just as the chip for all items does, which
    // passes no key.
    if (!pk || pk == m_chosenCategory)
        m_chosenCategory.reset();
    else
        m_chosenCategory = pk;
    rebuildChips();
    restart();
}

void QirFavouriteAddItemView::setSearchText(const QString& text)
{
    // Text that came from the field itself is already there and is not written back. m_searchText
    // must be set before restart(), as the page load reads it.
    if (m_searchController->text() != text)
        m_searchController->setText(text);
    m_searchText = text;
    restart();
}

// ---- Pages -----------------------------------------------------------------------------------

void QirFavouriteAddItemView::restart()
{
    // Marks every request still under way as outdated; its answer is dropped on arrival.
    ++m_generation;
    m_nextPage = 0;
    m_pagesRequested = 0;
    // Cleared even if an old request is still running, or loadNextPage() below would return
    // without asking. The old answer cannot disturb the flag, because its generation is checked
    // first.
    m_loadingPage = false;
    m_ended = false;
    m_failed = false;
    m_loaded.clear();
    clearRows();
    refreshSelectionBar();
    loadNextPage();
}

void QirFavouriteAddItemView::loadNextPage()
{
    // One request at a time, and none after the end or a failure until restart() clears those
    // flags.
    if (m_ended || m_failed || m_loadingPage)
        return;
    m_loadingPage = true;
    ++m_pagesRequested;
    m_status->setText(QStringLiteral("…"));
    startDetached(loadPage(QPointer<QirFavouriteAddItemView>(this), m_generation, m_nextPage),
                  QStringLiteral("favourite picker page"));
}

QCoro::Task<> QirFavouriteAddItemView::loadPage(QPointer<QirFavouriteAddItemView> self, int generation, int page)
{
    const QirSaleState::SyncItem loader = QirSaleState::instance().syncItem();
    // Copied before the wait, so the request does not depend on the view staying alive.
    const QString search = self ? self->m_searchText : QString();
    QList<ItemRef> items;
    try {
        if (!loader)
            throw std::runtime_error("no item loader");
        // The picker lists products whatever its item type says.
        items = co_await loader(page, QStringLiteral("product"),
                                search.isEmpty() ? std::nullopt : std::optional<QString>(search), std::nullopt);
    } catch (const std::exception& e) {
        logWarning(QStringLiteral("[QirFavouriteAddItemView] page %1: ").arg(page) + QString::fromUtf8(e.what()));
        if (self)
            self->pageFailed(generation);
        co_return;
    }
    if (self)
        self->pageArrived(generation, page, items);
}

void QirFavouriteAddItemView::pageFailed(int generation)
{
    if (generation != m_generation)
        return;
    m_loadingPage = false;
    // Blocks further requests, so scrolling does not repeat a failing one; a new search or
    // category tries again.
    m_failed = true;
    m_status->setText(QStringLiteral("Алдаа гарлаа"));
}

void QirFavouriteAddItemView::pageArrived(int generation, int page, const QList<ItemRef>& items)
{
    if (generation != m_generation)
        return;
    m_loadingPage = false;
    // The end is judged by what the loader sent, before any filtering. A page whose items are all
    // left out below is not the end.
    if (items.isEmpty()) {
        m_ended = true;
        m_status->setText(QString());
        return;
    }
    QList<ItemRef> kept;
    for (const ItemRef& item : items) {
        if (!item)
            continue;
        const bool placed = std::any_of(m_existing.cbegin(), m_existing.cend(),
                                        [&item](const ItemRef& e) { return e && e->pk == item->pk; });
        if (placed)
            continue;
        // The chosen category is not passed to the loader, so it is applied here. Of 20 items, 3
        // already placed and 12 in other categories leave 5 rows.
        if (m_chosenCategory && item->inventoryCategoryKey != m_chosenCategory)
            continue;
        kept.append(item);
    }
    // Advances by one page however many items were kept, since the loader counts pages before this
    // filtering.
    m_nextPage = page + 1;
    m_loaded.append(kept);
    appendRows(kept);
    m_status->setText(QString());
    // The new rows change how many items are loaded, and the select-all box depends on that
    // number.
    refreshSelectionBar();
    // A page whose items were all left out shows nothing to scroll through: ask on at once.
    // Otherwise ask on while the list does not fill its view.
    if (kept.isEmpty()) {
        loadNextPage();
        return;
    }
    // Waits one turn so the new rows can be laid out. The generation is checked again because a
    // restart may come in between.
    QTimer::singleShot(0, this, [self = QPointer<QirFavouriteAddItemView>(this), generation] {
        if (!self || generation != self->m_generation)
            return;
        // The rows' own height, not the scroll range: the range follows the layout, which
        // may still hold the rows of the last restart.
        const int rowsHeight = int(self->m_rowBoxes.size()) * QirLibraryItemData::kHeight;
        // With a view 400 px high, another page is requested while the rows take up 520 px or
        // less. A hidden list asks for nothing.
        if (self->m_area->isVisible() && rowsHeight <= self->m_area->viewport()->height() + kPickerLoadAheadPx)
            self->loadNextPage();
    });
}

void QirFavouriteAddItemView::clearRows()
{
    for (const auto& [item, box] : std::as_const(m_rowBoxes)) {
        Q_UNUSED(item);
        // The box's parent is the row widget, so removing it takes the box and the item display
        // along.
        if (QWidget* row = box->parentWidget()) {
            row->hide();
            row->deleteLater();
        }
    }
    m_rowBoxes.clear();
}

void QirFavouriteAddItemView::appendRows(const QList<ItemRef>& items)
{
    QWidget* body = m_rows->parentWidget();
    for (const ItemRef& item : items) {
        auto* row = new QWidget(body);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 0, 4, 0);
        // The box starts from m_selection, so an item ticked before a new search shows up ticked
        // again. Box and row both toggle the same item.
        auto* box = new DefaultCheckBox(isSelected(item), [this, item](std::optional<bool>) { toggle(item); }, row);
        line->addWidget(box);
        line->addWidget(new QirLibraryItemData(ItemData::fromItem(*item, [this, item] { toggle(item); }), row), 1);
        // The last two places belong to the status text and the stretch: the first row goes in at
        // 2 - 2 = 0, the next at 3 - 2 = 1.
        m_rows->insertWidget(m_rows->count() - 2, row);
        m_rowBoxes.append({item, box});
    }
}

// ---- Selection -------------------------------------------------------------------------------

bool QirFavouriteAddItemView::isSelected(const ItemRef& item) const
{
    return std::any_of(m_selection.cbegin(), m_selection.cend(), [&item](const ItemRef& s) { return pickerSameItem(s, item); });
}

// Once kMaxSelection items are chosen, a further one is not added. The refresh then sets its box
// back to unticked, because boxes follow m_selection.
void QirFavouriteAddItemView::toggle(const ItemRef& item)
{
    if (isSelected(item))
        m_selection.removeIf([&item](const ItemRef& s) { return pickerSameItem(s, item); });
    else if (m_selection.size() < kMaxSelection)
        m_selection.append(item);
    refreshSelectionBar();
}

bool QirFavouriteAddItemView::selectAllTicked() const
{
    // Compares counts, capped at kMaxSelection: with 5 items loaded, 5 chosen ones tick the box.
    // The first test keeps it unticked when nothing is loaded and nothing chosen.
    return !m_selection.isEmpty() && m_selection.size() == std::min<qsizetype>(m_loaded.size(), kMaxSelection);
}

void QirFavouriteAddItemView::tapSelectAll()
{
    // Read before the clearing, which would always make it false. The tap replaces the selection
    // with the first loaded items up to the limit, or leaves it empty if the box was ticked.
    const bool ticked = selectAllTicked();
    m_selection.clear();
    if (!ticked)
        m_selection = m_loaded.mid(0, kMaxSelection);
    refreshSelectionBar();
}

void QirFavouriteAddItemView::refreshSelectionBar()
{
    m_selectAll->setValue(selectAllTicked());
    m_count->setVisible(!m_selection.isEmpty());
    m_count->setText(QString::number(m_selection.size()) + QStringLiteral(" бараа сонгосон"));
    for (const auto& [item, box] : std::as_const(m_rowBoxes))
        box->setValue(isSelected(item));
}

void QirFavouriteAddItemView::confirm()
{
    // Selection and callback are copied first because the callback may destroy this view, hence
    // also the check before closing.
    const QList<ItemRef> chosen = m_selection;
    const OnAdd onAdd = m_onAdd;
    const QPointer<QirFavouriteAddItemView> self(this);
    // With nothing chosen the callback is skipped, yet the dialog still closes.
    if (!chosen.isEmpty() && onAdd)
        onAdd(chosen);
    if (self)
        closeDialog(self);
}

} // namespace zarv
