/*
 * Hands an AdapterRegistry one RecordAdapterFor per system record, so that values of these types
 * can be written to and read from the store. The type list sits in the public function, and the
 * helper template walks it until a registration is refused.
 */
#include "qir_zarv_models/system/system_record_adapters.h"

#include "qir_zarv_models/system/bank_list_model.h"
#include "qir_zarv_models/system/city.h"
#include "qir_zarv_models/system/device_info_model.h"
#include "qir_zarv_models/system/epos_health_check_response.h"
#include "qir_zarv_models/system/info_model.h"
#include "qir_zarv_models/system/oauth_resp_model.h"
#include "qir_zarv_models/system/payment_config_model.h"
#include "qir_zarv_models/system/printer_config.h"
#include "qir_zarv_models/system/product.h"
#include "qir_zarv_models/system/report_by_loan_payments.h"
#include "qir_zarv_models/system/settings_model.h"
#include "qir_zarv_models/system/user_model.h"
#include "qir_zarv_models/system/broadcast_message_model.h"

namespace zarv {

namespace {

template<StoredRecord... R>
Result<void, CodecError> registerAll(AdapterRegistry& registry)
{
    // The && fold makes the registrations in list order. After a refusal the remaining types are
    // skipped and result carries the error, while the adapters before it stay in the registry as
    // far as this function goes.
    Result<void, CodecError> result;
    ((result = registerRecordAdapter<R>(registry), result.ok()) && ...);
    return result;
}

} // namespace

Result<void, CodecError> registerSystemRecordAdapters(AdapterRegistry& registry)
{
    return registerAll<InfoModel, OAuthRespModel, UserModel, BankListModel, BankAccModel, SettingsModel,
                       DeviceInfoModel, ElysPrinterModel, ElysDeviceModel, StorageModel, ScreenModel, CameraModel,
                       ScannerModel, EposHealthCheckResponse, ReportByInventoryItems, ReportByLoanPayments, Product,
                       PaymentConfigModel, City, TerminalModel, PrinterConfig>(registry);
}

// These lines and the registration list do not match one to one: BroadcastMessageModel and
// District appear only here, and EposHealthCheckResponse has its line in its own source file. A
// new record has to be considered for both lists.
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
