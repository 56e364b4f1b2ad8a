#pragma once

// The sale home over the real sale service, cart engine and store (SaleFixture), with the
// process-wide tab state reset around every test and the core controller's favourite and
// category loaders under the test's control.

#include "features/sale/presentation/favourites/qir_favourite_view.h"
#include "features/sale/presentation/home/dynamic_tab_view.h"
#include "features/sale/presentation/home/qir_main_tabbar.h"
#include "features/sale/presentation/home/qir_sale_home.h"
#include "features/sale/presentation/home/qir_sale_main_wrapper.h"
#include "features/sale/presentation/home/qir_sale_tabbar_state.h"
#include "features/sale/presentation/qir_main_sidebar.h"
#include "features/sale/presentation/qir_sale_cashier.h"

#include "features/sale/sale_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace zarv::test {

/// The events waiting on the process's bus: a publication shows here until the bus's
/// subscriber (when there is one) gets its turn of the event loop.
inline qsizetype pendingBusEvents()
{
    return static_cast<MethodChannelQirTemplate&>(QirTemplatePlatform::instance()).pendingCount();
}

/// A catalogue item as a shared record.
inline ItemRef catalogueItem(const QString& pk, const QString& name, double price = 1000.0,
                             std::optional<QString> category = std::nullopt)
{
    auto item = std::make_shared<ItemModel>();
    item->pk = pk;
    item->name = name;
    item->price = price;
    item->totalQty = Number(10);
    item->itemTypeKey = QStringLiteral("product");
    item->inventoryCategoryKey = std::move(category);
    return item;
}

/// A page record with `slots` filled by items "<pk>-<slot>".
inline FavouriteItemTabModel favouritePage(qint64 id, const QString& name, const QList<qint64>& slots)
{
    QList<FavouriteItemModel> models;
    for (qint64 slot : slots) {
        const QString pk = QStringLiteral("fav-%1-%2").arg(id).arg(slot);
        models.append(FavouriteItemModel{std::nullopt, std::make_shared<ItemModel>(*catalogueItem(pk, pk)), slot});
    }
    return FavouriteItemTabModel{id, name, models};
}

class SaleHomeFixture : public SaleFixture {
protected:
    SaleHomeFixture() { resetShared(); }
    ~SaleHomeFixture() override
    {
        delete home;
        KitWindow::settleEvents();
        resetShared();
    }
    static void resetShared()
    {
        QirSaleTabbarState::instance().resetForTest();
        ControllerCore::instance().syncFavouriteItemTabs({});
        ControllerCore::instance().setSyncCategories({});
        QirSaleCashier::setOpenFavourites({});
    }
    QirSaleTabbarState& state() { return QirSaleTabbarState::instance(); }

    /// The stored pages the tab strip loads at start.
    void storeFavourites(QList<FavouriteItemTabModel> pages)
    {
        ControllerCore::instance().syncFavouriteItemTabs(
            [pages]() -> QCoro::Task<QList<FavouriteItemTabModel>> { co_return pages; });
    }

    /// The sale home on the window, `size` large, settled.
    void openHome(QSize size = QSize(1366, 768))
    {
        sale->initSale(&window.window);
        window.window.resize(size);
        home = new QirSaleHome(scope, &window.window);
        home->setGeometry(QRect(QPoint(0, 0), size));
        home->show();
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            KitWindow::settleEvents();
    }
    DynamicTabView* tabView() const
    {
        QirSaleTabbar* page = home ? home->mainWrapper()->tabbar() : nullptr;
        return page ? page->tabView() : nullptr;
    }
    QStringList stripLabels() const
    {
        QStringList labels;
        for (const TabConfig& tab : tabView()->shownTabs())
            labels.append(tab.label);
        return labels;
    }
    QList<qint64> stripIds() const
    {
        QList<qint64> ids;
        for (const TabConfig& tab : tabView()->shownTabs())
            ids.append(tab.id);
        return ids;
    }
    QirMainSideBarType sidebarType() { return scope.read(qirSidebarProvider).sidebarType(); }

    QirSaleHome* home = nullptr;
};

} // namespace zarv::test
