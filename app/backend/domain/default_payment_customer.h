#pragma once

#include <QtGlobal>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class ErpPartnerDirectory;

/// The reference of the company partner that receives an order's invoices when no other
/// payment customer is chosen.
inline constexpr const char* kDefaultPaymentCustomerRef = "Tezo000";

/// The partner id of the default payment customer: the first of up to 100 companies of the
/// appointment company matching "Tezo000" one of whose names (name, display name, or the
/// name or display name of its original partner) is that reference, ignoring case and
/// blanks around it, and whose id is above 0. None when there is none, when no partner
/// list is registered, or when the list fails (logged). The directory of the service
/// locator unless one is given.
QCoro::Task<std::optional<qint64>> resolveDefaultPaymentCustomerId(std::shared_ptr<ErpPartnerDirectory> directory = nullptr);

} // namespace zarv
