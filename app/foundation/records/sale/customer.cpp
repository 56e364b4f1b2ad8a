/*
 * Hands the text form and equality of both records, and the hash of Customer, to the shared record
 * helpers, so no field is named here.
 */
#include "foundation/records/sale/customer.h"

namespace zarv {

QString Customer::toString() const { return records::text(*this); }
bool Customer::operator==(const Customer& other) const { return records::equal(*this, other); }
size_t Customer::recordHash(size_t seed) const { return records::hash(*this, seed); }

QString CustomerPageResult::toString() const { return records::text(*this); }
bool CustomerPageResult::operator==(const CustomerPageResult& other) const { return records::equal(*this, other); }

} // namespace zarv
