/*
 * Sets up what a purchase test needs and gives it short ways to act and look. The constructor
 * builds the product service on the storage, HTTP, API and user objects that SplitListFixture
 * supplies, writes the till's data, registers the feature in the scope and then empties the
 * request log. A test signs in, adds lines through the scope's notifier, and reads results from
 * the product box or the recorded requests. The helpers share that state, so earlier calls in a
 * test affect later ones.
 */
#pragma once

// A paired terminal of branch "B01" (stock location "12" "Төв агуулах", VAT 10 %) against the
// fake back-office on loopback, with a real store, a window with toasts and dialogs, the
// feature's real registration in a session scope, two stored suppliers and a customer, and
// the stored products: 1001 "Талх" (stock 5), 1002 "Сүү" (no stock figure), the service
// 1003 and 1004 that is not bought; all for sale.

#include "backend/domain/pos_service.h"
#include "backend/domain/product_service.h"
#include "backend/domain/user_service.h"
#include "backend/state/user_notifier.h"
#include "features/purchases/domain/purchase_notifier.h"
#include "features/purchases/purchases_feature.h"
#include "kit/navigation/screen_registry.h"
#include "support/screenshot.h"
#include "support/split_list_fixture.h"

namespace zarv::test {

inline const QString kInsertPath = QStringLiteral("/m25_new/purchase_insert/");
inline const QString kListPath = QStringLiteral("/m20/purchase_list/");

class PurchasesFixture : public SplitListFixture {
protected:
    // The store helpers are void functions because ASSERT_TRUE returns from the function it stands
    // in, which a constructor does not accept. A failed store ends its helper alone and the
    // constructor runs on, but GoogleTest then skips the test body.
    PurchasesFixture()
    {
        getIt.registerSingleton<StorageService>(m_service);
        products = std::make_shared<ProductService>(m_service, sharedHttp, sharedApi, users);
        getIt.registerSingleton<ProductService>(products);
        storePosInfo();
        storePartners();
        storeProducts();
        registerPurchases(scope);
        // Drops whatever the setup sent, so that index 0 in sentHdr is the test's own first
        // request to a path.
        backend.clearRequests();
    }
    // Runs before `products` and the base members are destroyed, so they still exist while their
    // entries are removed. Three of the five types are taken out here although this constructor
    // does not register them.
    ~PurchasesFixture() override
    {
        getIt.unregister<ProductService>();
        getIt.unregister<UserService>();
        getIt.unregister<PosService>();
        getIt.unregister<StorageService>();
        getIt.unregister<ApiService>();
    }

    void storePosInfo()
    {
        InfoModel info;
        info.pk = QStringLiteral("17");
        info.companyBrc = QStringLiteral("B01");
        info.vatRate = 10.0;
        info.inventoryLocationId = QStringLiteral("12");
        info.inventoryLocationName = QStringLiteral("Төв агуулах");
        ASSERT_TRUE(pos->setPosInfo(info).ok());
    }
    // Customers and suppliers share one box and are told apart by isSupplier, not by the code:
    // 2002 is a supplier although its code begins with CUS.
    void storePartners()
    {
        const auto partner = [](const char* pk, const char* name, const char* code, bool supplier) {
            CustomerSupplierModel p;
            p.pk = QString::fromLatin1(pk);
            p.name = QString::fromUtf8(name);
            p.systemCode = QString::fromLatin1(code);
            p.isSupplier = supplier;
            return p;
        };
        auto box = service().supplierBox();
        ASSERT_TRUE(box->put(BoxKey(QStringLiteral("2002")), partner("2002", "Говь Трейд ХХК", "CUS000002", true)).ok());
        ASSERT_TRUE(box->put(BoxKey(QStringLiteral("2003")), partner("2003", "Эрдэнэт Хүнс ХК", "SUP000001", true)).ok());
        ASSERT_TRUE(box->put(BoxKey(QStringLiteral("2001")), partner("2001", "Мөнх-Эрдэнэ", "CUS000001", false)).ok());
    }
    void storeProducts()
    {
        const auto item = [](const char* pk, const char* name, const char* type, bool forPurchase, std::optional<Number> qty) {
            ItemModel i;
            i.pk = QString::fromLatin1(pk);
            i.name = QString::fromUtf8(name);
            i.code = QStringLiteral("ITE") + QString::fromLatin1(pk);
            i.barcode = QStringLiteral("86500") + QString::fromLatin1(pk);
            // For 1001 the main barcode is "865001001" and this further one "777001001", so a test
            // can tell which of the two found the product.
            i.barcodes = QList<ValueMap>{ValueMap{{QStringLiteral("barcode"), Value(QStringLiteral("77700") + QString::fromLatin1(pk))}}};
            i.itemTypeKey = QString::fromLatin1(type);
            i.isForPurchase = forPurchase;
            i.isForSale = true;
            i.totalQty = qty;
            return i;
        };
        auto box = service().productBox();
        ASSERT_TRUE(box->put(BoxKey(QStringLiteral("1001")), item("1001", "Талх", "product", true, Number(5))).ok());
        ASSERT_TRUE(box->put(BoxKey(QStringLiteral("1002")), item("1002", "Сүү", "product", true, std::nullopt)).ok());
        ASSERT_TRUE(box->put(BoxKey(QStringLiteral("1003")), item("1003", "Угаалга", "service", true, std::nullopt)).ok());
        ASSERT_TRUE(box->put(BoxKey(QStringLiteral("1004")), item("1004", "Бэлэг", "product", false, std::nullopt)).ok());
    }
    /// The stored stock figure of a product; none when absent.
    std::optional<double> storedQty(const char* pk)
    {
        const std::optional<ItemModel> item = service().productBox()->get(BoxKey(QString::fromLatin1(pk)));
        // A missing product and one without a figure give the same empty result: 1002 and an
        // unknown pk look alike here.
        if (!item || !item->totalQty)
            return std::nullopt;
        return item->totalQty->toReal();
    }
    /// Signs in the manager or a cashier.
    void signIn(bool manager)
    {
        UserModel user;
        user.pk = manager ? QStringLiteral("301") : QStringLiteral("302");
        user.name = QStringLiteral("Сараа");
        user.userLevel = manager ? QStringLiteral("manager") : QStringLiteral("cashier");
        scope.read(userNotifierProvider).setCurrentUser(user);
    }

    PurchaseNotifier& purchases() { return scope.read(purchaseNotifierProvider); }
    CustomerSupplierModel supplier(const char* pk)
    {
        for (const CustomerSupplierModel& s : users->getSuppliers())
            if (s.pk == QString::fromLatin1(pk))
                return s;
        // A non-fatal failure, since ASSERT cannot stand in a function that returns a value; the
        // test goes on with an empty model.
        ADD_FAILURE() << "no supplier " << pk;
        return {};
    }
    /// Adds a line of `qty` × `price` of product `pk`, computed as the table does.
    PurchaseLineRef addLine(const char* pk, double qty, double price)
    {
        purchases().addItem();
        PurchaseLineRef line = purchases().state().purchaseItemList.last();
        line->itemId = QString::fromLatin1(pk);
        line->qty = qty;
        line->priceUnit = price;
        purchases().calculateNoatAndTotal(line);
        // Reads the list again instead of returning `line`, so the caller gets what the state
        // holds after the calculation, even if that put another object there.
        return purchases().state().purchaseItemList.last();
    }

    /// The body's "hdr" of the `index`-th request to `path`.
    nlohmann::ordered_json sentHdr(const QString& path, qsizetype index = 0)
    {
        const QList<fake::RecordedRequest> sent = backend.requestsTo(path);
        if (index >= sent.size()) {
            ADD_FAILURE() << "no request " << index << " to " << path.toStdString();
            return {};
        }
        // A JSON object without "hdr" gives a null value, while a body that is not JSON makes
        // parse throw.
        return nlohmann::ordered_json::parse(sent.at(index).body.toStdString())["hdr"];
    }
    std::shared_ptr<ProductService> products;
};

} // namespace zarv::test
