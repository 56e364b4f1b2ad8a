#pragma once

#include "foundation/records/catalogue/favourite_item_tab_model.h"
#include "foundation/records/catalogue/item_category_model.h"
#include "foundation/records/catalogue/item_model.h"
#include "foundation/records/catalogue/pos_sector_model.h"
#include "foundation/records/catalogue/product_search_index.h"
#include "foundation/records/catalogue/uom_model.h"
#include "foundation/records/sale/pos_customer_model.h"
#include "foundation/records/sale/table_hive_model.h"
#include "foundation/records/system/info_model.h"

#include <QList>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

namespace zarv {

/// The data and host callbacks of the core template: the POS information, the customers,
/// and the loaders the screens call for categories, favourite pages, customers and
/// promotions. The core service installs the loaders at start-up, before any screen reads
/// them; an unset loader is empty. Every setter stores and emits changed().
class ControllerCore : public QObject {
    Q_OBJECT
public:
    /// (page from 0, item type, search text) → at most 20 categories.
    using SyncCategories = std::function<QCoro::Task<QList<ItemCategoryModel>>(int page, std::optional<QString> itemType,
                                                                               std::optional<QString> search)>;
    using SyncFavouriteItemTabs = std::function<QCoro::Task<QList<FavouriteItemTabModel>>()>;
    using DownloadCustomers = std::function<QCoro::Task<QList<PosCustomerModel>>(bool isCustomer)>;
    /// The backend reply as a map ("success", "ret", …).
    using DownloadDiscounts = std::function<QCoro::Task<nlohmann::ordered_json>()>;
    using DownloadDiscountDetail = std::function<QCoro::Task<nlohmann::ordered_json>(QString id)>;

    static ControllerCore& instance();

    const std::optional<InfoModel>& posInfo() const { return m_posInfo; }
    void setPosInfo(InfoModel info);

    const SyncCategories& syncCategories() const { return m_syncCategories; }
    void setSyncCategories(SyncCategories callback);
    const SyncFavouriteItemTabs& favouriteItemTabs() const { return m_favouriteItemTabs; }
    void syncFavouriteItemTabs(SyncFavouriteItemTabs callback);
    const DownloadCustomers& downloadCustomers() const { return m_downloadCustomers; }
    void setDownloadCustomers(DownloadCustomers callback);
    const DownloadDiscounts& downloadDiscounts() const { return m_downloadDiscounts; }
    void setDownloadDiscounts(DownloadDiscounts callback);
    const DownloadDiscountDetail& downloadDiscountDetail() const { return m_downloadDiscountDetail; }
    void setDownloadDiscountDetail(DownloadDiscountDetail callback);

    const QList<PosCustomerModel>& customers() const { return m_customers; }
    void setCustomers(QList<PosCustomerModel> customers);

    /// Tells the listeners that something they show changed (a product or category saved).
    void notifyListeners() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();

private:
    std::optional<InfoModel> m_posInfo;
    SyncCategories m_syncCategories;
    SyncFavouriteItemTabs m_favouriteItemTabs;
    DownloadCustomers m_downloadCustomers;
    DownloadDiscounts m_downloadDiscounts;
    DownloadDiscountDetail m_downloadDiscountDetail;
    QList<PosCustomerModel> m_customers;
};

/// The restaurant's side of the sale module. It keeps no data: the setters only tell the
/// listeners that the restaurant service pushed new halls, tables, menu categories or
/// items. Its operations publish on the bus.
///
/// The menu items are not handed over: the menus read them from the "ITEMS" box (or the
/// product index) themselves, a page at a time, so that a reload never decodes the whole
/// catalogue; `items` only says that they may have changed.
class ControllerRestaurant : public QObject {
    Q_OBJECT
public:
    static ControllerRestaurant& instance();

    void sectors(const QList<PosSectorModel>& halls);
    void tables(const QList<TableHiveModel>& tables);
    void categories(const QList<ItemCategoryModel>& categories);
    void items();

    /// {"template": "core", "command": "sync", "event": "onClick"}.
    void syncCategories();
    /// {"template": "restaurant", "section": "cart", "command": "remove_item", "ret": {"item":
    /// itemId, "index": index}}, then notifies.
    void removeItem(const QString& itemId, int index);

Q_SIGNALS:
    void changed();
};

/// The item record the sale service updated last, or none.
class QirSaleItemState : public QObject {
    Q_OBJECT
public:
    static QirSaleItemState& instance();

    const std::optional<ItemModel>& item() const { return m_item; }
    void setItem(ItemModel item);
    /// Sets none and notifies.
    void clear();

Q_SIGNALS:
    void changed();

private:
    std::optional<ItemModel> m_item;
};

enum class QirLibraryViewType { grid, list };

/// The state of the sale screen's library: the item search the sale service installs, the
/// current item page, the grid or list layout, and the catalogue commands the screens
/// publish on the bus (the host opens the forms; "isMobile" asks for a full-screen form).
class QirSaleState : public QObject {
    Q_OBJECT
public:
    /// (page from 0, item type "product"/"service"/none, search text, category id) → one
    /// page of at most 20 catalogue items.
    using SyncItem = std::function<QCoro::Task<QList<ItemRef>>(int page, std::optional<QString> itemType,
                                                               std::optional<QString> search,
                                                               std::optional<QString> categoryPk)>;

    static QirSaleState& instance();

    const SyncItem& syncItem() const { return m_syncItem; }
    void setSyncItem(SyncItem callback);
    QirSaleItemState& itemState() const { return QirSaleItemState::instance(); }

    /// None until the sale service first sets a page.
    const std::optional<QList<ItemRef>>& items() const { return m_items; }
    /// Keeps a copy of `items`, clears the item state, restarts the paged list, notifies.
    void setItems(const QList<ItemRef>& items);

    QirLibraryViewType viewType() const { return m_viewType; }
    /// Grid becomes list and list grid; notifies.
    void changeViewType();

    /// Restarts the paged item list from page 0 without notifying this state's listeners.
    void refreshItems();
    /// How often the paged list restarted.
    int pagedListRestarts() const { return m_restarts; }

    void addProduct(bool isMobile);
    void addCategory(bool isMobile);
    void addService(bool isMobile);
    void addUom(bool isMobile);
    /// Always with "isMobile" false, whatever the screen class.
    void printProductBarcode();
    void stockQrCheck();
    void addCustomer();
    void editProduct(const ItemModel& item, bool isMobile);
    void editCategory(const ItemCategoryModel& category, bool isMobile);
    void editUom(const UomModel& unit, bool isMobile);

Q_SIGNALS:
    void changed();
    /// The paged item list starts again from page 0.
    void itemsRestarted();

private:
    SyncItem m_syncItem;
    std::optional<QList<ItemRef>> m_items;
    QirLibraryViewType m_viewType = QirLibraryViewType::grid;
    int m_restarts = 0;
};

/// The commands that other screens of the sale module publish: the favourites sidebar and
/// the customer page.
namespace QirTemplateCommands {

/// {"template": "core", "command": "addToFavouriteProduct", "ret": [every tab, in order]}.
void addToFavouriteProduct(const QList<FavouriteItemTabModel>& tabs);
/// {"template": "sale", "section": "cart", "command": "addCustomerToCart", "ret": customer}.
void addCustomerToCart(const PosCustomerModel& customer);
/// {"template": "sale", "section": "cart", "command": "removeCustomerFromCart"}.
void removeCustomerFromCart();
/// {"template": "sale", "section": "cart", "command": "customerNoteAdd", "ret": customer}.
void customerNoteAdd(const PosCustomerModel& customer);

} // namespace QirTemplateCommands

/// The controllers of the sale module, made on first use and kept until the process ends.
class QirTemplateController {
public:
    static QirTemplateController& instance();

    ControllerCore& core() const { return ControllerCore::instance(); }
    ControllerRestaurant& restaurant() const { return ControllerRestaurant::instance(); }
    QirSaleState& saleState() const { return QirSaleState::instance(); }
    QirSaleItemState& saleItemState() const { return QirSaleItemState::instance(); }

private:
    QirTemplateController();
};

} // namespace zarv
