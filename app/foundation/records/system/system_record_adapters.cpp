/*
 * Registers an adapter for each listed stored record type and holds the definitions of several
 * system records. The two lists differ: UserModel is registered here but defined in its own
 * source, while BroadcastMessageModel and District are defined here and not registered by this
 * list.
 */
#include "foundation/records/system/system_record_adapters.h"

#include "foundation/records/system/bank_list_model.h"
#include "foundation/records/system/broadcast_message_model.h"
#include "foundation/records/system/city.h"
#include "foundation/records/system/device_info_model.h"
#include "foundation/records/system/epos_health_check_response.h"
#include "foundation/records/system/info_model.h"
#include "foundation/records/system/oauth_resp_model.h"
#include "foundation/records/system/payment_config_model.h"
#include "foundation/records/system/printer_config.h"
#include "foundation/records/system/product.h"
#include "foundation/records/system/report_by_loan_payments.h"
#include "foundation/records/system/settings_model.h"
#include "foundation/records/system/user_model.h"

namespace zarv {

namespace {

template<StoredRecord... R>
Result<void, CodecError> registerAll(AdapterRegistry& registry)
{
    // The fold runs left to right: each step stores its outcome, and the && stops at the first one
    // that is not ok, which is then returned. Nothing is rolled back: if UserModel is refused,
    // InfoModel and OAuthRespModel stay registered and BankListModel is not tried.
    Result<void, CodecError> result;
    ((result = registerRecordAdapter<R>(registry), result.ok()) && ...);
    return result;
}

} // namespace

Result<void, CodecError> registerSystemRecordAdapters(AdapterRegistry& registry)
{
    // The argument order is the registration order, so it decides which adapters are already in
    // place when one is refused.
    return registerAll<InfoModel, OAuthRespModel, UserModel, BankListModel, BankAccModel, SettingsModel,
                       DeviceInfoModel, ElysPrinterModel, ElysDeviceModel, StorageModel, ScreenModel, CameraModel,
                       ScannerModel, EposHealthCheckResponse, ReportByInventoryItems, ReportByLoanPayments, Product,
                       PaymentConfigModel, City, TerminalModel, PrinterConfig>(registry);
}

ZARV_RECORD_DEFINITIONS(BankAccModel)
ZARV_RECORD_DEFINITIONS(BankListModel)

ZARV_RECORD_DEFINITIONS(BroadcastMessageModel)

ZARV_RECORD_DEFINITIONS(City)
ZARV_RECORD_DEFINITIONS(District)

ZARV_RECORD_DEFINITIONS(ElysPrinterModel)
ZARV_RECORD_DEFINITIONS(StorageModel)
ZARV_RECORD_DEFINITIONS(ScreenModel)
ZARV_RECORD_DEFINITIONS(CameraModel)
ZARV_RECORD_DEFINITIONS(ScannerModel)
ZARV_RECORD_DEFINITIONS(DeviceInfoModel)
ZARV_RECORD_DEFINITIONS(ElysDeviceModel)

ZARV_RECORD_DEFINITIONS(InfoModel)

ZARV_RECORD_DEFINITIONS(Product)

ZARV_RECORD_DEFINITIONS(ReportByLoanPayments)
ZARV_RECORD_DEFINITIONS(ReportByInventoryItems)

ZARV_RECORD_DEFINITIONS(SettingsModel)

} // namespace zarv
