/*
 * Receives the events of the sale module's bus, opens the dialogs and starts the refreshes of the
 * core commands, and passes restaurant and sale events on to their own handlers. init subscribes
 * and starts the other services; from then on route reads the addressee of an event and onEvent
 * its command. Most commands build a form through the templateForms hooks, wrap it in a manager
 * gate where one is asked for and hand it to open. Details dialogs carry a menu whose entries
 * close them and, after a short gap, open the next dialog.
 */
#include "features/sale/domain/template_service.h"

#include "backend/domain/user_service.h"
#include "backend/printing/printer_service_wrapper.h"
#include "backend/settings/storage_settings.h"
#include "backend/state/sync_notifier.h"
#include "features/sale/domain/core_service.h"
#include "features/sale/domain/product_refresh.h"
#include "features/sale/domain/sale_service.h"
#include "features/sale/presentation/catalogue/manager_gate.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/hook_tables.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/overlay/toast_service.h"
#include "utilities/clock.h"

#include <stdexcept>

namespace zarv {

namespace {

const QString kTemplateProductTitle = QStringLiteral("Бараа/Үйлчилгээ бүртгэх");
const QString kTemplateLabelTitle = QStringLiteral("Шошго хэвлэх");
const QString kTemplateStockQrTitle = QStringLiteral("Онцгой албан татварын бараа");
const QString kTemplateNoPrinter = QStringLiteral("Принтертэй холбогдоогүй байна!");

// Gives the empty text both for an absent key and for a value that is not text, so a malformed
// addressee or command matches no branch and the event is dropped without an error.
QString eventText(const QirTemplateEvent& event, const char* key)
{
    const Value* found = event.find(QString::fromLatin1(key));
    return found && found->kind() == ValueKind::text ? found->toText() : QString();
}

/// "isMobile" as a flag; anything else is a fault of the publisher.
bool templateIsMobile(const QirTemplateEvent& event)
{
    const Value* found = event.find(QStringLiteral("isMobile"));
    // An absent flag fails just like one of another kind. Callers read the flag before they open a
    // form, so no dialog appears in a guessed layout.
    if (!found || found->kind() != ValueKind::boolean)
        throw std::invalid_argument("TemplateService: \"isMobile\" is not a flag");
    return found->toBool();
}

/// "ret" as a record of type R.
template<typename R>
R templateRecord(const QirTemplateEvent& event)
{
    const Value* found = event.find(QStringLiteral("ret"));
    // Only a value that holds a record of type R passes; a JSON map is not converted here, unlike
    // in templateCustomer.
    const R* record = found ? found->recordIf<R>() : nullptr;
    if (!record)
        throw std::invalid_argument(std::string("TemplateService: \"ret\" is not a ") + R::recordName);
    // Returned as a copy, so that menus and delayed dialogs can go on using the record after the
    // event is gone.
    return *record;
}

/// "ret" as a customer: the record itself, or its JSON map.
PosCustomerModel templateCustomer(const QirTemplateEvent& event)
{
    const Value* found = event.find(QStringLiteral("ret"));
    if (found) {
        if (const PosCustomerModel* record = found->recordIf<PosCustomerModel>())
            return *record;
        // A map that fromJson refuses falls through to the throw below, the same end as for an
        // absent value or one of another kind.
        if (found->kind() == ValueKind::map) {
            if (auto read = PosCustomerModel::fromJson(found->toJson()))
                return std::move(read).value();
        }
    }
    throw std::invalid_argument("TemplateService: \"ret\" is not a customer");
}

// Reads the list all or nothing: one entry of another type throws, so a partly read set of pages
// is not passed on for storing. An empty list is accepted and gives no tabs.
QList<FavouriteItemTabModel> templateFavouriteTabs(const QirTemplateEvent& event)
{
    const Value* found = event.find(QStringLiteral("ret"));
    if (!found || found->kind() != ValueKind::list)
        throw std::invalid_argument("TemplateService: \"ret\" is not a list of favourite pages");
    QList<FavouriteItemTabModel> tabs;
    for (const Value& entry : found->toList()) {
        const FavouriteItemTabModel* tab = entry.recordIf<FavouriteItemTabModel>();
        if (!tab)
            throw std::invalid_argument("TemplateService: a favourite page is not a FavouriteItemTabModel");
        tabs.append(*tab);
    }
    return tabs;
}

// An absent type key counts as not a product, which gives the item the wording of a service in
// editProduct.
bool templateIsProduct(const std::optional<QString>& itemTypeKey)
{
    return itemTypeKey && *itemTypeKey == QLatin1String("product");
}

// Without a registered ToastService the message is dropped and the command simply goes on;
// templateToastError behaves the same way.
void templateToastWarning(const QString& message)
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showWarningToastMessage(message);
}

void templateToastError(const QString& message)
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(message);
}

} // namespace

// The builders of the forms this service opens. An entry may be empty, so each is tested before it
// is called, and an empty one leads to a warning toast instead of a dialog.
ZARV_HOOK_TABLE(TemplateForms, templateForms)

ZARV_HOOK_TABLE(TemplateRestaurantRoute, templateRestaurantRoute)

TemplateService::TemplateService(ProviderScope& scope, Services services)
    : m_scope(scope), m_services(std::move(services))
{}

// The pointer is borrowed: callers test it for null and use it at once instead of storing it. core
// and refresh follow the same rule.
SaleService* TemplateService::sale() const
{
    return getIt.require(m_services.sale).get();
}

CoreService* TemplateService::core() const
{
    return getIt.require(m_services.core).get();
}

ProductRefresh* TemplateService::refresh() const
{
    return getIt.require(m_services.refresh).get();
}

// Subscribes before it starts the services, so an event published during their start can already
// be routed. A repeated call starts the services again but does not subscribe again.
TemplateService& TemplateService::init(QWidget* context)
{
    initEvent();
    if (const auto& start = templateRestaurantRoute().initRestaurant)
        start(context);
    if (SaleService* service = sale())
        service->initSale(context);
    if (CoreService* service = core())
        service->init();
    return *this;
}

void TemplateService::initEvent(QirTemplatePlatform& bus)
{
    // The service is one per process, so this subscribes once per process.
    if (m_subscribeTried)
        return;
    // Set before the attempt and not on success, so a refused subscription is neither retried nor
    // logged again on the next init.
    m_subscribeTried = true;
    // The handler holds a plain this, so the service has to live for as long as the bus may call
    // it.
    m_subscribed = bus.onEvent([this](const QirTemplateEvent& event) { route(event); });
    if (!m_subscribed)
        logWarning(QStringLiteral("⚠️ [TemplateService] The sale module's bus has another subscriber"));
}

void TemplateService::route(const QirTemplateEvent& event)
{
    try {
        const QString addressee = eventText(event, "template");
        if (addressee == QLatin1String("core")) {
            // onEvent is a coroutine: what it throws is kept in its task and surfaces through
            // startDetached, not in the catch below. It takes the event by value because it may
            // still be suspended when the caller's reference has ended.
            startDetached(onEvent(event), QStringLiteral("[TemplateService] core command"));
        } else if (addressee == QLatin1String("restaurant")) {
            if (const auto& handler = templateRestaurantRoute().onEvent)
                handler(event);
        } else if (addressee == QLatin1String("sale")) {
            if (SaleService* service = sale())
                service->onEvent(event);
        }
    } catch (...) {
        // A routing failure loses this event only; the subscription stays.
    }
}

// The text gated hands to the ManagerGate for Gate::registerGate; editRefusal serves
// Gate::editGate in the same way.
QString TemplateService::registerRefusal()
{
    return QStringLiteral("Худалдагч бүртгэх үйлдэл хийх эрхгүй");
}

QString TemplateService::editRefusal()
{
    return QStringLiteral("Худалдагч засах үйлдэл хийх эрхгүй");
}

// Names the dialog that has no builder: the title "Хэмжих нэгж" gives "Хэмжих нэгж: энэ хувилбарт
// байхгүй байна".
QString TemplateService::notAvailableMessage(const QString& what)
{
    return what + QStringLiteral(": энэ хувилбарт байхгүй байна");
}

// Compares the command with exact names; an unknown or empty one matches nothing and ends quietly.
// A field of the wrong kind throws before the command has opened or started anything. Only
// refreshProductsUI is awaited here, while other lengthy work is detached.
QCoro::Task<> TemplateService::onEvent(QirTemplateEvent event)
{
    const QString command = eventText(event, "command");
    if (command == QLatin1String("addProduct")) {
        const Layout layout = templateIsMobile(event) ? Layout::fullscreen : Layout::standard;
        // Without an item the form has nothing to show beforehand. The two flags are editable and
        // isProduct; addService opens the same form with the second one false.
        openProductForm(std::nullopt, true, true, kTemplateProductTitle, layout, Gate::registerGate);
    } else if (command == QLatin1String("editProduct")) {
        const ItemModel item = templateRecord<ItemModel>(event);
        editProduct(item, templateIsMobile(event));
    } else if (command == QLatin1String("printProductBarcode")) {
        openLabelDialog();
    } else if (command == QLatin1String("addCategory")) {
        const Layout layout = templateIsMobile(event) ? Layout::fullscreen : Layout::standard;
        openCategoryForm(std::nullopt, true, QStringLiteral("Ангилал бүртгэх"), layout, Gate::registerGate);
    } else if (command == QLatin1String("editCategory")) {
        const ItemCategoryModel category = templateRecord<ItemCategoryModel>(event);
        const Layout layout = templateIsMobile(event) ? Layout::fullscreen : Layout::standard;
        // The details open read-only, and this menu leads to the editable form. The category is
        // captured by value because the menu is used long after the event has been handled.
        TemplateOptionsMenu menu = [this, category](QWidget* form) {
            const QString label = QStringLiteral("Ангилал засах");
            return QList<TemplateMenuEntry>{{label, [this, category, label, form] {
                                                 // The outer action needs form to find the dialog to
                                                 // close. The inner one leaves it out on purpose: it
                                                 // runs after that dialog was told to close, when the
                                                 // widget may be gone.
                                                 closeThen(form, [this, category, label] {
                                                     openCategoryForm(category, true, label, Layout::standard,
                                                                      Gate::editGate);
                                                 });
                                             }}};
        };
        openCategoryForm(category, false, QStringLiteral("Ангилал дэлгэрэнгүй"), layout, Gate::none, menu);
    } else if (command == QLatin1String("addService")) {
        const Layout layout = templateIsMobile(event) ? Layout::fullscreen : Layout::standard;
        openProductForm(std::nullopt, true, false, QStringLiteral("Үйлчилгээ бүртгэх"), layout, Gate::registerGate);
    } else if (command == QLatin1String("addDiscount")) {
        open(new QWidget(), QStringLiteral("Хөнгөлөлт бүртгэх"), Layout::standard, std::make_shared<DialogHandler>());
    } else if (command == QLatin1String("addCustomer")) {
        const QString title = QStringLiteral("Харилцагч бүртгэх");
        // One handler is given both to the form and to the dialog around it, so it has to exist
        // before either is made.
        auto handler = std::make_shared<DialogHandler>();
        if (const auto& build = templateForms().customer)
            open(build(true, handler, std::nullopt), title, Layout::standard, handler);
        else
            templateToastWarning(notAvailableMessage(title));
    } else if (command == QLatin1String("edit_customer")) {
        // Read before the builder is looked up, so a malformed customer fails the command even
        // where there is no form to open.
        const PosCustomerModel customer = templateCustomer(event);
        const QString title = QStringLiteral("Харилцагч засах");
        auto handler = std::make_shared<DialogHandler>();
        if (const auto& build = templateForms().customer)
            open(build(true, handler, customer), title, Layout::standard, handler);
        else
            templateToastWarning(notAvailableMessage(title));
    } else if (command == QLatin1String("cashier_list")) {
        const QString title = QStringLiteral("Хэрэглэгчийн бүртгэл");
        auto handler = std::make_shared<DialogHandler>();
        // The final false is zeroMargin: the list keeps the default content padding of the dialog.
        if (const auto& build = templateForms().sellerList)
            open(build(handler), title, Layout::standard, handler, false);
        else
            templateToastWarning(notAvailableMessage(title));
    } else if (command == QLatin1String("addToFavouriteProduct")) {
        QList<FavouriteItemTabModel> tabs = templateFavouriteTabs(event);
        // The tabs are moved into the task, which owns them from here on; the command ends without
        // waiting for the storing.
        startDetached(addFavouriteItem(std::move(tabs)), QStringLiteral("[TemplateService] storing the favourite pages"));
    } else if (command == QLatin1String("addUnitOfMeasure")) {
        openUnitForm(std::nullopt, true, QStringLiteral("Хэмжих нэгж"), Gate::none);
    } else if (command == QLatin1String("editUnitOfMeasure")) {
        const UomModel unit = templateRecord<UomModel>(event);
        // The same swap as for a category: the read-only unit is closed first, then the editable
        // form opens behind the edit gate.
        TemplateOptionsMenu menu = [this, unit](QWidget* form) {
            const QString label = QStringLiteral("Хэмжих нэгж засах");
            return QList<TemplateMenuEntry>{{label, [this, unit, label, form] {
                                                 closeThen(form, [this, unit, label] {
                                                     openUnitForm(unit, true, label, Gate::editGate);
                                                 });
                                             }}};
        };
        openUnitForm(unit, false, QStringLiteral("Хэмжих нэгж"), Gate::registerGate, menu);
    } else if (command == QLatin1String("stockQrCheck")) {
        if (const auto& build = templateForms().stockQrCheck) {
            // The dialog service is looked up before build runs, so no widget is made that nobody
            // would take over.
            if (const auto dialogs = getIt.find<DialogService>())
                dialogs->showCustomDialogBox(build(), kTemplateStockQrTitle);
        } else {
            templateToastWarning(notAvailableMessage(kTemplateStockQrTitle));
        }
    } else if (command == QLatin1String("refreshProducts")) {
        // Left to run by itself; the command does not wait for the products to arrive.
        if (ProductRefresh* running = refresh())
            startDetached(running->refreshProductsFromBackend(), QStringLiteral("[TemplateService] product refresh"));
    } else if (command == QLatin1String("refreshProductsUI")) {
        co_await refreshProductsUI();
    }
    co_return;
}

// Makes the library and the sale page show the catalogue afresh. Members are used after the pause,
// so the service must still exist when the pause ends.
QCoro::Task<> TemplateService::refreshProductsUI()
{
    co_await sleepFor(kRefreshUiDelay);
    try {
        // Raised before the sale service is looked up, so the library's refresh counter moves even
        // when that service is missing.
        m_scope.read(libraryRefreshProvider).increment();
        SaleService* service = sale();
        if (!service) {
            logWarning(QStringLiteral("⚠️ [TemplateService] Could not access SaleService: not registered"));
            co_return;
        }
        // The memo must go before the first page is asked for; the other way round, the page could
        // be answered from the old filtered list.
        service->invalidateItemCache();
        // Without a context there is no sale screen whose page needs filling. Dropping the memo is
        // enough then, since the next query makes a new one.
        if (service->context())
            service->syncFirstPage();
    } catch (const std::exception& e) {
        logError(QStringLiteral("❌ [TemplateService] Failed to refresh products UI: ") + QString::fromUtf8(e.what()));
    }
}

// Takes over content: it goes to the dialog service or is deleted here, so callers must not use it
// afterwards. Null content opens nothing.
void TemplateService::open(QWidget* content, const QString& title, Layout layout,
                           std::shared_ptr<DialogHandler> handler, bool zeroMargin)
{
    if (!content)
        return;
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs) {
        // No dialog will adopt the widget, so it would leak if it were not freed here.
        delete content;
        return;
    }
    DialogOptions options;
    options.handler = std::move(handler);
    // QMargins() is zero on all four sides, which lets the form reach the dialog's edge; without
    // the flag the default of DialogOptions stays.
    if (zeroMargin)
        options.contentPadding = QMargins();
    if (layout == Layout::fullscreen) {
        options.screenState = ScreenState::mobile;
        dialogs->showFullscreenDialogBox(content, title, options);
    } else {
        // showDialogBox returns a task. Detaching it lets open return while the dialog is still
        // up, and the dialog's result is not used.
        startDetached(dialogs->showDialogBox(content, title, options), QStringLiteral("[TemplateService] dialog"));
    }
}

// Returns the widget to show: the bare form, or a ManagerGate built around it with the matching
// refusal text. The caller must open the returned widget, not the form, or the gate has no effect.
QWidget* TemplateService::gated(QWidget* form, Gate gate)
{
    switch (gate) {
    case Gate::none:
        return form;
    case Gate::registerGate:
        return new ManagerGate(form, registerRefusal());
    case Gate::editGate:
        return new ManagerGate(form, editRefusal());
    }
    // A gate added to the enumeration without a case above would end here and show the form
    // unwrapped, so add its case along with it.
    return form;
}

// Closes the dialog that hosts form and runs next after kDialogGap, so that the two dialogs do not
// change places in the same instant. A null form, or one outside a dialog, skips the closing, but
// next still runs.
void TemplateService::closeThen(QWidget* form, std::function<void()> next)
{
    if (DialogRoute* route = form ? DialogRoute::of(form) : nullptr)
        route->close();
    // The lambda captures nothing and takes the action as a parameter. Parameters are moved into
    // the coroutine's frame and survive the sleep, while captures would die with the temporary
    // lambda at the first suspension.
    startDetached(
        [](std::function<void()> then) -> QCoro::Task<> {
            co_await sleepFor(kDialogGap);
            then();
        }(std::move(next)),
        QStringLiteral("[TemplateService] next dialog"));
}

// The common way to the new, details and edit forms. The builder is checked first, so an empty one
// costs only a toast with the title. The form is then built, gated and opened, in that order,
// because the gate has to enclose the finished form.
void TemplateService::openProductForm(std::optional<ItemModel> item, bool editable, bool isProduct,
                                      const QString& title, Layout layout, Gate gate, TemplateOptionsMenu options)
{
    const auto& build = templateForms().product;
    if (!build) {
        templateToastWarning(notAvailableMessage(title));
        return;
    }
    auto handler = std::make_shared<DialogHandler>();
    open(gated(build(std::move(item), editable, isProduct, handler, std::move(options)), gate), title, layout, handler);
}

void TemplateService::openCategoryForm(std::optional<ItemCategoryModel> category, bool editable,
                                       const QString& title, Layout layout, Gate gate, TemplateOptionsMenu options)
{
    const auto& build = templateForms().category;
    if (!build) {
        templateToastWarning(notAvailableMessage(title));
        return;
    }
    auto handler = std::make_shared<DialogHandler>();
    open(gated(build(std::move(category), editable, handler, std::move(options)), gate), title, layout, handler);
}

// Has no layout parameter: unit forms open in the standard dialog on mobile screens too.
void TemplateService::openUnitForm(std::optional<UomModel> uom, bool canEdit, const QString& title, Gate gate,
                                   TemplateOptionsMenu options)
{
    const auto& build = templateForms().unit;
    if (!build) {
        templateToastWarning(notAvailableMessage(title));
        return;
    }
    auto handler = std::make_shared<DialogHandler>();
    // This builder takes the handler first, whereas those of products and categories take the
    // record first.
    open(gated(build(handler, std::move(uom), canEdit, std::move(options)), gate), title, Layout::standard, handler);
}

// Does not ask for the printer itself; printLabelFrom does so before it comes here, while the
// printProductBarcode command opens the dialog directly.
void TemplateService::openLabelDialog()
{
    const auto& build = templateForms().productLabel;
    if (!build) {
        templateToastWarning(notAvailableMessage(kTemplateLabelTitle));
        return;
    }
    auto handler = std::make_shared<DialogHandler>();
    // Its fields and list keep the card's inner margin, clear of the rounded edge.
    open(build(handler), kTemplateLabelTitle, Layout::standard, handler, false);
}

// Opens the read-only details, with editing behind a menu entry. The type picks the wording:
// "product" gives "Барааны дэлгэрэнгүй" and "Бараа засах", anything else "Үйлчилгээний
// дэлгэрэнгүй" and "Үйлчилгээ засах".
void TemplateService::editProduct(const ItemModel& item, bool isMobile)
{
    const bool product = templateIsProduct(item.itemTypeKey);
    const QString title = (product ? QStringLiteral("Барааны") : QStringLiteral("Үйлчилгээний"))
                          + QStringLiteral(" дэлгэрэнгүй");
    const QString editLabel = (product ? QStringLiteral("Бараа") : QStringLiteral("Үйлчилгээ")) + QStringLiteral(" засах");
    // Shared by both menus below. It copies the item and the label, since the entry is chosen
    // after editProduct has returned.
    const auto editEntry = [this, item, editLabel](QWidget* form) {
        return TemplateMenuEntry{editLabel, [this, item, editLabel, form] {
                                     // The edit form is a manager's action on every layout.
                                     closeThen(form, [this, item, editLabel] {
                                         openProductForm(item, true, true, editLabel, Layout::standard, Gate::editGate);
                                     });
                                 }};
    };
    TemplateOptionsMenu menu;
    if (isMobile) {
        menu = [this, editEntry](QWidget* form) {
            // The printer is asked asynchronously and the form may be destroyed meanwhile. The
            // guarded pointer then reads null, and printLabelFrom skips the closing.
            QPointer<QWidget> guarded(form);
            TemplateMenuEntry label{kTemplateLabelTitle, [this, guarded] {
                                        startDetached(printLabelFrom(guarded), QStringLiteral("[TemplateService] label"));
                                    }};
            // Mobile screens get label printing ahead of editing; the standard layout offers
            // editing alone.
            return QList<TemplateMenuEntry>{label, editEntry(form)};
        };
    } else {
        menu = [editEntry](QWidget* form) { return QList<TemplateMenuEntry>{editEntry(form)}; };
    }
    openProductForm(item, false, true, title, isMobile ? Layout::fullscreen : Layout::standard, Gate::none, menu);
}

// Asks for the printer before it touches the dialog, so on a refusal the details stay open under
// the error toast. Without a printer service connected stays false, which gives the same toast as
// a disconnected printer.
QCoro::Task<> TemplateService::printLabelFrom(QPointer<QWidget> form)
{
    bool connected = false;
    if (const auto printer = getIt.find<PrinterServiceWrapper>()) {
        auto asking = printer->isPrinterConnected();
        // The shared pointer from the condition above lives across this wait, so the printer
        // service cannot be destroyed while it is answering.
        connected = co_await asking;
    }
    if (!connected) {
        templateToastError(kTemplateNoPrinter);
        co_return;
    }
    if (form) {
        if (DialogRoute* route = DialogRoute::of(form))
            route->close();
    }
    // The same gap as in closeThen, kept here even when there was no dialog left to close.
    co_await sleepFor(kDialogGap);
    openLabelDialog();
}

} // namespace zarv
