/*
 * Registers the sale adapters in an empty registry, checks that each listed type id leads to an
 * adapter with the expected type name, and registers them again to see the refusal.
 */
#include "sale_test_support.h"

using namespace zarv;
using namespace zarv::test;

TEST(SaleRecordAdapters, RegistersEveryTypeIdOnce)
{
    AdapterRegistry registry;
    ASSERT_TRUE(registerSaleRecordAdapters(registry).ok());
    struct Case {
        int typeId;
        const char* name;
    };
    const Case cases[] = {
        {27, "CustomerSupplierModel"}, {28, "FreezonePassenger"}, {30, "DeclarationModel"},
        {34, "TransactionSyncHiveModel"}, {35, "LinesModel"}, {36, "PassengerModel"},
        {37, "PaymentLinesModel"}, {38, "TableHiveModel"}, {46, "MoveListModel"},
        {53, "CartItemModel"}, {54, "TempCartModel"}, {73, "RestaurantOrder"},
        {74, "PosCustomerModel"}, {75, "ControlOperations"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto adapter = registry.adapterFor(c.typeId);
        // The adapter is dereferenced next, so a missing one has to end the test here.
        ASSERT_TRUE(adapter);
        EXPECT_EQ(adapter->typeName(), QString::fromLatin1(c.name));
    }
    // A second registration is refused, not silently replaced.
    const auto again = registerSaleRecordAdapters(registry);
    ASSERT_FALSE(again.ok());
    // All fourteen ids are taken by now; the error names 27, the lowest of them.
    EXPECT_EQ(again.error().message, QStringLiteral("There is already a TypeAdapter for typeId 27."));
}
