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

namespace zarv {

namespace {

template<StoredRecord... R>
Result<void, CodecError> registerAll(AdapterRegistry& registry)
{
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

} // namespace zarv
