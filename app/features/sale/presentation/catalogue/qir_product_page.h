#pragma once

#include "foundation/records/catalogue/item_model.h"
#include "foundation/notifiers/subscription.h"
#include "foundation/records/catalogue/product_search_index.h"

#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace zarv {

class CataloguePagedList;
class ClockTimer;
class QirInputField;

/// A list page of catalogue items of one type, twenty per page from the sale state's item
/// loader, with a search field. A row opens the item's form ("editProduct") unless the ERP
/// link is on. The first page loads when the page is made; a search change loads it again
/// at once, and a burst of product-store changes once, 300 ms after the last change.
class CatalogueItemPage : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kStoreDebounce{300};

    ~CatalogueItemPage() override;

    CataloguePagedList* list() const { return m_list; }
    QirInputField* searchField() const { return m_search; }
    const QString& itemType() const { return m_itemType; }

protected:
    struct Look {
        QString itemType;
        QString title;
        /// What the empty-list message names ("Барааны жагсаалт").
        QString emptyWhat;
        QString searchAutomationId;
        /// The page listens to the sale state too (the product page).
        bool followsSaleState = false;
    };
    CatalogueItemPage(Look look, QWidget* parent);
    /// Puts the content into the page, framed with `trailing` when `withNavigation`.
    void place(bool withNavigation, QWidget* trailing);
    bool isMobile() const;

private:
    void startFetch(int key);
    QWidget* rowOf(const ItemModel& item);
    /// What a tap on the row of `item` does: opens its form, or nothing with the ERP link on.
    std::function<void()> editActionOf(const ItemModel& item);
    /// Brings the shown rows' actions up to date, keeping the rows.
    void redrawRows();

    QString m_itemType;
    QString m_title;
    QWidget* m_content;
    CataloguePagedList* m_list;
    QirInputField* m_search;
    std::optional<QString> m_searchText;
    /// The items of the rows shown, for drawing them again.
    QList<ItemRef> m_shownItems;
    ClockTimer* m_debounce;
    QMetaObject::Connection m_productSub;
    Subscription m_indexSub;
    QMetaObject::Connection m_saleStateSub;
};

/// The products: framed with the title "Бараанууд" and the menu "Бараа бүртгэх" (left out
/// with the ERP link on), "Шошго хэвлэх". Every notification of the sale state reloads it.
class QirProductPage : public CatalogueItemPage {
    Q_OBJECT
public:
    explicit QirProductPage(bool withNavigation, QWidget* parent = nullptr);
    static QString title() { return QStringLiteral("Бараанууд"); }
    /// The menu control; null without the frame.
    QWidget* menuButton() const { return m_menu; }

private:
    QWidget* m_menu = nullptr;
};

/// The services: framed with the title "Үйлчилгээнүүд" and the button "Үйлчилгээ
/// бүртгэх" (absent with the ERP link on).
class QirServicePage : public CatalogueItemPage {
    Q_OBJECT
public:
    explicit QirServicePage(bool withNavigation, QWidget* parent = nullptr);
    static QString title() { return QStringLiteral("Үйлчилгээнүүд"); }
    /// The create button; null without the frame or with the ERP link on.
    QWidget* createButton() const { return m_create; }

private:
    QWidget* m_create = nullptr;
};

} // namespace zarv
