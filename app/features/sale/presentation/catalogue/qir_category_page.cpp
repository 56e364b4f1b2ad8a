/*
 * Lists item categories with a search field and, when navigation is wanted, a frame that can hold
 * a create button. A search edit, the first show and a new value of the library refresh counter
 * each restart the list, which calls startFetch() for every page. That method prepares the loader
 * and the row maker and leaves the answer to appendLoadedPage. m_shownCategories runs parallel to
 * the list's rows, so tap actions can be renewed without loading.
 */
#include "features/sale/presentation/catalogue/qir_category_page.h"

#include "backend/state/sync_notifier.h"
#include "features/sale/domain/qir_template_controller.h"
#include "features/sale/presentation/catalogue/catalogue_paged_list.h"
#include "features/sale/presentation/catalogue/qir_navigation_screen_wrapper.h"
#include "features/sale/presentation/item_data.h"
#include "features/sale/presentation/qir_responsive_view.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zarv {

QirCategoryPage::QirCategoryPage(ProviderScope& scope, bool withNavigation, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("qir_category_page"));
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 0);
    m_search = catalogueSearchField(
        [this](const QString& text) {
            // The category loader lower-cases the names only: the search goes in lower case
            // so that capitals find what small letters find.
            m_searchText = text.toLower();
            m_list->refresh();
        },
        QString(), content);
    column->addWidget(m_search);
    m_list = new CataloguePagedList(
        [](QWidget* parent) { return catalogueEmptyView(QStringLiteral("Ангилалын жагсаалт"), parent); }, content);
    m_list->setPageRequestListener([this](int key) { startFetch(key); });
    column->addWidget(m_list, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (withNavigation) {
        // Read once here, so the button stays present or absent for the life of the page, while
        // the row actions read the setting again whenever they are renewed.
        if (!catalogueIsOdooEnabled()) {
            m_create = new QirDynamicButton(
                QirDynamicButtonSettings{.height = 40,
                                         .label = QStringLiteral("Ангилал бүртгэх"),
                                         .onTap =
                                             [this] {
                                                 QirSaleState::instance().addCategory(
                                                     QirResponsiveView::infoOf(this).isMobile());
                                             },
                                         .buttonStyle = QirButtonStyle::main,
                                         .buttonState = QirButtonState::confirm,
                                         .borderRadius = 8});
        }
        layout->addWidget(new QirNavigationScreenWrapper(title(), content, m_create, this));
    } else {
        content->setParent(this);
        layout->addWidget(content);
    }

    // A notification of the core template brings the rows' actions up to date, keeping the
    // rows, without loading.
    connect(&ControllerCore::instance(), &ControllerCore::changed, this, [this] {
        // Row i belongs to m_shownCategories[i], since the row maker fills both in the same order.
        // The loop stops at the shorter of the two.
        const QList<QWidget*> rows = m_list->rows();
        for (qsizetype i = 0; i < rows.size() && i < m_shownCategories.size(); ++i)
            if (auto* row = qobject_cast<QirLibraryItemData*>(rows[i]))
                row->setOnTap(editActionOf(m_shownCategories[i]));
    });

    LibraryRefreshNotifier& counter = scope.read(libraryRefreshProvider);
    // The value at construction is the baseline: if it is 4, a notification that still says 4 is
    // ignored and one that says 5 reloads the list.
    m_refreshValue = counter.state();
    m_refreshSub = counter.listen([this](const int& value) {
        if (value == m_refreshValue)
            return;
        m_refreshValue = value;
        m_list->refresh();
    });
}

QirCategoryPage::~QirCategoryPage() = default;

void QirCategoryPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the page reappears; only the first one loads, so coming back
    // keeps the rows already there.
    if (m_shown)
        return;
    m_shown = true;
    m_list->refresh();
}

void QirCategoryPage::startFetch(int key)
{
    // Key 0 means the list has just deleted its rows. Old entries left here would shift the
    // pairing and give new rows the actions of other categories.
    if (key == 0)
        m_shownCategories.clear();
    std::function<QCoro::Task<QList<ItemCategoryModel>>()> load;
    // The search text is copied, so typing on does not alter a request already out. Without a
    // loader `load` stays empty, which appendLoadedPage turns into the list's error.
    if (const ControllerCore::SyncCategories loader = ControllerCore::instance().syncCategories())
        load = [loader, key, search = m_searchText] { return loader(key, QString::fromLatin1(kItemType), search); };
    // The list ends only where the loader's own pages end: a page whose categories are all
    // "consu" adds no row and the next one is asked for.
    QPointer<QirCategoryPage> self(this);
    std::function<QList<QWidget*>(const QList<ItemCategoryModel>&)> rowsOf = [self](const QList<ItemCategoryModel>& page) {
        QList<QWidget*> rows;
        for (const ItemCategoryModel& category : page) {
            // A category without an item type is kept. If all categories of page 2 are skipped,
            // the list receives no rows with next key 3 and asks for page 3 at once.
            if (self && !(category.itemType && *category.itemType == QLatin1String("consu"))) {
                self->m_shownCategories.append(category);
                rows.append(self->rowOf(category));
            }
        }
        return rows;
    };
    // Called while the list is still inside its request, so the generation noted there is that of
    // the refresh this page belongs to.
    startDetached(appendLoadedPage<ItemCategoryModel>(m_list, key, std::move(load), std::move(rowsOf)),
                  QStringLiteral("[QirCategoryPage] page"));
}

std::function<void()> QirCategoryPage::editActionOf(const ItemCategoryModel& category)
{
    if (catalogueIsOdooEnabled())
        return {};
    QPointer<QirCategoryPage> self(this);
    // The action holds its own copy of the category, because m_shownCategories may be cleared
    // later. The layout is read at the tap, so a resized window opens the form that suits it.
    return [self, category] {
        if (self)
            QirSaleState::instance().editCategory(category, QirResponsiveView::infoOf(self).isMobile());
    };
}

QWidget* QirCategoryPage::rowOf(const ItemCategoryModel& category)
{
    // Made without a parent; inserting it into the list's column hands it to the list, which
    // deletes it on the next refresh.
    return new QirLibraryItemData(ItemData::fromCategory(category, editActionOf(category)));
}

} // namespace zarv
