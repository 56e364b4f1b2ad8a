/*
 * Holds the two page factories in one record for the whole process; registering again replaces the
 * earlier factory.
 */
#include "features/payments/presentation/payment_pages.h"

namespace zarv::PaymentPages {

namespace {

struct Registered {
    PaymentPageFactory type;
    PaymentPageFactory complete;
};

Registered& registered()
{
    // Created on first use, so registration works even during static initialisation. Returned
    // references point into this record and show later registrations.
    static Registered pages;
    return pages;
}

} // namespace

void registerTypePage(PaymentPageFactory factory)
{
    registered().type = std::move(factory);
}

void registerCompletePage(PaymentPageFactory factory)
{
    registered().complete = std::move(factory);
}

bool hasTypePage()
{
    return static_cast<bool>(registered().type);
}

const PaymentPageFactory& typePage()
{
    return registered().type;
}

const PaymentPageFactory& completePage()
{
    return registered().complete;
}

void resetForTests()
{
    registered() = Registered{};
}

} // namespace zarv::PaymentPages
