#pragma once

#include "foundation/notifiers/subscription.h"
#include "foundation/records/catalogue/item_category_model.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

namespace zarv {

class CataloguePagedList;
class ProviderScope;
class QirDynamicButton;
class QirInputField;

/// The stored categories, twenty per page from the core template's category loader, with
/// a search field; categories of the item type "consu" are left out. A row opens the
/// category's form ("editCategory"); with `withNavigation` the page sits in the page frame
/// titled "Ангилалууд" with the button "Ангилал бүртгэх" ("addCategory"). With the ERP
/// link on there is neither the button nor a row action.
///
/// The first page loads when the list first shows; a search change and every new value of
/// the library refresh counter load it again.
class QirCategoryPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kItemType = "service";

    QirCategoryPage(ProviderScope& scope, bool withNavigation, QWidget* parent = nullptr);
    ~QirCategoryPage() override;

    static QString title() { return QStringLiteral("Ангилалууд"); }

    CataloguePagedList* list() const { return m_list; }
    QirInputField* searchField() const { return m_search; }
    /// The create button; null without the frame or with the ERP link on.
    QirDynamicButton* createButton() const { return m_create; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startFetch(int key);
    QWidget* rowOf(const ItemCategoryModel& category);
    /// What a tap on the row of `category` does: opens its form, or nothing with the ERP link on.
    std::function<void()> editActionOf(const ItemCategoryModel& category);

    CataloguePagedList* m_list;
    QirInputField* m_search;
    QirDynamicButton* m_create = nullptr;
    std::optional<QString> m_searchText;
    /// The categories of the rows shown, for drawing them again.
    QList<ItemCategoryModel> m_shownCategories;
    int m_refreshValue = 0;
    bool m_shown = false;
    Subscription m_refreshSub;
};

} // namespace zarv
