#pragma once

#include "foundation/store/adapter_registry.h"
#include "foundation/store/value_codec.h"
#include "utilities/result.h"

namespace zarv {

/// Registers the adapters of the sale, cart, table, restaurant-order, customer and
/// passenger records into `registry`, in ascending type id: 27 CustomerSupplierModel,
/// 28 FreezonePassenger, 30 DeclarationModel, 34 TransactionSyncHiveModel, 35 LinesModel,
/// 36 PassengerModel, 37 PaymentLinesModel, 38 TableHiveModel, 46 MoveListModel,
/// 53 CartItemModel, 54 TempCartModel, 73 RestaurantOrder, 74 PosCustomerModel and
/// 75 ControlOperations. The records they nest from elsewhere (KeyValuePair, type 40, and
/// ItemModel, type 24) are registered with their own families. Stops at the first refusal.
Result<void, CodecError> registerSaleRecordAdapters(AdapterRegistry& registry = AdapterRegistry::global());

} // namespace zarv
