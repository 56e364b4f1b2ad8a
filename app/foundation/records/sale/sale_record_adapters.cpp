/*
 * Registers the store adapters of the sale records as one pack of types handed to registerEach,
 * and expands the shared record definitions for many of them.
 */
#include "foundation/records/sale/sale_record_adapters.h"

#include "foundation/records/sale/customer_supplier_model.h"
#include "foundation/records/sale/declaration_model.h"
#include "foundation/records/sale/freezone_passenger.h"
#include "foundation/records/sale/lines_model.h"
#include "foundation/records/sale/move_list_model.h"
#include "foundation/records/sale/pos_customer_model.h"
#include "foundation/records/sale/restaurant_order.h"
#include "foundation/records/sale/table_hive_model.h"
#include "foundation/records/sale/temp_cart_model.h"
#include "foundation/records/sale/transaction_sync_hive_model.h"

namespace zarv {

namespace {

// Folds over the types from left to right: each step stores its result in outcome and then tests
// it, and && skips the remaining types after a failure. If the third type is refused, the first
// two have been registered, the rest are not tried, and the third's error is returned.
template<StoredRecord... R>
Result<void, CodecError> registerEach(AdapterRegistry& registry)
{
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

// TableHiveModel expands this macro beside its own methods, and RestaurantOrder and TempCartModel
// define their operators by hand, so these three are not listed here.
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
