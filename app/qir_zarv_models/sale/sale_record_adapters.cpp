/*
 * Hands an AdapterRegistry one RecordAdapterFor per sale record, each filed under that record's
 * storeTypeId. The public function only names the types; the helper template does the registering
 * and passes on the first refusal.
 */
#include "qir_zarv_models/sale/sale_record_adapters.h"

#include "qir_zarv_models/sale/customer_supplier_model.h"
#include "qir_zarv_models/sale/declaration_model.h"
#include "qir_zarv_models/sale/freezone_passenger.h"
#include "qir_zarv_models/sale/lines_model.h"
#include "qir_zarv_models/sale/move_list_model.h"
#include "qir_zarv_models/sale/pos_customer_model.h"
#include "qir_zarv_models/sale/restaurant_order.h"
#include "qir_zarv_models/sale/table_hive_model.h"
#include "qir_zarv_models/sale/temp_cart_model.h"
#include "qir_zarv_models/sale/transaction_sync_hive_model.h"

namespace zarv {

namespace {

template<StoredRecord... R>
Result<void, CodecError> registerEach(AdapterRegistry& registry)
{
    // The && fold runs left to right and stops once a registration is not ok, so outcome then
    // holds that error. Adapters registered before it are not taken back here.
    Result<void, CodecError> outcome{};
    ((outcome = registerRecordAdapter<R>(registry), outcome.ok()) && ...);
    return outcome;
}

} // namespace

Result<void, CodecError> registerSaleRecordAdapters(AdapterRegistry& registry)
{
    return registerEach<CustomerSupplierModel, FreezonePassenger, DeclarationModel, TransactionSyncHiveModel, LinesModel,
                        PassengerModel, PaymentLinesModel, TableHiveModel, MoveListModel, CartItemModel, TempCartModel,
                        RestaurantOrder, PosCustomerModel, ControlOperations>(registry);
}

// This list is separate from the registration list: TableHiveModel, CartItemModel, TempCartModel
// and RestaurantOrder are registered above but have no line here.
ZARV_RECORD_DEFINITIONS(CustomerSupplierModel)

ZARV_RECORD_DEFINITIONS(DeclarationModel)

ZARV_RECORD_DEFINITIONS(FreezonePassenger)
ZARV_RECORD_DEFINITIONS(PassengerModel)

ZARV_RECORD_DEFINITIONS(LinesModel)
ZARV_RECORD_DEFINITIONS(PaymentLinesModel)

ZARV_RECORD_DEFINITIONS(MoveListModel)

ZARV_RECORD_DEFINITIONS(ControlOperations)
ZARV_RECORD_DEFINITIONS(PosCustomerModel)

ZARV_RECORD_DEFINITIONS(TransactionSyncHiveModel)

} // namespace zarv
