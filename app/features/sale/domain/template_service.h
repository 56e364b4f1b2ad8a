#pragma once

#include "features/sale/domain/method_channel_qir_template.h"
#include "features/sale/presentation/home/qir_main_tabbar_menu_options.h"
#include "foundation/records/catalogue/item_category_model.h"
#include "foundation/records/catalogue/item_model.h"
#include "foundation/records/catalogue/uom_model.h"
#include "foundation/records/sale/pos_customer_model.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zarv {

class CoreService;
class DialogHandler;
class ProductRefresh;
class ProviderScope;
class SaleService;

/// One entry of a form's header menu: a label and what it does.
using TemplateMenuEntry = QirTabbarMenuItem;
/// Builds the header menu of a form; `form` is the form the menu belongs to.
using TemplateOptionsMenu = std::function<QList<TemplateMenuEntry>(QWidget* form)>;

/// The forms that the core commands open. They belong to the catalogue-management,
/// customer and printing features, which fill in their entries when they register; an
/// entry left empty makes its command show "… энэ хувилбарт байхгүй байна" instead.
struct TemplateForms {
    /// The product form: the item (none: a new entry), editable, whether a new entry is a
    /// product (true) or a service (false), the dialog's handler, the header menu (may be
    /// empty).
    std::function<QWidget*(std::optional<ItemModel> item, bool editable, bool isProduct,
                           std::shared_ptr<DialogHandler> handler, TemplateOptionsMenu options)>
        product{};
    std::function<QWidget*(std::optional<ItemCategoryModel> category, bool editable,
                           std::shared_ptr<DialogHandler> handler, TemplateOptionsMenu options)>
        category{};
    std::function<QWidget*(std::shared_ptr<DialogHandler> handler, std::optional<UomModel> uom, bool canEdit,
                           TemplateOptionsMenu options)>
        unit{};
    std::function<QWidget*(bool editable, std::shared_ptr<DialogHandler> handler,
                           std::optional<PosCustomerModel> customer)>
        customer{};
    std::function<QWidget*(std::shared_ptr<DialogHandler> handler)> sellerList{};
    std::function<QWidget*(std::shared_ptr<DialogHandler> handler)> productLabel{};
    std::function<QWidget*()> stockQrCheck{};
};
/// The process's form registry.
TemplateForms& templateForms();

/// What the restaurant feature registers with the dispatcher (the sale feature does not
/// know the restaurant service): its start with the sale screen's context and its handler
/// of "restaurant" events. Either may stay empty.
struct TemplateRestaurantRoute {
    std::function<void(QWidget* context)> initRestaurant{};
    std::function<void(const QirTemplateEvent& event)> onEvent{};
};
TemplateRestaurantRoute& templateRestaurantRoute();

/// The one subscriber of the sale module's bus. It routes every event by "template":
/// "core" to its own command table (the catalogue, customer, seller and unit forms, the
/// favourite pages, the stock QR check, the product refresh), "sale" to the sale service
/// and "restaurant" to the restaurant route. Anything else, and any error while routing, is
/// dropped silently.
///
/// The create and edit forms open behind the manager gate on every layout: a signed-in user
/// whose level is not "manager" sees the refusal text in place of the form.
///
/// One per process in the service locator; UI thread only.
class TemplateService {
public:
    /// The pause between closing a dialog and opening the next one.
    static constexpr std::chrono::milliseconds kDialogGap{100};
    /// How long "refreshProductsUI" waits before the product views reload.
    static constexpr std::chrono::milliseconds kRefreshUiDelay{200};

    /// The collaborators; the service locator's when not given.
    struct Services {
        std::shared_ptr<SaleService> sale;
        std::shared_ptr<CoreService> core;
        std::shared_ptr<ProductRefresh> refresh;
    };

    /// `scope` holds the library refresh counter that the product views watch.
    explicit TemplateService(ProviderScope& scope, Services services = {});
    TemplateService(const TemplateService&) = delete;
    TemplateService& operator=(const TemplateService&) = delete;

    /// The sale screen started with `context` as its root: subscribes to the bus (once per
    /// process), then starts the restaurant route, the sale service and the core service.
    TemplateService& init(QWidget* context);
    /// Subscribes the routing listener to `bus` (the process's bus by default); later
    /// calls do nothing.
    void initEvent(QirTemplatePlatform& bus = QirTemplatePlatform::instance());
    /// Whether the dispatcher is the bus's subscriber.
    bool isSubscribed() const { return m_subscribed; }

    /// The routing listener (what the bus calls for every event).
    void route(const QirTemplateEvent& event);
    /// One "core" event. Throws (before any dialog opens) when "isMobile" or "ret" is not
    /// of the command's type; an unknown command does nothing.
    QCoro::Task<> onEvent(QirTemplateEvent event);

    /// Waits 200 ms, then makes the product views reload (the library refresh counter goes
    /// up by one and the sale screen's first item page is read again).
    QCoro::Task<> refreshProductsUI();

    /// The refusal texts of the manager gate.
    static QString registerRefusal();
    static QString editRefusal();
    /// "<what> энэ хувилбарт байхгүй байна": the toast of a form no feature supplied.
    static QString notAvailableMessage(const QString& what);

private:
    enum class Layout { standard, fullscreen };
    enum class Gate { none, registerGate, editGate };

    SaleService* sale() const;
    CoreService* core() const;
    ProductRefresh* refresh() const;

    /// Opens `content` (null: nothing) in the dialog of `layout`, titled `title`.
    void open(QWidget* content, const QString& title, Layout layout, std::shared_ptr<DialogHandler> handler,
              bool zeroMargin = true);
    /// Wraps `form` into the manager gate of `gate`.
    static QWidget* gated(QWidget* form, Gate gate);
    /// Closes the dialog around `form`, waits kDialogGap and runs `next`.
    static void closeThen(QWidget* form, std::function<void()> next);

    void openProductForm(std::optional<ItemModel> item, bool editable, bool isProduct, const QString& title,
                         Layout layout, Gate gate, TemplateOptionsMenu options = {});
    void openCategoryForm(std::optional<ItemCategoryModel> category, bool editable, const QString& title,
                          Layout layout, Gate gate, TemplateOptionsMenu options = {});
    void openUnitForm(std::optional<UomModel> uom, bool canEdit, const QString& title, Gate gate,
                      TemplateOptionsMenu options = {});
    void openLabelDialog();
    void editProduct(const ItemModel& item, bool isMobile);
    QCoro::Task<> printLabelFrom(QPointer<QWidget> form);

    ProviderScope& m_scope;
    Services m_services;
    bool m_subscribeTried = false;
    bool m_subscribed = false;
};

} // namespace zarv
