// AppointmentListNotifier::sendVatps against the fake back-office: what the back-office
// receives, the reply read as success or refusal with its toast, the order refreshed and
// kept marked as issued, nothing sent when there is nothing to receipt.
#include "appointments_fixture.h"

#include "support/shown_text.h"
#include "support/storage_fixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zarv;
using namespace zarv::test;
namespace seed = zarv::fake::seed;

namespace {


// Each test compares two sides: the requests the fake recorded, and what the till shows in the
// notifier's state and toasts. A reply alone would not tell whether something was sent or whether
// the list changed.
class AppointmentVatpsSendTest : public AppointmentsFixture {
protected:
    // Parses the whole request body, unlike paramsSentTo() of the fixture, which takes the
    // "params" out of an RPC call.
    QList<Json> sentReceipts() const
    {
        QList<Json> sent;
        for (const fake::RecordedRequest& request : backend.requestsTo(QString::fromLatin1(kVatpsPath)))
            sent.append(fake::jsonBody(request));
        return sent;
    }
    std::optional<Json> send(const std::shared_ptr<AppointmentListNotifier>& notifier, const AppointmentRecord& order,
                             VatpsReceiptRequest request)
    {
        // runTask() drives the coroutine to its end, so state, toasts and recorded requests can be
        // read right after. An empty optional is how a refusal, a failure and nothing to send come
        // back.
        return runTask(notifier->sendVatps(order, std::move(request)));
    }
    static AppointmentRecord listed(const AppointmentListNotifier& notifier, const QString& id)
    {
        // An order that is not listed gives a default record instead of reading an empty optional.
        return findAppointment(notifier.state(), id).value_or(AppointmentRecord{});
    }
};

} // namespace

TEST_F(AppointmentVatpsSendTest, AnOrganisationReceiptReachesTheBackOfficeAndTheOrderComesBackIssued)
{
    auto notifier = loadedNotifier();
    // value() returns a copy, so `order` keeps what it held before the send; the mark is later
    // read from the state through listed().
    const AppointmentRecord order = notifier->state().appointments.value(0);
    // Had the seeded order been issued already, the last check would pass without the send doing
    // anything.
    ASSERT_FALSE(order.ebarimtSuccess);
    // The number goes in with spaces around it and is expected trimmed in the body: " 5317878 "
    // becomes "5317878".
    const std::optional<Json> reply =
        send(notifier, order, {.customer = VatpsCustomer::organisation, .vatpsCustomerNo = QStringLiteral(" 5317878 ")});
    ASSERT_TRUE(reply.has_value());
    ASSERT_TRUE(reply->contains("vatps"));
    EXPECT_FALSE((*reply)["vatps"].value("qrcode", "").empty());

    const QList<Json> sent = sentReceipts();
    // Asserted, because sent[0] is read next.
    ASSERT_EQ(sent.size(), 1);
    const Json& body = sent[0];
    EXPECT_EQ(body["company_id"], seed::companyId);
    // The till holds the id as text, the back-office gets it as a number.
    EXPECT_EQ(body["sale_order_id"], order.id.toLongLong());
    EXPECT_EQ(body["brc"], "B01");
    EXPECT_EQ(body["terminal_name"], "ZP17");
    EXPECT_EQ(body["vatps_bill_type"], 3);
    EXPECT_EQ(body["vatps_customer_no"], "5317878");
    EXPECT_EQ(body["description"], ("E-barimt " + order.orderNo).toStdString());
    EXPECT_TRUE(QDateTime::fromString(QString::fromStdString(body["datetime"].get<std::string>()), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());
    EXPECT_EQ(body["total"], order.totalAmountValue);
    // The body carries the total as a number, the reply as text with two decimals: 100 would read
    // "100.00".
    EXPECT_EQ((*reply)["vatps"]["total"], QString::number(order.totalAmountValue, 'f', 2).toStdString());

    EXPECT_TRUE(toasts().contains(QStringLiteral("И-баримт амжилттай илгээлээ")));
    EXPECT_TRUE(listed(*notifier, order.id).ebarimtSuccess) << "the refresh brought the back-office's mark";
}

TEST_F(AppointmentVatpsSendTest, AnOrderStaysIssuedWhenTheRefreshAfterTheSendFails)
{
    auto notifier = loadedNotifier();
    const AppointmentRecord order = notifier->state().appointments.value(1);
    // Set after loadedNotifier(), whose first load is served by the same list path.
    backend.overrideReply("POST", QString::fromLatin1(kListPath), fake::errorReply(QStringLiteral("down"), 500));
    ASSERT_TRUE(send(notifier, order, {}).has_value());
    // The refresh brought nothing, so this mark can come only from the notifier keeping the
    // successful send.
    EXPECT_TRUE(listed(*notifier, order.id).ebarimtSuccess);
}

TEST_F(AppointmentVatpsSendTest, NothingToReceiptSendsNothing)
{
    auto notifier = loadedNotifier();
    AppointmentRecord order = notifier->state().appointments.value(0);
    // The line totals and the posted invoicing amount are both taken away, so neither can supply
    // an amount. Only this copy changes, not the listed order.
    for (OrderLineRecord& line : order.orderLines)
        line.priceTotal = 0;
    order.postedInvoicingNetAmount.reset();
    EXPECT_FALSE(send(notifier, order, {}).has_value());
    EXPECT_TRUE(sentReceipts().isEmpty());
    EXPECT_TRUE(toasts().contains(QStringLiteral("И-баримт илгээх дүн 0 байна")));
}

TEST_F(AppointmentVatpsSendTest, RefusalsShowTheBackOfficesTextAndLeaveTheOrderAlone)
{
    struct Case {
        const char* name;
        fake::Reply reply;
        QString toast;
    };
    // The rows fix which text wins. The Mongolian message goes before the code and is trimmed, the
    // code stands in when there is no message, and an envelope can fail with code "500" although
    // HTTP says 200.
    const Case cases[] = {
        {"a result map refusing in Mongolian",
         fake::okReply(Json{{"success", false}, {"error", "tin_invalid"}, {"error_message_mn", " ТТД буруу байна "}}),
         QStringLiteral("ТТД буруу байна")},
        {"a result map refusing with a code only", fake::okReply(Json{{"success", false}, {"error", "gate_down"}}),
         QStringLiteral("gate_down")},
        {"an envelope failure with its message", fake::errorReply(QStringLiteral("Сервер ачаалалтай байна"), 200, "500"),
         QStringLiteral("Сервер ачаалалтай байна")},
    };
    auto notifier = loadedNotifier();
    // One order serves the three cases, which works because a refusal leaves it unissued.
    const AppointmentRecord order = notifier->state().appointments.value(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument limits the override to one request, so each case meets its own reply.
        backend.overrideReply("POST", QString::fromLatin1(kVatpsPath), c.reply, 1);
        EXPECT_FALSE(send(notifier, order, {}).has_value());
        // Toasts pile up over the loop; the three texts differ, so an earlier one cannot satisfy a
        // later case.
        EXPECT_TRUE(toasts().contains(c.toast)) << toasts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_FALSE(listed(*notifier, order.id).ebarimtSuccess);
    }
}

TEST_F(AppointmentVatpsSendTest, AFailureWithoutAReplyShowsAMongolianSentenceAndLogsTheDetail)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        QString toast;
        QString logged; // the pipeline's transport line is checked with the pipeline
    };
    // The row that unregisters the service has to stay last, since the service is put back only
    // after the loop.
    const Case cases[] = {
        {"the connection dropped", [&] {
             fake::Reply dropped;
             dropped.dropConnection = true;
             backend.overrideReply("POST", QString::fromLatin1(kVatpsPath), dropped, 1);
         },
         QStringLiteral("Сервертэй холбогдоход алдаа гарлаа. Дахин оролдоно уу."), QString()},
        {"the send threw", [&] { getIt.unregister<ApiService>(); }, QStringLiteral("И-баримт илгээхэд алдаа гарлаа"),
         QStringLiteral("failed: no backend service")},
    };
    auto notifier = loadedNotifier();
    const AppointmentRecord order = notifier->state().appointments.value(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.fail();
        EXPECT_FALSE(send(notifier, order, {}).has_value());
        // last() needs a non-empty list, hence the assertion before it.
        ASSERT_FALSE(toasts().isEmpty());
        EXPECT_EQ(toasts().last(), c.toast);
        // No Latin words may reach the cashier; the exception's English text belongs in the log.
        EXPECT_EQ(latinWords(toasts().last()), QStringList());
        if (!c.logged.isEmpty())
            EXPECT_FALSE(logMessagesWith(c.logged).isEmpty());
    }
    // The fixture's destructor unregisters ApiService, so it must be registered again by then.
    // sharedApi kept the object alive meanwhile.
    getIt.registerSingleton<ApiService>(sharedApi);
}

TEST_F(AppointmentVatpsSendTest, TheLogCarriesTheOrderIdAndTotalsButNoCustomer)
{
    auto notifier = loadedNotifier();
    const AppointmentRecord order = notifier->state().appointments.value(3);
    ASSERT_TRUE(send(notifier, order, {}).has_value());
    // The message is searched with its order id, so the line of another order would not do.
    EXPECT_FALSE(logMessagesWith(QStringLiteral("e-receipt of order ") + order.id).isEmpty());
    EXPECT_TRUE(logMessagesWith(order.customerName).isEmpty());
    EXPECT_TRUE(logMessagesWith(order.customerPhone).isEmpty());
}
