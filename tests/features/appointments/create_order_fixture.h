#pragma once

// The create-order dialog over the appointments fixture: a few bookable products in the
// store, the dialog opened through its entry with the list notifier's order creation as its
// submit, and the steps a cashier takes in it.

#include "appointments_fixture.h"

#include "features/appointments/presentation/create_order_dialog.h"
#include "features/appointments/presentation/partner_select_dialog_content.h"
#include "kit/dialogs/dialog_frames.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_handler.h"

#include "support/screenshot.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

namespace zarv::test {

class CreateOrderFixture : public AppointmentsFixture {
protected:
    static constexpr const char* kPricing = "/m25_new/sale_order_pricing_compute/";
    static constexpr const char* kGiftCard = "/m25_new/sale_order_gift_card_preview/";
    static constexpr const char* kCarrier = "/m25_new/sale_order_shipping_carrier_validate/";
    static constexpr const char* kPartners = "/m25_new/odoo/partner/list/";

    ~CreateOrderFixture() override
    {
        for (DialogRoute* route : kit.dialogs.openDialogs())
            delete route;
        drain();
    }

    static ItemModel item(const char* pk, const char* name, const char* code, double price, const char* type = "product")
    {
        ItemModel item;
        item.pk = QString::fromUtf8(pk);
        item.name = QString::fromUtf8(name);
        item.code = QString::fromUtf8(code);
        item.price = price;
        item.isForSale = true;
        item.itemTypeKey = QString::fromUtf8(type);
        return item;
    }
    void storeProducts(const QList<ItemModel>& items)
    {
        for (const ItemModel& product : items)
            ASSERT_TRUE(service().productBox()->put(BoxKey(*product.pk), product).ok());
    }
    /// The seeded products: a good at 11000 (code 501), a service (code SRV-502).
    void storeDefaultProducts()
    {
        storeProducts({item("p1", "Шампунь", "501", 11000), item("p2", "Үс будалт", "SRV-502", 120000, " Service ")});
    }

    static Customer person(qint64 id = fake::seed::partnerId, const char* name = "Бат-Эрдэнэ", Json extra = Json::object())
    {
        Customer customer;
        customer.id = QString::number(id);
        customer.name = QString::fromUtf8(name);
        customer.phone = QStringLiteral("99112233");
        customer.additionalData = Json{{"id", id}, {"odooUserId", id}, {"isPerson", true}};
        for (const auto& [key, value] : extra.items())
            customer.additionalData[key] = value;
        return customer;
    }
    static Customer company(qint64 id = 9901)
    {
        Customer customer = person(id, "Тезо ХХК");
        customer.additionalData["isPerson"] = false;
        return customer;
    }

    /// Opens the dialog through its entry; the submit is the list notifier's order creation.
    CreateOrderDialog* open()
    {
        notifier = std::make_shared<AppointmentListNotifier>(repository);
        auto keep = notifier;
        outcome = follow(showCreateOrderDialog(kit.dialogs, [keep](AppointmentOrderRequest request) -> QCoro::Task<bool> {
            ++submits;
            QCoro::Task<bool> creating = keep->createAppointmentOrder(std::move(request));
            co_return co_await std::move(creating);
        }));
        route = kit.dialogs.topDialog();
        DialogWindow::settle(route);
        drain();
        dialog = kit.window.findChild<CreateOrderDialog*>();
        return dialog;
    }

    /// The title-bar button of the dialog's action.
    QAbstractButton* actionButton() const
    {
        if (!route)
            return nullptr;
        for (QAbstractButton* button : route->findChildren<QAbstractButton*>())
            if (button->text() == QStringLiteral("Захиалга үүсгэх") && button->isVisible())
                return button;
        return nullptr;
    }
    bool actionEnabled() const
    {
        const std::optional<QList<DialogAction>> actions = handlerActions();
        return actions && !actions->isEmpty() && bool(actions->front().onTap);
    }
    std::optional<QList<DialogAction>> handlerActions() const
    {
        auto* frame = route ? qobject_cast<TitledDialogFrame*>(route->frame()) : nullptr;
        return frame && frame->handler() ? frame->handler()->actions() : std::nullopt;
    }
    void pressAction()
    {
        const std::optional<QList<DialogAction>> actions = handlerActions();
        ASSERT_TRUE(actions && !actions->isEmpty() && actions->front().onTap);
        actions->front().onTap();
        drain();
    }
    /// Lets the pricing debounce run out and waits for the requests to `path` to reach `count`.
    bool requestsReach(const char* path, int count)
    {
        return eventually([&] { return backend.requestsTo(QString::fromLatin1(path)).size() >= count; });
    }
    void afterDebounce()
    {
        clock.advance(std::chrono::milliseconds(400));
        drain();
    }
    /// Waits until no reply is outstanding for the dialog's pricing, gift card and carrier.
    bool quiet()
    {
        return eventually([&] {
            drain();
            return !dialog->isPricingLoading() && !dialog->isSubmitting();
        });
    }
    /// The customer and product chosen, the first pricing and the carrier check answered.
    void chooseCustomerAndProduct(const Customer& customer = person(), const QString& pk = QStringLiteral("p1"))
    {
        dialog->selectCustomer(customer);
        dialog->selectProduct(pk);
        afterDebounce();
        ASSERT_TRUE(requestsReach(kPricing, 1));
        ASSERT_TRUE(quiet());
    }

    /// Follows a task without a result: the flag turns true when it ends.
    static std::shared_ptr<bool> followDone(QCoro::Task<> task)
    {
        auto done = std::make_shared<bool>(false);
        [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await std::move(t);
            *flag = true;
        }(std::move(task), done);
        return done;
    }

    static int submits;
    std::shared_ptr<AppointmentListNotifier> notifier;
    std::shared_ptr<Outcome<bool>> outcome;
    QPointer<DialogRoute> route;
    QPointer<CreateOrderDialog> dialog;
};

inline int CreateOrderFixture::submits = 0;

} // namespace zarv::test
