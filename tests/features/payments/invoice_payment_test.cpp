// Paying an ERP invoice in full or in part against the fake back-office on loopback with the
// real store: the rules of the memo, the tax split and the local record, every method's road
// to `complete`, the refusals before and after the ERP call, and a payment taken from the
// customer but not registered kept in the store until "Дахин бүртгэх" registers it once.
#include "qr_fixture.h"

#include "features/payments/domain/invoice_payment.h"
#include "features/payments/presentation/invoice_keypads.h"
#include "features/payments/presentation/invoice_payment_complete.h"
#include "features/payments/presentation/payment_dialog.h"
#include "foundation/store/hive_manager.h"
#include "foundation/store/sqlite_database.h"
#include "kit/controls/default_custom_keyboard.h"
#include "kit/controls/qir_dynamic_button.h"
#include "support/run_task.h"
#include "support/screenshot.h"

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;

namespace {

// The registration endpoint. registrations() filters on it and the tests override its reply, so a
// change here moves both.
constexpr const char* kRegisterPath = "/m25_new/odoo_invoice_register_payment/";

// The residual varies while the totals stay at 1100 with tax and 1000 without, which makes the tax
// share one eleventh. The residual may exceed the total here, because the amount checks look at
// the residual and the tax split at the totals.
TargetInvoice sampleInvoice(double residual)
{
    return TargetInvoice{.id = 42,
                         .amountResidual = residual,
                         .companyId = 2,
                         .name = QStringLiteral("INV/2025/0042"),
                         .memo = QStringLiteral("Order S00042"),
                         .amountTotal = 1100,
                         .amountUntaxed = 1000};
}

// ---- Rules --------------------------------------------------------------------------------

TEST(InvoicePaymentRules, MemoCodesAndLabelsFollowTheMethod)
{
    TargetInvoice invoice = sampleInvoice(5000);
    EXPECT_EQ(invoicePaymentMemo(invoice, QStringLiteral("cash")), QStringLiteral("[CASH] Order S00042"));
    // The reference is trimmed before it goes into the memo: "  R-77 " gives "R-77" followed by a
    // dash and the invoice's own memo.
    invoice.paymentReference = QStringLiteral("  R-77 ");
    EXPECT_EQ(invoicePaymentMemo(invoice, QStringLiteral("cash")), QStringLiteral("[CASH] Төлбөрийн дугаар: R-77 — Order S00042"));
    // A reference of blanks counts as none, so the memo falls back to the short form without the
    // reference part.
    invoice.paymentReference = QStringLiteral("   ");
    EXPECT_EQ(invoicePaymentMemo(invoice, QStringLiteral("other_card")), QStringLiteral("[OTHER_CARD] Order S00042"));

    // Covers known and unknown methods. The code is the method in upper case for all eight rows,
    // while the label has a fallback: other_card and voucher have no label of their own and come
    // back unchanged.
    const std::vector<std::tuple<const char*, const char*, const char*>> table{
        {"cash", "CASH", "Бэлнээр"},          {"card", "CARD", "Картаар"},
        {"qpay", "QPAY", "QPay"},             {"mpm", "MPM", "MPM"},
        {"mpm_order", "MPM_ORDER", "Pass/DiGi-Pay"}, {"bank_transfer", "BANK_TRANSFER", "Шилжүүлэг"},
        {"other_card", "OTHER_CARD", "other_card"},  {"voucher", "VOUCHER", "voucher"}};
    for (const auto& [method, code, label] : table) {
        EXPECT_EQ(invoicePaymentTypeCode(QString::fromUtf8(method)), QString::fromUtf8(code)) << method;
        EXPECT_EQ(invoicePaymentMethodLabel(QString::fromUtf8(method)), QString::fromUtf8(label)) << method;
    }
}

TEST(InvoicePaymentRules, ReceiptMapComesFromResultThenVatps)
{
    const Json vatps{{"billId", "B1"}, {"total_vat", "10.00"}};
    // The receipt map is accepted in three shapes: under result and vatps, under vatps alone, and
    // as the bare map itself.
    EXPECT_EQ(extractVatpsFromInvoiceResponse(unwrapJsonRpcResultMap(Json{{"result", {{"vatps", vatps}}}})), vatps);
    EXPECT_EQ(extractVatpsFromInvoiceResponse(unwrapJsonRpcResultMap(Json{{"vatps", vatps}})), vatps);
    EXPECT_EQ(extractVatpsFromInvoiceResponse(unwrapJsonRpcResultMap(vatps)), vatps);
    // A response that has fields but none of a receipt must give nothing, or the bare-map rule
    // would take a plain payment answer for a receipt.
    EXPECT_EQ(extractVatpsFromInvoiceResponse(Json{{"payment_id", 1}}), std::nullopt);
    EXPECT_EQ(extractVatpsFromInvoiceResponse(Json::object()), std::nullopt);
    // Amounts may arrive as strings. Text that is not a number and values of another type give 0
    // instead of throwing.
    EXPECT_EQ(asDouble(Json("12.5")), 12.5);
    EXPECT_EQ(asDouble(Json("abc")), 0.0);
    EXPECT_EQ(asDouble(Json::array()), 0.0);
}

TEST(InvoicePaymentRules, TaxSplitTakesTheFirstRuleThatApplies)
{
    // One input for the tax split with its expected parts, in the order city tax, amount without
    // tax, VAT.
    struct Case {
        const char* name;
        TargetInvoice invoice;
        std::optional<Json> vatps;
        double amount;
        // The POS VAT rate in percent. Without a value the split still assumes 10, as the last
        // case shows with the same 100 and 10.
        std::optional<double> rate;
        InvoiceTaxSplit expected;
    };
    // Ordered by precedence: e-receipt, invoice totals, order totals, VAT rate. With invoice
    // totals, 550 of 1100 is half, so 500 is untaxed and 50 is VAT. With order totals, 115 of 1150
    // is a tenth, giving 100 and 15. With the rate, 110 / 1.1 gives 100 and 10. The untaxed order
    // proves that order totals beat the rate: 300 stays whole, where a 10 percent rate would take
    // about 27.27 out of it.
    const std::vector<Case> cases{
        {"invoice totals", {.amountTotal = 1100, .amountUntaxed = 1000}, std::nullopt, 550, 10, {0, 500, 50}},
        {"e-receipt first", {.amountTotal = 1100, .amountUntaxed = 1000},
         Json{{"total_vat", "9"}, {"total_no_tax", "90"}, {"total_city_tax", 1}}, 100, 10, {1, 90, 9}},
        {"e-receipt all zero falls through", {.amountTotal = 1100, .amountUntaxed = 1000},
         Json{{"total_vat", 0}, {"billId", "x"}}, 550, 10, {0, 500, 50}},
        {"order without tax", {.orderAmountTotal = 1000, .orderAmountUntaxed = 1000, .orderAmountTax = 0}, std::nullopt, 300, 10,
         {0, 300, 0}},
        {"order totals", {.orderAmountTotal = 1150, .orderAmountUntaxed = 1000, .orderAmountTax = 150}, std::nullopt, 115, 10,
         {0, 100, 15}},
        {"POS VAT rate", {}, std::nullopt, 110, 10, {0, 100, 10}},
        {"no POS information", {}, std::nullopt, 110, std::nullopt, {0, 100, 10}},
    };
    for (const Case& c : cases) {
        const InvoiceTaxSplit split = deriveInvoiceRecordTax(c.invoice, c.vatps, c.amount, c.rate);
        EXPECT_EQ(split, c.expected) << c.name << ": " << split.cityTax << " " << split.noTax << " " << split.vat;
    }
}

TEST(InvoicePaymentRules, RecordListsThePaymentAsOneSaleLine)
{
    TargetInvoice invoice = sampleInvoice(5000);
    // A blank name makes the record fall back to INV plus the invoice id, which gives the INV42
    // expected in the bill number, the unique number, the line code and the line name.
    invoice.name = QStringLiteral("  ");
    // A QPay payment by an organisation: person is false, so the customer number comes from reg_no
    // and the bill type is 3.
    InvoiceRecordInput input{.invoice = invoice, .method = QStringLiteral("qpay"), .amount = 550, .person = false,
                             .customerInfo = Json{{"reg_no", "1234567"}}, .cashierName = QStringLiteral("Болор")};
    const auto [record, vatps] = invoicePaymentRecord(input);
    // The input carries no ERP response, so there is no receipt map to return and the tax split
    // comes from the invoice totals.
    EXPECT_FALSE(vatps);
    EXPECT_EQ(record.billNo, QStringLiteral("INV42"));
    EXPECT_EQ(record.uniqueBillNo, QStringLiteral("INV42"));
    // Checked by prefix because the rest of the return code is not fixed by this input.
    EXPECT_TRUE(record.returnCode->startsWith(QStringLiteral("INV-42-")));
    // QPay is neither cash nor card, so both of those stay 0 and the amount shows up in totalPaid
    // and in the payment line.
    EXPECT_EQ(record.cashPaid, 0.0);
    EXPECT_EQ(record.cardPaid, 0.0);
    EXPECT_EQ(record.totalPaid, 550.0);
    EXPECT_EQ(record.vatpsBillType, Number(3));
    EXPECT_EQ(record.vatpsCustomerNo, QStringLiteral("1234567"));
    ASSERT_EQ(record.lines->size(), 1);
    const LinesModel& line = record.lines->first();
    EXPECT_EQ(line.code, QStringLiteral("INV42"));
    EXPECT_EQ(line.name, QStringLiteral("Нэхэмжлэх: INV42"));
    // The unit price is the amount without tax. 550 of 1100 is half of the invoice, so the line
    // has 500 plus 50 VAT, and its total price is the full 550.
    EXPECT_EQ(line.unitPrice, 500.0);
    EXPECT_EQ(line.vat, 50.0);
    EXPECT_EQ(line.totalPrice, 550.0);
    ASSERT_EQ(record.paymentLines->size(), 1);
    EXPECT_EQ(record.paymentLines->first().paymentMethod, QStringLiteral("QPay"));

    // A payment reference takes the place of the INV42 fallback as bill number.
    input.invoice.paymentReference = QStringLiteral("R-77");
    // customerInfo still holds reg_no at this point. For a person it must be left out of the
    // record, and the bill type becomes 1.
    input.person = true;
    EXPECT_EQ(invoicePaymentRecord(input).first.billNo, QStringLiteral("R-77"));
    EXPECT_EQ(invoicePaymentRecord(input).first.vatpsBillType, Number(1));
    EXPECT_EQ(invoicePaymentRecord(input).first.vatpsCustomerNo, QString());
}

// ---- The flow against the fake back-office ------------------------------------------------

class InvoicePaymentTest : public QrFixture {
protected:
    InvoicePaymentTest()
    {
        // The branch code must be in the config box before a payment is registered: the request's
        // brc field is expected to be this B01.
        runTaskOrThrow(HiveManager::setKeyValue(m_service->configBox(), BoxKey(QStringLiteral("BRC_CODE")), Value("B01")));
        flow = installedInvoicePayment();
        // The fixture's own QR and transfer flows end in the session's invoice step, as the
        // payment feature wires its panel's flows.
        const InvoicePaymentStep step = [this](QString method, std::optional<double> amount) {
            // The step reads flow through the fixture at the time of the call. One step serves
            // QPay, MPM and transfer, so all three end in the same registration code.
            return flow->invoiceStep(std::move(method), amount);
        };
        qpay->setInvoiceStep(step);
        mpm->setInvoiceStep(step);
        transfer->setInvoiceStep(step);
    }

    /// The appointment screens' start: the invoice, then the dialog with the opener's guard.
    PaymentWrapper* openInvoice(const TargetInvoice& invoice, DialogHandler::CloseGuard guard = {})
    {
        // The memo goes before the name, and the order's tax before its totals. The neighbouring
        // parameters share their types, so a swapped pair would still compile and put wrong values
        // in the model.
        payment().initInvoicePayment(invoice.companyId, invoice.id, invoice.memo, invoice.name, invoice.paymentReference,
                                     invoice.amountResidual, invoice.amountTotal, invoice.amountUntaxed, invoice.orderAmountTax,
                                     invoice.orderAmountTotal, invoice.orderAmountUntaxed);
        // Without a guard from the test the dialog may close at once, so a payment that closes it
        // does not wait for an answer.
        if (!guard)
            guard = []() -> QCoro::Task<bool> { co_return true; };
        showPaymentDialog(scope, PaymentDialogLayout::centred, std::move(guard));
        drain();
        // The dialog is settled between two drains, so the pages are in their final form before a
        // test looks for widgets or saves a screenshot.
        DialogWindow::settle(window.dialogs.topDialog());
        drain();
        return wrapper();
    }
    // The bodies of the registration requests that arrived, refused ones included, since the last
    // backend.clearRequests(). A test counts attempts with this and successes with synced().
    QList<Json> registrations() const
    {
        QList<Json> bodies;
        for (const fake::RecordedRequest& request : backend.requestsTo(QString::fromLatin1(kRegisterPath)))
            bodies.append(Json::parse(request.body.toStdString()));
        return bodies;
    }
    // Returns false when the state is not reached, so callers wrap it in ASSERT_TRUE.
    bool reaches(PaymentState state)
    {
        return runUntil([this, state] { return model().paymentState == state; });
    }
    void refuseRegistrations()
    {
        // The call itself succeeds with status_code ok and the refusal sits in ret. Both a short
        // error and a Mongolian message are given, and the cashier is to see the Mongolian one.
        const Json refusal{{"status_code", "ok"},
                           {"ret", {{"success", false}, {"error", "locked"}, {"error_message_mn", "Нэхэмжлэх түгжигдсэн"}}}};
        backend.overrideReply("POST", QString::fromLatin1(kRegisterPath), fake::Reply::json(QByteArray::fromStdString(refusal.dump())));
    }
    // Gives null both when no payment dialog is open and when the page shown has no such button,
    // so a null result alone does not tell which.
    QirDynamicButton* registerAgainButton() const
    {
        PaymentWrapper* shown = wrapper();
        return shown ? shown->findChild<QirDynamicButton*>(QStringLiteral("paymentRegisterAgain")) : nullptr;
    }

    std::shared_ptr<InvoicePayment> flow;
};

TEST_F(InvoicePaymentTest, OpeningPreparesTheInvoiceAndItsTypePage)
{
    PaymentConfigModel config;
    config.hebValue = true; // the e-receipt question is never asked for an invoice
    // Must be set before the dialog opens, since the first page is chosen while it opens.
    scope.read(settingsNotifierProvider).setPaymentConfig(config);
    TargetInvoice invoice = sampleInvoice(5000);
    invoice.paymentReference = QStringLiteral("R-77");
    ASSERT_NE(openInvoice(invoice), nullptr);
    EXPECT_EQ(model().paymentState, PaymentState::type);
    EXPECT_TRUE(model().isInvoicePayment);
    // The entered amount starts at the residual, so paying without typing anything pays the
    // invoice in full.
    EXPECT_EQ(model().invoiceEnteredAmount, 5000.0);
    EXPECT_TRUE(model().sendToGate);
    EXPECT_TRUE(model().person);
    EXPECT_FALSE(model().customerInfo);
    QWidget* types = page<QWidget>();
    ASSERT_NE(types, nullptr);
    auto* reference = types->findChild<QLabel*>(QStringLiteral("invoiceReferenceText"));
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->text(), QStringLiteral("Төлбөрийн дугаар: R-77"));
    // The loan button is not built for an invoice, while the person button exists but is hidden.
    // isVisibleTo() tests that hiding relative to the page, so the result does not depend on
    // whether the window itself is on screen.
    EXPECT_EQ(types->findChild<QWidget*>(QStringLiteral("typeLoan")), nullptr);
    EXPECT_FALSE(types->findChild<QWidget*>(QStringLiteral("typePerson"))->isVisibleTo(types));
    saveScreenshot(window.window, QStringLiteral("invoice_payment_types"));
}

TEST_F(InvoicePaymentTest, CashIsCheckedAgainstTheResidualBeforeTheErp)
{
    struct Case {
        double amount;
        // Empty when the amount is accepted and no refusal toast is expected.
        std::optional<QString> toast;
        bool registered;
    };
    // The limit is the residual plus 0.01, to let rounding through: with 5000 due, 5000.01 is
    // registered and 5000.02 is refused, as is 0.
    const std::vector<Case> cases{{0, QStringLiteral("Төлбөрийн дүн оруулна уу (0-ээс их)"), false},
                                  {5000.02, QStringLiteral("Нэхэмжлэхийн дүн хэтэрсэн. Дээд: 5000.00₮"), false},
                                  {5000.01, std::nullopt, true}};
    for (const Case& c : cases) {
        // Clears the earlier requests, so the count below belongs to this case.
        backend.clearRequests();
        ASSERT_NE(openInvoice(sampleInvoice(5000)), nullptr);
        startDetached(payment().cash(wrapper(), c.amount), QStringLiteral("test invoice cash"));
        ASSERT_TRUE(reaches(c.registered ? PaymentState::complete : PaymentState::error)) << c.amount;
        if (c.toast) {
            EXPECT_TRUE(toasts().contains(*c.toast)) << toasts().join(" | ").toStdString();
        }
        EXPECT_EQ(registrations().size(), c.registered ? 1 : 0) << c.amount;
        for (DialogRoute* route : window.dialogs.openDialogs())
            delete route;
        drain();
    }
    // Requests are cleared at the start of a pass, not at its end, so the one registration of the
    // last case can still be read here.
    ASSERT_EQ(registrations().size(), 1);
    EXPECT_EQ(registrations().first()["params"]["amount"], 5000.01) << "0.01 over the residual is kept";
}

TEST_F(InvoicePaymentTest, CashRegistersOnceAndListsTheSaleThenPrintsItsReceipt)
{
    TargetInvoice invoice = sampleInvoice(5000);
    invoice.paymentReference = QStringLiteral("R-77");
    ASSERT_NE(openInvoice(invoice), nullptr);
    startDetached(payment().cash(wrapper(), 2000.0), QStringLiteral("test invoice cash"));
    // The flow runs on by itself from registration to print to closing the dialog. The test
    // therefore waits for the print event and then for the wrapper to disappear, not for the
    // complete state, which may already be over.
    ASSERT_TRUE(runUntil([this] { return printer->events.size() == 1; }));
    ASSERT_TRUE(runUntil([this] { return wrapper() == nullptr; }));

    const QList<Json> sent = registrations();
    ASSERT_EQ(sent.size(), 1);
    // The body is a JSON-RPC call, with the payment itself under params.
    const Json& body = sent.first();
    EXPECT_EQ(body["jsonrpc"], "2.0");
    EXPECT_EQ(body["method"], "call");
    EXPECT_EQ(body["id"], 1);
    const Json& params = body["params"];
    EXPECT_EQ(params["company_id"], 2);
    EXPECT_EQ(params["invoice_id"], 42);
    // The part that was paid, not the residual of 5000.
    EXPECT_EQ(params["amount"], 2000.0);
    EXPECT_EQ(params["brc"], "B01");
    EXPECT_EQ(params["memo"], "[CASH] Төлбөрийн дугаар: R-77 — Order S00042");
    EXPECT_EQ(QString::fromStdString(params["payment_date"].get<std::string>()), Format::formats(Clock::instance().now()));

    const QList<TransactionSyncHiveModel> sales = synced();
    ASSERT_EQ(sales.size(), 1);
    // The payment reference becomes the bill number of the local sale, as in the record rules
    // above.
    EXPECT_EQ(sales.first().billNo, QStringLiteral("R-77"));
    EXPECT_EQ(sales.first().cashPaid, 2000.0);
    EXPECT_EQ(sales.first().totalPaid, 2000.0);
    EXPECT_TRUE(toasts().contains(QStringLiteral("Баримт хэвлэгдлээ")));
    // One receipt was printed, and its bill number is empty.
    EXPECT_EQ(printer->billNos, QStringList{QString()});
    ASSERT_EQ(printer->images.size(), 1);
    printer->images.first().save(QStringLiteral("test-output/screenshots/invoice_receipt_part.png"));
    // The invoice fields are cleared some time after the dialog closes. The result of the wait is
    // ignored because the next line checks the same condition with a message.
    runUntil([this] { return !model().isInvoicePayment; });
    EXPECT_FALSE(model().isInvoicePayment) << "the invoice fields are cleared after the receipt";
    EXPECT_EQ(cart().selectedCart(), nullptr) << "no cart is made or sold for an invoice";
}

TEST_F(InvoicePaymentTest, ReceiptShowsThePriorBalanceOnlyForAPartPayment)
{
    // Paying all of 5000 leaves the row out; paying 1200 of 5000 shows it. The row holds the
    // balance before the payment, 5,000.00, and not the 3,800 still owed.
    for (const auto& [paid, priorRow] : std::vector<std::pair<double, bool>>{{5000.0, false}, {1200.0, true}}) {
        payment().initInvoicePayment(2, 42, QStringLiteral("m"), QStringLiteral("INV/2025/0042"), std::nullopt, 5000, 0, 0, 0, 0, 0);
        // Puts the paid amount straight into the model without running a payment. It has to happen
        // before the receipt is built, which takes its rows from the model.
        payment().apply({.invoicePaidAmount = paid});
        InvoicePaymentReceipt receipt(scope);
        const QStringList rows = receipt.rowTexts();
        EXPECT_TRUE(rows.contains(QStringLiteral("НЭХЭМЖЛЭХИЙН ТӨЛБӨР")));
        EXPECT_TRUE(rows.contains(QStringLiteral("Нэхэмжлэх: INV/2025/0042")));
        EXPECT_TRUE(rows.contains(QStringLiteral("Төлсөн дүн: ") + Format::formatCurrency(paid))) << rows.join(" | ").toStdString();
        EXPECT_EQ(rows.contains(QStringLiteral("Төлбөрийн өмнөх үлдэгдэл: 5,000.00₮")), priorRow) << paid;
        EXPECT_EQ(receipt.width(), 500);
        if (priorRow)
            saveScreenshot(receipt, QStringLiteral("invoice_receipt"));
    }
}

TEST_F(InvoicePaymentTest, FailedPrintSaysSoAndStillCloses)
{
    // Makes one print fail, which is the one this payment starts.
    printer->failPrints = 1;
    ASSERT_NE(openInvoice(sampleInvoice(5000)), nullptr);
    startDetached(payment().cash(wrapper(), 5000.0), QStringLiteral("test invoice cash"));
    // The dialog must close in spite of the failed print: the ERP already has the payment, and
    // leaving the dialog open would invite a second one.
    ASSERT_TRUE(runUntil([this] { return wrapper() == nullptr; }));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Баримт хэвлэхэд алдаа гарлаа."))) << toasts().join(" | ").toStdString();
    EXPECT_EQ(synced().size(), 1) << "the registered payment stays listed";
}

TEST_F(InvoicePaymentTest, RefusalAndTransportFailureEndInErrorWithNothingStored)
{
    refuseRegistrations();
    ASSERT_NE(openInvoice(sampleInvoice(5000)), nullptr);
    startDetached(payment().cash(wrapper(), 100.0), QStringLiteral("test invoice cash"));
    ASSERT_TRUE(reaches(PaymentState::error));
    // The Mongolian text is shown as it came, without the words about received money that a
    // collected payment gets.
    EXPECT_EQ(model().errorText, QStringLiteral("Нэхэмжлэх түгжигдсэн")) << "an ERP refusal is not a success";
    EXPECT_TRUE(synced().isEmpty());
    // Nothing was collected through a device or a QR code, so the payment is not kept and the
    // cashier can simply pay again.
    EXPECT_EQ(registerAgainButton(), nullptr) << "cash was not taken: nothing to register again";

    for (DialogRoute* route : window.dialogs.openDialogs())
        delete route;
    drain();
    backend.clearOverrides();
    // A gateway error with an HTML body: the reply is neither a success status nor JSON. It must
    // end in the error state like a refusal, and not in an exception.
    backend.overrideReply("POST", QString::fromLatin1(kRegisterPath), fake::Reply::json("<html>bad gateway</html>", 502));
    ASSERT_NE(openInvoice(sampleInvoice(5000)), nullptr);
    startDetached(payment().cash(wrapper(), 100.0), QStringLiteral("test invoice cash"));
    ASSERT_TRUE(reaches(PaymentState::error));
    // The wording for a transport failure is left open; what matters is that the cashier sees some
    // text.
    EXPECT_FALSE(model().errorText.value_or(QString()).isEmpty());
    EXPECT_TRUE(synced().isEmpty());
}

TEST_F(InvoicePaymentTest, TransferAndOtherCardRegisterTheWholeResidual)
{
    // Both methods go through the same bankTransfer() call and differ in the method name alone,
    // which decides the memo code.
    for (const char* method : {"bank_transfer", "other_card"}) {
        backend.clearRequests();
        ASSERT_NE(openInvoice(sampleInvoice(3000)), nullptr);
        payment().setInvoiceEnteredAmount(100); // a typed cash amount is not the transfer's
        startDetached(transfer->bankTransfer(QString::fromLatin1(method)), QStringLiteral("test invoice transfer"));
        ASSERT_TRUE(reaches(PaymentState::complete)) << method;
        ASSERT_EQ(registrations().size(), 1);
        EXPECT_EQ(registrations().first()["params"]["amount"], 3000.0) << method;
        for (DialogRoute* route : window.dialogs.openDialogs())
            delete route;
        drain();
    }
    // The local sales are not cleared between the passes, so both payments are listed by now.
    ASSERT_EQ(synced().size(), 2);
    QStringList labels;
    for (const TransactionSyncHiveModel& sale : synced())
        labels.append(sale.description.value_or(QString()));
    // The sale's description holds the same memo that was sent to the ERP. It is searched for in
    // both entries, so their order does not matter.
    EXPECT_TRUE(labels.contains(QStringLiteral("[BANK_TRANSFER] Order S00042"))) << labels.join(" | ").toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("[OTHER_CARD] Order S00042"))) << labels.join(" | ").toStdString();
}

TEST_F(InvoicePaymentTest, FinalizeCutsAnAmountAboveTheResidual)
{
    ASSERT_NE(openInvoice(sampleInvoice(3000)), nullptr);
    // finalizeInvoicePayment() is called directly here, so the test begins the operation itself
    // instead of going through a payment method.
    ASSERT_TRUE(payment().beginOperation(QStringLiteral("test")));
    startDetached(flow->finalizeInvoicePayment(QStringLiteral("cash"), 3000.02), QStringLiteral("test finalize"));
    ASSERT_TRUE(reaches(PaymentState::complete));
    ASSERT_EQ(registrations().size(), 1);
    // 3000.02 is more than 0.01 above the residual of 3000 and is cut to 3000. An amount within
    // that 0.01 is kept, as the cash test shows with 5000.01 for 5000. The model's paid amount
    // follows the cut value, so the receipt and the ERP agree.
    EXPECT_EQ(registrations().first()["params"]["amount"], 3000.0);
    EXPECT_EQ(model().invoicePaidAmount, 3000.0);
}

TEST_F(InvoicePaymentTest, QpayCollectsFirstAndRegistersWhatWasPaid)
{
    ASSERT_NE(openInvoice(sampleInvoice(8000)), nullptr);
    startDetached(qpay->qpay(2500), QStringLiteral("test invoice qpay"));
    // The handler does not exist until the QR invoice has been made, so the null check comes
    // first. Once it is monitoring, the order id below can be read.
    ASSERT_TRUE(settle([this] { return flow->handler() && flow->handler()->isMonitoring(); }));
    EXPECT_TRUE(registrations().isEmpty()) << "nothing is registered before the customer paid";
    // The status path contains the order id that was just created, so the paid reply cannot be
    // prepared any earlier.
    const QString status = QString::fromLatin1(kInvoicePath) + flow->handler()->orderId() + QLatin1Char('/');
    const Json paid{{"status_code", "ok"}, {"ret", {{"invoice_id", flow->handler()->orderId().toStdString()}, {"invoice_status", "PAID"}}}};
    // The next status check reads PAID, and that answer moves the flow on to registration.
    backend.overrideReply("GET", status, fake::Reply::json(QByteArray::fromStdString(paid.dump())));
    ASSERT_TRUE(runUntil([this] { return model().paymentState == PaymentState::complete; }));
    ASSERT_EQ(registrations().size(), 1);
    // The amount the customer paid by QR, a part of the 8000 due.
    EXPECT_EQ(registrations().first()["params"]["amount"], 2500.0);
    EXPECT_EQ(registrations().first()["params"]["memo"], "[QPAY] Order S00042");
    ASSERT_EQ(synced().size(), 1);
    // Neither cash nor card took the money, so the 2500 is in totalPaid alone.
    EXPECT_EQ(synced().first().cashPaid, 0.0);
    EXPECT_EQ(synced().first().cardPaid, 0.0);
    EXPECT_EQ(synced().first().totalPaid, 2500.0);
    EXPECT_FALSE(storedPendingInvoicePayment()) << "registered: nothing left to register";
}

TEST_F(InvoicePaymentTest, CancelledQrRegistersNothing)
{
    ASSERT_NE(openInvoice(sampleInvoice(8000)), nullptr);
    startDetached(qpay->qpay(2500), QStringLiteral("test invoice qpay"));
    ASSERT_TRUE(settle([this] { return flow->handler() && flow->handler()->isMonitoring(); }));
    flow->handler()->cancel();
    // A cancel is not an error: the dialog goes back to the choice of method, and nothing is kept,
    // since nothing was paid.
    ASSERT_TRUE(runUntil([this] { return model().paymentState == PaymentState::type; }));
    EXPECT_TRUE(registrations().isEmpty());
    EXPECT_TRUE(synced().isEmpty());
    EXPECT_FALSE(storedPendingInvoicePayment());
}

TEST_F(InvoicePaymentTest, PassOrderIsPaidBeforeItIsRegisteredAndACancelRegistersNothing)
{
    const QString orderPath = QStringLiteral("/m25/pass_order/");
    const QString inquiryPath = QStringLiteral("/m25/pass_inquiry/");
    // The cancelled order comes first. The requests are not cleared between the passes, so the
    // single registration checked at the end also proves that the cancel sent none.
    for (const bool paid : {false, true}) {
        SCOPED_TRACE(paid ? "paid" : "cancelled");
        const Json pending{{"status_code", "ok"}, {"ret", {{"order_id", "x"}, {"status", "pending"}}}};
        // With pending as the answer the order stays open, which leaves time to check that it was
        // made and that nothing has been registered yet.
        backend.overrideReply("POST", inquiryPath, fake::Reply::json(QByteArray::fromStdString(pending.dump())));
        ASSERT_NE(openInvoice(sampleInvoice(6000)), nullptr);
        payment().setInvoiceEnteredAmount(2000);
        // The number of earlier orders is also the index of the order this pass makes, which is
        // how its body is picked out below.
        const int before = requestsOf("POST", orderPath);
        startDetached(mpm->mpmOrder(0), QStringLiteral("test invoice pass order"));
        ASSERT_TRUE(settle([this] { return flow->handler() && flow->handler()->isMonitoring(); }));
        ASSERT_EQ(requestsOf("POST", orderPath), before + 1) << "the order is made first";
        const Json order = Json::parse(backend.requestsTo(orderPath).at(before).body.toStdString());
        // mpmOrder(0) takes the entered 2000, not the residual of 6000. A missing amount would
        // read as null here and fail the comparison instead of throwing.
        EXPECT_EQ(order["hdr"].value("amount", Json()), 2000.0) << order.dump();
        EXPECT_TRUE(registrations().isEmpty());
        if (paid) {
            const Json reply{{"status_code", "ok"}, {"ret", {{"order_id", "x"}, {"status", "paid"}}}};
            // The pending reply is removed before the paid one is set, so the next inquiry sees
            // the payment.
            backend.clearOverrides();
            backend.overrideReply("POST", inquiryPath, fake::Reply::json(QByteArray::fromStdString(reply.dump())));
            ASSERT_TRUE(reaches(PaymentState::complete));
        } else {
            flow->handler()->cancel();
            ASSERT_TRUE(reaches(PaymentState::type));
            EXPECT_TRUE(registrations().isEmpty()) << "a cancelled order registers nothing";
            for (DialogRoute* route : window.dialogs.openDialogs())
                delete route;
            drain();
        }
    }
    const QList<Json> sent = registrations();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first()["params"]["amount"], 2000.0);
    EXPECT_EQ(sent.first()["params"]["memo"], "[MPM_ORDER] Order S00042");
    ASSERT_EQ(synced().size(), 1);
    // Stops the test before first() is called on a missing or empty list.
    ASSERT_TRUE(synced().first().paymentLines && !synced().first().paymentLines->isEmpty());
    EXPECT_EQ(synced().first().paymentLines->first().paymentMethod, QStringLiteral("Pass/DiGi-Pay"));
}

TEST_F(InvoicePaymentTest, APaidOrderThatCannotBeKeptIsNotRegisteredAndTheCashierIsTold)
{
    // The config box refuses only the kept payment, as a full disk would refuse its write: the
    // order's status checks and everything else go on.
    auto db = SqliteDatabase::open(m_dir.file(QStringLiteral("config.db")));
    // A second connection to the store's own config file. It is used to plant the triggers, which
    // then act on the application's writes as well.
    ASSERT_TRUE(db);
    // Both INSERT and UPDATE are blocked, so it does not matter which of them the store uses to
    // write the key. RAISE(ABORT) undoes the statement and reports an error to the writer; entries
    // with other keys are not affected.
    ASSERT_TRUE(db.value().execute("CREATE TRIGGER refuse_insert BEFORE INSERT ON entries WHEN NEW.k = 'pending_invoice_payment' "
                                   "BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
                                   "CREATE TRIGGER refuse_update BEFORE UPDATE ON entries WHEN NEW.k = 'pending_invoice_payment' "
                                   "BEGIN SELECT RAISE(ABORT, 'disk full'); END;"));
    const QString inquiryPath = QStringLiteral("/m25/pass_inquiry/");
    const Json pending{{"status_code", "ok"}, {"ret", {{"order_id", "x"}, {"status", "pending"}}}};
    backend.overrideReply("POST", inquiryPath, fake::Reply::json(QByteArray::fromStdString(pending.dump())));
    ASSERT_NE(openInvoice(sampleInvoice(6000)), nullptr);
    payment().setInvoiceEnteredAmount(2000);
    startDetached(mpm->mpmOrder(0), QStringLiteral("test invoice pass order"));
    ASSERT_TRUE(settle([this] { return flow->handler() && flow->handler()->isMonitoring(); }));
    const Json paid{{"status_code", "ok"}, {"ret", {{"order_id", "x"}, {"status", "paid"}}}};
    backend.clearOverrides();
    backend.overrideReply("POST", inquiryPath, fake::Reply::json(QByteArray::fromStdString(paid.dump())));
    // The customer has paid at this point, but the flow must stop before the ERP call. The payment
    // is kept first and sent second, so a failed write means that no request goes out.
    ASSERT_TRUE(reaches(PaymentState::error));
    EXPECT_EQ(model().errorText, invoicePaymentNotKeptText());
    // The text is shown both on the error page and as a toast.
    EXPECT_TRUE(toasts().contains(invoicePaymentNotKeptText())) << toasts().join(" | ").toStdString();
    EXPECT_TRUE(registrations().isEmpty()) << "a registration without a kept copy could lose the payment";
    EXPECT_TRUE(synced().isEmpty());
    EXPECT_FALSE(storedPendingInvoicePayment());
}

TEST_F(InvoicePaymentTest, PaidButRefusedIsKeptAndRegisteredAgainWithoutCollecting)
{
    // Set before the payment starts, so the very first registration is refused after the customer
    // has paid.
    refuseRegistrations();
    ASSERT_NE(openInvoice(sampleInvoice(8000)), nullptr);
    startDetached(qpay->qpay(2500), QStringLiteral("test invoice qpay"));
    ASSERT_TRUE(settle([this] { return flow->handler() && flow->handler()->isMonitoring(); }));
    const QString status = QString::fromLatin1(kInvoicePath) + flow->handler()->orderId() + QLatin1Char('/');
    const Json paid{{"status_code", "ok"}, {"ret", {{"invoice_id", flow->handler()->orderId().toStdString()}, {"invoice_status", "PAID"}}}};
    backend.overrideReply("GET", status, fake::Reply::json(QByteArray::fromStdString(paid.dump())));
    ASSERT_TRUE(reaches(PaymentState::error));
    // Checked by its beginning, since the ERP's reason follows it.
    EXPECT_TRUE(model().errorText.value_or(QString()).startsWith(QStringLiteral("Төлбөр хүлээн авсан"))) << model().errorText->toStdString();
    const std::optional<PendingInvoicePayment> kept = storedPendingInvoicePayment();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->method, QStringLiteral("qpay"));
    EXPECT_EQ(kept->amount, 2500.0);
    EXPECT_EQ(kept->invoice.id, 42);
    // The QPay order id is stored with the payment, so the money can still be traced to its order.
    EXPECT_EQ(QString::fromStdString(kept->references.value("order_id", "")), flow->handler()->orderId());
    EXPECT_TRUE(synced().isEmpty());
    // Counts the QR invoices created so far. The comparison after the button press shows that the
    // customer is not asked to pay again.
    const int created = requestsOf("POST", QString::fromLatin1(kInvoicePath));
    // Lets the error page be built; the button is looked up on it in the next step.
    drain();
    QirDynamicButton* again = registerAgainButton();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->settings().label, QStringLiteral("Дахин бүртгэх"));
    DialogWindow::settle(window.dialogs.topDialog());
    saveScreenshot(window.window, QStringLiteral("invoice_register_again"));

    // The refusal must be lifted before the tap, because the tap sends the registration.
    backend.clearOverrides();
    again->settings().onTap();
    ASSERT_TRUE(reaches(PaymentState::complete));
    // One refused and one accepted. The store is then emptied, and the sale is listed once with
    // the 2500 that was collected.
    EXPECT_EQ(registrations().size(), 2) << "one more registration";
    EXPECT_EQ(requestsOf("POST", QString::fromLatin1(kInvoicePath)), created) << "no second collection";
    EXPECT_FALSE(storedPendingInvoicePayment());
    ASSERT_EQ(synced().size(), 1);
    EXPECT_EQ(synced().first().totalPaid, 2500.0);
}

TEST_F(InvoicePaymentTest, AfterATimeOutTheFirstPressOnlyWarns)
{
    // A taken payment whose registration got no answer.
    ASSERT_NE(openInvoice(sampleInvoice(8000)), nullptr);
    // The reply is held back for 60 seconds, so the request arrives at the back office while its
    // answer does not come in time.
    backend.overrideReply("POST", QString::fromLatin1(kRegisterPath), fake::Reply{.status = 200, .body = "{}", .delay = std::chrono::milliseconds(60000)});
    ASSERT_TRUE(payment().beginOperation(QStringLiteral("test")));
    // Passing Collected says that the money has already been taken. This is what makes the flow
    // keep the payment, in contrast to the cash refusal above, which offers nothing to register
    // again.
    startDetached(flow->finalizeInvoicePayment(QStringLiteral("card"), 1000.0, InvoicePayment::Collected{.amount = 1000.0}),
                  QStringLiteral("test finalize"));
    // The request must have arrived before the clock is moved; otherwise the time-out could hit
    // before anything was sent.
    ASSERT_TRUE(settle([this] { return registrations().size() == 1; }));
    ASSERT_TRUE(storedPendingInvoicePayment()) << "kept before the request left";
    // One second past the time-out is enough to give up on the delayed reply.
    advance(InvoicePayment::kRegisterTimeout + std::chrono::seconds(1));
    ASSERT_TRUE(runUntil([this] { return model().paymentState == PaymentState::error; }));
    ASSERT_TRUE(storedPendingInvoicePayment());
    // The ERP may or may not have booked the payment. This flag sets the case apart from a plain
    // refusal and is the reason for the warning on the next attempt.
    EXPECT_TRUE(storedPendingInvoicePayment()->outcomeUnknown);

    backend.clearOverrides();
    // The first press returns false and only warns, because a blind repeat could book the same
    // payment twice. The second press counts as the cashier's confirmation and sends it.
    EXPECT_FALSE(runTaskOrThrow(flow->registerAgain()));
    EXPECT_TRUE(toasts().contains(registerAgainAfterTimeoutWarning()));
    EXPECT_EQ(registrations().size(), 1) << "the warning sends nothing";
    startDetached(flow->registerAgain(), QStringLiteral("test register again"));
    ASSERT_TRUE(reaches(PaymentState::complete));
    // The request that timed out and the confirmed one. The sale is listed once, since the first
    // attempt listed nothing.
    EXPECT_EQ(registrations().size(), 2);
    ASSERT_EQ(synced().size(), 1);
    EXPECT_EQ(synced().first().cardPaid, 1000.0);
}

TEST_F(InvoicePaymentTest, CardAndQpayKeypadsStartAtTheAmountDue)
{
    ASSERT_NE(openInvoice(sampleInvoice(7250)), nullptr);
    // Pairs the keypad's object name with the call that opens it. The card keypad is given the
    // amount, while the QPay keypad gets the flow that will collect it.
    for (const auto& [name, open] : std::vector<std::pair<QString, std::function<void()>>>{
             {QStringLiteral("invoiceCardKeypad"), [this] { openInvoiceCardAmountDialog(scope, 7250); }},
             {QStringLiteral("invoiceQpayKeypad"), [this] { openInvoiceQpayAmountDialog(scope, qpay); }}}) {
        open();
        drain();
        DialogWindow::settle(window.dialogs.topDialog());
        drain();
        DefaultCustomKeyboard* keypad = nullptr;
        // Searches all open dialogs, because the payment dialog stays open under the keypad.
        for (DialogRoute* route : window.dialogs.openDialogs())
            if (auto* found = route->findChild<DefaultCustomKeyboard*>(name))
                keypad = found;
        ASSERT_NE(keypad, nullptr) << name.toStdString();
        // The amount due is typed in already and as plain digits, with no separator and no
        // decimals.
        EXPECT_EQ(keypad->typedText(), QStringLiteral("7250")) << name.toStdString();
        saveScreenshot(window.window, QStringLiteral("invoice_") + name);
        // Removes the keypad on top and leaves the payment dialog open for the next one.
        delete window.dialogs.topDialog();
        drain();
    }
    EXPECT_TRUE(registrations().isEmpty());
}

TEST_F(InvoicePaymentTest, KeypadsRefuseZeroAndAmountsAboveTheLimit)
{
    ASSERT_NE(openInvoice(sampleInvoice(10000)), nullptr);
    // The keypads share this check. It returns false and shows the toast itself, so a caller has
    // only to stay open. With a limit of 10000, 10000.01 still passes and 10000.02 does not.
    EXPECT_FALSE(acceptInvoiceKeypadAmount(0, 10000));
    EXPECT_FALSE(acceptInvoiceKeypadAmount(10000.02, 10000));
    EXPECT_TRUE(acceptInvoiceKeypadAmount(10000.01, 10000));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Төлбөрийн дүн 0-ээс их байх ёстой")));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Нэхэмжлэхийн дүн хэтэрсэн. Дээд: 10000.00₮")));

    // "Бэлнээр төлөх" with 0.01 entered opens the invoice cash keypad instead of paying.
    payment().setInvoiceEnteredAmount(0.01);
    drain();
    auto* cash = page<QWidget>()->findChild<QirDynamicButton*>(QStringLiteral("typeCashButton"));
    ASSERT_NE(cash, nullptr);
    cash->settings().onTap();
    // The condition also acts: if the print question is up, it presses yes and returns false, so
    // the wait goes on until the keypad appears. The keypad is looked for first, so nothing is
    // pressed once it is there.
    ASSERT_TRUE(runUntil([this] {
        for (DialogRoute* route : window.dialogs.openDialogs())
            if (route->findChild<DefaultCustomKeyboard*>(QStringLiteral("invoiceCashKeypad")))
                return true;
        // The print question comes first when it is asked.
        for (DialogRoute* route : window.dialogs.openDialogs())
            for (QAbstractButton* button : route->findChildren<QAbstractButton*>())
                if (button->text() == QStringLiteral("Тийм") && button->isVisible()) {
                    // Returning right after the click matters, because the click may close the
                    // dialog whose buttons are being walked through.
                    button->click();
                    return false;
                }
        return false;
    }));
    // Opening the keypad, with or without the print question before it, must not send anything to
    // the ERP.
    EXPECT_TRUE(registrations().isEmpty());
    DialogWindow::settle(window.dialogs.topDialog());
    saveScreenshot(window.window, QStringLiteral("invoice_cash_keypad"));
}

} // namespace
