// Card payments on the terminal against the fake terminal-link program and the fake IPPOS
// bridge on loopback: which card method the dispatcher picks, the sale request, the answer
// rules, and the card payment of a cart from the charge to the stored sale, including a
// decline, a lost answer and an upload that outlasts the print-data wait.
#include "cash_fixture.h"

#include "backend/domain/payment_service.h"
#include "backend/settings/deployment_settings.h"
#include "features/home/domain/home_hooks.h"
#include "features/payments/domain/card_charge_journal.h"
#include "features/payments/domain/card_payment.h"
#include "features/payments/domain/invoice_payment.h"
#include "features/payments/domain/mpm_payment.h"
#include "features/payments/domain/payment_dispatcher.h"
#include "features/payments/domain/terminal_sale_upload.h"
#include "features/payments/domain/terminal_strategies.h"
#include "features/transactions/domain/transaction_return_flow.h"
#include "kit/dialogs/confirmation_dialog.h"
#include "kit/dialogs/manager_auth_dialog.h"
#include "kit/controls/qir_input_field.h"
#include "utilities/password_digest.h"

#include "foundation/store/sqlite_database.h"

#include "fake_ippos.h"
#include "fake_terminal_link.h"

#include <QLabel>
#include <QTcpServer>

using namespace zarv;
using namespace zarv::test;

namespace {

using Json = nlohmann::ordered_json;

/// A loopback port where nothing listens.
quint16 closedPort()
{
    // Listening without a port number makes the system pick a free one. Once the server is closed,
    // a connection to that port is refused at once, which is how the tests play a program that is
    // not running.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    // The port is read while the server still listens, because serverPort() gives 0 after close().
    const quint16 port = closed.serverPort();
    closed.close();
    return port;
}

// Puts a CardPayment between two fakes: the terminal link and the IPPOS bridge on loopback,
// reached through the process-wide deployment settings. Most tests drive `card`, whose question
// and manager check are answered by the fields below. Tests that go through payment() or
// homeHooks() use the flow the feature registered itself, and so they answer real dialogs with
// answerLostReply() and authorise().
class CardPaymentTest : public CashFixture {
protected:
    CardPaymentTest()
    {
        // The current settings are copied and only the two ports are replaced, so whatever the
        // base fixture set up stays. start() returns the port, so both fakes listen before the
        // settings name them.
        DeploymentSettings settings = DeploymentSettings::current();
        settings.payments.terminalLinkPort = link.start();
        settings.payments.ipposPort = ippos.start();
        DeploymentSettings::setCurrent(settings);
        PaymentConfigModel config;
        config.terminal = TerminalModel{.terminal_id = QStringLiteral("13000123"), .trc = QStringLiteral("COM3")};
        runTaskOrThrow(PaymentService::instance()->updatePaymentConfig(config));
        card = std::make_unique<CardPayment>(payment());
        // Stands in for the question about a lost answer. `answer` is read at the moment of the
        // question, so a test can change it between two payments: true is "the terminal charged",
        // false is "it did not", and an empty value is a closed question. `questions` tells
        // whether anything was asked at all.
        card->setLostReplyQuestion([this]() -> QCoro::Task<std::optional<bool>> {
            ++questions;
            co_return answer;
        });
        card->setManagerCheck([this]() -> QCoro::Task<bool> { co_return managerAllows; });
    }
    ~CardPaymentTest() override
    {
        // The flow goes first, while the settings still name the ports it worked with.
        card.reset();
        // The settings belong to the whole process. Without this the next test would start with
        // the ports of fakes that are gone.
        DeploymentSettings::setCurrent(DeploymentSettings{});
    }

    // Only the port in the settings changes. The fake link keeps running with what it recorded, so
    // linkSales() still answers afterwards. The change holds until the end of the test.
    static void linkDown()
    {
        DeploymentSettings settings = DeploymentSettings::current();
        settings.payments.terminalLinkPort = closedPort();
        DeploymentSettings::setCurrent(settings);
    }
    static void ipposDown()
    {
        DeploymentSettings settings = DeploymentSettings::current();
        settings.payments.ipposPort = closedPort();
        DeploymentSettings::setCurrent(settings);
    }

    // Counts the sales that reached the link, whatever became of them: a declined sale and one
    // whose answer was lost count as well. That makes it the measure for "not charged twice".
    qsizetype linkSales() const { return link.serviceRequests(QStringLiteral("doSaleTransaction")).size(); }
    // The bridge gets all its messages through one channel, so a sale is told by its operation
    // code. is_object() comes first because value() throws on JSON that is not an object.
    qsizetype ipposSales() const
    {
        qsizetype count = 0;
        for (const Json& message : ippos.messages())
            count += message.is_object() && message.value("operationCode", "") == "1" ? 1 : 0;
        return count;
    }

    /// Runs `task` to its end on the moving manual clock.
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        std::optional<T> result;
        std::optional<std::string> failure;
        // The wrapper captures nothing. The task moves into the coroutine's own frame, and the two
        // references point at locals of run(), which stay in place while runUntil() below waits
        // for one of them to be filled.
        auto body = [](QCoro::Task<T> t, std::optional<T>& out, std::optional<std::string>& error) -> QCoro::Task<> {
            try {
                out = co_await std::move(t);
            } catch (const std::exception& e) {
                // Nobody awaits a detached coroutine, so an exception has to be carried out by
                // hand. Only its text is kept, and run() throws it again as std::runtime_error
                // whatever its type was. Tests can therefore compare the text but not the original
                // type.
                error = e.what();
            }
        };
        startDetached(body(std::move(task), result, failure), QStringLiteral("test task"));
        EXPECT_TRUE(runUntil([&] { return result.has_value() || failure.has_value(); }));
        if (failure)
            throw std::runtime_error(*failure);
        // After a timeout the expectation above has already failed the test, and an empty T lets
        // it go on to its clean-up. T must be default-constructible for this.
        return result ? std::move(*result) : T{};
    }

    /// Opens the dialog on a cart of `total` and pays `amount` by card until it ends.
    void payByCard(double amount)
    {
        // The cart must exist already, made by cartOf(). A fatal assertion here leaves only this
        // helper and not the test that called it, so callers check paymentState or the stored
        // sales themselves.
        ASSERT_NE(openDialog(), nullptr);
        startDetached(card->card(QPointer<QWidget>(wrapper()), amount), QStringLiteral("test card"));
        // running() turns false after a refusal, a decline or a lost answer as well as after a
        // success. The payment state tells which it was.
        ASSERT_TRUE(runUntil([this] { return !card->running(); }));
    }

    // Counts the upload requests that arrived, answered or not, so a second attempt for the same
    // sale shows as 2.
    int uploads() const
    {
        int count = 0;
        for (const fake::RecordedRequest& request : backend.requests())
            count += request.path == QLatin1String(kSyncPath) ? 1 : 0;
        return count;
    }

    // Reads the journal and not the fixture, which lets a request handler call it without
    // capturing the test.
    static QStringList keptBills()
    {
        QStringList bills;
        for (const CardChargeInProgress& charge : cardChargeJournal::kept())
            bills << charge.billNo;
        return bills;
    }

    // Members are destroyed from the bottom up, so the fakes declared here outlast the card flow
    // that talks to them.
    fake::FakeTerminalLink link;
    fake::FakeIppos ippos;
    std::unique_ptr<CardPayment> card;
    int questions = 0;
    std::optional<bool> answer;
    // The manager agrees unless a test says otherwise. Declining the manager is tested with the
    // real dialog in ALostCardAnswerIsSettledBeforeAnyOtherPaymentOfTheCart.
    bool managerAllows = true;
};

// ---- Dispatcher ------------------------------------------------------------------------

TEST_F(CardPaymentTest, AutoSelectionTriesTheLinkFirstAndFallsBackToIppos)
{
    cartOf(1000);
    // `this->` is needed because the new local hides the method of the same name already inside
    // its own initialiser. The dispatcher then works on a copy of the cart.
    const CartState cart = *this->cart().selectedCart();
    // The view test given to a payment: true while the page that asked is still there.
    // GoneViewStopsTheOperationBeforeAnythingIsSent covers the other answer.
    const PaymentView shown = [] { return true; };
    {
        SCOPED_TRACE("link ready");
        // Each block has a dispatcher of its own, so selectionStatus() shows only the selection
        // made in that block.
        PaymentProcessor dispatcher;
        EXPECT_EQ(run(dispatcher.autoSelectMethod(cart, shown, nullptr, false, 1000)), PaymentOption::goConnection);
        EXPECT_TRUE(ippos.requests().isEmpty()) << "the IPPOS bridge is not asked when the link is ready";
    }
    {
        SCOPED_TRACE("link reports its terminal not ok");
        link.setReady(false);
        PaymentProcessor dispatcher;
        EXPECT_EQ(run(dispatcher.autoSelectMethod(cart, shown, nullptr, false, 1000)), PaymentOption::ippos);
        // The link is made ready again so that the next block fails on the closed port alone and
        // not on a terminal that is not ready.
        link.setReady(true);
    }
    {
        SCOPED_TRACE("link down");
        // The link stays down for the rest of the test, so the last block only has to close the
        // bridge as well.
        linkDown();
        PaymentProcessor dispatcher;
        EXPECT_EQ(run(dispatcher.autoSelectMethod(cart, shown, nullptr, false, 1000)), PaymentOption::ippos);
        EXPECT_EQ(dispatcher.selectionStatus().at(PaymentOption::goConnection), QStringLiteral("Not Connected"));
        EXPECT_EQ(dispatcher.selectionStatus().at(PaymentOption::ippos), QStringLiteral("Ready"));
    }
    {
        SCOPED_TRACE("both down: nothing is sent");
        ipposDown();
        PaymentProcessor dispatcher;
        // No payment option is given, so process() has to choose one and finds neither device. The
        // zero counts below cover the whole test: the selections above asked the devices for their
        // state but sent no sale.
        EXPECT_THROW(run(dispatcher.process(cart, shown, PaymentOperation::doSale, nullptr, 1000)), std::runtime_error);
        EXPECT_EQ(linkSales(), 0);
        EXPECT_EQ(ipposSales(), 0);
    }
}

// The link is up and named outright, so the view that is gone is the only thing left to stop the
// sale.
TEST_F(CardPaymentTest, GoneViewStopsTheOperationBeforeAnythingIsSent)
{
    cartOf(1000);
    PaymentProcessor dispatcher;
    // The text is what the cashier reads, so it is compared as well. EXPECT_THROW would check only
    // the type, which run() has made std::runtime_error anyway.
    try {
        run(dispatcher.process(*cart().selectedCart(), [] { return false; }, PaymentOperation::doSale, nullptr, 1000,
                               {.paymentOption = PaymentOption::goConnection}));
        ADD_FAILURE() << "no error";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Гүйлгээ хийхэд алдаа гарлаа !");
    }
    EXPECT_EQ(linkSales(), 0);
    // The text carries the type name as a prefix. A kept charge stores its terminal in this form,
    // see kept.terminal in AChargeIsKeptFromBeforeItLeavesUntilItsSaleIsStored, so a changed
    // spelling would also change what the journal holds.
    EXPECT_EQ(toString(PaymentOption::ippos), QStringLiteral("PaymentOption.ippos"));
    EXPECT_EQ(toString(PaymentOperation::checkConnection), QStringLiteral("PaymentOperation.checkConnection"));
}

TEST_F(CardPaymentTest, SaleRequestCarriesIntegerAmountLoyaltyDataAndStockLines)
{
    // The line below sells 12 pieces against a wholesale quantity of 10, so the wholesale price
    // applies. The later checks take away first the quantity and then the price.
    ItemModel item;
    item.pk = QStringLiteral("p1");
    item.name = QStringLiteral("Ус");
    item.price = 1000;
    item.wholeSaleQty = 10;
    item.wholeSalePrice = 900;
    CartState cart;
    cart.totalAmount = 1500.75;
    cart.bankPaymentAmount = 1500.75;
    CartItemModel line;
    line.item = std::make_shared<ItemModel>(item);
    line.quantity = 12;
    line.price = 1000;
    cart.items = {line};

    const qir_connect::PaymentRequest sale = GoConnection::saleRequest(cart, 1500.75, testPosInfo());
    EXPECT_EQ(sale.serviceName, QStringLiteral("doSaleTransaction"));
    // The terminal gets whole units and the fraction is cut, not rounded: 1500.75 goes out as
    // 1500, where rounding would give 1501. The loyalty data keeps the exact 1500.75.
    EXPECT_EQ(sale.serviceParams.amount, QStringLiteral("1500"));
    EXPECT_EQ(sale.serviceParams.dbRefNo, QStringLiteral("%1").arg(dateReference()));
    EXPECT_EQ(sale.serviceParams.loyaltyData.amount, QStringLiteral("1500.75"));
    EXPECT_EQ(sale.serviceParams.loyaltyData.nonCashAmount, QStringLiteral("1500.75"));
    // The whole amount is paid by bank, so the cash part is zero, written with one decimal as
    // numberText() does.
    EXPECT_EQ(sale.serviceParams.loyaltyData.cashAmount, QStringLiteral("0.0"));
    EXPECT_EQ(sale.serviceParams.loyaltyData.customerNo, QString());
    EXPECT_EQ(sale.serviceParams.loyaltyData.posNo, testPosInfo().serial);
    ASSERT_EQ(sale.serviceParams.loyaltyData.stocks.size(), 1);
    // 12 pieces reach the wholesale quantity of 10, so all of them are priced at 900: 12 x 900 =
    // 10800, not 12 x 1000 = 12000.
    EXPECT_DOUBLE_EQ(sale.serviceParams.loyaltyData.stocks[0].totalAmount, 10800);
    EXPECT_DOUBLE_EQ(sale.serviceParams.loyaltyData.stocks[0].measureUnit, 1000);

    // A wholesale quantity of 0 means the item has no wholesale price level, although 12 is more
    // than 0: the total returns to 12 x 1000 = 12000. The cart has its own copy of the item, so
    // changing it here leaves the local `item` alone.
    cart.items[0].item->wholeSaleQty = 0;
    EXPECT_DOUBLE_EQ(GoConnection::saleRequest(cart, 1500, std::nullopt).serviceParams.loyaltyData.stocks[0].totalAmount, 12000);
    cart.items[0].item->wholeSaleQty = 10;
    cart.items[0].item->wholeSalePrice = 0;
    EXPECT_DOUBLE_EQ(GoConnection::saleRequest(cart, 1500, std::nullopt).serviceParams.loyaltyData.stocks[0].totalAmount, 12000)
        << "a wholesale quantity without a wholesale price sells at the regular price";
    EXPECT_EQ(numberText(1500), QStringLiteral("1500.0"));
}

TEST_F(CardPaymentTest, AnswerRulesOfTheBaseAndTheStrategies)
{
    CartState cart;
    cart.id = QStringLiteral("invoice_42");
    const PaymentView shown = [] { return true; };
    // The strategies are called directly, without the dispatcher. The 250 given here is the amount
    // that turns up in their answers.
    GoConnection go(cart, shown, nullptr, false, 250);
    const PaymentProcessResponse mapped = go.handleResponse(Json{{"status", "success"}, {"refId", "R"}});
    EXPECT_EQ(mapped.success, true);
    // The status becomes `success` and is left out of `ret`, the amount is added, and the other
    // fields pass through. Json is an ordered type whose comparison also looks at the order of the
    // keys, so `amount` has to come first.
    EXPECT_EQ(mapped.ret, (Json{{"amount", 250.0}, {"refId", "R"}}));
    EXPECT_FALSE(mapped.isConnected);

    // A refund answers with a failure the caller can show, while the inquiry and the cancel
    // further down throw. Callers have to handle both ways.
    const PaymentProcessResponse refund = run(go.makeRefund());
    EXPECT_EQ(refund.success, false);
    EXPECT_EQ(refund.ret, (Json{{"amount", 250.0}, {"error", "Refund not supported"}}));

    const PaymentProcessResponse ok = go.handleResponse(qir_connect::ConnectResponse{.status = QStringLiteral("OK")});
    EXPECT_EQ(ok.success, true);
    const PaymentProcessResponse lost = go.handleResponse(
        qir_connect::ConnectResponse::error(QStringLiteral("timeout"), QStringLiteral("ng"), std::nullopt, Delivery::outcomeUnknown));
    // A lost answer is not a success, but it is not a plain decline either. outcomeUnknown tells
    // the two apart, and on it depends whether the card amount stays on the cart and the cashier
    // is asked.
    EXPECT_EQ(lost.success, false);
    EXPECT_TRUE(lost.outcomeUnknown);
    EXPECT_EQ(lost.statusMessage, cardReplyLostMessage());

    EXPECT_THROW(run(go.makeInquiry(Json::object())), std::runtime_error);
    EXPECT_THROW(run(go.makeCancel()), std::runtime_error);

    Ippos bridge(cart, shown, nullptr, false, 250);
    const PaymentProcessResponse mpm = run(bridge.makePassMpm());
    EXPECT_EQ(mpm.success, false) << "an operation without a device never reports success";
    EXPECT_EQ(mpm.statusMessage, unsupportedOnDeviceMessage());

    // The invoice bridge cart takes the terminal data but is not uploaded.
    const bool recorded = run(go.makeSetBankTransaction(Json{{"rrn", "1"}, {"pan", "4622123456781234"}}));
    EXPECT_TRUE(recorded);
    // The card number is cut to its last four digits before it enters the metadata. The data is
    // read from the strategy's cart, not from the local one it was built from.
    EXPECT_EQ(go.cart().metadata->value("pan", ""), "***1234");
    EXPECT_EQ(uploads(), 0);
}

// ---- The card payment of a cart ------------------------------------------------------------

TEST_F(CardPaymentTest, CardMustSettleTheCartWithinOneHundredth)
{
    // Each case pays a cart of 10000, and the rest is 10000 - cash - card. A rest of up to 0.01
    // either way is accepted: 9999.995 leaves 0.005 and 9999.99 leaves 0.01, while 9999.98 leaves
    // 0.02 and is refused. The case right on the limit matters because 9999.99 has no exact binary
    // value, so the comparison must not fail on the rounding error.
    struct Case {
        double cash;
        double card;
        bool accepted;
    } const cases[] = {{0, 9999.995, true}, {0, 9999.99, true}, {0, 9999.98, false}, {0, 10000.02, false}, {4000, 6000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cash " << c.cash << ", card " << c.card);
        cartOf(10000);
        bh().setCashPaymentAmount(c.cash);
        // The link's count runs on through all cases, so each one is compared with the count
        // before it.
        const qsizetype before = linkSales();
        payByCard(c.card);
        if (c.accepted) {
            EXPECT_EQ(model().paymentState, PaymentState::complete);
            EXPECT_EQ(linkSales(), before + 1);
            // The cart is put away some time after the state turns complete. Without the wait the
            // next cartOf() could meet the old cart.
            ASSERT_TRUE(runUntil([this] { return cart().selectedCart() == nullptr; }));
        } else {
            EXPECT_EQ(model().paymentState, PaymentState::error);
            EXPECT_EQ(linkSales(), before);
            // The rest keeps its sign: overpaying by 0.02 is told as -0.02.
            const QString remaining = c.card > 10000 ? QStringLiteral("-0.02") : QStringLiteral("0.02");
            EXPECT_TRUE(toasts().contains(QStringLiteral("Карт төлбөр бүрэн төлбөрийг хамарсангүй. Үлдэгдэл: ") + remaining + QStringLiteral("₮")))
                << toasts().join(" | ").toStdString();
            // A refused payment leaves both its dialog and its cart open. They are removed here,
            // where an accepted sale clears its own cart.
            for (DialogRoute* route : window.dialogs.openDialogs())
                delete route;
            drain();
            cart().removeCart(cart().selectedCart());
        }
    }
    // Three of the five cases are accepted, and the box is not emptied between them.
    EXPECT_EQ(synced().size(), 3);
    EXPECT_TRUE(failed().isEmpty());
}

TEST_F(CardPaymentTest, ApprovedSaleIsUploadedWithTheTerminalReferences)
{
    cartOf(10000);
    ASSERT_NE(openDialog(), nullptr);
    // startDetached() comes back as soon as the payment first waits for something, so the second
    // tap really meets a running charge. linkSales() staying at 1 shows that it was turned away.
    startDetached(card->card(QPointer<QWidget>(wrapper()), 10000), QStringLiteral("test card"));
    // A second tap while the charge runs starts nothing.
    startDetached(card->card(QPointer<QWidget>(wrapper()), 10000), QStringLiteral("second tap"));
    ASSERT_TRUE(runUntil([this] { return !card->running(); }));
    EXPECT_EQ(linkSales(), 1);
    ASSERT_EQ(model().paymentState, PaymentState::complete);
    ASSERT_EQ(synced().size(), 1);
    EXPECT_TRUE(failed().isEmpty());
    EXPECT_EQ(ipposSales(), 0);
    const QList<TransactionSyncModel> printed = model().processor->syncedTransactions();
    ASSERT_EQ(printed.size(), 1);
    // The print data carries card information only if the terminal's answer travelled from the
    // charge through the upload to the record.
    ASSERT_TRUE(printed.first().cardTxnInfo);
    const Json sent = fake::FakeTerminalLink::bodyOf(link.serviceRequests(QStringLiteral("doSaleTransaction")).first());
    EXPECT_EQ(sent["service_params"]["amount"], "10000");
}

TEST_F(CardPaymentTest, TheUploadNamesTheBankWhoseTerminalTookTheCard)
{
    // Two banks are stored and only the second has its flags set, so the upload must choose by the
    // flags and not take the first bank put in. The boxes are written directly, which is why the
    // provider has to be refreshed before the payment.
    ASSERT_TRUE(m_service->bankListBox()
                    ->put(BoxKey(QStringLiteral("34")), BankListModel{QStringLiteral("Төрийн банк"), QStringLiteral("34"), false, false})
                    .ok());
    ASSERT_TRUE(m_service->bankListBox()
                    ->put(BoxKey(QStringLiteral("05")), BankListModel{QStringLiteral("Хаан банк"), QStringLiteral("05"), true, true})
                    .ok());
    scope.read(bankListProvider).refresh(); // the bank list as the settings page leaves it
    cartOf(10000);
    payByCard(10000);
    ASSERT_EQ(synced().size(), 1);
    // Lines are gathered from all uploads and only those naming a bank are kept. A size of 1
    // therefore also rules out a second upload repeating the line.
    QList<Json> lines;
    for (const fake::RecordedRequest& request : backend.requests())
        if (request.path == QLatin1String(kSyncPath))
            for (const Json& line : Json::parse(request.body.toStdString())["hdr"].value("payment_lines", Json::array()))
                if (line.contains("bank_name"))
                    lines.append(line);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first().value("bank_name", ""), "Хаан банк");
    EXPECT_EQ(lines.first().value("bank_id", ""), "05");
    EXPECT_FALSE(lines.first().value("trace_no", "").empty()) << "the terminal's references stay with it";
}

TEST_F(CardPaymentTest, IpposSaleHandsItsDataToTheUpload)
{
    // No option is passed anywhere: with the link closed, the payment picks the bridge by itself,
    // as in the dispatcher test above.
    linkDown();
    cartOf(10000);
    payByCard(10000);
    ASSERT_EQ(model().paymentState, PaymentState::complete) << model().errorText.value_or(QString()).toStdString();
    EXPECT_EQ(ipposSales(), 1);
    ASSERT_EQ(synced().size(), 1);
    const QList<TransactionSyncModel> printed = model().processor->syncedTransactions();
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed.first().cardTxnInfo) << "the bridge's trace and reference numbers reach the record";
}

TEST_F(CardPaymentTest, DeclineClearsTheCardAmountAndBankKeys)
{
    link.script(QStringLiteral("doSaleTransaction"), fake::TerminalOutcome::decline);
    cartOf(10000);
    // The metadata holds the bank keys a card payment uses and one key that is not its own. The
    // decline may remove only the first two, which shows that the metadata is not simply emptied.
    bh().updateMetaData(Json{{"bank_id", "5"}, {"bank_name", "Хаан"}, {"mb_bank_no", "05"}});
    payByCard(10000);
    EXPECT_EQ(model().paymentState, PaymentState::error);
    EXPECT_EQ(model().errorText, QString::fromUtf8(fake::FakeTerminalLink::declineMessage));
    EXPECT_FALSE(toasts().contains(QString::fromUtf8(fake::FakeTerminalLink::declineMessage))) << "told once, on the error page";
    const CartRef cart = this->cart().selectedCart();
    ASSERT_NE(cart, nullptr);
    // The cart stays open with a card amount of 0, so the whole total can be paid again by any
    // method.
    EXPECT_EQ(cart->bankPaymentAmount, 0);
    EXPECT_FALSE(cart->metadata->contains("bank_id"));
    EXPECT_FALSE(cart->metadata->contains("bank_name"));
    EXPECT_TRUE(cart->metadata->contains("mb_bank_no"));
    EXPECT_TRUE(synced().isEmpty());
    EXPECT_TRUE(failed().isEmpty());
}

TEST_F(CardPaymentTest, AChargeThatCannotBeKeptIsNotSentAndIsToldOnce)
{
    // The store refuses the kept charge: nothing may leave for the terminal.
    {
        // A second connection to the same file adds a trigger that aborts any insert of the
        // journal's key. The trigger lives in the database, so it also stops the program's own
        // connection. The inner scope closes this connection before the payment starts.
        auto db = SqliteDatabase::open(store().filePaths(QStringLiteral("config")).first());
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db.value()
                        .execute("CREATE TRIGGER refuse BEFORE INSERT ON entries WHEN NEW.k = 'CARD_CHARGES_IN_PROGRESS'"
                                 " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
                        .ok());
    }
    cartOf(10000);
    payByCard(10000);
    EXPECT_EQ(model().paymentState, PaymentState::error);
    EXPECT_EQ(model().errorText, cardChargeNotKeptMessage());
    EXPECT_FALSE(toasts().contains(cardChargeNotKeptMessage())) << "told once, on the error page";
    EXPECT_TRUE(link.serviceRequests(QStringLiteral("doSaleTransaction")).isEmpty()) << "the charge left unkept";
    EXPECT_TRUE(synced().isEmpty());
}

TEST_F(CardPaymentTest, LostAnswerKeepsTheChargeAndAsksBeforeTheNextOne)
{
    ASSERT_TRUE(m_service->bankListBox()
                    ->put(BoxKey(QStringLiteral("04")), BankListModel{QStringLiteral("Худалдаа хөгжлийн банк"), QStringLiteral("04"), true, false})
                    .ok());
    scope.read(bankListProvider).refresh();
    // The link records the sale and then closes the connection without an answer. To the till the
    // charge may or may not have happened.
    link.script(QStringLiteral("doSaleTransaction"), fake::TerminalOutcome::socketClosed);
    cartOf(10000);
    payByCard(10000);
    EXPECT_EQ(model().paymentState, PaymentState::error);
    EXPECT_EQ(model().errorText, cardReplyLostMessage());
    EXPECT_EQ(linkSales(), 1);
    const CartRef cart = this->cart().selectedCart();
    ASSERT_NE(cart, nullptr);
    EXPECT_EQ(cart->bankPaymentAmount, 10000) << "the card amount stays: the terminal may have charged";
    // This mark in the cart's metadata is what makes the next payment ask first.
    // hasLostCardReply() is how the later tests look for it.
    ASSERT_TRUE(cart->metadata && cart->metadata->contains(CardPayment::kLostReplyKey));

    // The next tap asks first; closing the question sends nothing.
    payment().next(PaymentState::type);
    // An empty answer is a cashier who closes the question: nothing is known, so nothing may be
    // charged or recorded.
    answer.reset();
    startDetached(card->card(QPointer<QWidget>(wrapper()), 10000), QStringLiteral("test card"));
    ASSERT_TRUE(runUntil([this] { return !card->running(); }));
    // Exactly one question: the first payment, which lost its answer, asked nothing.
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(linkSales(), 1);

    // "Тийм" with the manager's consent records the sale as card-paid without references,
    // booked to the bank the charge went through, whatever the cart holds by then.
    CartState meanwhile = *this->cart().selectedCart();
    // The bank keys are taken out of a copy, which setCartDate() then puts back as the cart. From
    // here on only the kept charge still knows the bank, so the names checked at the end can have
    // come from nowhere else.
    meanwhile.metadata->erase("bank_name");
    meanwhile.metadata->erase("bank_id");
    bh().setCartDate(meanwhile);
    answer = true;
    payment().next(PaymentState::type);
    startDetached(card->card(QPointer<QWidget>(wrapper()), 10000), QStringLiteral("test card"));
    ASSERT_TRUE(runUntil([this] { return !card->running(); }));
    EXPECT_EQ(linkSales(), 1) << "nothing is charged again";
    EXPECT_EQ(model().paymentState, PaymentState::complete);
    ASSERT_EQ(synced().size(), 1);
    const QList<fake::RecordedRequest> uploads = backend.requestsTo(QString::fromLatin1(kSyncPath));
    ASSERT_EQ(uploads.size(), 1);
    const Json lines = Json::parse(uploads.first().body.toStdString())["hdr"].value("payment_lines", Json::array());
    // With one line there is no separate line for the failed first attempt: the confirmed charge
    // is the only payment of the sale.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].value("bank_id", ""), "04") << lines.dump();
    EXPECT_EQ(lines[0].value("bank_name", ""), "Худалдаа хөгжлийн банк") << lines.dump();
}

TEST_F(CardPaymentTest, TheStockGoesOnceWithTheChargedSalesFirstWriteWhileItsUploadIsStillOut)
{
    // The back-office takes the upload but holds its reply, which stretches the moment between the
    // charge and the end of the upload so that the stores can be examined in it.
    backend.holdReplies(QLatin1String(kSyncPath));
    cartOf(10000);
    ASSERT_NE(openDialog(), nullptr);
    startDetached(card->card(QPointer<QWidget>(wrapper()), 10000), QStringLiteral("held card"));
    ASSERT_TRUE(runUntil([this] { return backend.heldReplies(QLatin1String(kSyncPath)) == 1; }));
    // A till stopped now keeps the charged sale and its lowered stock.
    ASSERT_EQ(failed().size(), 1);
    // A charged sale is first written to the failed box and moves to the synced one when its
    // upload ends. The stock goes down with that first write, so it already reads 9.0 here
    // although no reply has come.
    EXPECT_EQ(storedStock(QStringLiteral("milk")), QStringLiteral("9.0"));
    backend.releaseHeld(QLatin1String(kSyncPath));
    ASSERT_TRUE(runUntil([this] { return !card->running(); }));
    ASSERT_EQ(model().paymentState, PaymentState::complete);
    // Finishing the sale also resets the payment later on. The stock is read only after that, so a
    // second lowering in any of these steps would show as 8.0.
    ASSERT_TRUE(runUntil([this] { return cart().selectedCart() == nullptr && !payment().hasPendingReset(); }));
    EXPECT_EQ(storedStock(QStringLiteral("milk")), QStringLiteral("9.0")) << "lowered once";
    EXPECT_EQ(synced().size(), 1);
}

TEST_F(CardPaymentTest, NoPrintDataAfterTenSecondsFinishesTheSaleAndTheUploadGoesOn)
{
    backend.holdReplies(QLatin1String(kSyncPath));
    cartOf(10000);
    // The reply is held, so the payment ends only because the manual clock moves past the wait for
    // the print data.
    payByCard(10000);
    // The error page is used for the message only. The charge went through, the cart is gone and
    // the sale is stored, so the cashier has nothing to pay again.
    EXPECT_EQ(model().paymentState, PaymentState::error);
    EXPECT_EQ(model().errorText, cardPrintLaterMessage());
    EXPECT_EQ(cart().selectedCart(), nullptr) << "the sale is finished: no card amount waits on an open cart";
    EXPECT_EQ(storedStock(QStringLiteral("milk")), QStringLiteral("9.0"));
    ASSERT_EQ(failed().size(), 1) << "the charged sale is on the terminal while its upload waits";
    EXPECT_TRUE(synced().isEmpty());

    // The view goes; the upload still ends and moves the sale.
    for (DialogRoute* route : window.dialogs.openDialogs())
        delete route;
    drain();
    // Releases the waiting reply and stops holding later ones.
    backend.releaseHeld(QLatin1String(kSyncPath), fake::FakeBackoffice::Hold::stop);
    ASSERT_TRUE(runUntil([this] { return !synced().isEmpty(); }));
    EXPECT_TRUE(failed().isEmpty());
    // The upload that was out all along is the one that succeeds. A new attempt after the wait
    // would make this 2.
    EXPECT_EQ(uploads(), 1);
}

TEST_F(CardPaymentTest, CardVoidChecksTheLinkFirst)
{
    // A void names the sale by the terminal's trace number and its date reference.
    EXPECT_EQ(run(card->cardVoid(QStringLiteral("000121"), QStringLiteral("20250307"))), CardVoidOutcome::voided);
    EXPECT_EQ(model().paymentState, PaymentState::complete);
    link.script(QStringLiteral("voidTransaction"), fake::TerminalOutcome::decline);
    EXPECT_EQ(run(card->cardVoid(QStringLiteral("000121"), QStringLiteral("20250307"))), CardVoidOutcome::refused);
    EXPECT_EQ(model().paymentState, PaymentState::error);
    linkDown();
    // With the link down the void is refused and not unknown: nothing was sent, so nothing can
    // have happened on the terminal. The next test covers a void that was sent and got no answer.
    EXPECT_EQ(run(card->cardVoid(QStringLiteral("000121"), QStringLiteral("20250307"))), CardVoidOutcome::refused);
    EXPECT_EQ(model().paymentState, PaymentState::error);
}

TEST_F(CardPaymentTest, AVoidWhoseAnswerIsLostIsWhatTheCashierSays)
{
    // A scripted outcome holds until it is changed, so this one call serves all three voids.
    link.script(QStringLiteral("voidTransaction"), fake::TerminalOutcome::socketClosed);
    struct Case {
        const char* name;
        std::optional<bool> answer; // none: the question is closed
        CardVoidOutcome outcome;
    } const cases[] = {
        {"voided", true, CardVoidOutcome::voided},
        {"not voided", false, CardVoidOutcome::refused},
        {"nobody says", std::nullopt, CardVoidOutcome::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<CardVoidOutcome> outcome;
        // The flow and the result come in as parameters, not captures, so they are held by the
        // coroutine's own frame. `out` stays empty while the void waits for the cashier, which the
        // loop below uses to see that it has ended.
        auto voiding = [](CardPayment& flow, std::optional<CardVoidOutcome>& out) -> QCoro::Task<> {
            out = co_await flow.cardVoid(QStringLiteral("000121"), QStringLiteral("20250307"));
        };
        startDetached(voiding(*card, outcome), QStringLiteral("test void"));
        ASSERT_TRUE(runUntil([this] { return topFrame<ConfirmationDialog>() != nullptr; }));
        // All label texts of the dialog are gathered, so the check does not depend on which label
        // shows the question.
        QStringList texts;
        for (const QLabel* label : topFrame<ConfirmationDialog>()->findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(cardVoidLostReplyQuestion())) << texts.join(" | ").toStdString();
        if (c.answer) {
            answerLostReply(*c.answer);
        } else {
            // Closing the dialog is a third answer beside yes and no, and has to end as unknown:
            // reporting a refusal would claim that the sale is still charged.
            window.dialogs.topDialog()->close();
            drain();
        }
        ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(*outcome, c.outcome);
    }
    EXPECT_EQ(link.serviceRequests(QStringLiteral("voidTransaction")).size(), 3) << "each void is sent once";
}

TEST_F(CardPaymentTest, AReturnedCardSaleIsVoidedOnTheTerminalBeforeItIsTakenBack)
{
    UserModel manager;
    manager.pk = QStringLiteral("m-1");
    manager.name = QStringLiteral("Сараа");
    manager.userLevel = QStringLiteral("manager");
    users->setUser(manager);
    TransactionSyncHiveModel sale;
    sale.billNo = QStringLiteral("42");
    sale.returnCode = fake::seed::returnCode;
    sale.date = QStringLiteral("2025-03-07 10:00:00");
    sale.total = 6000;
    sale.cardPaid = 6000;
    LinesModel line;
    line.pk = QStringLiteral("milk");
    line.quantity = 1;
    sale.lines = QList<LinesModel>{line};
    // The void takes its two references from this payment line of the stored sale, which is why
    // both are checked again in the request below.
    PaymentLinesModel cardLine;
    cardLine.amount = 6000;
    cardLine.traceNo = QStringLiteral("000123");
    cardLine.dbRefNo = QStringLiteral("20250307");
    sale.paymentLines = QList<PaymentLinesModel>{cardLine};

    struct Case {
        const char* name;
        fake::TerminalOutcome voidOutcome;
        ReturnOutcome outcome;
    };
    const Case cases[] = {
        {"declined", fake::TerminalOutcome::decline, ReturnOutcome::failed},
        {"voided", fake::TerminalOutcome::approve, ReturnOutcome::returned},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves its sale in the box and the second removes it, so every case
        // starts from one fresh copy.
        ASSERT_TRUE(m_service->transactionBox()->clear().ok());
        ASSERT_TRUE(m_service->transactionBox()->add(sale).ok());
        link.clearRequests();
        backend.clearRequests();
        link.script(QStringLiteral("voidTransaction"), c.voidOutcome);
        // The card void the payment feature registered for the sales list.
        TransactionReturnContext context;
        context.notifier = notifier.get();
        context.storage = m_service;
        context.api = sharedApi;
        context.ports = transactionReturnPorts();
        QStringList prints;
        // The ports come from the payment feature, so the void runs through the real flow to the
        // fake link. Only the two prints are replaced, by entries in a list that also keeps their
        // order.
        context.ports.printMerchantCopy = [&prints](const TransactionSyncHiveModel&) { prints << QStringLiteral("merchant copy"); };
        context.ports.printReturnReceipt = [&prints](const TransactionSyncHiveModel&) { prints << QStringLiteral("receipt"); };
        ASSERT_TRUE(context.ports.cardVoid) << "the payment feature leaves the card void unset";

        EXPECT_EQ(run(validateTransactionReturn(context, *sale.returnCode, sale, false)), c.outcome);
        const QList<fake::RecordedRequest> voids = link.serviceRequests(QStringLiteral("voidTransaction"));
        // The terminal is asked once in both cases. Only what follows depends on its answer.
        ASSERT_EQ(voids.size(), 1);
        const Json params = fake::FakeTerminalLink::bodyOf(voids.first()).value("service_params", Json());
        EXPECT_EQ(params.value("trace_no", ""), "000123");
        EXPECT_EQ(params.value("db_ref_no", ""), "20250307");
        const bool returned = c.outcome == ReturnOutcome::returned;
        // The back-office hears of the return only after the terminal has voided the sale. After a
        // decline the customer has no money back yet, so the sale stays in the box and nothing
        // prints.
        EXPECT_EQ(backend.requestsTo(QStringLiteral("/m25_new/inventory_pos_transaction_return/")).size(), returned ? 1 : 0);
        EXPECT_EQ(m_service->transactionBox()->count(), returned ? 0 : 1);
        EXPECT_EQ(prints, returned ? (QStringList{QStringLiteral("merchant copy"), QStringLiteral("receipt")}) : QStringList());
    }
}

// ---- What is charged is on disk before it leaves ---------------------------------------------

TEST_F(CardPaymentTest, AChargeIsKeptFromBeforeItLeavesUntilItsSaleIsStored)
{
    // Three outcomes for each of the two ways to charge. A charge stays in the journal only when
    // nobody knows how it ended; an approval and a decline both settle it.
    struct Case {
        const char* name;
        bool mpm; // the terminal's MPM payment instead of a card charge
        fake::TerminalOutcome outcome;
        bool keptAfter;
        qsizetype synced;
    } const cases[] = {
        {"card approved: the stored sale settles it", false, fake::TerminalOutcome::approve, false, 1},
        {"card declined: nothing was charged", false, fake::TerminalOutcome::decline, false, 0},
        {"card answer lost: kept until the cashier says", false, fake::TerminalOutcome::socketClosed, true, 0},
        {"MPM approved: the stored sale settles it", true, fake::TerminalOutcome::approve, false, 1},
        {"MPM declined: nothing was taken", true, fake::TerminalOutcome::decline, false, 0},
        {"MPM answer lost: kept until the cashier says", true, fake::TerminalOutcome::socketClosed, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.script(c.mpm ? QStringLiteral("passMpmSaleQr") : QStringLiteral("doSaleTransaction"), c.outcome);
        cartOf(10000);
        // The bill number is noted now because a paid cart is gone by the time it is looked up.
        const QString bill = cart().selectedCart()->billNo;
        // Every request overwrites the list, so requests that only prepare the charge do not
        // count. What remains is the state of the journal when the charge arrived.
        QStringList keptWhenSent; // at the terminal's last request, the one that charges
        const QMetaObject::Connection watching = QObject::connect(
            &link, &fake::FakeBackoffice::requestReceived, &link, [&keptWhenSent](const fake::RecordedRequest&) { keptWhenSent = keptBills(); });
        if (c.mpm) {
            ASSERT_NE(openDialog(), nullptr);
            // The MPM payment is started directly, so the test sets the bank amount that it is to
            // take.
            bh().setBankPaymentAmount(10000);
            MpmPayment mpm(payment());
            startDetached(mpm.mpm(10000), QStringLiteral("test mpm"));
            // There is no running() to wait for here, so the wait names the whole expected end:
            // the journal, the stored sale and a final page. If it times out, the bills still kept
            // are printed.
            ASSERT_TRUE(runUntil([&] { return keptBills().contains(bill) == c.keptAfter && synced().size() == c.synced &&
                                              (model().paymentState == PaymentState::complete || model().paymentState == PaymentState::error); }))
                << keptBills().join(u',').toStdString();
        } else {
            payByCard(10000);
        }
        // The handler writes to a local of this loop turn, so it has to go before that local does.
        QObject::disconnect(watching);
        EXPECT_TRUE(keptWhenSent.contains(bill)) << "the charge left before it was kept";
        EXPECT_EQ(keptBills().contains(bill), c.keptAfter);
        EXPECT_EQ(synced().size(), c.synced);
        if (c.keptAfter) {
            const CardChargeInProgress kept = cardChargeJournal::kept().first();
            EXPECT_EQ(kept.amount, 10000);
            EXPECT_EQ(kept.terminal, toString(PaymentOption::goConnection));
            // A card charge has no method text. "mpm" is what later lets a recovered charge be
            // recorded as an MPM payment.
            EXPECT_EQ(kept.method, c.mpm ? QStringLiteral("mpm") : QString());
            EXPECT_EQ(kept.cart.value("items", Json::array()).size(), 1u) << "the charged cart's lines are kept with it";
        }
        for (DialogRoute* route : window.dialogs.openDialogs())
            delete route;
        drain();
        if (const CartRef open = cart().selectedCart())
            cart().removeCart(open);
        // Cases with a lost answer leave their charge behind, and kept().first() in the next case
        // would find it. The other cases pass through here too, with nothing left to forget.
        runTask(cardChargeJournal::forget(bill));
        ASSERT_TRUE(m_service->transactionBox()->clear().ok());
    }
}

TEST_F(CardPaymentTest, AChargeLeftByAnEarlierRunIsAskedAboutAtTheStartAndEndsInOneSale)
{
    // Settling a kept charge needs a manager's consent, and authorise() signs in with the manager
    // stored here.
    storeManager();
    struct Case {
        const char* name;
        std::optional<bool> charged; // none: the sale is stored already, nothing is asked
        qsizetype synced;
        bool cartOpen;
        const char* method = "";
    } const cases[] = {
        {"the terminal charged: recorded once, uploaded once", true, 1, false},
        {"the terminal did not charge: the cart is open again, free of its card amount", false, 0, true},
        {"the sale is stored already", std::nullopt, 1, false},
        {"a terminal MPM payment the terminal took: recorded once as MPM", true, 1, false, "mpm"},
    };
    ASSERT_TRUE(homeHooks().resumeOpenPayments) << "the payment feature leaves the start-up step unset";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        // What an earlier run left behind: a charge that went out, and no cart, sale or answer.
        cartOf(10000);
        // The copy is taken before the cart is removed. It provides the bill number and the lines,
        // so the charge looks like that of a till that stopped after sending it.
        CartState charged = *cart().selectedCart();
        charged.bankPaymentAmount = 10000;
        cart().removeCart(cart().selectedCart());
        ASSERT_TRUE(runTask(cardChargeJournal::keep(
            CardChargeInProgress::of(charged, 10000, toString(PaymentOption::goConnection), QLatin1String(c.method)))));
        // The other possible stop: the sale was written but the charge not yet forgotten. The same
        // bill number in the box is enough to settle it.
        if (!c.charged) {
            TransactionSyncHiveModel stored;
            stored.billNo = charged.billNo;
            stored.total = 10000;
            ASSERT_TRUE(m_service->transactionBox()->add(stored).ok());
        }

        homeHooks().resumeOpenPayments();
        // `c.charged` alone asks whether there is an answer to give, and `c.charged == true` below
        // asks whether that answer is yes. For the stored sale the value is empty: no question
        // comes, and the comparison with true is false, so 0 uploads are expected.
        if (c.charged) {
            answerLostReply(*c.charged);
            authorise();
        }
        ASSERT_TRUE(runUntil([] { return cardChargeJournal::kept().isEmpty(); })) << "the kept charge was not settled";
        ASSERT_TRUE(runUntil([&] { return synced().size() == c.synced; }));
        EXPECT_EQ(linkSales(), 0) << "nothing is charged again";
        EXPECT_EQ(uploads(), c.charged == true ? 1 : 0);
        EXPECT_TRUE(failed().isEmpty());
        const CartRef open = cart().selectedCart();
        ASSERT_EQ(open != nullptr, c.cartOpen);
        if (c.charged == true) {
            EXPECT_EQ(synced().first().billNo, charged.billNo);
            // An MPM payment is told by its description and a card payment by its card amount, so
            // the kept method decides how the sale is booked.
            if (QLatin1String(c.method) == QLatin1String("mpm"))
                EXPECT_EQ(synced().first().description, QStringLiteral("MPM_PAYMENT"));
            else
                EXPECT_EQ(synced().first().cardPaid, 10000.0);
        }
        if (open) {
            // The reopened cart is the old one with its bill number and its line. Without the card
            // amount and the mark of a lost answer, it can be paid by any method without a new
            // question.
            EXPECT_EQ(open->billNo, charged.billNo);
            EXPECT_EQ(open->items.size(), 1);
            EXPECT_EQ(open->bankPaymentAmount, 0);
            EXPECT_FALSE(hasLostCardReply(*open));
            cart().removeCart(open);
        }
        for (DialogRoute* route : window.dialogs.openDialogs())
            delete route;
        drain();
        ASSERT_TRUE(m_service->transactionBox()->clear().ok());
    }
}

TEST_F(CardPaymentTest, AChargeApprovedJustBeforeAStopGoesUpAtTheStartAsTheCashierAskedAndPrints)
{
    storeManager();
    // The run that charges: an organisation receipt, printed. At the moment the back-office
    // gets the upload, the kept charge holds the cashier's choice and the terminal's answer.
    cartOf(10000);
    ASSERT_NE(openDialog(), nullptr);
    // These choices live on the payment page and not in the cart's lines. If they were not kept
    // with the charge, the recovered sale would go up as a plain receipt for a person.
    payment().setPerson(false);
    payment().setCustomerInfo(QStringLiteral("5317878"), QStringLiteral("Номин ХХК"));
    payment().setSendToGate(true);
    const QString bill = cart().selectedCart()->billNo;
    std::optional<CardChargeInProgress> keptAtUpload;
    const QMetaObject::Connection watch = QObject::connect(
        &backend, &fake::FakeBackoffice::requestReceived, &backend, [&](const fake::RecordedRequest& request) {
            // Copies the kept charge at the moment the upload arrives. By the end of the payment
            // the journal has let it go, so it could not be read afterwards.
            if (request.path == QLatin1String(kSyncPath) && !cardChargeJournal::kept().isEmpty())
                keptAtUpload = cardChargeJournal::kept().first();
        });
    startDetached(card->card(QPointer<QWidget>(wrapper()), 10000), QStringLiteral("test card"));
    ASSERT_TRUE(runUntil([this] { return !card->running() && synced().size() == 1; }));
    // The recovery below uploads as well, and the handler must not react to that.
    QObject::disconnect(watch);
    ASSERT_TRUE(keptAtUpload) << "the charge was not kept while its sale went up";
    EXPECT_TRUE(keptAtUpload->approved);
    EXPECT_EQ(keptAtUpload->receipt.sendToGate, true);
    EXPECT_EQ(keptAtUpload->receipt.person, false);
    ASSERT_TRUE(keptAtUpload->receipt.customerInfo);
    EXPECT_EQ(keptAtUpload->receipt.customerInfo->value("reg_no", ""), "5317878");
    // The terminal's answer is kept inside the metadata of the charged cart. These three values
    // are compared with the recovered upload further down.
    const Json answer = keptAtUpload->cart.value("metadata", Json::object());
    for (const char* key : {"auth_code", "rrn", "trace_no"})
        EXPECT_FALSE(answer.value(key, "").empty()) << key << " is not kept with the charge";

    // What a stop right then leaves: the charge and its answer, no sale, no cart, and a
    // payment flow as a new process starts it.
    for (DialogRoute* route : window.dialogs.openDialogs())
        delete route;
    drain();
    while (cart().selectedCart())
        cart().removeCart(cart().selectedCart());
    // Without this the sale would count as recorded, and the start would settle the charge without
    // a question or an upload.
    ASSERT_TRUE(m_service->transactionBox()->clear().ok());
    ASSERT_TRUE(runTask(cardChargeJournal::keep(*keptAtUpload)));
    // Puts the payment flow back to an empty state, as the first run left it on its last page.
    payment().leave(PaymentStateModel{});
    backend.clearRequests();
    link.clearRequests();
    // The first run printed too, so the old entries go and a "receipt" found later belongs to the
    // recovered sale.
    printer->events.clear();

    // The start-up step runs once more (a second home screen): still one question.
    homeHooks().resumeOpenPayments();
    homeHooks().resumeOpenPayments();
    drain();
    // This local hides the fixture's counter, which would not help here: the start-up step uses
    // the feature's own flow, so its questions are counted as open dialogs.
    qsizetype questions = 0;
    for (DialogRoute* route : window.dialogs.openDialogs())
        questions += qobject_cast<ConfirmationDialog*>(route->frame()) ? 1 : 0;
    EXPECT_EQ(questions, 1);
    answerLostReply(true);
    authorise();
    ASSERT_TRUE(runUntil([this] { return cardChargeJournal::kept().isEmpty() && synced().size() == 1; }));
    EXPECT_EQ(linkSales(), 0) << "nothing is charged again";
    QList<Json> bodies;
    for (const fake::RecordedRequest& request : backend.requests())
        if (request.path == QLatin1String(kSyncPath))
            bodies.append(Json::parse(request.body.toStdString())["hdr"]);
    ASSERT_EQ(bodies.size(), 1);
    const Json& hdr = bodies.first();
    EXPECT_EQ(hdr.value("bill_no", ""), bill.toStdString());
    EXPECT_EQ(hdr.value("send_to_gate", false), true) << "the sale went up without the receipt the cashier asked for";
    EXPECT_EQ(hdr.value("vatps_customer_no", ""), "5317878");
    const std::string sent = hdr.dump();
    // The quotation marks make the search match a whole JSON string, so a short number cannot be
    // found inside a longer one.
    for (const char* key : {"auth_code", "rrn", "trace_no"})
        EXPECT_NE(sent.find('"' + answer.value(key, std::string()) + '"'), std::string::npos) << key << " is not in the upload";
    ASSERT_TRUE(runUntil([this] { return printer->events.contains(QStringLiteral("receipt")); })) << "the recovered sale printed nothing";
    ASSERT_TRUE(runUntil([this] { return cart().cartBH().carts().isEmpty() && window.dialogs.openDialogs().isEmpty(); }));

    // The next sale holds only what is put into it.
    backend.clearRequests();
    // Another product and another total, so anything left over from the recovered sale would show
    // in the amount, the lines or the quantity.
    cartOf(4000, QStringLiteral("bread"));
    ASSERT_EQ(cart().selectedCart()->items.size(), 1);
    EXPECT_EQ(cart().selectedCart()->items.first().quantity, 1.0);
    payByCard(4000);
    // Two sales: the recovered one is still in the box beside the new one.
    ASSERT_TRUE(runUntil([this] { return synced().size() == 2; }));
    const Json next = fake::FakeTerminalLink::bodyOf(link.serviceRequests(QStringLiteral("doSaleTransaction")).last());
    EXPECT_EQ(next["service_params"]["amount"], "4000");
    for (const fake::RecordedRequest& request : backend.requests()) {
        if (request.path != QLatin1String(kSyncPath))
            continue;
        const Json lines = Json::parse(request.body.toStdString())["hdr"]["lines"];
        ASSERT_EQ(lines.size(), 1u) << lines.dump();
        EXPECT_EQ(lines[0].value("quantity", 0.0), 1.0) << lines.dump();
    }
}

TEST_F(CardPaymentTest, ALostCardAnswerIsSettledBeforeAnyOtherPaymentOfTheCart)
{
    storeManager();
    link.script(QStringLiteral("doSaleTransaction"), fake::TerminalOutcome::socketClosed);
    cartOf(10000);
    ASSERT_NE(openDialog(), nullptr);
    // Because this is the registered flow and not the fixture's own, the questions below are real
    // dialogs and the fixture's `answer` plays no part.
    payment().card(10000); // the card flow the payment feature registered
    ASSERT_TRUE(runUntil([this] { return model().paymentState == PaymentState::error; }));
    ASSERT_TRUE(hasLostCardReply(*cart().selectedCart()));
    payment().next(PaymentState::type);

    // A transfer (and QR, MPM) is refused and the question comes instead.
    EXPECT_FALSE(payment().beginOperation(QStringLiteral("bankTransfer")));
    answerLostReply(false);
    // "Not charged" needs a manager as well, because it frees the cart for another payment while
    // the customer's card may have been debited.
    ASSERT_TRUE(runUntil([this] { return topFrame<ManagerAuthDialog>() != nullptr; }));
    window.dialogs.topDialog()->close(); // the manager does not agree
    drain();
    advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(hasLostCardReply(*cart().selectedCart())) << "without the manager the mark stays";
    // The payment dialog is spared, because the cash payment below still runs on its wrapper.
    // Everything else left open by the refused consent goes.
    for (DialogRoute* route : window.dialogs.openDialogs())
        if (!route->findChild<PaymentWrapper*>())
            delete route;
    drain();
    payment().next(PaymentState::type);

    // Cash: asked first; "Үгүй" with the manager pays cash, and the terminal is not charged again.
    bh().setCashPaymentAmount(10000);
    startDetached(payment().cash(QPointer<QWidget>(wrapper())), QStringLiteral("test cash"));
    // cash() asks by itself before it pays, so the question is answered while the payment is
    // already under way. With the answer and the consent it goes on to the end without a second
    // tap.
    answerLostReply(false);
    authorise();
    ASSERT_TRUE(runUntil([this] { return model().paymentState == PaymentState::complete; }))
        << model().errorText.value_or(QString()).toStdString();
    ASSERT_EQ(synced().size(), 1);
    EXPECT_EQ(synced().first().cashPaid, 10000.0);
    EXPECT_EQ(synced().first().cardPaid.value_or(0.0), 0.0);
    // The one sale is the charge that lost its answer at the start.
    EXPECT_EQ(linkSales(), 1);
    // The manager's "not charged" also clears the journal. Otherwise the next start would ask
    // about a cart that was paid in cash.
    EXPECT_TRUE(cardChargeJournal::kept().isEmpty());
}

TEST_F(CardPaymentTest, ALostTerminalMpmAnswerIsKeptAndRecordedAsMpmWhenTheTerminalTookIt)
{
    storeManager();
    link.script(QStringLiteral("passMpmSaleQr"), fake::TerminalOutcome::socketClosed);
    cartOf(8000);
    ASSERT_NE(openDialog(), nullptr);
    bh().setBankPaymentAmount(8000);
    MpmPayment mpm(payment());
    startDetached(mpm.mpm(8000), QStringLiteral("test mpm"));
    ASSERT_TRUE(runUntil([this] { return model().paymentState == PaymentState::error; }));
    EXPECT_EQ(model().errorText, cardReplyLostMessage());
    // The mark is the same one a lost card answer leaves, so every check that protects the cart
    // works for a terminal MPM payment too.
    ASSERT_TRUE(hasLostCardReply(*cart().selectedCart())) << "the terminal may have taken it";
    payment().next(PaymentState::type);

    // Another payment is refused and asked about; the terminal took it: one MPM sale.
    EXPECT_FALSE(payment().beginOperation(QStringLiteral("cash")));
    // With "charged" the payment is completed from the kept charge. The refused cash payment does
    // not take place, which the recorded description and the single MPM request show.
    answerLostReply(true);
    authorise();
    ASSERT_TRUE(runUntil([this] { return model().paymentState == PaymentState::complete; }))
        << model().errorText.value_or(QString()).toStdString();
    EXPECT_EQ(link.serviceRequests(QStringLiteral("passMpmSaleQr")).size(), 1) << "nothing is taken twice";
    EXPECT_EQ(linkSales(), 0);
    ASSERT_EQ(synced().size(), 1);
    EXPECT_EQ(synced().first().description, QStringLiteral("MPM_PAYMENT"));
    EXPECT_EQ(synced().first().totalPaid, 8000.0);
    EXPECT_EQ(uploads(), 1);
}

TEST_F(CardPaymentTest, CardNumbersHandedUpwardKeepOnlyTheirLastFourDigits)
{
    const std::string full = "4622123456781234";
    const Json approval = {{"status", true},
                           {"response", {{"response_code", "000"}, {"rrn", "506101"}, {"auth_code", "A01"}, {"trace_no", "000777"}, {"terminal_id", "13000123"},
                                         {"pan", full}, {"amount", "10000"}}}};
    // Replaces the link's own answer by an approval with a full card number. It serves both sales
    // of this test.
    link.overrideReply("POST", QStringLiteral("/"), fake::Reply::json(QByteArray::fromStdString(approval.dump())));

    // The invoice's bridge cart: what the dispatcher answers is what the invoice keeps.
    PaymentProcessor dispatcher;
    const PaymentProcessResponse charged =
        run(dispatcher.process(InvoicePayment::bridgeCart(TargetInvoice{.id = 7, .amountResidual = 10000}, 10000), [] { return true; }, PaymentOperation::doSale, nullptr, 10000,
                               {.paymentOption = PaymentOption::goConnection}));
    ASSERT_EQ(charged.success, true) << charged.statusMessage.value_or(QString()).toStdString();
    ASSERT_TRUE(charged.ret);
    // The whole answer is searched as text, so the number is found in whatever field it might
    // stand. The next check makes sure that it was shortened and not just dropped.
    EXPECT_EQ(charged.ret->dump().find(full), std::string::npos) << charged.ret->dump();
    EXPECT_NE(charged.ret->dump().find("***1234"), std::string::npos);

    // A cart's sale: the cart, the stored sale and the print data.
    cartOf(10000);
    payByCard(10000);
    ASSERT_EQ(model().paymentState, PaymentState::complete);
    ASSERT_EQ(synced().size(), 1);
    // The stored sale and the print data are written by different steps, so each is searched on
    // its own.
    EXPECT_FALSE(QString::fromStdString(synced().first().toJson().dump()).contains(QString::fromStdString(full)));
    EXPECT_FALSE(QString::fromStdString(model().processor->syncedTransactions().first().toJson().dump())
                     .contains(QString::fromStdString(full)));
}

} // namespace
