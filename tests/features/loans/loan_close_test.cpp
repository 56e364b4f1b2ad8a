// Closing loans: one loan by cash or card with its receipt data, a close the back-office
// refuses and its retry that takes no money twice, and a customer's loans in one payment.
#include "loans_fixture.h"

#include "backend/domain/payment_service.h"
#include "backend/network/backoffice_writes.h"
#include "backend/settings/deployment_settings.h"
#include "features/loans/domain/loan_close.h"
#include "features/loans/presentation/loan_close_customer_screen.h"
#include "features/loans/presentation/loan_close_screen.h"
#include "features/loans/presentation/loan_payment_options.h"
#include "features/loans/presentation/loan_transaction_list.h"
#include "kit/controls/qir_dynamic_button.h"
#include "utilities/qir_utils.h"

#include "erp_routes.h"
#include "support/lost_reply_arrange.h"
#include "fake_terminal_link.h"

#include <QLabel>

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;

namespace seed = zarv::fake::seed;

namespace {

const char* const kLoanId = "INV/2025/0042";

// ordered_json hands out its keys in the order they were inserted or parsed, so the list shows the
// order of the body as sent; the plain json type would sort them and hide a change.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

} // namespace

TEST(LoanCloseRules, TheReceiptDataTakesTheDateTimeAndTheLineDiscounts)
{
    // The first line's discount is worked out as 3000 - 2700 = 300. The second, whose undiscounted
    // total equals its unit price, keeps the 5 it came with instead of getting 1000 - 900 = 100.
    // The empty date is filled from datetime.
    const Json ret{{"datetime", "2025-03-07 10:00:00"},
                   {"date", ""},
                   {"lines", Json::array({Json{{"total_price_undiscounted", 3000}, {"unit_price", 1000}, {"total_price", 2700}},
                                          Json{{"total_price_undiscounted", 1000}, {"unit_price", 1000}, {"total_price", 900},
                                               {"discount_amount", 5}}})}};
    // Card is written as "bank" on the receipt, as in the close body's journal_type; a payment to
    // the account keeps its own word, "account".
    const Json out = prepareLoanReceipt(ret, LoanPaymentMethod::card);
    EXPECT_EQ(out["loan_payment_method"], "bank");
    EXPECT_EQ(out["date"], "2025-03-07 10:00:00");
    EXPECT_EQ(out["lines"][0]["discount_amount"], 300);
    EXPECT_EQ(out["lines"][1]["discount_amount"], 5) << "an undiscounted line keeps what it had";
    EXPECT_EQ(prepareLoanReceipt(Json{{"datetime", "x"}, {"date", "2025-03-01"}}, LoanPaymentMethod::cash)["date"], "2025-03-01");
}

TEST(LoanCloseRules, TheCloseBodiesKeepTheirKeyOrderAndAddTheTerminalReferences)
{
    LoanPayment loan;
    loan.pk = QStringLiteral("L1");
    loan.invoiceNumber = QStringLiteral("INV-1");
    // The terminal's references are appended behind the fixed keys, in the order in which they
    // stand here.
    const Json card{{"terminal_id", "T1"}, {"ref_no", "R1"}, {"terminal_bank_name", "khanbank"}};
    const Json body = loanCloseBody(loan, QStringLiteral("2025-03-07"), 45000, LoanPaymentMethod::card, QStringLiteral("SVC"), card);
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"invoice_id", "invoice_number", "date", "amount", "journal_type", "vat_service_code",
                                                      "terminal_id", "ref_no", "terminal_bank_name"}));
    EXPECT_EQ(body["journal_type"], "bank");
    // A customer's close names the loans by invoice_ids and carries neither an invoice number nor
    // a VAT service code. Without card data no terminal key is added.
    const Json many = customerCloseBody(QStringLiteral("C1"), {QStringLiteral("L1"), QStringLiteral("L2")}, QStringLiteral("2025-03-07"), 9000,
                                        LoanPaymentMethod::cash, std::nullopt);
    EXPECT_EQ(keysOf(many), (std::vector<std::string>{"customer_id", "invoice_ids", "date", "amount", "journal_type"}));
    EXPECT_EQ(many["invoice_ids"], Json::array({"L1", "L2"}));
}

// The tests join two fakes: `backend` answers the close requests and `link` plays the card
// terminal. Comparing what each of them received shows whether money was taken and whether the
// loan was closed, two separate steps of which the second can fail alone.
class LoanCloseTest : public LoansFixture {
protected:
    LoanCloseTest()
    {
        // The fake terminal has to be started here, because the port it listens on goes into the
        // settings. The current settings are copied first, so the others stay as they were.
        DeploymentSettings settings = DeploymentSettings::current();
        settings.payments.terminalLinkPort = link.start();
        DeploymentSettings::setCurrent(settings);
        PaymentConfigModel config;
        config.terminal = TerminalModel{.terminal_id = QStringLiteral("13000123"), .trc = QStringLiteral("COM3")};
        runTaskOrThrow(PaymentService::instance()->updatePaymentConfig(config));
    }
    // The settings are process-wide; without this a later test would keep the port of a terminal
    // that is gone.
    ~LoanCloseTest() override { DeploymentSettings::setCurrent(DeploymentSettings{}); }

    LoanCloseScreen* openClose(const Json& invoice)
    {
        // The screen reports back through these two callbacks, which count into the fixture's
        // members. An accepted close raises each of them once, a refused one leaves `paid` at 0.
        // They capture this, so the screen must not outlive the fixture.
        return kit.place(new LoanCloseScreen(scope, loanOf(invoice), [this] { ++paid; }, [this] { ++reloads; }), QSize(700, 600));
    }
    void close(LoanCloseScreen* screen, LoanPaymentMethod method)
    {
        // The screen and the method go in as parameters, not captures: a coroutine copies its
        // parameters into its frame, whereas captures live in the lambda object, which can be gone
        // when the coroutine resumes.
        runWithClock([](LoanCloseScreen* s, LoanPaymentMethod m) -> QCoro::Task<bool> {
            co_await s->closeLoan(m);
            co_return true;
        }(screen, method));
    }
    fake::FakeTerminalLink link;
    int paid = 0;
    int reloads = 0;
};

TEST_F(LoanCloseTest, ALoanThatCannotBePaidIsRefusedBeforeAnyPayment)
{
    // Two reasons refuse a loan: nothing left to pay, and the flag "99" with 5000 still owed.
    for (const Json& invoice : {LoansFixture::invoice(QString::fromLatin1(kLoanId), QStringLiteral("INV-42"), 0),
                                [] {
                                    Json j = LoansFixture::invoice(QString::fromLatin1(kLoanId), QStringLiteral("INV-42"), 5000);
                                    j["flag"] = "99";
                                    return j;
                                }()}) {
        LoanCloseScreen* screen = openClose(invoice);
        close(screen, LoanPaymentMethod::card);
        EXPECT_EQ(toasts().last(), QStringLiteral("Энэ зээл одоо төлөх боломжгүй байна"));
        delete screen;
    }
    EXPECT_TRUE(link.requests().isEmpty());
    EXPECT_TRUE(backend.requestsTo(QString::fromLatin1(kClosePath)).isEmpty());
}

TEST_F(LoanCloseTest, ACashCloseSendsTheSixKeysThenPreparesTheReceipt)
{
    LoanCloseScreen* screen = openClose(invoice(QString::fromLatin1(kLoanId), QStringLiteral("INV-42"), 45000));
    close(screen, LoanPaymentMethod::cash);
    const QList<fake::RecordedRequest> sent = backend.requestsTo(QString::fromLatin1(kClosePath));
    ASSERT_EQ(sent.size(), 1);
    const Json hdr = fake::hdrOf(sent.first());
    // The body built by loanCloseBody ends with vat_service_code; brc is added behind it when the
    // request is sent.
    EXPECT_EQ(keysOf(hdr), (std::vector<std::string>{"invoice_id", "invoice_number", "date", "amount", "journal_type", "vat_service_code", "brc"}));
    EXPECT_EQ(hdr["date"], "2025-03-07") << "today on the process clock";
    EXPECT_EQ(hdr["amount"], 45000.0);
    EXPECT_EQ(hdr["journal_type"], "cash");
    EXPECT_EQ(hdr["vat_service_code"], "SVC-9");
    EXPECT_EQ(paid, 1);
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(screen->printing());
    EXPECT_EQ(screen->receiptData()["loan_payment_method"], "cash");
    EXPECT_NE(screen->receiptLayout(), nullptr) << "the receipt goes on printing without an e-receipt";
    // The reply carries no e-receipt, so the toast says that the loan is paid and the e-receipt
    // was not issued; the close still counts as done.
    EXPECT_TRUE(toasts().contains(QStringLiteral("Зээл амжилттай төлөгдлөө. И-Баримт гарсангүй.")));
    EXPECT_TRUE(PendingLoanPayments(sharedService()).all().isEmpty()) << "a closed loan keeps no pending payment";
}

TEST_F(LoanCloseTest, ARefusedCardCloseIsRetriedWithoutChargingTheCardAgain)
{
    runTaskOrThrow(scope.read(settingsNotifierProvider).updatePassValue(QStringLiteral("CPM")));
    LoanCloseScreen* screen = openClose(invoice(QString::fromLatin1(kLoanId), QStringLiteral("INV-42"), 45000));
    // The last argument limits the refusal to one request; the second press then gets the fake's
    // normal answer.
    backend.overrideReply("POST", QString::fromLatin1(kClosePath), fake::errorReply(QStringLiteral("Түр хүлээнэ үү"), 200, "500"), 1);
    close(screen, LoanPaymentMethod::card);
    EXPECT_EQ(toasts().last(), QStringLiteral("Түр хүлээнэ үү"));
    EXPECT_EQ(paid, 0);
    EXPECT_FALSE(screen->busy());
    // The lookup goes by the loans alone, so a kept payment is found whatever method is pressed
    // next; its key is made from the loan ids and the amount.
    const std::optional<PendingLoanPayments::Kept> kept = PendingLoanPayments(sharedService()).covering({QString::fromLatin1(kLoanId)});
    ASSERT_TRUE(kept) << "the money taken is kept before the close request";
    EXPECT_EQ(kept->key, PendingLoanPayments::keyFor({QString::fromLatin1(kLoanId)}, 45000));
    EXPECT_EQ(kept->entry.method, LoanPaymentMethod::card);
    // The terminal's answer is kept with the payment. Without it the retry could not send the same
    // references, and the two headers compared below would differ.
    EXPECT_TRUE(kept->entry.cardInfo);

    // The same press as before: finding a kept payment, the screen skips the terminal and goes
    // straight to the close request.
    close(screen, LoanPaymentMethod::card);
    EXPECT_EQ(link.serviceRequests(QStringLiteral("doSaleTransaction")).size(), 1) << "one card sale on the terminal";
    const QList<fake::RecordedRequest> sent = backend.requestsTo(QString::fromLatin1(kClosePath));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(fake::hdrOf(sent[0]), fake::hdrOf(sent[1])) << "the retry sends the same close, terminal references included";
    EXPECT_TRUE(fake::hdrOf(sent[1]).contains("approval_code"));
    EXPECT_EQ(paid, 1);
    EXPECT_TRUE(PendingLoanPayments(sharedService()).all().isEmpty());
}

TEST_F(LoanCloseTest, PaymentOptionsFollowThePassSettingAndTheEnabledFlag)
{
    QList<LoanPaymentMethod> chosen;
    // Built without Pass, so the grid starts with the account alone. Cash and card have buttons
    // too but are not part of gridMethods().
    auto* options = kit.place(new LoanPaymentOptions(4500, [&](LoanPaymentMethod m) { chosen.append(m); }, false), QSize(600, 200));
    EXPECT_EQ(options->gridMethods(), (QList<LoanPaymentMethod>{LoanPaymentMethod::account}));
    options->setUsePass(true);
    EXPECT_EQ(options->gridMethods(), (QList<LoanPaymentMethod>{LoanPaymentMethod::pass, LoanPaymentMethod::account}));
    EXPECT_EQ(options->buttonFor(LoanPaymentMethod::account)->text(), QStringLiteral("Данс"));
    // Each method with the icon that names it: the till for cash, the card, a bank's building
    // for the account and, without Pass's own image among the assets, the QR code.
    struct Shown {
        LoanPaymentMethod method;
        KitIcon icon;
        // Stays empty for account and Pass, which are plain buttons; the check after the cast uses
        // that to catch a cash or card button that has lost its kit class.
        QString caption{};
    };
    for (const Shown& c : {Shown{LoanPaymentMethod::cash, KitIcon::pointOfSale, QStringLiteral("Бэлнээр төлөх")},
                           Shown{LoanPaymentMethod::card, KitIcon::card, QStringLiteral("Картаар төлөх")},
                           Shown{LoanPaymentMethod::account, KitIcon::bank}, Shown{LoanPaymentMethod::pass, KitIcon::qrCode}}) {
        SCOPED_TRACE(int(c.method));
        QPushButton* button = options->buttonFor(c.method);
        ASSERT_TRUE(button);
        if (const auto* method = qobject_cast<QirDynamicButton*>(button)) {
            EXPECT_EQ(method->settings().leadingIcon, c.icon);
            EXPECT_EQ(method->settings().trailingIcon, KitIcon::arrowForward);
            EXPECT_EQ(method->shownCaption(), c.caption) << "the caption is whole beside its icons";
            continue;
        }
        EXPECT_TRUE(c.caption.isEmpty()) << "cash and card are the kit's buttons with a leading and a trailing icon";
        // QIcon has no comparison of its own, so both icons are drawn at 35 pixels and the images
        // are compared; the expected one is drawn in black.
        EXPECT_EQ(button->icon().pixmap(35).toImage(), kitIcon(c.icon, qRgb(0, 0, 0)).pixmap(35).toImage());
    }
    // The two rows line up: the buttons are equally wide, so the amount tiles are too.
    QPushButton* cash = options->buttonFor(LoanPaymentMethod::cash);
    QPushButton* card = options->buttonFor(LoanPaymentMethod::card);
    EXPECT_EQ(cash->geometry().left(), card->geometry().left());
    EXPECT_EQ(cash->width(), card->width());
    options->setEnabledOptions(false);
    // While disabled, all four buttons must ignore the click; the single Pass entry after enabling
    // shows that none of these clicks was kept for later.
    for (LoanPaymentMethod m : {LoanPaymentMethod::cash, LoanPaymentMethod::card, LoanPaymentMethod::pass, LoanPaymentMethod::account})
        QTest::mouseClick(options->buttonFor(m), Qt::LeftButton);
    EXPECT_TRUE(chosen.isEmpty());
    options->setEnabledOptions(true);
    QTest::mouseClick(options->buttonFor(LoanPaymentMethod::pass), Qt::LeftButton);
    EXPECT_EQ(chosen, (QList<LoanPaymentMethod>{LoanPaymentMethod::pass}));
}

TEST_F(LoanCloseTest, ACustomersLoansAreSelectedOnPickAndClosedInOneRequest)
{
    Json blank = invoice(QStringLiteral("L9"), QStringLiteral("INV-9"), 700);
    // Two spaces, not an empty text, so the id has to be trimmed before it is judged blank.
    blank["customer_id"] = "  ";
    Json other = invoice(QStringLiteral("L3"), QStringLiteral("INV-3"), 900);
    other["customer_id"] = "C2";
    Json first = invoice(QStringLiteral("L1"), QStringLiteral("INV-1"), 4000);
    first["customer_id"] = seed::loanBuyerId.toStdString();
    Json second = invoice(QStringLiteral("L2"), QStringLiteral("INV-2"), 2500);
    second["customer_id"] = seed::loanBuyerId.toStdString();
    int closed = 0;
    // The buyer's two loans are kept apart by the others in the list, so the grouping has to
    // collect them and not just join neighbours.
    auto* screen = kit.place(new LoanCloseCustomerScreen(scope, {loanOf(first), loanOf(blank), loanOf(other), loanOf(second)}, [&] { ++closed; }),
                             QSize(700, 700));
    const auto customers = screen->loansByCustomer();
    ASSERT_EQ(customers.size(), 2) << "a blank customer id is never listed";
    EXPECT_EQ(customers[0].first, seed::loanBuyerId);
    EXPECT_EQ(customers[1].first, QStringLiteral("C2"));

    // Nothing is picked or selected yet, and the customer is asked for first; a missing selection
    // is reported only once a customer is there.
    runWithClock([](LoanCloseCustomerScreen* s) -> QCoro::Task<bool> {
        co_await s->closeSelected(LoanPaymentMethod::cash);
        co_return true;
    }(screen));
    EXPECT_EQ(toasts().last(), QStringLiteral("Харилцагчаа сонгоно уу"));

    screen->pickCustomer(seed::loanBuyerId);
    EXPECT_EQ(screen->summaryLabel()->text(), QStringLiteral("2 зээл сонгосон"));
    // 4000 + 2500: picking the customer selects every loan of theirs, and the select-all button
    // turns into its opposite.
    EXPECT_EQ(screen->selectedAmount(), 6500);
    EXPECT_EQ(screen->selectAllButton()->text(), QStringLiteral("Болих"));
    screen->toggleSelectAll();
    EXPECT_EQ(screen->summaryLabel()->text(), QStringLiteral("Мөр сонгоогүй"));
    EXPECT_EQ(screen->selectedAmount(), 0);
    // Card is pressed with no loan selected, and the empty terminal log at the end of the test
    // shows that the refusal comes before any charge.
    runWithClock([](LoanCloseCustomerScreen* s) -> QCoro::Task<bool> {
        co_await s->closeSelected(LoanPaymentMethod::card);
        co_return true;
    }(screen));
    EXPECT_EQ(toasts().last(), QStringLiteral("Зээл хаах мөрөө сонгоно уу"));
    EXPECT_EQ(screen->selectAllButton()->text(), QStringLiteral("Бүгдийг сонгох"));
    screen->toggleSelectAll();

    runWithClock([](LoanCloseCustomerScreen* s) -> QCoro::Task<bool> {
        co_await s->closeSelected(LoanPaymentMethod::cash);
        co_return true;
    }(screen));
    const QList<fake::RecordedRequest> sent = backend.requestsTo(QString::fromLatin1(kCustomerClosePath));
    ASSERT_EQ(sent.size(), 1);
    const Json hdr = fake::hdrOf(sent.first());
    EXPECT_EQ(keysOf(hdr), (std::vector<std::string>{"customer_id", "invoice_ids", "date", "amount", "journal_type", "brc"}));
    EXPECT_EQ(hdr["invoice_ids"], Json::array({"L1", "L2"}));
    EXPECT_EQ(hdr["amount"], 6500.0);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(link.requests().isEmpty());
}

TEST_F(LoanCloseTest, AnIssuedEReceiptIsAnnouncedAndItsQrGoesToTheCustomerDisplay)
{
    setConfig(QLatin1StringView("EBARIMT_QR_ON_SECOND_DISPLAY"), Value(true));
    QStringList shownQr;
    // The sink is process-wide; here it claims an open display and records the QR texts instead of
    // showing them.
    ebarimtQrDisplaySink().isOpen = [] { return true; };
    ebarimtQrDisplaySink().showQr = [&](QString qr, QString) -> QCoro::Task<bool> {
        shownQr.append(qr);
        co_return true;
    };
    backend.overrideReply("POST", QString::fromLatin1(kClosePath),
                          fake::okReply(Json{{"datetime", "2025-03-07 10:05:00"}, {"ebarimt", {{"vatps_success", true}, {"qr_code", "QR-77"}}}}), 1);
    LoanCloseScreen* screen = openClose(invoice(QString::fromLatin1(kLoanId), QStringLiteral("INV-42"), 45000));
    close(screen, LoanPaymentMethod::account);
    drain();
    EXPECT_TRUE(toasts().contains(QStringLiteral("Зээл төлөгдөж, и-Баримт гарлаа")));
    EXPECT_EQ(shownQr, (QStringList{QStringLiteral("QR-77")}));
    EXPECT_EQ(screen->receiptData()["date"], "2025-03-07 10:05:00");
    EXPECT_EQ(screen->receiptData()["loan_payment_method"], "account");
    // The handler holds a reference to the local shownQr, so it must not stay in the shared sink
    // after the test.
    ebarimtQrDisplaySink() = EbarimtQrDisplaySink{};
}

TEST_F(LoanCloseTest, AKeptCardPaymentIsShownAndSentAgainAsItWasWhateverIsPressedAndAfterARestart)
{
    Json a = invoice(QStringLiteral("LA"), QStringLiteral("INV-A"), 4000);
    Json b = invoice(QStringLiteral("LB"), QStringLiteral("INV-B"), 2500);
    a["customer_id"] = b["customer_id"] = seed::loanBuyerId.toStdString();
    auto* screen = kit.place(new LoanCloseCustomerScreen(scope, {loanOf(a), loanOf(b)}, [] {}), QSize(700, 700));
    const auto closeBy = [&](LoanPaymentMethod method) {
        runWithClock([](LoanCloseCustomerScreen* s, LoanPaymentMethod m) -> QCoro::Task<bool> {
            co_await s->closeSelected(m);
            co_return true;
        }(screen, method));
    };
    const QString path = QString::fromLatin1(kCustomerClosePath);
    // Two refusals: one for the first press and one for the repeat with cash. The third request,
    // after the restart, is accepted.
    backend.overrideReply("POST", path, fake::errorReply(QStringLiteral("Түр хүлээнэ үү"), 200, "500"), 2);

    // A and B paid by card, the close refused.
    screen->pickCustomer(seed::loanBuyerId);
    closeBy(LoanPaymentMethod::card);
    ASSERT_EQ(link.serviceRequests(QStringLiteral("doSaleTransaction")).size(), 1);
    EXPECT_EQ(toasts().last(), QStringLiteral("Түр хүлээнэ үү"));

    // B deselected, "Бэлэн" pressed: the kept payment is shown and its close sent again.
    screen->toggleLoan(QStringLiteral("LB"));
    // With B deselected a new payment would be 4000 in cash. The kept one covers A and so takes
    // precedence: 6500 by card for both loans, since that is the money already taken.
    closeBy(LoanPaymentMethod::cash);
    // One text serves for the toast now and the list after the restart, so both must describe the
    // payment alike.
    const QString described = QStringLiteral("#INV-A, #INV-B · Бат-Эрдэнэ · ") + QirUtils::currency(6500) + QStringLiteral(" · Карт");
    EXPECT_TRUE(toasts().contains(QStringLiteral("Өмнө авсан төлбөрийг дахин илгээж байна: ") + described)) << toasts().join('\n').toStdString();
    EXPECT_EQ(link.serviceRequests(QStringLiteral("doSaleTransaction")).size(), 1) << "no second charge";
    QList<fake::RecordedRequest> sent = backend.requestsTo(path);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(fake::hdrOf(sent[1]), fake::hdrOf(sent[0])) << "sent again as it was: both invoices, the card's references";
    EXPECT_EQ(fake::hdrOf(sent[1])["invoice_ids"], Json::array({"LA", "LB"}));
    EXPECT_EQ(fake::hdrOf(sent[1])["journal_type"], "bank");
    delete screen;

    // After a restart the loans screen offers it with its retry.
    store().closeAll();
    // Built on the same directory and key directory as the store just closed, so the payment can
    // come only from what was written to disk.
    auto restartedStore = std::make_shared<BoxStore>(m_dir.applicationSupport(), std::shared_ptr<Protector>(createPlatformProtector(protectorKeyDir())));
    auto restarted = std::make_shared<StorageService>(restartedStore, registry());
    ASSERT_TRUE(runTask(restarted->init()).ok());
    // The services are replaced in this order because the HTTP service is built on the storage and
    // the API service on both. Left in place, the old ones would still work with the closed store.
    getIt.registerSingleton<StorageService>(restarted);
    auto restartedHttp = std::make_shared<HttpService>(restarted);
    getIt.registerSingleton<HttpService>(restartedHttp);
    getIt.registerSingleton<ApiService>(std::make_shared<ApiService>(restartedHttp, restarted));
    serveList(Json::array({a, b}));
    auto* list = kit.place(new LoanTransactionList(scope, {}), QSize(1000, 700));
    EXPECT_EQ(list->keptTexts(), QStringList{described});
    ASSERT_EQ(list->keptRetryButtons().size(), 1);
    QTest::mouseClick(list->keptRetryButtons().first(), Qt::LeftButton);
    // Both conditions are needed: the request is recorded before its reply has been handled, and
    // only the handled reply removes the kept payment.
    ASSERT_TRUE(runUntil([&] { return backend.requestsTo(path).size() == 3 && list->keptTexts().isEmpty(); }))
        << logDump();
    sent = backend.requestsTo(path);
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(fake::hdrOf(sent[2]), fake::hdrOf(sent[0]));
    EXPECT_TRUE(list->keptTexts().isEmpty()) << "accepted: nothing kept any more";
    EXPECT_TRUE(PendingLoanPayments(restarted).all().isEmpty());
    EXPECT_EQ(link.serviceRequests(QStringLiteral("doSaleTransaction")).size(), 1);
}

TEST_F(LoanCloseTest, ALoanCloseIsRegisteredOnceWhateverBecomesOfItsReply)
{
    // The loans of the test at the back-office: what each still owes and the payments it
    // registered. A close pays a loan in full and is accepted again, so that a second
    // registration would show.
    struct Book {
        QHash<QString, double> remaining;
        QHash<QString, int> payments;
    };
    auto book = std::make_shared<Book>();
    const auto pay = [book](const QString& id) {
        ++book->payments[id];
        book->remaining[id] = 0;
    };
    backend.route("POST", QString::fromLatin1(kClosePath), [book, pay](const fake::RecordedRequest& request) {
        const QString id = fake::textOf(fake::hdrOf(request), "invoice_id");
        if (!book->remaining.contains(id))
            return fake::errorReply(QStringLiteral("Нэхэмжлэл олдсонгүй"), 200, "404");
        pay(id);
        return fake::okReply(Json{{"invoice_id", id.toStdString()}}, "Төлөлт бүртгэгдлээ");
    });
    backend.route("POST", QString::fromLatin1(kCustomerClosePath), [pay](const fake::RecordedRequest& request) {
        for (const Json& id : fake::hdrOf(request).value("invoice_ids", Json::array()))
            pay(QString::fromStdString(id.get<std::string>()));
        return fake::okReply(Json::object(), "Төлөлт бүртгэгдлээ");
    });
    // The detail shows what became of a close: out of 9000 the loan still owes 3000 if nothing was
    // registered, and 0 if the payment was. A lost reply can be settled from that.
    backend.route("POST", QString::fromLatin1(kDetailPath), [book](const fake::RecordedRequest& request) {
        const QString id = fake::textOf(fake::hdrOf(request), "invoice_id");
        if (!book->remaining.contains(id))
            return fake::errorReply(QStringLiteral("Нэхэмжлэл олдсонгүй"), 200, "404");
        return fake::okReply(Json{{"invoice", invoice(id, id, book->remaining.value(id), 9000)}});
    });

    // Runs on through all rounds, so every loan is new and a payment counted in one round cannot
    // be mistaken for another's.
    int loanNo = 0;
    for (const bool byCustomer : {false, true}) {
        const QString path = QString::fromLatin1(byCustomer ? kCustomerClosePath : kClosePath);
        for (const Lost lost : kLosses) {
            SCOPED_TRACE(std::string(byCustomer ? "a customer's loans, " : "one loan, ") + nameOf(lost));
            backend.clearRequests();
            QList<Json> loans;
            for (int i = 0; i < (byCustomer ? 2 : 1); ++i) {
                const QString id = QStringLiteral("LL-%1").arg(++loanNo);
                book->remaining[id] = 3000;
                Json loan = invoice(id, id, 3000, 9000);
                // Both loans of a round share one customer id, which depends only on the kind of
                // loss, so picking that customer selects the pair.
                loan["customer_id"] = QStringLiteral("C-%1").arg(static_cast<int>(lost)).toStdString();
                loans.append(loan);
            }
            arrangeLost(backend, lost, path, QString::fromLatin1(kDetailPath));
            int closedCount = 0;
            std::function<void()> press;
            // Declared after closedCount and press, so it is destroyed before them and the
            // callback inside the screen does not outlive the counter it refers to.
            std::unique_ptr<QWidget> screen;
            if (byCustomer) {
                QList<LoanRef> refs;
                for (const Json& loan : loans)
                    refs.append(loanOf(loan));
                auto* customer = kit.place(new LoanCloseCustomerScreen(scope, refs, [&] { ++closedCount; }), QSize(700, 700));
                customer->pickCustomer(QString::fromStdString(loans.first()["customer_id"].get<std::string>()));
                screen.reset(customer);
                press = [this, customer] {
                    runWithClock([](LoanCloseCustomerScreen* s) -> QCoro::Task<bool> {
                        co_await s->closeSelected(LoanPaymentMethod::cash);
                        co_return true;
                    }(customer));
                };
            } else {
                // Unlike closedCount it belongs to the fixture and would carry over the count of
                // the round before.
                paid = 0;
                LoanCloseScreen* single = openClose(loans.first());
                screen.reset(single);
                press = [this, single] { close(single, LoanPaymentMethod::cash); };
            }
            const auto closedNow = [&] { return byCustomer ? closedCount : paid; };
            press();
            backend.releaseHeld(path);
            // The first press may already settle the close by looking the loan up. If it did not,
            // the cashier presses again, and that has to finish it.
            if (closedNow() == 0) {
                EXPECT_FALSE(toldAtOnce(lost)) << "only a refusal, or an outcome not known yet, offers the close again";
                if (lost == Lost::droppedAndLookupFails)
                    EXPECT_EQ(toasts().last(), writeOutcomeNotKnownText());
                press();
            }
            EXPECT_EQ(closedNow(), 1) << toasts().join(" | ").toStdString();
            if (lost != Lost::refused)
                EXPECT_TRUE(toasts().contains(writeFoundDoneText()));
            for (const Json& loan : loans)
                EXPECT_EQ(book->payments.value(QString::fromStdString(loan["pk"].get<std::string>())), 1) << "one payment at the back-office";
            // After a refusal nothing was registered, so the close has to go out again: 2
            // requests. In the other cases the first request did register the payment, and the
            // outcome is found by the lookup: 1 request.
            EXPECT_EQ(backend.requestsTo(path).size(), lost == Lost::refused ? 2 : 1) << "never sent again blind";
            EXPECT_TRUE(PendingLoanPayments(sharedService()).all().isEmpty()) << "nothing left kept";
        }
    }
}

TEST_F(LoanCloseTest, MoneyThatCannotBeKeptIsNotSentAndTheCashierIsTold)
{
    LoanCloseScreen* screen = openClose(invoice(QString::fromLatin1(kLoanId), QStringLiteral("INV-42"), 45000));
    // The payments taken are kept in this box, so closing it makes the keeping fail. That step
    // comes before the close request, so a payment that cannot be kept stops the close.
    service().configBox()->close();
    close(screen, LoanPaymentMethod::cash);
    EXPECT_TRUE(backend.requestsTo(QString::fromLatin1(kClosePath)).isEmpty());
    EXPECT_EQ(toasts().last(), loanPaymentNotKeptMessage());
    EXPECT_EQ(paid, 0);
    EXPECT_FALSE(screen->busy());
}
