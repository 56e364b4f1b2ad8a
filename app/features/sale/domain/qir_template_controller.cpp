/*
 * Keeps state of the sale screens in process-wide objects and turns user actions into key-value
 * events for QirTemplatePlatform. Setters store a value or callback and mostly emit changed()
 * afterwards, so that listeners read the new value. Command methods store nothing: they build an
 * event and pass it to publish(). Each event names its "template" and "command"; other keys, such
 * as "ret" for a record, are added as the command needs.
 */
#include "features/sale/domain/qir_template_controller.h"

#include "features/sale/domain/method_channel_qir_template.h"

namespace zarv {

namespace {

// Every event built here leaves through this function. It is taken by value and moved on, so a
// caller holding a named event moves it in and must not read it afterwards.
void publish(QirTemplateEvent event)
{
    QirTemplatePlatform::instance().addEvent(std::move(event));
}

/// {"template": "core", "command": command, "isMobile": isMobile}.
QirTemplateEvent coreCommand(const char* command, bool isMobile)
{
    // `command` is a runtime pointer, which QStringLiteral cannot take; command names must
    // therefore stay within Latin-1.
    return QirTemplateEvent{{QStringLiteral("template"), QStringLiteral("core")},
                            {QStringLiteral("command"), QString::fromLatin1(command)},
                            {QStringLiteral("isMobile"), isMobile}};
}

/// {"template": "core", "command": command, "ret": record, "isMobile": isMobile}.
template<typename R>
QirTemplateEvent coreCommandOn(const char* command, const R& record, bool isMobile)
{
    return QirTemplateEvent{{QStringLiteral("template"), QStringLiteral("core")},
                            {QStringLiteral("command"), QString::fromLatin1(command)},
                            {QStringLiteral("ret"), Value::fromRecord(record)},
                            {QStringLiteral("isMobile"), isMobile}};
}

} // namespace

// ---- ControllerCore ----------------------------------------------------------------------

ControllerCore& ControllerCore::instance()
{
    // Created on first use and never deleted, so it outlives the destruction of other statics at
    // exit. The other instance() methods follow the same pattern.
    static ControllerCore* const core = new ControllerCore();
    return *core;
}

void ControllerCore::setPosInfo(InfoModel info)
{
    m_posInfo = std::move(info);
    // Emitted after the store, so a directly connected slot reads the new value. Nothing is
    // compared first: setting an equal value emits too.
    Q_EMIT changed();
}

void ControllerCore::setSyncCategories(SyncCategories callback)
{
    m_syncCategories = std::move(callback);
    Q_EMIT changed();
}

// Only stores the callback, despite the verb in the name; no sync is started here.
void ControllerCore::syncFavouriteItemTabs(SyncFavouriteItemTabs callback)
{
    m_favouriteItemTabs = std::move(callback);
    Q_EMIT changed();
}

void ControllerCore::setDownloadCustomers(DownloadCustomers callback)
{
    m_downloadCustomers = std::move(callback);
    Q_EMIT changed();
}

void ControllerCore::setDownloadDiscounts(DownloadDiscounts callback)
{
    m_downloadDiscounts = std::move(callback);
    Q_EMIT changed();
}

void ControllerCore::setDownloadDiscountDetail(DownloadDiscountDetail callback)
{
    m_downloadDiscountDetail = std::move(callback);
    Q_EMIT changed();
}

void ControllerCore::setCustomers(QList<PosCustomerModel> customers)
{
    m_customers = std::move(customers);
    Q_EMIT changed();
}

// ---- ControllerRestaurant ----------------------------------------------------------------

ControllerRestaurant& ControllerRestaurant::instance()
{
    static ControllerRestaurant* const restaurant = new ControllerRestaurant();
    return *restaurant;
}

// The list is ignored, as in the two methods below: listeners learn that something changed, but
// the data is not kept here.
void ControllerRestaurant::sectors(const QList<PosSectorModel>&)
{
    Q_EMIT changed();
}

void ControllerRestaurant::tables(const QList<TableHiveModel>&)
{
    Q_EMIT changed();
}

void ControllerRestaurant::categories(const QList<ItemCategoryModel>&)
{
    Q_EMIT changed();
}

void ControllerRestaurant::items()
{
    Q_EMIT changed();
}

// Sent under "core", not "restaurant", and with an extra "event" key. It neither calls the
// callback held by ControllerCore nor emits changed().
void ControllerRestaurant::syncCategories()
{
    publish(QirTemplateEvent{{QStringLiteral("template"), QStringLiteral("core")},
                             {QStringLiteral("command"), QStringLiteral("sync")},
                             {QStringLiteral("event"), QStringLiteral("onClick")}});
}

void ControllerRestaurant::removeItem(const QString& itemId, int index)
{
    // removeItem("A1", 2) sends "ret" as {"item": "A1", "index": 2}. The index is passed on
    // unchecked, and changed() follows only after addEvent() has returned.
    const ValueMap line{{QStringLiteral("item"), itemId}, {QStringLiteral("index"), index}};
    publish(QirTemplateEvent{{QStringLiteral("template"), QStringLiteral("restaurant")},
                             {QStringLiteral("section"), QStringLiteral("cart")},
                             {QStringLiteral("command"), QStringLiteral("remove_item")},
                             {QStringLiteral("ret"), Value(line)}});
    Q_EMIT changed();
}

// ---- QirSaleItemState --------------------------------------------------------------------

QirSaleItemState& QirSaleItemState::instance()
{
    static QirSaleItemState* const state = new QirSaleItemState();
    return *state;
}

void QirSaleItemState::setItem(ItemModel item)
{
    m_item = std::move(item);
    Q_EMIT changed();
}

void QirSaleItemState::clear()
{
    // changed() follows even when no item was held.
    m_item.reset();
    Q_EMIT changed();
}

// ---- QirSaleState ------------------------------------------------------------------------

QirSaleState& QirSaleState::instance()
{
    static QirSaleState* const state = new QirSaleState();
    return *state;
}

// Unlike the ControllerCore setters this emits nothing, so listeners are not told of a new
// callback.
void QirSaleState::setSyncItem(SyncItem callback)
{
    m_syncItem = std::move(callback);
}

void QirSaleState::setItems(const QList<ItemRef>& items)
{
    // Filled element by element into its own buffer instead of sharing the caller's. It is
    // complete before m_items is assigned, so `items` may even refer to m_items.
    QList<ItemRef> copy;
    copy.reserve(items.size());
    for (const ItemRef& item : items)
        copy.append(item);
    m_items = std::move(copy);
    // Comes after the new list is stored, so slots reacting to the cleared item already find the
    // new items, though still the old restart count.
    itemState().clear();
    // Raised before the signals: with a count of 3, a slot on itemsRestarted() reads 4.
    ++m_restarts;
    Q_EMIT itemsRestarted();
    Q_EMIT changed();
}

void QirSaleState::changeViewType()
{
    m_viewType = m_viewType == QirLibraryViewType::grid ? QirLibraryViewType::list : QirLibraryViewType::grid;
    Q_EMIT changed();
}

// Restarts the listing over the same items: m_items and the item state stay as they are, and
// changed() is not emitted.
void QirSaleState::refreshItems()
{
    ++m_restarts;
    Q_EMIT itemsRestarted();
}

void QirSaleState::addProduct(bool isMobile)
{
    publish(coreCommand("addProduct", isMobile));
}

void QirSaleState::addCategory(bool isMobile)
{
    publish(coreCommand("addCategory", isMobile));
}

void QirSaleState::addService(bool isMobile)
{
    publish(coreCommand("addService", isMobile));
}

void QirSaleState::addUom(bool isMobile)
{
    publish(coreCommand("addUnitOfMeasure", isMobile));
}

void QirSaleState::printProductBarcode()
{
    // No isMobile parameter here, so the event carries a fixed false.
    publish(coreCommand("printProductBarcode", false));
}

void QirSaleState::stockQrCheck()
{
    // Written out because coreCommand() would add an "isMobile" key, which this event and
    // addCustomer's do not carry.
    publish(QirTemplateEvent{{QStringLiteral("template"), QStringLiteral("core")},
                             {QStringLiteral("command"), QStringLiteral("stockQrCheck")}});
}

void QirSaleState::addCustomer()
{
    publish(QirTemplateEvent{{QStringLiteral("template"), QStringLiteral("core")},
                             {QStringLiteral("command"), QStringLiteral("addCustomer")}});
}

void QirSaleState::editProduct(const ItemModel& item, bool isMobile)
{
    publish(coreCommandOn("editProduct", item, isMobile));
}

void QirSaleState::editCategory(const ItemCategoryModel& category, bool isMobile)
{
    publish(coreCommandOn("editCategory", category, isMobile));
}

void QirSaleState::editUom(const UomModel& unit, bool isMobile)
{
    publish(coreCommandOn("editUnitOfMeasure", unit, isMobile));
}

// ---- Commands of the other sale screens --------------------------------------------------

namespace QirTemplateCommands {

namespace {

QirTemplateEvent cartCommand(const char* command)
{
    return QirTemplateEvent{{QStringLiteral("template"), QStringLiteral("sale")},
                            {QStringLiteral("section"), QStringLiteral("cart")},
                            {QStringLiteral("command"), QString::fromLatin1(command)}};
}

} // namespace

void addToFavouriteProduct(const QList<FavouriteItemTabModel>& tabs)
{
    // Two tabs give two records in "ret", in the same order; no tabs still publishes, with an
    // empty list.
    ValueList list;
    list.reserve(tabs.size());
    for (const FavouriteItemTabModel& tab : tabs)
        list.append(Value::fromRecord(tab));
    publish(QirTemplateEvent{{QStringLiteral("template"), QStringLiteral("core")},
                             {QStringLiteral("command"), QStringLiteral("addToFavouriteProduct")},
                             {QStringLiteral("ret"), Value(list)}});
}

void addCustomerToCart(const PosCustomerModel& customer)
{
    QirTemplateEvent event = cartCommand("addCustomerToCart");
    // Must precede publish(), which takes the event away.
    event.insert(QStringLiteral("ret"), Value::fromRecord(customer));
    publish(std::move(event));
}

void removeCustomerFromCart()
{
    publish(cartCommand("removeCustomerFromCart"));
}

void customerNoteAdd(const PosCustomerModel& customer)
{
    QirTemplateEvent event = cartCommand("customerNoteAdd");
    event.insert(QStringLiteral("ret"), Value::fromRecord(customer));
    publish(std::move(event));
}

} // namespace QirTemplateCommands

// ---- QirTemplateController ---------------------------------------------------------------

QirTemplateController::QirTemplateController()
{
    // Results are dropped: the four calls are made for their effect alone, during the first
    // instance() call.
    core();
    restaurant();
    saleState();
    saleItemState();
}

QirTemplateController& QirTemplateController::instance()
{
    static QirTemplateController* const controller = new QirTemplateController();
    return *controller;
}

} // namespace zarv
