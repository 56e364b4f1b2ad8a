#pragma once

/// The one table of the record store's boxes. Everything that lists boxes is derived from it:
/// the box definitions (boxDefinitions(), in row order: the order in which the store opens
/// them), StorageService's `Boxes` members, accessors and forEachBox, the order in which
/// harakiri wipes them, and the opening ladder's sets.
///
/// Each row is X(member, name, value type, wipe position, sealing, ladder):
/// - member: the member of StorageService::Boxes and the name of StorageService's accessor;
/// - name: the box's name, which is also its file name (in lower case): never change it;
/// - value type: V of the member's Box<V> (Value: settings or records without a stored form
///   read untyped; QString: texts; otherwise the record type);
/// - wipe position: the box's place in the order of harakiri (0 first), each used once;
/// - sealing: plain, sealed (every value), sealedOnceClear (every value, in a box that older
///   versions kept in clear: its clear records are sealed when it opens) or configSecrets (the
///   listed settings secrets);
/// - ladder: ordinary, criticalConfig (keeps its one readable record), irreplaceable (never
///   cleared by the ladder), unsentSales (salvaged record by record) or openOrders (salvaged
///   record by record; cleared and recreated only when nothing of it can be read).
///
/// Adding, removing or reordering rows changes what opens at start-up; the value type and
/// sealing of a row are part of its stored format.
#define ZARV_BOX_TABLE(X)                                                                                      \
    X(appBox, "app", Value, 0, plain, ordinary)                                                                \
    X(configBox, "config", Value, 1, configSecrets, ordinary)                                                  \
    X(infoBox, "pos_info", InfoModel, 2, sealed, ordinary)                                                     \
    X(elysDeviceBox, "elys", ElysDeviceModel, 5, plain, ordinary)                                              \
    X(selCompanyBox, "selected_company", Value, 3, plain, ordinary)                                            \
    X(authBox, "oauth", OAuthRespModel, 4, sealed, ordinary)                                                   \
    X(userBox, "USERS", UserModel, 6, sealedOnceClear, ordinary)                                               \
    X(purchaseItemBox, "purchase_item", Value, 7, plain, ordinary)                                             \
    X(branchBox, "branch", Value, 8, plain, ordinary)                                                          \
    X(productBox, "ITEMS", ItemModel, 9, plain, irreplaceable)                                                 \
    X(selectedKitchenCategory, "SELECTED_KITCHEN_CATEGORY", QString, 10, plain, ordinary)                      \
    X(selectedTekCategory, "SELECTED_TEK_CATEGORY", QString, 11, plain, ordinary)                              \
    X(declarationBox, "DECLARATION", DeclarationModel, 12, plain, ordinary)                                    \
    X(categoryBox, "CATEGORY", ItemCategoryModel, 13, plain, ordinary)                                         \
    X(supplierBox, "CUSTOMER", CustomerSupplierModel, 14, plain, ordinary)                                     \
    X(bankAccountBox, "BANK", BankAccModel, 15, plain, ordinary)                                               \
    X(transactionBox, "transaction", TransactionSyncHiveModel, 17, plain, unsentSales)                         \
    X(tableBox, "table", TableHiveModel, 16, plain, ordinary)                                                  \
    X(uomBox, "uom", UomModel, 18, plain, ordinary)                                                            \
    X(bankListBox, "bank_list", BankListModel, 23, plain, ordinary)                                            \
    X(itemTagBox, "item_tag", ItemTagModel, 19, plain, ordinary)                                               \
    X(hasVatPublicCategoryBox, "has_vat_public_category", PublicItemCategoryModel, 20, plain, ordinary)        \
    X(vatFreePublicCategoryBox, "vat_free_public_category", PublicItemCategoryModel, 21, plain, ordinary)      \
    X(vatZeroPublicCategoryBox, "vat_zero_public_category", PublicItemCategoryModel, 22, plain, ordinary)      \
    X(sectorBox, "sector", PosSectorModel, 24, plain, ordinary)                                                \
    X(settingsBox, "settings", SettingsModel, 25, plain, ordinary)                                             \
    X(tempCartBox, "temp_cart", TempCartModel, 26, plain, openOrders)                                          \
    X(failedCardTxn, "failed_card_txn", TransactionSyncHiveModel, 27, plain, unsentSales)                      \
    X(healthCheckBox, "epos_health_check", EposHealthCheckResponse, 28, plain, ordinary)                       \
    X(inventoryItemBox, "inventory_item", ReportByInventoryItems, 31, plain, ordinary)                         \
    X(loanPaymentBox, "loan_payment", ReportByLoanPayments, 32, plain, ordinary)                               \
    X(foodVouchersProductBox, "FOOD_VOUCHERS_PRODUCT", Product, 33, plain, ordinary)                           \
    X(meatProductBox, "MEAT_PRODUCT", Value, 34, plain, ordinary)                                              \
    X(cityBox, "CITY", City, 35, plain, ordinary)                                                              \
    X(printerBox, "PRINTER_CONFIG", PrinterConfig, 30, plain, criticalConfig)                                  \
    X(paymentConfigBox, "payment_config", PaymentConfigModel, 29, plain, criticalConfig)                       \
    X(favouriteItemBox, "FAVOURITE_ITEM", FavouriteItemTabModel, 36, plain, ordinary)                          \
    X(restaurantOrderBox, "restaurant_order", RestaurantOrder, 37, plain, ordinary)
