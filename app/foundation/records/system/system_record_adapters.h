#pragma once

#include "foundation/store/adapter_registry.h"
#include "foundation/store/value_codec.h"
#include "utilities/result.h"

namespace zarv {

/// Registers the adapters of the system records, in the start-up's order of type ids:
/// InfoModel 57, OAuthRespModel 0, UserModel 26, BankListModel 49, BankAccModel 32,
/// SettingsModel 52, DeviceInfoModel 1, ElysPrinterModel 2, ElysDeviceModel 63,
/// StorageModel 3, ScreenModel 4, CameraModel 5, ScannerModel 6,
/// EposHealthCheckResponse 58, ReportByInventoryItems 60, ReportByLoanPayments 59,
/// Product 61, PaymentConfigModel 64, City 62, TerminalModel 65, PrinterConfig 67.
/// KeyValuePair (40), which UserModel nests, is not among them. Stops at the first refusal.
Result<void, CodecError> registerSystemRecordAdapters(AdapterRegistry& registry = AdapterRegistry::global());

} // namespace zarv
