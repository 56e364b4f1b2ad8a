// The sale-order helpers of the appointment dialogs, the grouping of the table's rows and
// the default payment customer, with a partner list of the test's own.
#include "appointments_fixture.h"

#include "backend/domain/default_payment_customer.h"
#include "backend/domain/erp_partner.h"
#include "features/appointments/appointments_feature.h"
#include "features/appointments/domain/appointment_list_notifier.h"
#include "features/appointments/domain/appointment_list_state.h"
#include "features/appointments/domain/appointment_providers.h"
#include "features/appointments/domain/sale_order_helpers.h"
#include "features/authentication/authentication_feature.h"
#include "foundation/records/record.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;
namespace seed = zarv::fake::seed;

namespace {

// Leaves every other field at its default, so a helper's answer can depend only on the code and
// the price. A missing code and an empty one are separate cases.
ItemModel product(std::optional<QString> code, std::optional<double> price = std::nullopt)
{
    ItemModel item;
    item.code = std::move(code);
    item.price = price;
    return item;
}

// `linked` is the count the invoice itself claims, whatever number of listed orders carry it. No
// payment is set, which is why the group header is expected as unpaid.
InvoiceRecord consolidated(qint64 id, qint64 linked)
{
    return InvoiceRecord{.id = id, .name = QStringLiteral("INV/%1").arg(id), .paymentCode = "P1", .isConsolidated = true,
                         .linkedSaleOrderCount = linked, .amountTotalValue = 300};
}

// The order number is "S" before the id, so id "3" appears as "S3" in the header's order names.
AppointmentRecord orderWith(const char* id, QList<InvoiceRecord> invoices, std::optional<QString> paymentCustomer = QStringLiteral("Номин ХХК"))
{
    AppointmentRecord order;
    order.id = QString::fromLatin1(id);
    order.orderNo = QStringLiteral("S") + order.id;
    order.invoices = std::move(invoices);
    order.paymentCustomerName = std::move(paymentCustomer);
    return order;
}

/// The partner list as the ERP customers feature will give it: a page the test sets, and the
/// last question asked.
class ScriptedPartners final : public ErpPartnerDirectory {
public:
    // Writes the arguments into `asked` as company/limit/offset/search/kind, then answers with the
    // current `page`. The search text plays no part in the answer, so a test may offer near
    // matches that the caller has to sort out.
    QCoro::Task<std::optional<ErpPartnerPage>> getCustomers(qint64 companyId, qint64 limit, qint64 offset, QString search,
                                                            ErpPartnerKind kind) override
    {
        asked = QStringLiteral("%1/%2/%3/%4/%5").arg(companyId).arg(limit).arg(offset).arg(search).arg(int(kind));
        co_return page;
    }
    // Left empty, it stands for a list that could not be fetched, which differs from a page
    // without partners.
    std::optional<ErpPartnerPage> page{};
    QString asked{};
};

} // namespace

TEST(SaleOrderHelpersTest, ProductAndCustomerIds)
{
    // The id comes from the digits of the code, read as a number: "SRV-045" gives 45 without the
    // leading zero. A code with no digits, an empty one and a missing one give no id.
    const struct {
        std::optional<QString> code;
        std::optional<qint64> id;
    } products[] = {{"45", 45}, {"SRV-045", 45}, {" SRV ", std::nullopt}, {"", std::nullopt}, {std::nullopt, std::nullopt}};
    for (const auto& c : products)
        EXPECT_EQ(resolveProductId(product(c.code)), c.id) << c.code.value_or("<none>").toStdString();

    // The ids are tried in order: `id` in the additional data, then `odooUserId`, which may be
    // text, and last the customer's own id if it is a number. Here 17 wins over 23 and 9.
    EXPECT_EQ(resolveCustomerId({.id = "9", .additionalData = Json{{"id", 17}, {"odooUserId", 23}}}), 17);
    EXPECT_EQ(resolveCustomerId({.id = "9", .additionalData = Json{{"odooUserId", "23"}}}), 23);
    EXPECT_EQ(resolveCustomerId({.id = "9"}), 9);
    EXPECT_EQ(resolveCustomerId({.id = "abc"}), std::nullopt);

    // An empty name keeps its place, so the label begins with the separator; the other parts are
    // trimmed.
    EXPECT_EQ(customerLabel({.id = "9", .name = "", .phone = " 99112233 "}), QStringLiteral(" | 99112233"));
    EXPECT_EQ(customerLabel({.id = "9", .name = " Бат ", .additionalData = Json{{"code", " C-7 "}}}), QStringLiteral("Бат | C-7"));
    // A price of 0 is still a price and is shown, while the missing code leaves no separator
    // behind.
    EXPECT_EQ(productSelectionDescription(product(std::nullopt, 0)), QStringLiteral("0.00₮"));
    ItemModel named = product(QStringLiteral("SRV-045"), 15000);
    named.name = QStringLiteral(" Маникюр ");
    EXPECT_EQ(productLabel(named), QStringLiteral("Маникюр | SRV-045 | 15,000.00₮"));
    // The key counts as a service despite its spaces and capital letter, and a service never gets
    // shipping options here. The last check shows that a second argument of 0 turns them off for
    // other products too.
    named.itemTypeKey = QStringLiteral(" Service ");
    EXPECT_TRUE(lineIsServiceProduct(named));
    EXPECT_FALSE(shouldShowShippingOptions(named, 1));
    EXPECT_TRUE(shouldShowShippingOptions(product(QStringLiteral("1")), 1));
    EXPECT_FALSE(shouldShowShippingOptions(product(QStringLiteral("1")), 0));
}

TEST(SaleOrderHelpersTest, TheBookingTextCarriesTheTillsOwnOffsetSoTheMomentIsTheOnePicked)
{
    // The zone is process-wide state, so it is kept here and put back after the loop.
    const QByteArray saved = qgetenv("TZ");
    // New York stands twice because the offset must be that of the picked day, not of today:
    // -05:00 in January and -04:00 in July. Kolkata covers an offset that is not a whole hour.
    const struct {
        const char* zone;
        QDate day;
        const char* sent;
    } cases[] = {
        {"Asia/Ulaanbaatar", QDate(2026, 3, 5), "2026-03-05T09:08:00+08:00"},
        {"UTC", QDate(2026, 3, 5), "2026-03-05T09:08:00+00:00"},
        {"America/New_York", QDate(2026, 1, 5), "2026-01-05T09:08:00-05:00"},
        {"America/New_York", QDate(2026, 7, 5), "2026-07-05T09:08:00-04:00"}, // summer time
        {"Asia/Kolkata", QDate(2026, 3, 5), "2026-03-05T09:08:00+05:30"},
    };
    for (const auto& c : cases) {
        qputenv("TZ", c.zone);
        // Makes the C library read the changed TZ; without it the earlier zone could stay in
        // force.
        tzset();
        // The 59 seconds are dropped, not rounded up: 09:08:59 is sent as 09:08:00.
        const QString sent = toOdooDatetime(c.day, QTime(9, 8, 59));
        EXPECT_EQ(sent, QString::fromLatin1(c.sent)) << c.zone;
        // Read back, it is the moment picked on that till's clock.
        const std::optional<DateTime> read = DateTime::parse(sent);
        ASSERT_TRUE(read) << c.zone;
        const DateTime::Parts shown = read->toLocal().parts();
        EXPECT_EQ(QDate(shown.year, shown.month, shown.day), c.day) << c.zone;
        EXPECT_EQ(QTime(shown.hour, shown.minute), QTime(9, 8)) << c.zone;
    }
    // `qgetenv` gives an empty array for an unset variable, so the variable is removed again
    // rather than left behind empty.
    if (saved.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
}

TEST(SaleOrderHelpersTest, PricingLinesAndTheirReplies)
{
    // `item_id` is written even when null, whereas price and discount are left out unless they
    // carry a value.
    EXPECT_EQ(buildSaleOrderPricingLinePayload(5, 2).dump(), R"({"item_id":null,"product_id":5,"product_uom_qty":2.0})");
    // A price of 0 and a discount of 0.001 both count as nothing and are dropped; the next case
    // shows that 0.002 is already sent.
    EXPECT_EQ(buildSaleOrderPricingLinePayload(5, 1, QStringLiteral("1001"), 0.0, 0.001).dump(),
              R"({"item_id":"1001","product_id":5,"product_uom_qty":1.0})");
    EXPECT_EQ(buildSaleOrderPricingLinePayload(5, 1, std::nullopt, 100.0, 0.002).dump(),
              R"({"item_id":null,"product_id":5,"product_uom_qty":1.0,"price_unit":100.0,"discount":0.002})");

    // Numbers and numeric text are both read; unreadable text and null become 0 instead of an
    // error.
    EXPECT_DOUBLE_EQ(toDouble("12.5"), 12.5);
    EXPECT_DOUBLE_EQ(toDouble("abc"), 0);
    EXPECT_DOUBLE_EQ(toDouble(nullptr), 0);
    EXPECT_DOUBLE_EQ(toDouble(7), 7.0);

    const auto replyOf = [](const char* body) {
        GenericResponse response;
        response.body = QString::fromUtf8(body);
        return response;
    };
    // The payload is the object under `ret`. A body without it, or one that is not an object at
    // all, gives an empty object, so callers can look up keys without a check of their own.
    EXPECT_EQ(extractPricingPayload(replyOf("{}")), Json::object()) << "an offline reply";
    EXPECT_EQ(extractPricingPayload(replyOf(R"({"ret":{"a":1}})")), (Json{{"a", 1}}));
    EXPECT_EQ(extractPricingPayload(replyOf("[1]")), Json::object());

    // A null `taxes` falls through to `tax_detail`. There the bare 4 is skipped, the text "10" is
    // read as a number, and a name may come from `display_name` or `name`, leaving two taxes from
    // three entries.
    const QList<OrderLineTaxRecord> taxes = parseTaxesFromPricingLine(
        Json{{"taxes", nullptr}, {"tax_detail", Json::array({Json{{"display_name", "НӨАТ"}, {"amount", "10"}}, 4, Json{{"name", "НХАТ"}}})}});
    ASSERT_EQ(taxes.size(), 2);
    EXPECT_EQ(taxes[0], (OrderLineTaxRecord{.name = "НӨАТ", .amount = 10, .amountType = "", .taxProductCode = ""}));
    EXPECT_EQ(taxes[1].name, QStringLiteral("НХАТ"));
    // The null `price_total` gives way to `amount_total`, hence 30000, and the price is read from
    // text.
    EXPECT_EQ(SaleOrderPricingLineSnapshot::fromLineMap(Json{{"price_unit", "15000"}, {"price_total", nullptr}, {"amount_total", 30000}}),
              (SaleOrderPricingLineSnapshot{.priceUnit = 15000, .priceTotal = 30000}));
}

TEST(AppointmentGroupingTest, OrdersOnOneConsolidatedInvoiceStandTogetherUnderItsHeader)
{
    const InvoiceRecord shared = consolidated(8001, 2);
    // Orders 1 and 3 form the group, though in order 3 the shared invoice stands second. Order 4
    // stays alone because its invoice links a single order, and order 5 because its payment
    // customer is blank, even though it carries the shared invoice.
    const QList<AppointmentRecord> orders{
        orderWith("1", {shared}),
        orderWith("2", {}),
        orderWith("3", {InvoiceRecord{.id = 5}, shared}),
        orderWith("4", {consolidated(8002, 1)}),
        orderWith("5", {shared}, QStringLiteral("  ")),
    };
    const QList<AppointmentListItem> items = groupAppointments(orders);
    // The group stands where its first order stood, so order 3 moves ahead of order 2. The indexes
    // are given after that move and run 0 to 4 over the rows; the header takes none.
    const QList<AppointmentListItem> expected{
        AppointmentGroupHeaderItem{.invoiceName = "INV/8001", .paymentCode = "P1", .paymentStatus = PaymentLabel::unpaid, .amountTotal = 300,
                                   .linkedOrderCount = 2, .orderNames = {"S1", "S3"}, .paymentCustomerName = QStringLiteral("Номин ХХК")},
        AppointmentRowItem{.orderId = "1", .index = 0, .isGrouped = true},
        AppointmentRowItem{.orderId = "3", .index = 1, .isGrouped = true},
        AppointmentRowItem{.orderId = "2", .index = 2, .isGrouped = false},
        AppointmentRowItem{.orderId = "4", .index = 3, .isGrouped = false},
        AppointmentRowItem{.orderId = "5", .index = 4, .isGrouped = false},
    };
    EXPECT_EQ(items, expected);
}

TEST(AppointmentListStateTest, CopyWithClearsOnlyTheRangeAndTheErrorWhenGivenEmpty)
{
    const AppointmentListState state{.dateRange = AppointmentDateRange{QDate(2025, 3, 3), QDate(2025, 3, 9)}, .isLoading = true,
                                     .errorMessage = QStringLiteral("x")};
    // Passing `std::nullopt` through `with` means "set to empty", which is different from not
    // naming the field.
    const AppointmentListState cleared = copyWith(state, with(&AppointmentListState::errorMessage, std::nullopt));
    EXPECT_EQ(cleared.errorMessage, std::nullopt);
    EXPECT_TRUE(cleared.isLoading) << "a field not named keeps its value";
    EXPECT_TRUE(cleared.dateRange);
    EXPECT_EQ(copyWith(state, with(&AppointmentListState::dateRange, std::nullopt)).dateRange, std::nullopt);
}

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class AppointmentProvidersTest : public AppointmentsFixture {};

} // namespace

TEST_F(AppointmentProvidersTest, TheProvidersFollowTheListNotifierOfTheScope)
{
    ProviderScope scope;
    // The override goes in before the first read, so the list notifier is built on the fixture's
    // repository.
    scope.overrideWith(appointmentRepositoryProvider, std::make_shared<AppointmentRepositoryHandle>(AppointmentRepositoryHandle{repository}));
    AppointmentListNotifier& list = scope.read(appointmentListProvider);
    ASSERT_TRUE(eventually([&] { return !list.state().isLoading && list.state().total > 0; })) << "the provider starts the first load";
    const auto& ids = scope.read(filteredAppointmentIdsProvider);
    EXPECT_EQ(ids.state().value(0), QStringLiteral("130"));
    EXPECT_EQ(scope.read(appointmentGroupedItemsProvider).state().size(), 50);

    const auto byId = appointmentByIdProvider(scope, QStringLiteral("130"));
    const auto processing = appointmentProcessingProvider(scope, QStringLiteral("130"));
    ASSERT_TRUE(byId->state());
    EXPECT_EQ(byId->state()->orderNo, QStringLiteral("S00130"));
    // Counts calls to the listener, which is not called on subscribing: the count is still 0 after
    // another order has changed.
    int heard = 0;
    Subscription listening = byId->listen([&](const std::optional<AppointmentRecord>&) { ++heard; });
    // The second order in the list; the first is 130, the one being listened to.
    AppointmentRecord other = list.state().appointments.value(1);
    other.note = QStringLiteral("өөрчлөгдсөн");
    ASSERT_TRUE(list.replaceAppointment(other));
    EXPECT_EQ(heard, 0) << "another order changed";
    EXPECT_FALSE(processing->state());
    // The whole status update reaches the listener as a single change.
    ASSERT_TRUE(runTask(list.updateAppointmentStatus(*byId->state(), QStringLiteral("completed"))));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(byId->state()->appointmentStatus, QStringLiteral("completed"));
}

TEST_F(AppointmentProvidersTest, TheDefaultPaymentCustomerIsTheCompanyNamedTezo000)
{
    EXPECT_EQ(runTask(resolveDefaultPaymentCustomerId()), std::nullopt) << "no partner list registered";

    auto partners = std::make_shared<ScriptedPartners>();
    // Partner 0 has the right name but no usable id, and 31 only begins with it. Partner 32
    // matches through the display name of its original partner, with spaces and case ignored, and
    // wins over 33 because it comes first.
    partners->page = ErpPartnerPage{.partners = {{.id = "0", .name = "Tezo000"},
                                                 {.id = "31", .name = "Tezo0001"},
                                                 {.id = "32", .name = "ТЕЗО", .additionalData = Json{{"original_partner", Json{{"display_name", " TEZO000 "}}}}},
                                                 {.id = "33", .name = "Tezo000"}}};
    EXPECT_EQ(runTask(resolveDefaultPaymentCustomerId(partners)), 32);
    // The question is for company 2, the first 100 partners from offset 0, companies only.
    EXPECT_EQ(partners->asked, QStringLiteral("2/100/0/Tezo000/%1").arg(int(ErpPartnerKind::companies)));

    // From here on the calls pass no list, so the resolver has to find the registered one.
    getIt.registerSingleton<ErpPartnerDirectory>(partners);
    partners->page = ErpPartnerPage{.partners = {{.id = "31", .name = "Tezo0001"}}};
    EXPECT_EQ(runTask(resolveDefaultPaymentCustomerId()), std::nullopt);
    partners->page = std::nullopt;
    EXPECT_EQ(runTask(resolveDefaultPaymentCustomerId()), std::nullopt) << "a failed list";
    // The registry is shared beyond this test, so the entry is taken out again.
    getIt.unregister<ErpPartnerDirectory>();
}

TEST_F(AppointmentProvidersTest, ASignOutAndANewPairingStartTheOrderListAfreshThroughTheRegistration)
{
    ProviderScope scope;
    scope.overrideWith(appointmentRepositoryProvider, std::make_shared<AppointmentRepositoryHandle>(AppointmentRepositoryHandle{repository}));
    registerAppointments(scope);
    // Both hook maps must do the same work. The second round starts from the list the first one
    // reloaded, in the same scope.
    for (const auto* hooks : {&sessionExitHooks().invalidateSessionLists, &pairingListInvalidations()}) {
        SCOPED_TRACE(hooks == &pairingListInvalidations() ? "pairing" : "session exit");
        ASSERT_TRUE(hooks->count(QStringLiteral("appointments")));
        AppointmentListNotifier& list = scope.read(appointmentListProvider);
        ASSERT_TRUE(eventually([&] { return !list.state().isLoading && list.state().total > 0; }));
        // Gives the hook a search text to clear, so the empty text below is not just the initial
        // one.
        list.setSearchText(QStringLiteral("S0012"));
        ASSERT_TRUE(eventually([&] { return !list.state().isLoading; }));

        // The checks follow without a wait: the hook has to empty the list before it returns, and
        // `list` must remain the same live notifier.
        hooks->at(QStringLiteral("appointments"))();

        EXPECT_TRUE(list.state().appointments.isEmpty());
        EXPECT_EQ(list.state().searchText, QString());
        EXPECT_EQ(list.state().total, 0);
        runTask(list.loadAppointments());
        EXPECT_GT(list.state().total, 0) << "the next showing loads again";
    }
    // The hook maps outlive the local `scope`, so the entries registered for it are removed before
    // it goes.
    sessionExitHooks().invalidateSessionLists.erase(QStringLiteral("appointments"));
    pairingListInvalidations().erase(QStringLiteral("appointments"));
}
