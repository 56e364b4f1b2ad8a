/*
 * Builds the catalogue list pages for products and services on one shared base. The base joins a
 * search field to a paged list: each refresh of the list comes back through startFetch(), which
 * asks the sale state's loader for a page and turns the items into rows. Search edits, store
 * changes, index builds and, for products, sale-state changes all end in that same refresh.
 * m_shownItems runs parallel to the list's rows, so tap actions can be renewed without a reload. A
 * derived constructor must finish with place(), because the content has no parent until then.
 */
#include "features/sale/presentation/catalogue/qir_product_page.h"

#include "backend/catalogue/product_cache_service.h"
#include "backend/storage/storage_service.h"
#include "features/sale/domain/qir_template_controller.h"
#include "features/sale/presentation/catalogue/catalogue_paged_list.h"
#include "features/sale/presentation/catalogue/qir_navigation_screen_wrapper.h"
#include "features/sale/presentation/home/qir_main_tabbar_menu_options.h"
#include "features/sale/presentation/item_data.h"
#include "features/sale/presentation/qir_responsive_view.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "utilities/automation_helper.h"
#include "utilities/clock.h"

#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

CatalogueItemPage::CatalogueItemPage(Look look, QWidget* parent)
    : QWidget(parent), m_itemType(look.itemType), m_title(look.title), m_content(new QWidget()),
      m_debounce(Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this))
{
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(12, 12, 12, 0);
    m_search = catalogueSearchField(
        [this](const QString& text) {
            // Stored before the refresh, since startFetch() reads m_searchText to build the
            // request.
            m_searchText = text;
            m_list->refresh();
        },
        look.searchAutomationId, m_content);
    column->addWidget(m_search);
    const QString emptyWhat = look.emptyWhat;
    m_list = new CataloguePagedList([emptyWhat](QWidget* parent) { return catalogueEmptyView(emptyWhat, parent); },
                                    m_content);
    // Has to be set before the first refresh below, which relies on it to fetch page 0.
    m_list->setPageRequestListener([this](int key) { startFetch(key); });
    column->addWidget(m_list, 1);

    // A burst of store changes reloads once, after the last change.
    connect(m_debounce, &ClockTimer::timeout, this, [this] { m_list->refresh(); });
    if (const auto storage = getIt.find<StorageService>(); storage && storage->productBox()) {
        m_productSub = connect(storage->productBox().get(), &BoxBase::changed, this,
                               [this](const BoxChange&) {
                                   // Tap actions are renewed at once, while the reload waits for
                                   // quiet: changes at 0, 100 and 250 ms reload the list once, at
                                   // 550 ms.
                                   redrawRows();
                                   m_debounce->start(kStoreDebounce);
                               });
    }
    // A change that the product index brings in by a build shows once the build landed.
    if (const auto index = getIt.find<ProductCacheService>())
        m_indexSub = index->listen([this](quint64) { m_debounce->start(kStoreDebounce); });
    m_list->refresh();
    if (look.followsSaleState) {
        QPointer<CatalogueItemPage> self(this);
        // Joining the sale state one event-loop turn later means notifications sent while the page
        // is still being built do not start a second load on top of the first.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->m_saleStateSub =
                    connect(&QirSaleState::instance(), &QirSaleState::changed, self, [self] { self->m_list->refresh(); });
        });
    }
}

CatalogueItemPage::~CatalogueItemPage()
{
    // Qt would cut these connections only in the QObject destructor, after this class's fields are
    // gone. Cutting them here keeps a late change from reaching a half-destroyed page.
    disconnect(m_saleStateSub);
    disconnect(m_productSub);
    m_debounce->stop();
}

// Called once, from the derived constructor, after the trailing control exists. The content goes
// either into the navigation wrapper, together with title and trailing control, or straight into
// the page, where `trailing` is not used.
void CatalogueItemPage::place(bool withNavigation, QWidget* trailing)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (withNavigation) {
        layout->addWidget(new QirNavigationScreenWrapper(m_title, m_content, trailing, this));
    } else {
        // m_content was created without a parent; from here on the page owns it.
        m_content->setParent(this);
        layout->addWidget(m_content);
    }
}

bool CatalogueItemPage::isMobile() const
{
    return QirResponsiveView::infoOf(this).isMobile();
}

void CatalogueItemPage::startFetch(int key)
{
    // Key 0 means the list starts over, so the items are dropped with the old rows. Otherwise
    // redrawRows() would pair new rows with old items.
    if (key == 0)
        m_shownItems.clear();
    std::function<QCoro::Task<QList<ItemRef>>()> load;
    // Without a loader `load` stays empty and is handed on that way. Type and search text are
    // captured by value, so a request keeps the text it was started with even if the user types
    // on.
    if (const QirSaleState::SyncItem loader = QirSaleState::instance().syncItem())
        load = [loader, key, type = m_itemType, search = m_searchText] { return loader(key, type, search, std::nullopt); };
    // The load is asynchronous and can outlast the page; the row builder then returns no rows.
    QPointer<CatalogueItemPage> self(this);
    std::function<QList<QWidget*>(const QList<ItemRef>&)> rowsOf = [self](const QList<ItemRef>& page) {
        QList<QWidget*> rows;
        for (const ItemRef& item : page) {
            // A null item gets neither a row nor an entry, which keeps both lists index for index:
            // a page of A, null, B adds two rows and two items.
            if (self && item) {
                self->m_shownItems.append(item);
                rows.append(self->rowOf(*item));
            }
        }
        return rows;
    };
    startDetached(appendLoadedPage<ItemRef>(m_list, key, std::move(load), std::move(rowsOf)),
                  QStringLiteral("[CatalogueItemPage] page"));
}

void CatalogueItemPage::redrawRows()
{
    // The rows show the items they were made for; only whether a tap opens the form follows
    // the store, so the rows stay and take their new action in place.
    const QList<QWidget*> rows = m_list->rows();
    // Rows and items are paired by position, and the shorter list bounds the loop. The items can
    // be dereferenced because only non-null ones are ever stored.
    for (qsizetype i = 0; i < rows.size() && i < m_shownItems.size(); ++i)
        if (auto* row = qobject_cast<QirLibraryItemData*>(rows[i]))
            row->setOnTap(editActionOf(*m_shownItems[i]));
}

// The ERP link is checked when the action is made, not on the tap, so a row keeps its old
// behaviour until redrawRows() or a reload gives it a new action.
std::function<void()> CatalogueItemPage::editActionOf(const ItemModel& item)
{
    if (catalogueIsOdooEnabled())
        return {};
    QPointer<CatalogueItemPage> self(this);
    // The item is copied into the action, so a tap passes the item as it was when the action was
    // made. The screen size is read at the tap.
    return [self, item] {
        if (self)
            QirSaleState::instance().editProduct(item, self->isMobile());
    };
}

QWidget* CatalogueItemPage::rowOf(const ItemModel& item)
{
    return new QirLibraryItemData(ItemData::fromItem(item, editActionOf(item)));
}

QirProductPage::QirProductPage(bool withNavigation, QWidget* parent)
    : CatalogueItemPage(Look{QStringLiteral("product"), title(), QStringLiteral("Барааны жагсаалт"),
                             AutomationHelper::generateAutomationId(QStringLiteral("search_input"), QStringLiteral("input"),
                                                                    QStringLiteral("qir_product_page")),
                             true},
                        parent)
{
    setObjectName(QStringLiteral("qir_product_page"));
    if (withNavigation) {
        QList<QirTabbarMenuItem> entries;
        // Decided once, at construction: with the ERP link off the menu has two entries, with it
        // on only the printing one.
        if (!catalogueIsOdooEnabled())
            entries.append({QStringLiteral("Бараа бүртгэх"), [this] { QirSaleState::instance().addProduct(isMobile()); }});
        entries.append({QStringLiteral("Шошго хэвлэх"), [] { QirSaleState::instance().printProductBarcode(); }});
        m_menu = new QirMainTabbarMenuOptions(entries);
    }
    // Comes last because place() takes the pointer as it is now; a menu made later would not get
    // into the frame.
    place(withNavigation, m_menu);
}

QirServicePage::QirServicePage(bool withNavigation, QWidget* parent)
    : CatalogueItemPage(Look{QStringLiteral("service"), title(), QStringLiteral("Үйлчилгээний жагсаалт"),
                             AutomationHelper::generateAutomationId(QStringLiteral("search_input"), QStringLiteral("input"),
                                                                    QStringLiteral("qir_service_page")),
                             false},
                        parent)
{
    setObjectName(QStringLiteral("qir_service_page"));
    // Both conditions must hold for a button to exist. Otherwise m_create stays null and the frame
    // gets no trailing control.
    if (withNavigation && !catalogueIsOdooEnabled()) {
        auto* button = new QirDynamicButton(QirDynamicButtonSettings{
            .height = 40,
            .label = QStringLiteral("Үйлчилгээ бүртгэх"),
            .onTap = [this] { QirSaleState::instance().addService(isMobile()); },
            .buttonStyle = QirButtonStyle::main,
            .buttonState = QirButtonState::confirm,
            .borderRadius = 8});
        AutomationHelper::withAutomationId(
            button, AutomationHelper::generateAutomationId(QStringLiteral("add_service_button"), QStringLiteral("button"),
                                                           QStringLiteral("qir_service_page")));
        m_create = button;
    }
    place(withNavigation, m_create);
}

} // namespace zarv
