#pragma once

// The catalogue dialogs as the cashier opens them: the template service's commands over the
// inventory's real registration, the kit's dialogs over the fixture's window, the cart, and
// the manual clock driven in small steps so that coroutines and real network replies meet.

#include "inventory_fixture.h"

#include "backend/domain/pos_service.h"
#include "features/cart/cart_feature.h"
#include "features/inventory/presentation/inventory_screens.h"
#include "features/purchases/domain/purchase_notifier.h"
#include "features/sale/sale_feature.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/navigation/screen_registry.h"
#include "kit/overlay/message_bar.h"

#include "support/kit_driver.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <functional>

namespace zarv::test {

class CatalogueDialogsFixture : public InventoryFixture {
protected:
    CatalogueDialogsFixture()
    {
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        dialogs.initialize(&window);
        getIt.registerSingleton<DialogService>(std::shared_ptr<DialogService>(&dialogs, [](DialogService*) {}));
        getIt.registerSingleton<CartBHService>(cart);
        getIt.registerSingleton<PosService>(pos);
        registerInventoryScreens(scope);
    }
    ~CatalogueDialogsFixture() override
    {
        for (DialogRoute* route : dialogs.openDialogs())
            delete route;
        QApplication::processEvents();
        templateForms() = TemplateForms{};
        ScreenRegistry::resetForTests();
        getIt.unregister<PosService>();
        getIt.unregister<CartBHService>();
        getIt.unregister<DialogService>();
    }

    static QirTemplateEvent core(const char* command)
    {
        return QirTemplateEvent{{QStringLiteral("template"), QStringLiteral("core")},
                                {QStringLiteral("command"), QString::fromLatin1(command)}};
    }
    /// Runs a template command as the sale module's bus delivers it, and lets the dialog
    /// settle; the dialog on top afterwards.
    DialogRoute* command(const char* name)
    {
        runTaskOrThrow(templates.onEvent(core(name)));
        DialogRoute* route = dialogs.topDialog();
        DialogWindow::settle(route);
        step(std::chrono::milliseconds(20));
        return route;
    }

    /// Moves the manual clock on by `by` in steps of 10 ms, letting the event loop run at each.
    void step(std::chrono::milliseconds by)
    {
        for (std::chrono::milliseconds done{0}; done < by; done += std::chrono::milliseconds(10)) {
            clock.advance(std::chrono::milliseconds(10));
            for (int i = 0; i < 3; ++i)
                QApplication::processEvents();
        }
    }
    /// Steps the clock until `done` (at most `limit` of clock time, and thirty seconds of real
    /// time for the replies to arrive and be stored: a whole catalogue takes several in the
    /// sanitized build on a busy machine); `each` runs after every step.
    bool stepUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20),
                   const std::function<void()>& each = {})
    {
        QElapsedTimer real;
        real.start();
        std::chrono::milliseconds moved{0};
        while (!done()) {
            if (moved >= limit && real.elapsed() > 30'000)
                return false;
            step(std::chrono::milliseconds(10));
            moved += std::chrono::milliseconds(10);
            if (each)
                each();
        }
        return true;
    }

    /// A saleable item.
    static ItemModel saleable(const QString& pk, const QString& name, const QString& barcode, double stock, double price = 1500)
    {
        ItemModel item;
        item.pk = pk;
        item.name = name;
        item.code = QStringLiteral("ITE") + pk;
        item.barcode = barcode;
        item.isForSale = true;
        item.itemTypeKey = QStringLiteral("product");
        item.price = price;
        item.totalQty = Number(stock);
        return item;
    }
    void storeSaleable(const QList<ItemModel>& items)
    {
        for (const ItemModel& item : items)
            storeItem(item);
        runTask(index->rebuild());
    }
    /// A purchase of `quantity` units of the stored product `pk` at 1000 each, accepted by
    /// the back-office, as the purchase screen registers it.
    void purchase(const QString& pk, double quantity)
    {
        InfoModel info;
        info.pk = QStringLiteral("17");
        info.companyBrc = QStringLiteral("B01");
        info.inventoryLocationId = QStringLiteral("12");
        ASSERT_TRUE(pos->setPosInfo(info).ok());
        PurchaseNotifier purchases(pos, sharedHttp, storage);
        purchases.setNoatType(QStringLiteral("vat_free"));
        purchases.addItem();
        const PurchaseLineRef line = purchases.state().purchaseItemList.last();
        line->itemId = pk;
        line->qty = quantity;
        line->priceUnit = 1000.0;
        purchases.calculateNoatAndTotal(line);
        CustomerSupplierModel supplier;
        supplier.pk = QStringLiteral("2002");
        supplier.name = QStringLiteral("Говь Трейд ХХК");
        ASSERT_TRUE(runTask(purchases.insertPurchase(nullptr, supplier, QStringLiteral("2025-03-07"), QStringLiteral("2025-03-20"),
                                                     QString()))
                        .success);
    }
    /// The title text of an open dialog.
    static QString titleOf(DialogRoute* route)
    {
        const auto* label = route ? route->findChild<QLabel*>(QStringLiteral("dialogTitle")) : nullptr;
        return label ? label->text() : QString();
    }
    std::optional<ItemModel> stored(const QString& pk) const
    {
        return storage->productBox()->get(BoxKey(pk));
    }
    qsizetype cartLines() const
    {
        const CartRef selected = cart->selectedCart();
        return selected ? selected->items.size() : 0;
    }

    DialogService dialogs;
    std::shared_ptr<PosService> pos = std::make_shared<PosService>(nullptr, storage);
    std::shared_ptr<CartBHService> cart = std::make_shared<CartBHService>(scope, storage);
    TemplateService templates{scope};
};

} // namespace zarv::test
