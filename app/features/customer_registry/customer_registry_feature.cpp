/*
 * Connects the customer registry to the features that use it, by filling hooks and registries they
 * read from. The booking picker and the loan picker both go through the session's
 * CustomerNotifier, so they work on the same list: the first by way of RegistryCustomerSource, the
 * second by a reload. The hooks keep a pointer or reference to the session and depend on its
 * lifetime.
 */
#include "features/customer_registry/customer_registry_feature.h"

#include "features/customer_registry/presentation/add_customer_screen.h"
#include "features/customer_registry/presentation/customer_desktop_screen.h"
#include "features/customer_registry/presentation/customer_note_add.h"
#include "features/payments/payments_feature.h"
#include "features/sale/sale_feature.h"
#include "foundation/notifiers/provider_scope.h"
#include "kit/controls/custom_date_time_guest_picker.h"
#include "kit/navigation/feature_registry.h"
#include "kit/navigation/screen_registry.h"

namespace zarv {

namespace {

/// The registry as the booking picker reads it.
class RegistryCustomerSource : public CustomerListSource {
public:
    explicit RegistryCustomerSource(ProviderScope& session) : m_session(session) {}

    QList<PosCustomerModel> customerList() const override { return notifier().state().customers; }
    Subscription listenToCustomers(std::function<void()> onChange) override
    {
        // The new state is not handed on: the callback only signals a change, and the list is then
        // read through customerList().
        return notifier().listen([onChange = std::move(onChange)](const CustomerState&) {
            if (onChange)
                onChange();
        });
    }
    QCoro::Task<> downloadCustomers() override { return notifier().downloadCustomers(); }

private:
    // Looked up on each call, so building the source reads nothing from the session yet.
    CustomerNotifier& notifier() const { return m_session.read(customerNotifierProvider); }

    ProviderScope& m_session;
};

/// The registry's list after a reload, for the loan picker.
QCoro::Task<QList<PosCustomerModel>> reloadedCustomers(ProviderScope* session)
{
    CustomerNotifier& notifier = session->read(customerNotifierProvider);
    // The reload returns no list, so it is read from the state afterwards. After a failed load
    // that is the list from before, which the notifier puts back.
    co_await notifier.downloadCustomers();
    co_return notifier.state().customers;
}

} // namespace

void registerCustomerRegistry(ProviderScope& session)
{
    // This factory is given its scope when the screen is made, unlike the hooks below, which
    // capture the session here.
    ScreenRegistry::registerSubScreen(Screen::customers,
                                      [](ProviderScope& scope, std::function<void()> back, QWidget* parent) -> QWidget* {
                                          return new CustomerDesktopScreen(scope, std::move(back), parent);
                                      });
    // The session's scope lives as long as the process.
    templateForms().customer = [scope = &session](bool editable, std::shared_ptr<DialogHandler> handler,
                                                  std::optional<PosCustomerModel> customer) -> QWidget* {
        return new AddCustomerScreen(*scope, editable, std::move(handler), std::move(customer));
    };
    SaleService::registered(session)->screens().addCustomerNote = [scope = &session](const PosCustomerModel& customer) {
        CustomerNoteAdd::open(*scope, customer);
    };
    bookingCustomerSource() = std::make_shared<RegistryCustomerSource>(session);
    saleCompletionHooks().loadCustomers = [scope = &session] { return reloadedCustomers(scope); };
}

ZARV_FEATURE(customer_registry, registerCustomerRegistry)

} // namespace zarv
