// The e-receipt button on a bare table row over the fake back-office and a printing double:
// when it is offered, the VAT refusal, the person, organisation and split flows with a print
// per receipt issued, no second receipt for an order, and a receipt that did not print kept
// and printed again without a second send.
#include "ereceipt_fixture.h"

#include "support/screenshot.h"

#include <gtest/gtest.h>

using namespace zarv;
using namespace zarv::test;
namespace seed = zarv::fake::seed;

namespace {

// Drives the button by widget presses and reads the outcome in three places: the receipts sent to
// the back-office, the calls the printing double recorded, and the button's own tooltip and
// enabled state. The flow tests share an order of steps: showRow, a press or one of the fixture's
// press helpers, then flowEnds before the results are read, because sending and printing are still
// running when the press returns. Replies and print outcomes are changed between those steps to
// make one stage fail. The two table tests start no flow and check the button's decisions straight
// from a record.
class AppointmentEreceiptButtonTest : public AppointmentEreceiptFixture {
protected:
    // The default initializer of `printing` runs before this constructor body although it is
    // declared further down, so a live double is installed.
    AppointmentEreceiptButtonTest() { installPrinter(printing, QStringLiteral("XP-80")); }

    // Shared with the installed printer, so a test can change the outcome between presses and
    // count the calls.
    std::shared_ptr<PrintingDouble> printing = std::make_shared<PrintingDouble>();
};

} // namespace

TEST_F(AppointmentEreceiptButtonTest, IsOfferedForACompletedPaidOrderNotIssuedYet)
{
    struct Case {
        const char* name;
        // Laid over the completed order, so a row names only the fields that matter to it.
        Json changes;
        QString tooltip;
        bool pressable;
    };
    // The second and third rows differ only in `partner_invoice`: with no invoices and 100 000
    // still owed, a payment customer alone decides whether the button can be pressed.
    const Case cases[] = {
        {"service not completed", Json{{"appointment_status", "checked_in"}}, QStringLiteral("Захиалга авч дуусаагүй."), false},
        {"completed, unpaid, no payment customer",
         Json{{"remaining_balance", 100000.0}, {"invoices", Json::array()}, {"partner_invoice", nullptr}},
         QStringLiteral("Төлбөр бүрэн төлөгдсөн үед хэвлэх боломжтой"), false},
        {"completed, unpaid, with a payment customer", Json{{"remaining_balance", 100000.0}, {"invoices", Json::array()}},
         QStringLiteral("Баримт хэвлэх"), true},
        {"completed, paid, issued", Json{{"ebarimt", Json{{"vatps_success", true}}}}, QStringLiteral("И-баримт илгээсэн"), false},
        {"completed, paid", Json::object(), QStringLiteral("Баримт хэвлэх"), true},
    };
    // Nothing is loaded into this list, so the state under test has to come from the record handed
    // to the button.
    const auto unloaded = std::make_shared<AppointmentListNotifier>(repository);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppointmentEreceiptButton button(*unloaded, recordOf(completedOrder(c.changes)));
        EXPECT_EQ(button.tooltipText(), c.tooltip);
        QToolButton* pressable = button.findChild<QToolButton*>(QStringLiteral("appointmentEreceiptPress"));
        EXPECT_EQ(pressable->isEnabled(), c.pressable);
        EXPECT_EQ(pressable->toolTip(), c.tooltip);
        EXPECT_EQ(pressable->cursor().shape(), c.pressable ? Qt::ArrowCursor : Qt::ForbiddenCursor);
    }
}

TEST_F(AppointmentEreceiptButtonTest, ALineWithVatIsATaxNamedSoOrAnUntaxedTaxAmount)
{
    struct Case {
        const char* name;
        // A missing list and an empty one are separate inputs, and both must fall back to the tax
        // amount.
        std::optional<QList<OrderLineTaxRecord>> taxes;
        double priceTax;
        bool vat;
    };
    // The last row guards the fallback: its tax amount is 2, but a listed tax accounts for it and
    // is not named НӨАТ, so the line has no VAT.
    const Case cases[] = {
        {"a tax named НӨАТ", QList<OrderLineTaxRecord>{{.name = QStringLiteral("НӨАТ 10%"), .amount = 10}}, 0, true},
        {"no taxes and a tax amount of 0.01", std::nullopt, 0.01, true},
        {"an empty tax list and a tax amount", QList<OrderLineTaxRecord>{}, 5, true},
        {"no taxes and no tax amount", std::nullopt, 0, false},
        {"city tax only", QList<OrderLineTaxRecord>{{.name = QStringLiteral("НХАТ 2%"), .amount = 2}}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppointmentRecord order;
        OrderLineRecord line;
        line.taxes = c.taxes;
        line.priceTax = c.priceTax;
        // The line under test comes second, after a default one, so a check that stopped at the
        // first line would miss the VAT.
        order.orderLines = {OrderLineRecord{}, line};
        EXPECT_EQ(AppointmentEreceiptButton::hasVatLine(order), c.vat);
    }
}

TEST_F(AppointmentEreceiptButtonTest, AnOrderWithVatIsRefusedWithoutADialog)
{
    Json vatLine = completedOrder()["order_line"][0];
    vatLine["taxes"] = Json::array({Json{{"name", "НӨАТ 10%"}, {"amount", 10.0}, {"amount_type", "percent"}}});
    showRow(completedOrder(Json{{"order_line", Json::array({vatLine})}}));
    tap(press());
    EXPECT_TRUE(eventually([&] { return toasts().contains(QStringLiteral("НӨАТ-тэй бараа илгээж болохгүй")); }));
    // The dialog's absence proves something only after the drain; checked earlier, it could pass
    // merely because the dialog had not opened yet.
    DialogWindow::drain();
    EXPECT_EQ(kit.window.findChild<VatpsCustomerDialog*>(), nullptr);
    EXPECT_TRUE(sentReceipts().isEmpty());
}

TEST_F(AppointmentEreceiptButtonTest, ClosingTheDialogSendsNothing)
{
    showRow(completedOrder());
    tap(press());
    VatpsCustomerDialog* asked = dialog();
    ASSERT_NE(asked, nullptr);
    tap(asked->findChild<QToolButton*>(QStringLiteral("vatpsCustomerClose")));
    DialogWindow::drain();
    EXPECT_TRUE(eventually([&] { return kit.window.findChild<VatpsCustomerDialog*>() == nullptr; }));
    EXPECT_FALSE(button()->isBusy());
    // An empty list is stricter than not being busy now: the row was never told of a busy spell,
    // not even one that ended.
    EXPECT_TRUE(row->busyChanges.isEmpty());
    EXPECT_TRUE(sentReceipts().isEmpty());
    EXPECT_TRUE(press()->isEnabled());
}

TEST_F(AppointmentEreceiptButtonTest, ASplitSendsAndPrintsTwoReceiptsAndTheOrderIsIssued)
{
    showRow(completedOrder());
    saveScreenshot(*row, QStringLiteral("appointment_ereceipt_button_ready"));
    pressAndSplit(QStringLiteral("30000"));
    // Has to be read before flowEnds, while the two sends are still under way.
    EXPECT_FALSE(press()->isEnabled()) << "no second press while it runs";
    ASSERT_TRUE(flowEnds()) << sentReceipts().size() << " sent, " << printing->calls.size() << " printed, " << receipts.size() << " laid out";

    const QList<Json> sent = sentReceipts();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0]["vatps_bill_type"], 1);
    EXPECT_EQ(sent[0]["total"], 30000.0);
    // The person's half goes out with an empty customer number; only the organisation's half
    // carries a register number.
    EXPECT_EQ(sent[0]["vatps_customer_no"], "");
    EXPECT_EQ(sent[1]["vatps_bill_type"], 3);
    // The organisation gets what the person leaves: 100 000 - 30 000 = 70 000.
    EXPECT_EQ(sent[1]["total"], 70000.0);
    EXPECT_EQ(sent[1]["vatps_customer_no"], seed::companyRegisterNo.toStdString());
    EXPECT_EQ(printing->calls.size(), 2);
    ASSERT_EQ(receipts.size(), 2);
    EXPECT_TRUE(receipts[0].contains(QStringLiteral("Төлөх дүн:")));
    EXPECT_TRUE(receipts[0].contains(QStringLiteral("30,000 MNT")));
    // `contains` on a string list matches whole entries, so the absence of the label is checked
    // with `filter`, which also finds it inside a longer line.
    EXPECT_TRUE(receipts[0].filter(QStringLiteral("Байгууллагын нэр")).isEmpty());
    EXPECT_TRUE(receipts[1].contains(QStringLiteral("Байгууллагын нэр : Номин Трейд ХХК")));
    EXPECT_TRUE(receipts[1].contains(QStringLiteral("70,000 MNT")));
    EXPECT_EQ(kit.window.findChild<QWidget*>(QStringLiteral("appointmentReceipt")), nullptr) << "each layout is removed";

    // One busy spell covers both halves; a pair per receipt would let the button be pressed
    // between them.
    EXPECT_EQ(row->busyChanges, (QList<bool>{true, false}));
    EXPECT_EQ(button()->tooltipText(), QStringLiteral("И-баримт илгээсэн"));
    EXPECT_FALSE(press()->isEnabled());
}

TEST_F(AppointmentEreceiptButtonTest, AnOrderStaysIssuedWhenTheListCannotBeReadAfterTheSend)
{
    showRow(completedOrder());
    // From here on list reads fail, so the issued state below cannot come from a refreshed list.
    backend.overrideReply("POST", QString::fromLatin1(kListPath), fake::errorReply(QStringLiteral("down"), 500));
    pressForAPerson();
    ASSERT_TRUE(flowEnds());
    EXPECT_EQ(sentReceipts().first()["vatps_bill_type"], 1);
    EXPECT_EQ(button()->tooltipText(), QStringLiteral("И-баримт илгээсэн"));
    EXPECT_FALSE(press()->isEnabled());
}

TEST_F(AppointmentEreceiptButtonTest, AReceiptThatDidNotPrintIsPrintedAgainWithoutASecondSend)
{
    showRow(completedOrder());
    printing->outcome = zarvpos_printer::PrintOutcome{.printed = false, .reason = QStringLiteral("offline")};
    pressForAPerson();
    ASSERT_TRUE(flowEnds());
    EXPECT_TRUE(toasts().contains(QStringLiteral("Баримт хэвлэхэд алдаа гарлаа.")));
    EXPECT_EQ(button()->unprintedCount(), 1);
    EXPECT_EQ(button()->tooltipText(), QStringLiteral("Баримт хэвлэх"));
    // A kept receipt outranks the issued state, which would otherwise disable the button.
    ASSERT_TRUE(press()->isEnabled());

    // Covers the other way to fail, an exception instead of an outcome with `printed` false. It is
    // not reset before the third press, which must print.
    printing->printThrows = 1;
    tap(press());
    ASSERT_TRUE(flowEnds());
    EXPECT_EQ(button()->unprintedCount(), 1) << "a thrown print keeps it too";

    printing->outcome = zarvpos_printer::PrintOutcome{.printed = true, .jobId = 2};
    // Counted as a difference, so the earlier failed attempts do not matter.
    const qsizetype printsBefore = printing->calls.size();
    tap(press());
    DialogWindow::drain();
    EXPECT_EQ(kit.window.findChild<VatpsCustomerDialog*>(), nullptr) << "no question: the receipt is issued already";
    ASSERT_TRUE(flowEnds());
    EXPECT_EQ(printing->calls.size(), printsBefore + 1);
    EXPECT_EQ(sentReceipts().size(), 1);
    EXPECT_EQ(button()->unprintedCount(), 0);
    EXPECT_EQ(button()->tooltipText(), QStringLiteral("И-баримт илгээсэн"));
    EXPECT_FALSE(press()->isEnabled());
    saveScreenshot(*row, QStringLiteral("appointment_ereceipt_button_issued"));
}

TEST_F(AppointmentEreceiptButtonTest, ARefusedHalfOfASplitIsOfferedAgainAndTheHalvesAddUpToTheSingleReceiptAfterItsCreditNote)
{
    // 100 000 paid, 40 000 of it refunded by a credit note: the single receipt registers
    // 60 000, and so does the split.
    Json json = completedOrder();
    json["invoices"].push_back(Json{{"id", 97002}, {"name", "RINV/7001"}, {"move_type", "out_refund"}, {"state", "posted"},
                                    {"amount_total", 40000.0}, {"amount_untaxed", 40000.0}, {"amount_residual", 0.0}});
    showRow(json);
    // The reference amount, taken before anything is sent: 100 000 - 40 000 = 60 000.
    const double single = vatpsReceiptTotal(button()->order(), VatpsTerminal::current());
    EXPECT_EQ(single, 60000.0);

    // The final 1 limits the refusal to one reply. It falls on the person's half, which is sent
    // first, and the organisation's half then registers normally.
    backend.overrideReply("POST", QString::fromLatin1(kVatpsPath),
                          fake::okReply(Json{{"success", false}, {"error_message_mn", "Хувь хүний баримт бүртгэгдсэнгүй"}}), 1);
    pressAndSplit(QStringLiteral("45000.5"));
    ASSERT_TRUE(flowEnds());
    QList<Json> sent = sentReceipts();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0]["vatps_bill_type"], 1);
    EXPECT_EQ(sent[1]["vatps_bill_type"], 3);
    // Exact comparison is sound here, since amounts ending in .5 have exact binary forms: 45 000.5
    // + 14 999.5 = 60 000.
    EXPECT_EQ(sent[0]["total"].get<double>() + sent[1]["total"].get<double>(), single) << "to the tögrög";
    EXPECT_EQ(sent[1]["total"], 14999.5);
    EXPECT_TRUE(toasts().contains(QStringLiteral("Хувь хүний баримт бүртгэгдсэнгүй")));
    EXPECT_TRUE(button()->order().ebarimtSuccess) << "the back-office marks the order after the organisation's half";
    // The order already counts as issued, yet the unsent half decides the tooltip and keeps the
    // button enabled.
    EXPECT_EQ(button()->tooltipText(), QStringLiteral("Хувь хүний баримт дахин илгээх"));
    ASSERT_TRUE(press()->isEnabled()) << "the person's half can still be sent";
    saveScreenshot(*row, QStringLiteral("appointment_ereceipt_button_half_unsent"));

    tap(press());
    DialogWindow::drain();
    EXPECT_EQ(kit.window.findChild<VatpsCustomerDialog*>(), nullptr) << "the half goes again as it was asked";
    ASSERT_TRUE(flowEnds());
    sent = sentReceipts();
    // Three sends: the refused person's half, the organisation's half, and the person's half again
    // with its amount of 45 000.5 kept.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[2]["vatps_bill_type"], 1);
    EXPECT_EQ(sent[2]["total"], 45000.5);
    EXPECT_EQ(printing->calls.size(), 2) << "one print per receipt registered";
    EXPECT_EQ(button()->tooltipText(), QStringLiteral("И-баримт илгээсэн"));
    EXPECT_FALSE(press()->isEnabled());
}
