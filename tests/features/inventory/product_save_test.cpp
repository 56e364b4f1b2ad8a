// The product save: the body the back-office receives, the images, a service's unit, the
// read-back into "ITEMS" with the index and the library refresh, and every way it fails.
#include "inventory_fixture.h"

#include "backend/settings/product_image_base.h"
#include "features/inventory/domain/product_save_form.h"

#include <QFile>

using namespace zarv;
using namespace zarv::test;

namespace {

class ProductSaveTest : public InventoryFixture {
protected:
    bool save(ProductUpsert upsert)
    {
        // Each save gets a fresh notifier, so nothing carries over between two saves except the
        // store, the index and the backend. It lives on the stack, which works because `runTask`
        // returns only when the save has ended.
        ProductsNotifier notifier(scope, catalogue());
        return runTask(notifier.upsertProduct(std::move(upsert)));
    }
    /// A picture on disk for the upload.
    QString pictureFile()
    {
        // The bytes are no real picture; the upload needs just a file that exists. The file object
        // closes on return, so the content is on disk before the caller uses the path.
        const QString path = m_dir.applicationSupport() + QStringLiteral("/new.png");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png bytes");
        return path;
    }
    std::optional<ItemModel> stored(const QString& pk) const { return storage->productBox()->get(BoxKey(pk)); }
};

TEST_F(ProductSaveTest, ANewProductIsSentInKeyOrderStoredIndexedAndShownInTheLibrary)
{
    // Forgets earlier requests, so that the counts and paths below cover this save alone.
    backend.clearRequests();
    ASSERT_TRUE(save(milk()));

    const std::vector<Json> sent = headersTo(kInsertPath);
    ASSERT_EQ(sent.size(), 1u);
    // The body is compared as text, which fixes the key order and the number format as well as the
    // values: a price of 1500 is sent as 1500.0, and the branch code comes last.
    EXPECT_EQ(sent[0].dump(),
              R"({"code":"ITE000001","name":"Сүү 1л","price":1500.0,"wholesale_price":0.0,"wholesale_qty":0.0,)"
              R"("cost_method":"average","uom_id":"3","inventory_category_id":"12","barcode":"8650001","description":"",)"
              R"("is_active":true,"is_for_sale":true,"item_type":"product","tags":[],"is_for_purchase":true,"brc":"B01"})");
    // The insert comes first and the read-back second, with no other request in between or after.
    EXPECT_EQ(pathsRequested(), (std::vector<QString>{kInsertPath, kReadBackPath}));
    EXPECT_EQ(toastTexts(), std::vector<QString>{QStringLiteral("Бараа амжилттай бүртгэгдлээ")});

    // The backend hands out the new key, so the test takes it from the request that reads the item
    // back.
    const QString pk = QString::fromStdString(headersTo(kReadBackPath).at(0).value("item_id", ""));
    const std::optional<ItemModel> item = stored(pk);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->name, QStringLiteral("Сүү 1л"));
    // The type is stored twice, as the key the backend uses and as the text shown to the user. The
    // category below is split in the same way.
    EXPECT_EQ(item->itemTypeKey, QStringLiteral("product"));
    EXPECT_EQ(item->itemType, QStringLiteral("Бараа"));
    EXPECT_EQ(item->uomId, QStringLiteral("3"));
    EXPECT_EQ(item->inventoryCategoryKey, QStringLiteral("12"));
    EXPECT_EQ(item->inventoryCategoryValue, QStringLiteral("Ундаа"));
    EXPECT_EQ(item->isForSale, true);
    // On sale at once: the rebuilt index finds it and the library reloads.
    const ItemRef found = index->getByBarcode(QStringLiteral("8650001"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->pk, pk);
    // One save asks for one reload of the library.
    EXPECT_EQ(libraryRefreshes(), 1);
}

TEST_F(ProductSaveTest, AnEditKeepsTheFlagsAndTheDescriptionTheFormDoesNotEdit)
{
    // A flag is looked up in the form's options first, then in the stored product, and is true
    // when neither has it. A null option counts as absent: in the last case `isForPurchase` is
    // null, so the product's false is sent.
    struct Case {
        const char* name;
        Json product;
        Json options = Json::object();
        bool isForSale = true;
        bool isForPurchase = true;
        std::string description;
    };
    const Case cases[] = {
        {"stored as not for sale", Json{{"pk", "1001"}, {"is_for_sale", false}, {"description", "Хөргөгчинд"}}, Json::object(),
         false, true, "Хөргөгчинд"},
        {"the form's flags win", Json{{"pk", "1001"}, {"is_for_sale", false}, {"is_for_purchase", false}},
         Json{{"isForSale", true}, {"isForPurchase", true}}, true, true, ""},
        {"flags absent on both", Json{{"pk", "1001"}}, Json::object(), true, true, ""},
        {"not for purchase", Json{{"pk", "1001"}, {"is_for_purchase", false}}, Json{{"isForPurchase", nullptr}}, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        ProductUpsert edit = milk();
        edit.productData = c.options;
        // The options replace the whole form data, so the product has to be added after them. The
        // other order would erase it.
        edit.productData["product"] = c.product;
        ASSERT_TRUE(save(edit));
        // The product's key is what makes this an edit: the request goes to the edit path, whereas
        // the same form without a key goes to the insert path.
        const std::vector<Json> sent = headersTo(kEditPath);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]["is_for_sale"], c.isForSale);
        EXPECT_EQ(sent[0]["is_for_purchase"], c.isForPurchase);
        EXPECT_EQ(sent[0]["description"], c.description);
        EXPECT_EQ(sent[0]["is_active"], true);
        // An edit adds the item's key as the very last field, after the branch code that ends an
        // insert.
        const std::vector<std::string> keys = keysOf(sent[0]);
        ASSERT_GE(keys.size(), 2u);
        EXPECT_EQ(keys[keys.size() - 2], "brc");
        EXPECT_EQ(keys.back(), "item_id");
        EXPECT_EQ(sent[0]["item_id"], "1001");
    }
    EXPECT_EQ(toastTexts().back(), QStringLiteral("Бараа амжилттай засагдлаа"));
}

TEST_F(ProductSaveTest, AnEditKeepsTheStoredStockWhenTheReadBackCarriesNone)
{
    // The till's stock of a synced item, lowered by sales since; the back-office's record of
    // the edit carries no stock figure.
    ItemModel synced;
    synced.pk = QStringLiteral("100005");
    synced.name = QStringLiteral("Бараа 5");
    synced.isForSale = true;
    synced.totalQty = Number(7);
    storeItem(synced);
    ProductUpsert edit = milk();
    edit.productData["product"] = Json{{"pk", "100005"}};
    ASSERT_TRUE(save(edit));
    // Makes sure the read-back took place. Without it the stock of 7 would still be there simply
    // because nothing had been written.
    ASSERT_FALSE(headersTo(kReadBackPath).empty());
    const std::optional<ItemModel> item = stored(QStringLiteral("100005"));
    ASSERT_TRUE(item);
    // The new name shows that the record was rewritten, and the stock of 7 that it was merged with
    // the stored one and not put in its place.
    EXPECT_EQ(item->name, QStringLiteral("Сүү 1л"));
    EXPECT_EQ(item->totalQty, Number(7));
}

TEST_F(ProductSaveTest, ASaveWhoseSessionEndsWhileItsRequestIsOutStoresTheRecordAndLeavesTheScopeAlone)
{
    for (const bool product : {true, false}) {
        SCOPED_TRACE(product ? "a product" : "a unit");
        const QString path = QString::fromLatin1(product ? kInsertPath : "/m25_new/item_uom_insert/");
        // The scope is on the heap so that the test can destroy it in the middle of a save. The
        // notifier was built with a reference to it and must not use that reference after the
        // reset.
        auto session = std::make_unique<ProviderScope>();
        const auto notifier = std::make_shared<ProductsNotifier>(*session, catalogue());
        backend.clearRequests();
        // Replies are held before the save starts; otherwise the answer could arrive while the
        // session is still there.
        backend.holdReplies(path);
        std::optional<bool> savedProduct;
        // The outer optional tells whether the call has finished, the inner one holds the key of
        // the saved unit. Both are checked before the key is used.
        std::optional<std::optional<QString>> savedUnit;
        // Only the chosen branch of the conditional is evaluated, so each round starts one save.
        // The result is written into a local optional, which outlives the task.
        QCoro::Task<> saving = product ? keepResult(notifier->upsertProduct(milk()), savedProduct)
                                       : keepResult(notifier->upsertUom(UomUpsert{.name = QStringLiteral("кг"),
                                                                                   .category = QStringLiteral("weight"),
                                                                                   .type = QStringLiteral("main_uom")}),
                                                    savedUnit);
        // The session may end only once the request has reached the backend. An earlier reset
        // would test a save that had not sent anything yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend.heldReplies(path) == 1; }, 5000));
        session.reset(); // a sign-out while the request is out
        backend.releaseHeld(path);
        runTask(std::move(saving));
        if (product) {
            // The save reports success and the record is in the store, though its session ended
            // before the reply came.
            EXPECT_EQ(savedProduct, true);
            const QString pk = QString::fromStdString(headersTo(kReadBackPath).at(0).value("item_id", ""));
            EXPECT_TRUE(stored(pk).has_value());
        } else {
            ASSERT_TRUE(savedUnit && *savedUnit);
            EXPECT_TRUE(storage->uomBox()->contains(BoxKey(**savedUnit)));
        }
    }
}

TEST_F(ProductSaveTest, TheFormsOptionalKeysAreSentOnlyWithAValue)
{
    ProductUpsert full = milk();
    // Five of these keys turn into fields of the body. `isCapitalTaxable` is false and is still
    // sent, because false is a value; `selectedInventoryCategory` adds no field of its own.
    full.productData = Json{{"vatType", "vat_zero"},          {"isCapitalTaxable", false},     {"publicCategoryValue", "77"},
                            {"barcodeValues", {"A", "B"}},    {"selectedTaxProductCode", "9"}, {"selectedInventoryCategory", {{"pk", "77"}}}};
    ProductUpsert empty = milk();
    // Null, an empty text and an empty list all count as no value, so none of these keys is sent.
    empty.productData = Json{{"vatType", nullptr}, {"isCapitalTaxable", nullptr}, {"publicCategoryValue", ""},
                             {"barcodeValues", Json::array()}, {"selectedTaxProductCode", nullptr}};
    backend.clearRequests();
    ASSERT_TRUE(save(full));
    ASSERT_TRUE(save(empty));
    const std::vector<Json> sent = headersTo(kInsertPath);
    ASSERT_EQ(sent.size(), 2u);
    const std::vector<std::string> keys = keysOf(sent[0]);
    // A plain insert has 16 fields, 15 before the branch code. The five optional ones go in
    // between, which makes 21, and the tail from index 15 holds those five and the branch code.
    ASSERT_EQ(keys.size(), 21u);
    const std::vector<std::string> tail(keys.begin() + 15, keys.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"vat_type", "is_capital_taxable", "public_inventory_category_id", "barcode_values",
                                              "tax_product_code_id", "brc"}));
    EXPECT_EQ(sent[0]["barcode_values"], Json::array({"A", "B"}));
    // Back to the 16 fields of a plain insert.
    EXPECT_EQ(keysOf(sent[1]).size(), 16u) << sent[1].dump();
}

TEST_F(ProductSaveTest, KeptImagesGoFirstAndANewOneIsUploadedIntoTheBranchsFolder)
{
    const QString picture = pictureFile();
    // Five kinds of entry: a bare name and an uploaded entry are kept, the latter by its `file`
    // since its name is null. The third has a path on disk and is uploaded. A number, as the file
    // or as the whole entry, is passed over.
    const Json images = Json::array({"a.png", Json{{"is_uploaded", true}, {"name", nullptr}, {"file", "b.png"}},
                                     Json{{"is_uploaded", false}, {"file", Json{{"path", picture.toStdString()}, {"name", "new.png"}}}},
                                     Json{{"is_uploaded", false}, {"file", 7}}, 12});
    struct Case {
        const char* name;
        bool uploadAccepted = true;
        bool branchStored = true;
        Json paths;
        // A refused upload still counts as one request, so it is not tried again. Without a branch
        // code no upload is attempted at all.
        int uploads = 1;
    };
    const Case cases[] = {
        {"uploaded", true, true, Json::array({"a.png", "b.png", "B01/new.png"})},
        {"upload refused", false, true, Json::array({"a.png", "b.png"})},
        {"no branch code: nothing goes to a shared folder", true, false, Json::array({"a.png", "b.png"}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The refusing route stays in place for the last case too, which does not matter there
        // because that case uploads nothing.
        if (!c.uploadAccepted)
            backend.route("POST", kUploadPath, [](const fake::RecordedRequest&) { return fake::Reply::json("{}", 500); });
        if (c.branchStored)
            setConfig(SettingsKey::brcCode, Value(QStringLiteral("B01")));
        else
            runTask(HiveManager::deleteKeyValue(service().configBox(), BoxKey(SettingsKey::brcCode)));
        backend.clearRequests();
        ProductUpsert upsert = milk();
        upsert.productData["imageList"] = images;
        ProductsNotifier notifier(scope, catalogue());
        runTask(notifier.upsertProduct(upsert));
        EXPECT_EQ(backend.requestsTo(kUploadPath).size(), qsizetype(c.uploads));
        const std::vector<Json> sent = headersTo(kInsertPath);
        ASSERT_EQ(sent.size(), 1u);
        // A refused upload does not stop the save: the product is sent with the pictures that were
        // kept. New pictures follow the kept ones and carry the branch code as their folder.
        EXPECT_EQ(sent[0]["picture_paths"], c.paths);
    }
}

TEST_F(ProductSaveTest, AServiceIsSavedWithTheFirstStoredUnitOfPieces)
{
    struct Case {
        const char* name;
        QList<std::pair<QString, QString>> units;
        std::optional<Json> sentUom; // none: nothing is sent
    };
    // With units 5 (weight), 6 and 7 (both unit), the service gets 6, the first of the right
    // category. Units without one of pieces refuse the save, while an empty store lets the form's
    // own unit 3 through.
    const Case cases[] = {
        {"weight then unit", {{"5", "weight"}, {"6", "unit"}, {"7", "unit"}}, Json("6")},
        {"no unit of pieces", {{"5", "weight"}}, std::nullopt},
        {"no unit stored", {}, Json("3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeUnits(c.units);
        backend.clearRequests();
        ProductUpsert service = milk();
        service.isProduct = false;
        const bool saved = save(service);
        const std::vector<Json> sent = headersTo(kInsertPath);
        // The refusal comes before any request. There is no body to look at, so the round ends
        // here once the error message has been checked.
        if (!c.sentUom) {
            EXPECT_FALSE(saved);
            EXPECT_TRUE(sent.empty());
            EXPECT_TRUE(toastTexts().back().startsWith(QStringLiteral("Алдаа: "))) << toastTexts().back().toStdString();
            continue;
        }
        EXPECT_TRUE(saved);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]["uom_id"], *c.sentUom);
        EXPECT_EQ(sent[0]["item_type"], "service");
    }
}

TEST_F(ProductSaveTest, TheReadBackIsNormalisedIntoTheStoredForm)
{
    // Each public category is stored under its key with a name and a code: 12 gives "Сүү" and
    // 2211, 40 gives "Эм" and 6011. The two sit in different boxes.
    storePublic(storage->hasVatPublicCategoryBox(), QStringLiteral("12"), QStringLiteral("Сүү"), QStringLiteral("2211"));
    storePublic(storage->vatZeroPublicCategoryBox(), QStringLiteral("40"), QStringLiteral("Эм"), QStringLiteral("6011"));
    struct Case {
        const char* name;
        Json record;
        // The checks may use assertions. A failed one leaves the function it stands in, and the
        // loop then goes on to the index check.
        std::function<void(const ItemModel&)> check;
    };
    const Case cases[] = {
        {"an unknown public category keeps its key and name",
         Json{{"pk", "9001"},
              {"barcode", "777001"},
              {"is_for_sale", true},
              {"item_type", {{"key", "service"}, {"value", "Үйлчилгээ"}}},
              {"uom", {{"key", "3"}}},
              {"public_inventory_category", {{"key", "77"}, {"value", "X"}}},
              {"cost_method", "average"}},
         [](const ItemModel& item) {
             EXPECT_EQ(item.itemTypeKey, QStringLiteral("service"));
             EXPECT_EQ(item.itemType, QStringLiteral("Үйлчилгээ"));
             EXPECT_EQ(item.uomId, QStringLiteral("3"));
             // No public category is stored under 77, so the key itself serves as the code and the
             // reply's text as the name.
             EXPECT_EQ(item.publicInventoryCategoryCode, QStringLiteral("77"));
             EXPECT_EQ(item.publicInventoryCategory, QStringLiteral("X"));
             // The record has no wholesale figures, so the form's 250 and 4 are stored. In the
             // next case the record has a price of 100, and that one wins over the form.
             EXPECT_EQ(item.wholeSalePrice, 250.0);
             EXPECT_EQ(item.wholeSaleQty, 4.0);
         }},
        {"stored categories give the code and the name",
         Json{{"pk", "9002"},
              {"barcode", "777002"},
              {"is_for_sale", true},
              {"wholesale_price", 100.0},
              {"vat_type", {{"key", "vat_zero"}, {"value", "НӨАТ 0%"}}},
              {"inventory_category", {{"key", "12"}, {"value", "Ундаа"}}},
              {"public_inventory_category", {{"key", "12"}, {"value", "old"}}},
              {"tax_product_code", {{"key", "40"}}},
              {"restaurant_category", {{"key", nullptr}}},
              {"picture_path", "B01/a.png"}},
         [](const ItemModel& item) {
             EXPECT_EQ(item.vatType, QStringLiteral("vat_zero"));
             EXPECT_EQ(item.inventoryCategoryKey, QStringLiteral("12"));
             EXPECT_EQ(item.inventoryCategoryValue, QStringLiteral("Ундаа"));
             // The stored category decides over the reply: the code becomes 2211, and the name
             // "Сүү" takes the place of "old".
             EXPECT_EQ(item.publicInventoryCategoryCode, QStringLiteral("2211"));
             EXPECT_EQ(item.publicInventoryCategory, QStringLiteral("Сүү"));
             ASSERT_TRUE(item.taxProductCode);
             EXPECT_EQ(item.taxProductCode->key, QStringLiteral("40"));
             // The value of a tax code is the code of the stored category with that key, here 6011
             // for key 40.
             EXPECT_EQ(item.taxProductCode->value, QStringLiteral("6011"));
             EXPECT_EQ(item.wholeSalePrice, 100.0);
             // A single `picture_path` becomes a list of one. The image address is the image base
             // followed by that path.
             EXPECT_EQ(item.picturePaths, QList<QString>{QStringLiteral("B01/a.png")});
             EXPECT_EQ(item.imagePath, productImageBase() + QStringLiteral("B01/a.png"));
         }},
        {"an unknown tax code has no value; a picture path with a scheme gives no address",
         Json{{"pk", "9003"},
              {"barcode", "777003"},
              {"is_for_sale", true},
              {"tax_product_code", {{"key", "41"}, {"value", "kept?"}}},
              {"picture_paths", {"https://elsewhere.example/x.png"}}},
         [](const ItemModel& item) {
             ASSERT_TRUE(item.taxProductCode);
             EXPECT_EQ(item.taxProductCode->key, QStringLiteral("41"));
             // The text sent along with the key is not kept: without a stored category for 41 the
             // value stays empty.
             EXPECT_FALSE(item.taxProductCode->value);
             EXPECT_FALSE(item.imagePath);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The routes stay registered with the backend after this round, so they capture a copy of
        // the record and not the loop's reference.
        const Json record = c.record;
        backend.route("POST", kInsertPath, [record](const fake::RecordedRequest&) {
            return fake::okReply(Json{{"data", {{"pk", record["pk"]}}}});
        });
        backend.route("POST", kReadBackPath, [record](const fake::RecordedRequest&) { return fake::okReply(Json{{"data", record}}); });
        ProductUpsert upsert = milk();
        // Both figures differ from the 0 that the plain form sends, so the checks can tell whether
        // the form or the record supplied a value.
        upsert.wholesalePrice = 250;
        upsert.wholesaleQty = 4;
        ASSERT_TRUE(save(upsert));
        const QString pk = QString::fromStdString(record["pk"].get<std::string>());
        const std::optional<ItemModel> item = stored(pk);
        ASSERT_TRUE(item);
        c.check(*item);
        // The barcode search goes through the index, so it proves that the saved item was indexed
        // and not just stored.
        const ItemRef found = index->getByBarcode(QString::fromStdString(record["barcode"].get<std::string>()));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->pk, pk);
    }
}

TEST_F(ProductSaveTest, ARefusalStoresNothingAndALocalFailureAfterTheInsertStillAnswersTrue)
{
    struct Case {
        const char* name;
        // An empty optional means the default reply set up in the loop: an insert that gives the
        // key 555, and a read-back that returns a valid item under it.
        std::optional<fake::Reply> insert;
        std::optional<fake::Reply> readBack{};
        bool closeItems = false;
        bool result = true;
        // An empty text stands for the local-failure warning, which is compared in full further
        // down.
        QString lastToast;
        bool stored = false;
    };
    // The outcome turns on the insert. If it is refused, the save answers false and shows the
    // reply's message, or its `error`, or a general text when it has neither. Once it is accepted,
    // the answer is true whatever happens to the read-back or the local store.
    const Case cases[] = {
        {"refused with a message", refusedReply(QStringLiteral("X")), std::nullopt, false, false, QStringLiteral("X")},
        {"refused without any text", fake::Reply::json(R"({"status_code":"error"})"), std::nullopt, false, false,
         QStringLiteral("Бараа бүртгэхэд алдаа гарлаа")},
        {"refused with the reply's error", fake::Reply::json(R"({"status_code":"error","error":"Код давхцсан"})"),
         std::nullopt, false, false, QStringLiteral("Код давхцсан")},
        {"accepted without an id", okReply(Json::object()), std::nullopt, false, true, QStringLiteral("Бараа амжилттай бүртгэгдлээ")},
        {"the read-back fails", std::nullopt, refusedReply(QStringLiteral("down")), false, true,
         QStringLiteral("Бараа амжилттай бүртгэгдлээ")},
        {"the read-back is not a record", std::nullopt, okReply(Json{{"data", Json::array()}}), false, true,
         QStringLiteral("Бараа амжилттай бүртгэгдлээ")},
        {"the item cannot be stored", std::nullopt, std::nullopt, true, true, QString()},
        {"the reply's id is not a text", okReply(Json{{"pk", Json{{"id", 555}}}}), std::nullopt, false, true, QString()},
        {"the read-back does not read as an item", std::nullopt, okReply(Json{{"data", {{"pk", "555"}, {"name", 5}}}}), false,
         true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both routes are set in every round, so a reply from an earlier case cannot leak into the
        // next.
        if (c.insert)
            answer(QString::fromLatin1(kInsertPath), *c.insert);
        else
            backend.route("POST", kInsertPath, [](const fake::RecordedRequest&) { return fake::okReply(Json{{"pk", "555"}}); });
        if (c.readBack)
            answer(QString::fromLatin1(kReadBackPath), *c.readBack);
        else
            backend.route("POST", kReadBackPath, [](const fake::RecordedRequest&) {
                return fake::okReply(Json{{"data", {{"pk", "555"}, {"name", "Сүү"}}}});
            });
        if (c.closeItems)
            storage->productBox()->close();
        // A closed box is not counted; its case leaves the loop before the count is compared.
        const qsizetype before = storage->productBox()->isOpen() ? storage->productBox()->count() : 0;
        backend.clearRequests();
        EXPECT_EQ(save(milk()), c.result);
        // Neither a refusal nor a later failure sends the insert a second time, which could create
        // the item twice.
        EXPECT_EQ(backend.requestsTo(kInsertPath).size(), 1);
        if (c.lastToast.isEmpty()) {
            // The back-office has the item: the warning says so in the manager's words (the
            // cause goes to the log), and the form closes.
            EXPECT_EQ(toastTexts().back(), QStringLiteral("Алдаа: Бүртгэл хадгалагдсан боловч энэ төхөөрөмжид шинэчлэгдсэнгүй. "
                                                          "Дараагийн татан авалтаар шинэчлэгдэнэ."));
            // The success message comes first and the warning follows it, so it is the last but
            // one.
            EXPECT_EQ(toastTexts()[toastTexts().size() - 2], QStringLiteral("Бараа амжилттай бүртгэгдлээ"));
            EXPECT_GT(logCount(QStringLiteral("❌ Exception in upsertProduct: ")), 0);
            if (c.closeItems)
                continue;
        }
        if (!c.lastToast.isEmpty())
            EXPECT_EQ(toastTexts().back(), c.lastToast);
        // An unchanged count shows that nothing was added under any key, and the next line rules
        // out the key 555 itself.
        EXPECT_EQ(storage->productBox()->count(), before);
        EXPECT_FALSE(storage->productBox()->contains(BoxKey(QStringLiteral("555"))));
    }
}

TEST(ProductSaveForm, PicturePathsOfAReplyAreJoinedOnlyWhenRelative)
{
    // Two dots inside a name, as in "a..b.png", are accepted; only a whole path step of two dots
    // leads out of the folder.
    for (const char* path : {"B01/a.png", "items/1001-a.png", "a..b.png"})
        EXPECT_TRUE(isRelativeStorePath(QString::fromUtf8(path))) << path;
    // Each entry breaks the rule in its own way: empty, blank, a leading slash, a network share, a
    // scheme, a drive letter, and a step to the parent at the start or in the middle.
    for (const char* path : {"", " ", "/etc/passwd", "\\\\host\\share\\x.png", "https://x.example/a.png", "C:/x.png", "../a.png",
                             "B01/../../a.png"})
        EXPECT_FALSE(isRelativeStorePath(QString::fromUtf8(path))) << path;
}

} // namespace
