/*
 * Checks that one call registers the adapters of the system records under their fixed type ids,
 * and that adapters compare by the record they serve. The ids are part of the stored tags, so
 * changing one would make records already stored unreadable under it. Each name is compared with
 * what the adapter reports.
 */
#include "foundation/records/key_value_pair.h"
#include "foundation/records/system/system_record_adapters.h"
#include "foundation/records/system/user_model.h"

#include <gtest/gtest.h>

using namespace zarv;

TEST(SystemRecordAdapters, EveryTypeIdOnce)
{
    AdapterRegistry registry;
    ASSERT_TRUE(registerSystemRecordAdapters(registry).ok());

    struct Case {
        int typeId;
        const char* name;
    };
    const Case cases[] = {
        {0, "OAuthRespModel"},         {1, "DeviceInfoModel"},   {2, "ElysPrinterModel"},
        {3, "StorageModel"},           {4, "ScreenModel"},       {5, "CameraModel"},
        {6, "ScannerModel"},           {26, "UserModel"},        {32, "BankAccModel"},
        {49, "BankListModel"},         {52, "SettingsModel"},    {57, "InfoModel"},
        {58, "EposHealthCheckResponse"}, {59, "ReportByLoanPayments"}, {60, "ReportByInventoryItems"},
        {61, "Product"},               {62, "City"},             {63, "ElysDeviceModel"},
        {64, "PaymentConfigModel"},    {65, "TerminalModel"},    {67, "PrinterConfig"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto adapter = registry.adapterFor(c.typeId);
        ASSERT_TRUE(adapter);
        EXPECT_EQ(adapter->typeName(), c.name);
    }
    EXPECT_FALSE(registry.adapterFor(40)) << "KeyValuePair belongs to the kernel's registration";

    // A second registration in the same registry must fail. The message names 57, not the lowest
    // id 0, so it depends on which adapter is registered first.
    const auto again = registerSystemRecordAdapters(registry);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message, "There is already a TypeAdapter for typeId 57.");
}

TEST(SystemRecordAdapters, AdaptersOfOneRecordAreEqual)
{
    const RecordAdapterFor<UserModel> first;
    const RecordAdapterFor<UserModel> second;
    const RecordAdapterFor<KeyValuePair> other;
    // Two separate adapter objects for one record type are equal and must hash alike.
    EXPECT_TRUE(first == second);
    EXPECT_EQ(qHash(first), qHash(second));
    EXPECT_FALSE(first == other);
}
