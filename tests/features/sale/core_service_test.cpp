/*
 * Checks how the core service loads categories and customers, and which loaders it installs in
 * ControllerCore. Data comes either from boxes in the local store, filled by the test, or from the
 * fake back-office, whose replies a test can override by method and path. The service's calls are
 * asynchronous tasks, run to their end by runTaskOrThrow, so a failure inside reaches the test as
 * an exception. ControllerCore and the service locator outlive each test, so what is registered
 * there has to be taken out again.
 */
#include "features/sale/sale_feature.h"

#include "backend/domain/pos_service.h"
#include "backend/network/api_service.h"
#include "backend/network/http_fixture.h"
#include "backend/network/http_service.h"
#include "foundation/runtime/service_locator.h"
#include "route_support.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace zarv;
using namespace zarv::test;

namespace {

/// The core service over the store in a temporary folder and the fake back-office on
/// loopback, paired and with a live token.
class CoreServiceTest : public HttpFixture {
protected:
    // The services are built in order of dependency: the HTTP service first, then the API over it,
    // then the POS service over that. Pairing and the token come before the core service is
    // created, so it starts out on a paired device.
    CoreServiceTest() : http(std::make_shared<HttpService>())
    {
        getIt.registerSingleton<HttpService>(http);
        api = std::make_shared<ApiService>(http, sharedService());
        pos = std::make_shared<PosService>(api, sharedService());
        pair();
        grantToken();
        core = std::make_unique<CoreService>(CoreService::Services{sharedService(), api, http, pos});
    }
    // The locator is shared between tests, so the entry is removed here to let the next
    // constructor register its own HTTP service.
    ~CoreServiceTest() override { getIt.unregister<HttpService>(); }

    void storeCategory(int n, const QString& name)
    {
        ItemCategoryModel category;
        // Pads the number to two digits so that keys sort as text in the same order as by number:
        // unpadded, "cat-10" would come before "cat-2". This holds up to 99.
        category.pk = QStringLiteral("cat-%1").arg(n, 2, 10, QLatin1Char('0'));
        category.name = name;
        ASSERT_TRUE(service().categoryBox()->put(BoxKey(*category.pk), category).ok());
    }
    QStringList categoryNames(int page, std::optional<QString> query = std::nullopt)
    {
        QStringList names;
        // Pages count from 0. A category without a name would be returned here as an empty string,
        // so it still counts in size() and the tests can tell whether the service dropped it.
        for (const ItemCategoryModel& c : runTaskOrThrow(core->syncCategories(page, QStringLiteral("product"), std::move(query))))
            names.append(c.name.value_or(QString()));
        return names;
    }

    // Members are destroyed in reverse order, so the core service, declared last, goes before the
    // services it was built from.
    std::shared_ptr<HttpService> http;
    std::shared_ptr<ApiService> api;
    std::shared_ptr<PosService> pos;
    std::unique_ptr<CoreService> core;
};

// 45 categories split into 20, 20 and 5. A page past the end is an empty list and not an error,
// which lets a caller page on until nothing comes.
TEST_F(CoreServiceTest, CategoriesComeInPagesOfTwenty)
{
    for (int n = 1; n <= 45; ++n)
        storeCategory(n, QStringLiteral("Ангилал %1").arg(n));
    EXPECT_EQ(categoryNames(0).size(), 20);
    EXPECT_EQ(categoryNames(0).first(), QStringLiteral("Ангилал 1"));
    EXPECT_EQ(categoryNames(1).size(), 20);
    EXPECT_EQ(categoryNames(2), QStringList({"Ангилал 41", "Ангилал 42", "Ангилал 43", "Ангилал 44", "Ангилал 45"}));
    EXPECT_TRUE(categoryNames(3).isEmpty());
}

// Only the stored name is lower-cased before comparing. A lower-case query therefore finds both
// spellings, while an upper-case query finds nothing, not even the name stored in that same
// spelling.
TEST_F(CoreServiceTest, TheNameIsLowerCasedTheQueryIsNot)
{
    storeCategory(1, QStringLiteral("СҮҮН БҮТЭЭГДЭХҮҮН"));
    storeCategory(2, QStringLiteral("сүүн бүтээгдэхүүн"));
    storeCategory(3, QStringLiteral("Талх"));
    // Has a key but no name. Four categories are stored in total and three come back.
    ItemCategoryModel unnamed;
    unnamed.pk = QStringLiteral("cat-x");
    ASSERT_TRUE(service().categoryBox()->put(BoxKey(*unnamed.pk), unnamed).ok());

    EXPECT_EQ(categoryNames(0, QStringLiteral("сүүн")).size(), 2);
    EXPECT_TRUE(categoryNames(0, QStringLiteral("СҮҮН")).isEmpty());
    EXPECT_EQ(categoryNames(0).size(), 3) << "categories without a name are dropped";
}

TEST_F(CoreServiceTest, CustomersAreKeptOnlyWhenActiveIsExactlyTrue)
{
    using Json = nlohmann::ordered_json;
    // Four forms of the flag: true, false, absent, and the text "true". Only the JSON boolean true
    // counts, so the text is refused just like a missing field.
    const Json data = Json::array({
        Json{{"pk", "1"}, {"name", "Идэвхтэй"}, {"is_active", true}},
        Json{{"pk", "2"}, {"name", "Идэвхгүй"}, {"is_active", false}},
        Json{{"pk", "3"}, {"name", "Тодорхойгүй"}},
        Json{{"pk", "4"}, {"name", "Текст"}, {"is_active", "true"}},
    });
    backend.overrideReply("POST", QStringLiteral("/b10/pos/customer_list/"), fake::okReply(Json{{"data", data}}));
    const QList<PosCustomerModel> customers = runTaskOrThrow(core->downloadCustomers());
    ASSERT_EQ(customers.size(), 1);
    EXPECT_EQ(customers.first().pk, QStringLiteral("1"));

    // The first override is removed so that the second reply for the same path is the one served.
    backend.clearOverrides();
    backend.overrideReply("POST", QStringLiteral("/b10/pos/customer_list/"), fake::okReply(Json{{"other", 1}}));
    EXPECT_THROW(runTaskOrThrow(core->downloadCustomers()), std::exception) << "no \"data\" list";
}

// With the link enabled, customers are read from the supplier box in the local store and converted
// to the customer type.
TEST_F(CoreServiceTest, WithTheErpLinkTheStoredPartnersAreTheCustomers)
{
    InfoModel info;
    info.isOdooEnabled = true;
    ASSERT_TRUE(pos->setPosInfo(info).ok());
    CustomerSupplierModel supplier;
    supplier.pk = QStringLiteral("s1");
    supplier.name = QStringLiteral("Говь Трейд");
    // This partner is a supplier and explicitly not a customer, and it is still listed: the flags
    // are carried over, not used as a filter.
    supplier.isSupplier = true;
    supplier.isCustomer = false;
    supplier.discount = Number(5);
    ASSERT_TRUE(service().supplierBox()->put(BoxKey(QStringLiteral("s1")), supplier).ok());

    const QList<PosCustomerModel> customers = runTaskOrThrow(core->downloadCustomers(true));
    ASSERT_EQ(customers.size(), 1);
    EXPECT_EQ(customers.first().name, QStringLiteral("Говь Трейд"));
    EXPECT_EQ(customers.first().isSupplier, true);
    EXPECT_EQ(customers.first().discount, 5.0);
    backend.clearRequests();
}

TEST_F(CoreServiceTest, InitInstallsTheLoadersAndEmptiesTheCustomers)
{
    // Puts one customer in first, so that the empty list after init() proves that it was cleared.
    ControllerCore::instance().setCustomers({PosCustomerModel{}});
    core->init();
    EXPECT_TRUE(ControllerCore::instance().customers().isEmpty());
    EXPECT_TRUE(ControllerCore::instance().syncCategories());
    EXPECT_TRUE(ControllerCore::instance().favouriteItemTabs());
    EXPECT_TRUE(ControllerCore::instance().downloadCustomers());
    EXPECT_TRUE(ControllerCore::instance().downloadDiscounts());
    EXPECT_TRUE(ControllerCore::instance().downloadDiscountDetail());
    // The loaders hold this test's service: none may outlive it.
    ControllerCore::instance().setSyncCategories({});
    ControllerCore::instance().syncFavouriteItemTabs({});
    ControllerCore::instance().setDownloadCustomers({});
    ControllerCore::instance().setDownloadDiscounts({});
    ControllerCore::instance().setDownloadDiscountDetail({});
}

} // namespace
