// The QPay and Android terminal strategies on their own: the QPay invoice created, checked and
// cancelled at the fake back-office (the services' mode taken from the environment, the
// stored branch code and access token, the Quick-QR routes chosen by the POS information),
// and the Android terminal's sale handed to the upload, also when the upload fails.
#include "qr_fixture.h"

#include "backend/payment_connectors/android_bridge/fl_droid_connection_platform.h"
#include "backend/payment_connectors/third_party/payment_log.h"
#include "backend/settings/settings_keys.h"
#include "features/payments/domain/card_payment.h"
#include "features/payments/domain/payment_dispatcher.h"
#include "features/payments/domain/terminal_strategies.h"
#include "foundation/log/log_writer.h"

#include "support/scripted_fl_droid_channel.h"

#include <QFile>

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;
using fl_droid_connection::FlDroidConnectionPlatform;
using fl_droid_connection::MethodChannelFlDroidConnection;

namespace {

// The Quick-QR routes are fixed: the check and the cancel get the invoice id in the request,
// whereas the plain routes carry the id at the end of the path.
constexpr const char* kQuickInvoicePath = "/m25_new/qpay_quick_qr/invoice/";
constexpr const char* kQuickCheckPath = "/m25_new/qpay_quick_qr/payment/check/";
constexpr const char* kQuickCancelPath = "/m25_new/qpay_quick_qr/cancel_invoice/";

// The strategies reach the terminal through a process-wide platform instance. The constructor puts
// one over a scripted channel in place, and the destructor takes it out again so that it does not
// outlive the test.
class StrategiesTest : public QrFixture {
protected:
    StrategiesTest() : channel(std::make_shared<ScriptedFlDroidChannel>())
    {
        // The current settings are copied, changed and set back, so that the values already set
        // for the other services stay as they are.
        DeploymentSettings settings = DeploymentSettings::current();
        settings.payments.androidTerminalAppId = QStringLiteral("mn.zarv.terminal");
        DeploymentSettings::setCurrent(settings);
        FlDroidConnectionPlatform::setInstance(std::make_shared<MethodChannelFlDroidConnection>(channel));
        // The terminal is installed and answers the ping from the start. A test that charges a
        // card adds the answer to .SALE itself.
        channel->answer(QStringLiteral(".PING"), QStringLiteral(R"({"pong":"PONG"})"));
        channel->setInstalled(true);
    }
    ~StrategiesTest() override { FlDroidConnectionPlatform::setInstance(nullptr); }

    /// Runs `task` to its end, the loopback answering meanwhile; rethrows what it raised.
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        // One of the two gets filled when the task ends, and the wait below watches both, so a
        // task that throws ends the wait as well.
        std::optional<T> result;
        std::optional<std::string> failure;
        // The coroutine takes everything as parameters and captures nothing: parameters live in
        // its frame, while captures would belong to the lambda object. The two references point at
        // locals of run(), which stays here until one of them is set.
        auto body = [](QCoro::Task<T> t, std::optional<T>& out, std::optional<std::string>& error) -> QCoro::Task<> {
            try {
                out = co_await std::move(t);
            } catch (const std::exception& e) {
                // Only the text of the exception is kept. The caller sees a std::runtime_error
                // whatever std::exception type the task raised.
                error = e.what();
            }
        };
        startDetached(body(std::move(task), result, failure), QStringLiteral("test task"));
        EXPECT_TRUE(runUntil([&] { return result.has_value() || failure.has_value(); }));
        if (failure)
            throw std::runtime_error(*failure);
        // An empty result here means that the wait timed out. The expectation above has already
        // failed, and the default value merely lets the test go on.
        return result ? std::move(*result) : T{};
    }

    // Starts from a fresh test record on each call, so a flag set by an earlier case does not
    // linger; nullopt leaves connectToOdoo absent.
    void connectToOdoo(std::optional<bool> on)
    {
        InfoModel info = testPosInfo();
        info.isLoanEnabled = true;
        info.connectToOdoo = on;
        setPosInfo(info);
    }
    void environment(const char* mode)
    {
        ASSERT_TRUE(m_service->appBox()->put(BoxKey(SettingsKey::apiType), Value(QString::fromLatin1(mode))).ok());
    }

    // Builds a strategy over the cart selected at this moment, or over an empty cart if there is
    // none. Without `orderId` the strategy has no invoice of its own, and an inquiry depends on
    // the id in its request.
    Qpay qpayOf(double amount, std::optional<QString> orderId = std::nullopt)
    {
        const CartRef selected = cart().selectedCart();
        return Qpay(selected ? *selected : CartState{}, [] { return true; }, nullptr, false, amount,
                    {.orderId = std::move(orderId)});
    }

    // Picks requests by the text "qpay" in the path, which both the plain and the Quick-QR routes
    // contain, so other traffic to the fake does not disturb the counts.
    QList<fake::RecordedRequest> qrRequests() const
    {
        QList<fake::RecordedRequest> out;
        for (const fake::RecordedRequest& request : backend.requests())
            if (request.path.contains(QLatin1String("qpay")))
                out.append(request);
        return out;
    }

    // Looks for "id" first and then for "invoice_id", and takes the first that is a string. An
    // absent or non-object `ret` gives an empty string, which the callers treat as a failure.
    static QString orderIdOf(const PaymentProcessResponse& created)
    {
        const Json ret = created.ret.value_or(Json());
        for (const char* key : {"id", "invoice_id"})
            if (ret.is_object() && ret.contains(key) && ret[key].is_string())
                return QString::fromStdString(ret[key].get<std::string>());
        return {};
    }

    QString storedBranch() const
    {
        const std::optional<Value> brc = m_service->configBox()->get(BoxKey(SettingsKey::brcCode));
        return brc ? brc->toText() : QString();
    }

    // Shared with the platform instance, so a test can script answers and read the recorded calls
    // after the strategy has used it.
    std::shared_ptr<ScriptedFlDroidChannel> channel;
};

// ---- Qpay --------------------------------------------------------------------------------

TEST_F(StrategiesTest, QpayInvoiceCarriesTheStoredBranchAndTokenOnTheRouteOfTheQuickQrFlag)
{
    struct Case {
        const char* name;
        std::optional<bool> connectToOdoo;
        const char* createPath;
    };
    // An absent flag counts as connected: only an explicit false selects the plain route.
    const Case cases[] = {
        {"flag absent", std::nullopt, kQuickInvoicePath},
        {"connected to the ERP", true, kQuickInvoicePath},
        {"not connected to the ERP", false, "/m25_new/qpay/invoice/"},
    };
    // The third decimal is there on purpose: 5000.004 has to arrive as 5000.0, and an unrounded
    // amount would fail the comparison below.
    cartOf(5000.004);
    const QString branch = storedBranch();
    // An empty branch would make the check of the body meaningless, since a missing "brc" also
    // reads as an empty string there.
    ASSERT_FALSE(branch.isEmpty());
    const std::optional<OAuthRespModel> token = sharedHttp->storedToken();
    ASSERT_TRUE(token && token->accessToken);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        connectToOdoo(c.connectToOdoo);
        // Each case counts its own requests, so the one expected below is the invoice of this
        // case.
        backend.clearRequests();
        Qpay qpay = qpayOf(5000.004);
        const PaymentProcessResponse created = run(qpay.makeTransaction());
        EXPECT_EQ(created.success, true) << created.statusMessage.value_or(QString()).toStdString();
        EXPECT_FALSE(orderIdOf(created).isEmpty()) << "the invoice's id comes back for the QR poll";

        const QList<fake::RecordedRequest> sent = qrRequests();
        ASSERT_EQ(sent.size(), 1) << "the connection check of QPay sends nothing";
        EXPECT_EQ(sent.first().path, QLatin1String(c.createPath));
        EXPECT_EQ(sent.first().header("Authorization"), "Bearer " + token->accessToken->toUtf8());
        const Json body = Json::parse(sent.first().body.toStdString(), nullptr, false);
        // The fields may sit under "hdr" or at the top level of the body; both forms are accepted.
        const Json hdr = body.is_object() && body.contains("hdr") ? body["hdr"] : body;
        EXPECT_DOUBLE_EQ(hdr.value("amount", 0.0), 5000.0) << "the amount rounded to 2 decimals";
        // The branch travels in different places: Quick-QR has it in the body as "brc", the plain
        // route in the BRC header. The string_view makes this a comparison of text instead of
        // pointers.
        if (c.createPath == std::string_view(kQuickInvoicePath)) {
            EXPECT_EQ(hdr.value("brc", ""), branch.toStdString());
        } else {
            EXPECT_EQ(sent.first().header("BRC"), branch.toUtf8());
        }
    }

    // The diagnostics name the request, never the token.
    LogWriter::instance().drain();
    // Set once either file mentions the request. Without it the token check would also pass on
    // logs that are empty or absent.
    bool logged = false;
    for (const QString& path : {LogWriter::defaultLogFilePath(), third_party_payment::paymentLogFilePath()}) {
        QFile file(path);
        // Either log may not exist, so a file that does not open is skipped; the check after the
        // loop catches the case where neither held anything.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = file.readAll();
        logged = logged || text.contains("QPay") || text.contains("Qpay") || text.contains("QuickQR");
        EXPECT_FALSE(text.contains(token->accessToken->toUtf8())) << path.toStdString();
    }
    EXPECT_TRUE(logged) << "nothing was logged, so nothing was checked";
}

TEST_F(StrategiesTest, QpayServicesFollowTheEnvironment)
{
    struct Case {
        const char* environment;
        const char* serviceMode;
    };
    // STAGING shares the mode of TESTING, and a name that is not recognised falls back to
    // PRODUCTION. The lower-case entry shows that the match is case-sensitive.
    const Case cases[] = {
        {"TESTING", "TESTING"},
        {"STAGING", "TESTING"},
        {"DEVELOPMENT", "DEVELOPMENT"},
        {"PRODUCTION", "PRODUCTION"},
        {"production", "PRODUCTION"}, // not a known name
    };
    cartOf(5000);
    connectToOdoo(false);
    // A port where nothing listens, so a service that picks the wrong mode cannot create its
    // invoice.
    const quint16 nowhere = unusedLoopbackPort();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        // Only the expected mode's address reaches the back-office.
        DeploymentSettings settings = DeploymentSettings::current();
        // With STAGING, for example, only the TESTING address leads to the fake, and STAGING's own
        // address leads nowhere. A successful invoice therefore proves which mode was chosen.
        for (const char* mode : {"DEVELOPMENT", "TESTING", "STAGING", "PRODUCTION"})
            settings.payments.qrServiceAddresses[QLatin1String(mode)] =
                mode == std::string_view(c.serviceMode) ? backend.baseUrl().toString()
                                                        : QStringLiteral("http://127.0.0.1:%1").arg(nowhere);
        DeploymentSettings::setCurrent(settings);
        environment(c.environment);
        backend.clearRequests();
        // Built only after the addresses and the environment are in place, so it works with the
        // values of this case.
        Qpay qpay = qpayOf(5000);
        const PaymentProcessResponse created = run(qpay.makeTransaction());
        EXPECT_EQ(created.success, true) << created.statusMessage.value_or(QString()).toStdString();
        EXPECT_EQ(qrRequests().size(), 1);
    }
}

TEST_F(StrategiesTest, QpayInquiryAndCancelOfTheCreatedInvoice)
{
    struct Case {
        const char* name;
        bool connectToOdoo;
    };
    cartOf(5000);
    // The same life of an invoice is played on both route families: create, two checks, cancel,
    // then an unknown id.
    for (const Case& c : {Case{"plain", false}, Case{"Quick-QR", true}}) {
        SCOPED_TRACE(c.name);
        connectToOdoo(c.connectToOdoo);
        Qpay creating = qpayOf(5000);
        const QString orderId = orderIdOf(run(creating.makeTransaction()));
        ASSERT_FALSE(orderId.isEmpty());
        // Drops the create request, so the counts below hold only the checks and the cancel.
        backend.clearRequests();

        // The strategy's own order id, else the request's.
        Qpay own = qpayOf(5000, orderId);
        // The empty request leaves the id given to the constructor as the only source. This has to
        // be the first check, because the fake reports the payment on the second.
        const PaymentProcessResponse pending = run(own.makeInquiry(Json::object()));
        // `success` has three states: empty means still waiting, true means paid, and false means
        // the inquiry failed.
        EXPECT_EQ(pending.success, std::nullopt) << "not paid yet: the poll goes on";
        EXPECT_EQ(pending.isConnected, true);
        // This strategy has no id of its own, so the "orderId" of the request must be used.
        Qpay fromRequest = qpayOf(5000);
        const PaymentProcessResponse paid = run(fromRequest.makeInquiry(Json{{"orderId", orderId.toStdString()}}));
        EXPECT_EQ(paid.success, true) << "the fake answers PAID on the second check";
        ASSERT_TRUE(paid.ret && paid.ret->is_object());
        EXPECT_EQ(paid.ret->value("invoice_status", ""), "PAID");
        if (c.connectToOdoo) {
            // Two checks are expected, one from `own` and one from `fromRequest`. On the plain
            // route they are GETs on the path of the invoice itself.
            EXPECT_EQ(backend.requestsTo(QLatin1String(kQuickCheckPath)).size(), 2);
        } else {
            EXPECT_EQ(requestsOf("GET", QStringLiteral("/m25_new/qpay/invoice/") + orderId + QLatin1Char('/')), 2);
        }

        // The invoice already reads as paid here, so the test asks only that the service answered
        // and that exactly one cancel was sent, not that the cancel succeeded.
        Qpay cancelling = qpayOf(5000, orderId);
        const PaymentProcessResponse cancelled = run(cancelling.makeCancel());
        EXPECT_EQ(cancelled.isConnected, true);
        if (c.connectToOdoo) {
            EXPECT_EQ(backend.requestsTo(QLatin1String(kQuickCancelPath)).size(), 1);
        } else {
            EXPECT_EQ(requestsOf("DELETE", QStringLiteral("/m25_new/qpay/invoice/") + orderId + QLatin1Char('/')), 1);
        }

        // An unknown invoice gives false instead of the empty state, so it cannot be mistaken for
        // one still waiting for payment. These calls come after the counts and do not affect them.
        Qpay unknown = qpayOf(5000, QStringLiteral("no-such-invoice"));
        const PaymentProcessResponse missing = run(unknown.makeInquiry(Json::object()));
        EXPECT_EQ(missing.success, false);
        Qpay unknownCancel = qpayOf(5000, QStringLiteral("no-such-invoice"));
        EXPECT_EQ(run(unknownCancel.makeCancel()).success, false);
    }
}

TEST_F(StrategiesTest, QpayCancelPassesTheServiceAnswerThrough)
{
    struct Case {
        const char* name;
        const char* reply;
        bool success;
        const char* message;
    };
    // The status code decides the success, while the message is handed on in both cases.
    const Case cases[] = {
        {"cancelled", R"({"status_code":"ok","ret":{"invoice_status":"CANCELLED"},"message":"Нэхэмжлэл цуцлагдлаа"})", true,
         "Нэхэмжлэл цуцлагдлаа"},
        {"refused", R"({"status_code":"ng","ret":{"invoice_status":"PAID"},"message":"Төлөгдсөн нэхэмжлэл"})", false,
         "Төлөгдсөн нэхэмжлэл"},
    };
    cartOf(5000);
    connectToOdoo(false);
    const QString path = QStringLiteral("/m25_new/qpay/invoice/INV-1/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearOverrides();
        backend.overrideReply("DELETE", path, fake::Reply::json(QByteArray(c.reply)));
        Qpay qpay = qpayOf(5000, QStringLiteral("INV-1"));
        const PaymentProcessResponse answer = run(qpay.makeCancel());
        EXPECT_EQ(answer.success, c.success);
        // A refusal is still an answer: `isConnected` stays true, which tells it apart from a
        // service that could not be reached.
        EXPECT_EQ(answer.isConnected, true);
        EXPECT_EQ(answer.statusMessage, QString::fromUtf8(c.message));
        ASSERT_TRUE(answer.ret && answer.ret->is_object());
        // Accepts `ret` either as the whole reply or as its inner object.
        EXPECT_TRUE(answer.ret->contains("ret") || answer.ret->contains("invoice_status")) << answer.ret->dump();
    }
    // The requests are not cleared between the cases, so this is one DELETE for each of the two.
    EXPECT_EQ(requestsOf("DELETE", path), 2);
}

TEST_F(StrategiesTest, QpayWithoutAnOrderIdSendsNothingAndOffersNoCardOperations)
{
    cartOf(5000);
    Qpay qpay = qpayOf(5000);
    for (const bool inquiry : {true, false}) {
        SCOPED_TRACE(inquiry ? "inquiry" : "cancel");
        // An empty "orderId" in the request counts as no id. A cancel takes no request, so there
        // the id can come only from the constructor, which got none.
        QCoro::Task<PaymentProcessResponse> task = inquiry ? qpay.makeInquiry(Json{{"orderId", ""}}) : qpay.makeCancel();
        const PaymentProcessResponse answer = run(std::move(task));
        EXPECT_EQ(answer.success, false);
        EXPECT_EQ(answer.statusMessage, QStringLiteral("Order ID is missing"));
    }
    EXPECT_TRUE(qrRequests().isEmpty());

    // Not operations of QPay: they end in an error, never in a success.
    const std::vector<std::pair<const char*, std::function<QCoro::Task<PaymentProcessResponse>()>>> operations = {
        {"void", [&] { return qpay.makeVoid(); }},
        {"Pass MPM", [&] { return qpay.makePassMpm(); }},
        {"Pass CPM", [&] { return qpay.makePassCpm(); }},
        {"refund", [&] { return qpay.makeRefund(); }},
        {"settlement", [&] { return qpay.makeSettlement(); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        // The operation is called inside the expectation, so an error counts whether it is raised
        // by the call itself or while the task is awaited.
        EXPECT_THROW(run(operation()), std::runtime_error);
    }
    EXPECT_TRUE(qrRequests().isEmpty());
}

// The refusal text sits in the "body" of "msg" and must come out alone as the status message,
// without the code or the level. The service did answer, so `isConnected` remains true.
TEST_F(StrategiesTest, QpayRefusedInvoiceIsAFailureWithTheServiceMessage)
{
    cartOf(5000);
    connectToOdoo(false);
    backend.overrideReply("POST", QStringLiteral("/m25_new/qpay/invoice/"),
                          fake::Reply::json(R"({"status_code":"error","msg":{"code":"400","level":"error","body":"Мерчант бүртгэлгүй"}})"));
    Qpay qpay = qpayOf(5000);
    const PaymentProcessResponse created = run(qpay.makeTransaction());
    EXPECT_EQ(created.success, false);
    EXPECT_EQ(created.isConnected, true);
    EXPECT_EQ(created.statusMessage, QStringLiteral("Мерчант бүртгэлгүй"));
}

// ---- AndroidConnection -------------------------------------------------------------------

class AndroidCardTest : public StrategiesTest {
protected:
    AndroidCardTest()
    {
        // Every card method the dispatcher asks for is the Android terminal.
        card = std::make_unique<CardPayment>(
            payment(), [](PaymentOption, CartState cart, PaymentView view, std::shared_ptr<CardSaleUpload> upload, bool sendToGate,
                          double amount, const PaymentProcessOptions& options) {
                // The requested option is ignored and all other arguments are passed on, so
                // CardPayment runs its real flow with the Android strategy.
                return createPaymentStrategy(PaymentOption::android, std::move(cart), std::move(view), std::move(upload),
                                             sendToGate, amount, options);
            });
        // Both questions are answered at once, the first with no choice and the second with a
        // refusal, so no test waits for a person.
        card->setLostReplyQuestion([]() -> QCoro::Task<std::optional<bool>> { co_return std::nullopt; });
        card->setManagerCheck([]() -> QCoro::Task<bool> { co_return false; });
    }
    ~AndroidCardTest() override { card.reset(); }

    void approveSales()
    {
        // An approval needs both the "ok" status and the response code "000". The other fields are
        // the references that the tests look for in the record and in the upload.
        channel->answer(QStringLiteral(".SALE"),
                        QStringLiteral(R"({"status_code":"ok","ret":{"response_code":"000","rrn":"506112345678",)"
                                       R"("auth_code":"A1B2C3","trace_no":"000045","terminal_id":"13000123",)"
                                       R"("merchant_id":"M77","pan":"4111112222223333"}})"));
    }
    // Opens the dialog first, because the payment is given the dialog's wrapper widget. It returns
    // once the payment has stopped running, approved or not, so the caller must check the state.
    void payByCard(double amount)
    {
        ASSERT_NE(openDialog(), nullptr);
        startDetached(card->card(QPointer<QWidget>(wrapper()), amount), QStringLiteral("test card"));
        ASSERT_TRUE(runUntil([this] { return !card->running(); }));
    }
    // Counts by the end of the method name, so pings and other calls to the terminal are left out.
    qsizetype sales() const
    {
        qsizetype count = 0;
        for (const ScriptedFlDroidChannel::Call& call : channel->calls())
            count += call.method.endsWith(QLatin1String(".SALE")) ? 1 : 0;
        return count;
    }
    int uploads() const { return syncRequests(); }

    std::unique_ptr<CardPayment> card;
};

TEST_F(AndroidCardTest, ApprovedSaleIsRecordedWithTheTerminalReferencesAndUploaded)
{
    approveSales();
    cartOf(10000);
    payByCard(10000);
    ASSERT_EQ(model().paymentState, PaymentState::complete) << model().errorText.value_or(QString()).toStdString();
    EXPECT_EQ(sales(), 1);
    const QList<ScriptedFlDroidChannel::Call> calls = channel->calls();
    for (const ScriptedFlDroidChannel::Call& call : calls) {
        if (call.method.endsWith(QLatin1String(".SALE"))) {
            EXPECT_TRUE(call.argument.value_or(QString()).contains(QLatin1String("10000"))) << "the integer amount";
        }
    }
    EXPECT_EQ(uploads(), 1);
    ASSERT_EQ(synced().size(), 1);
    EXPECT_TRUE(failed().isEmpty());
    // The processor's own list is what gets printed, so the references are checked here apart from
    // the upload below.
    const QList<TransactionSyncModel> printed = model().processor->syncedTransactions();
    ASSERT_EQ(printed.size(), 1);
    ASSERT_TRUE(printed.first().cardTxnInfo) << "the terminal's references reach the record";
    const CardTxnInfoModel& reference = *printed.first().cardTxnInfo;
    EXPECT_EQ(reference.refNo, QStringLiteral("506112345678"));
    EXPECT_EQ(reference.approvalCode, QStringLiteral("A1B2C3"));
    EXPECT_EQ(reference.traceNo, QStringLiteral("000045"));
    EXPECT_EQ(reference.terminalId, QStringLiteral("13000123"));
    // The card number 4111112222223333 is reduced to ***3333 before it reaches the record.
    EXPECT_EQ(reference.cardNo, QStringLiteral("***3333")) << "the last four digits only";

    // What the cart's metadata held for the upload: the terminal's keys under the upload's
    // names, the card number masked.
    const fake::RecordedRequest upload = backend.requestsTo(QLatin1String(kSyncPath)).first();
    // The raw text of the whole body is searched, so the number would be found under any key. The
    // search for the reference number shows that the body really holds the sale, as an empty one
    // would pass the first check.
    const std::string body = upload.body.toStdString();
    EXPECT_EQ(body.find("4111112222223333"), std::string::npos) << "the whole card number left the terminal";
    EXPECT_NE(body.find("506112345678"), std::string::npos) << "the reference number is uploaded";
}

TEST_F(AndroidCardTest, RefusedSaleClearsTheCardAmountAndUploadsNothing)
{
    struct Case {
        const char* name;
        const char* answer;
        const char* message;
    };
    // Each answer is good in one half only: the first has status "ok" with code 051, the second
    // code "000" with status "ng". Either half is enough to refuse. A null message means that some
    // error text is expected, whatever its wording.
    const Case cases[] = {
        {"declined", R"({"status_code":"ok","ret":{"response_code":"051","response_msg":"Картын үлдэгдэл хүрэлцэхгүй"}})",
         "Картын үлдэгдэл хүрэлцэхгүй"},
        {"status not ok", R"({"status_code":"ng","status_message":"Терминал завгүй","ret":{"response_code":"000"}})", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        channel->answer(QStringLiteral(".SALE"), QString::fromUtf8(c.answer));
        // A refused charge leaves the cart open, so the second case normally reuses it.
        if (!cart().selectedCart())
            cartOf(10000);
        // Takes the payment from the error state of the previous case back to the choice of type
        // before the next attempt.
        payment().next(PaymentState::type);
        payByCard(10000);
        EXPECT_EQ(model().paymentState, PaymentState::error);
        if (c.message) {
            EXPECT_EQ(model().errorText, QString::fromUtf8(c.message));
        } else {
            EXPECT_FALSE(model().errorText.value_or(QString()).isEmpty());
        }
        const CartRef open = cart().selectedCart();
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->bankPaymentAmount, 0) << "a refused charge leaves no card amount";
        // Nothing is cleared between the cases, so the zero covers all attempts so far.
        EXPECT_EQ(uploads(), 0);
        EXPECT_TRUE(synced().isEmpty());
        EXPECT_TRUE(failed().isEmpty());
        // Closes the dialog of this case, so that the next one opens its own.
        for (DialogRoute* route : window.dialogs.openDialogs())
            delete route;
        drain();
    }
}

TEST_F(AndroidCardTest, RefusedUploadOfAnApprovedSaleStillFinishesTheSaleFromTheKeptRecord)
{
    approveSales();
    backend.overrideReply("POST", QLatin1String(kSyncPath), fake::Reply::json(R"({"detail":"server error"})", 500));
    cartOf(10000);
    payByCard(10000);
    EXPECT_EQ(sales(), 1) << "charged once";
    // Repeated attempts to upload are allowed; repeated charges are not, which is why only the
    // sale count is exact.
    EXPECT_GE(uploads(), 1);
    // The terminal took the money: the strategy's "Backend sync failed" is no decline. The
    // kept record is the print data, and the completion page finishes the sale with it.
    EXPECT_EQ(model().paymentState, PaymentState::complete) << model().errorText.value_or(QString()).toStdString();
    EXPECT_FALSE(model().errorText.has_value());
    // The cart is closed by the completion, which may still be running when the state turns
    // complete, hence the wait.
    ASSERT_TRUE(runUntil([this] { return cart().selectedCart() == nullptr; }))
        << "no card amount waits on an open cart for a second charge";
    EXPECT_EQ(storedStock(QStringLiteral("milk")), QStringLiteral("9.0")) << "the finished sale lowers the stock";
    EXPECT_TRUE(printer->events.contains(QStringLiteral("receipt")));
    EXPECT_TRUE(synced().isEmpty());
    // The record lies in the failed list and not in the synced one, with the full 10000 as its
    // card amount.
    ASSERT_EQ(failed().size(), 1) << "the charged sale is kept for a resend";
    EXPECT_EQ(failed().first().cardPaid, std::optional<double>(10000.0));
    // Counted again after the completion, to show that finishing the sale did not charge the card
    // a second time.
    EXPECT_EQ(sales(), 1);
}

} // namespace
