#pragma once

// The local customer registry of the POS activities but appointments: its notifier (the
// list, the selection and the notes of the back-office's customers, or of the ERP partners
// the sync stored while the ERP link is on). The screens that show it come with its
// registration.
#include "features/customer_registry/domain/customer_notifier.h"
