#pragma once

// The customers feature: the customer tab of the appointment activity (the ERP partners,
// paged and searched on the backend, their read-only detail) and the dialog that creates or
// edits an ERP partner, with the state citizen registry lookup of a Mongolian citizen. The
// partner record, its repository and the customer functions live below the features
// (foundation/records/sale/customer.h, backend/domain/appointment_customer_repository.h,
// backend/domain/customer_helpers.h), so that the appointment screens share them.
//
// Other features may use CustomerInsertDialog (the create-order dialog registers a new
// customer with it: CustomerInsertDialog::open).
#include "features/customers/presentation/customer_insert_dialog.h"

namespace zarv {

class ProviderScope;

/// Installs the customer tab CustomerListScreenV2 as the home's page HomePage::customers.
void registerCustomers(ProviderScope& session);

} // namespace zarv
