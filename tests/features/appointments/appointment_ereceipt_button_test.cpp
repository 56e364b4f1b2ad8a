// The e-receipt button on a bare table row over the fake back-office and a printing double:
// when it is offered, the VAT refusal, the person, organisation and split flows with a print
// per receipt issued, no second receipt for an order, and a receipt that did not print kept
// and printed again without a second send.
#include "appointments_fixture.h"

#include "backend/printing/printer_service_wrapper.h"
#include "features/appointments/presentation/appointment_ereceipt_button.h"
#include "features/appointments/presentation/vatps_customer_dialog.h"
#include "foundation/notifiers/subscription.h"
#include "support/printing_support.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QToolButton>

using namespace zarv;
using namespace zarv::test;
namespace seed = zarv::fake::seed;

namespace {

constexpr qint64 kOrderId = 7001;

/// A table row holding nothing but the e-receipt button, redrawn from the list state.
class BareRow : public QWidget {
public:
    BareRow(AppointmentListNotifier& notifier, const AppointmentRecord& order)
    {
        auto* layout = new QHBoxLayout(this);
        button = new AppointmentEreceiptButton(notifier, order, this);
        layout->addWidget(button);
        button->setOnBusyChanged([this](bool busy) { busyChanges.append(busy); });
        m_subscription = notifier.listen(
            [this, id = order.id](const AppointmentListState& state) {
                if (const std::optional<AppointmentRecord> listed = findAppointment(state, id))
                    button->setOrder(*listed);
            },
            Fire::nowAndOnChange);
    }
    AppointmentEreceiptButton* button = nullptr;
    QList<bool> busyChanges;

private:
    Subscription m_subscription;
};

class AppointmentEreceiptButtonTest : public AppointmentsFixture {
protected:
    AppointmentEreceiptButtonTest()
    {
        wrapper = std::make_shared<PrinterServiceWrapper>(std::make_shared<zarvpos_printer::ZarvposPrinter>(printing), sharedService());
        getIt.registerSingleton<PrinterServiceWrapper>(wrapper);
        runTaskOrThrow(wrapper->configurePrinters({.mainPrinterId = QStringLiteral("XP-80"),
                                                   .mainPrinterName = QStringLiteral("XP-80"),
                                                   .mainPaperSize = zarvpos_printer::PaperSize::mm80}));
        EXPECT_TRUE(runTaskOrThrow(wrapper->connectPrinter(QStringLiteral("XP-80"))));
    }
    ~AppointmentEreceiptButtonTest() override
    {
        delete row.data();
        drain();
        getIt.unregister<PrinterServiceWrapper>();
    }

    /// A completed, paid order of 100 000 without VAT, its payment customer the seeded
    /// company; `changes` replace keys.
    static Json completedOrder(const Json& changes = Json::object())
    {
        Json json = order(kOrderId, Json{{"appointment_status", "completed"},
                                         {"amount_total", 100000.0},
                                         {"remaining_balance", 0.0},
                                         {"amount_untaxed", 100000.0},
                                         {"partner_invoice", Json{{"name", "Номин Трейд ХХК"}, {"company_registry", seed::companyRegisterNo.toStdString()}}},
                                         {"order_line", Json::array({Json{{"id", 70011}, {"product_id", 501}, {"name", "Үс засалт"},
                                                                          {"product_uom_qty", 1.0}, {"price_unit", 100000.0},
                                                                          {"price_subtotal", 100000.0}, {"price_tax", 0.0},
                                                                          {"price_total", 100000.0}, {"taxes", Json::array()}}})},
                                         {"invoices", Json::array({Json{{"id", 97001}, {"name", "INV/7001"}, {"move_type", "out_invoice"},
                                                                        {"state", "posted"}, {"amount_total", 100000.0},
                                                                        {"amount_untaxed", 100000.0}, {"amount_residual", 0.0}}})}});
        for (const auto& [key, value] : changes.items())
            json[key] = value;
        return json;
    }
    /// The list holds `json`; a row shows it.
    void showRow(const Json& json)
    {
        answer(kListPath, listOf(Json::array({json}), 1));
        notifier = loadedNotifier();
        const std::optional<AppointmentRecord> listed = findAppointment(notifier->state(), QString::number(kOrderId));
        ASSERT_TRUE(listed.has_value());
        row = kit.place(new BareRow(*notifier, *listed));
    }
    AppointmentEreceiptButton* button() const { return row->button; }
    QToolButton* press() const { return row->findChild<QToolButton*>(QStringLiteral("appointmentEreceiptPress")); }
    QList<Json> sentReceipts() const
    {
        QList<Json> sent;
        for (const fake::RecordedRequest& request : backend.requestsTo(QString::fromLatin1(kVatpsPath)))
            sent.append(fake::jsonBody(request));
        return sent;
    }
    /// The dialog the press opened, settled.
    VatpsCustomerDialog* dialog()
    {
        eventually([&] { return kit.window.findChild<VatpsCustomerDialog*>() != nullptr; });
        DialogWindow::settle(kit.dialogs.topDialog());
        return kit.window.findChild<VatpsCustomerDialog*>();
    }
    /// Waits for the flow to end, keeping the texts of every receipt laid out meanwhile.
    bool flowEnds()
    {
        return waitInRealTime(
            clock,
            [&] {
                if (auto* receipt = kit.window.findChild<QWidget*>(QStringLiteral("appointmentReceipt"))) {
                    QStringList texts;
                    for (const QLabel* label : receipt->findChildren<QLabel*>())
                        texts.append(label->text());
                    if (receipts.isEmpty() || receipts.last() != texts)
                        receipts.append(texts);
                }
                return !button()->isBusy();
            },
            20000);
    }

    std::shared_ptr<PrintingDouble> printing = std::make_shared<PrintingDouble>();
    std::shared_ptr<PrinterServiceWrapper> wrapper;
    std::shared_ptr<AppointmentListNotifier> notifier;
    QPointer<BareRow> row;
    QList<QStringList> receipts;
};

} // namespace

TEST_F(AppointmentEreceiptButtonTest, IsOfferedForACompletedPaidOrderNotIssuedYet)
{
    struct Case {
        const char* name;
        Json changes;
        QString tooltip;
        bool pressable;
    };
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
        std::optional<QList<OrderLineTaxRecord>> taxes;
        double priceTax;
        bool vat;
    };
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
    EXPECT_TRUE(row->busyChanges.isEmpty());
    EXPECT_TRUE(sentReceipts().isEmpty());
    EXPECT_TRUE(press()->isEnabled());
}

TEST_F(AppointmentEreceiptButtonTest, ASplitSendsAndPrintsTwoReceiptsAndTheOrderIsIssued)
{
    showRow(completedOrder());
    tap(press());
    VatpsCustomerDialog* asked = dialog();
    ASSERT_NE(asked, nullptr);
    tap(asked->findChild<QPushButton*>(QStringLiteral("vatpsCustomerTab2")));
    ASSERT_TRUE(eventually([&] { return asked->findChild<QPushButton*>(QStringLiteral("vatpsSplitSearch"))->isEnabled(); }));
    typeText(asked->findChild<QLineEdit*>(QStringLiteral("vatpsSplitPersonAmount")), QStringLiteral("30000"));
    tap(asked->findChild<QPushButton*>(QStringLiteral("vatpsCustomerContinue")));
    ASSERT_TRUE(eventually([&] { return button()->isBusy(); }));
    EXPECT_FALSE(press()->isEnabled()) << "no second press while it runs";
    ASSERT_TRUE(flowEnds()) << sentReceipts().size() << " sent, " << printing->calls.size() << " printed, " << receipts.size() << " laid out";

    const QList<Json> sent = sentReceipts();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0]["vatps_bill_type"], 1);
    EXPECT_EQ(sent[0]["total"], 30000.0);
    EXPECT_EQ(sent[0]["vatps_customer_no"], "");
    EXPECT_EQ(sent[1]["vatps_bill_type"], 3);
    EXPECT_EQ(sent[1]["total"], 70000.0);
    EXPECT_EQ(sent[1]["vatps_customer_no"], seed::companyRegisterNo.toStdString());
    EXPECT_EQ(printing->calls.size(), 2);
    ASSERT_EQ(receipts.size(), 2);
    EXPECT_TRUE(receipts[0].contains(QStringLiteral("Төлөх дүн:")));
    EXPECT_TRUE(receipts[0].contains(QStringLiteral("30,000 MNT")));
    EXPECT_TRUE(receipts[0].filter(QStringLiteral("Байгууллагын нэр")).isEmpty());
    EXPECT_TRUE(receipts[1].contains(QStringLiteral("Байгууллагын нэр : Номин Трейд ХХК")));
    EXPECT_TRUE(receipts[1].contains(QStringLiteral("70,000 MNT")));
    EXPECT_EQ(kit.window.findChild<QWidget*>(QStringLiteral("appointmentReceipt")), nullptr) << "each layout is removed";

    EXPECT_EQ(row->busyChanges, (QList<bool>{true, false}));
    EXPECT_EQ(button()->tooltipText(), QStringLiteral("И-баримт илгээсэн"));
    EXPECT_FALSE(press()->isEnabled());
}

TEST_F(AppointmentEreceiptButtonTest, AnOrderStaysIssuedWhenTheListCannotBeReadAfterTheSend)
{
    showRow(completedOrder());
    backend.overrideReply("POST", QString::fromLatin1(kListPath), fake::errorReply(QStringLiteral("down"), 500));
    tap(press());
    VatpsCustomerDialog* asked = dialog();
    ASSERT_NE(asked, nullptr);
    tap(asked->findChild<QPushButton*>(QStringLiteral("vatpsCustomerContinue")));
    ASSERT_TRUE(eventually([&] { return !sentReceipts().isEmpty(); }));
    ASSERT_TRUE(flowEnds());
    EXPECT_EQ(sentReceipts().first()["vatps_bill_type"], 1);
    EXPECT_EQ(button()->tooltipText(), QStringLiteral("И-баримт илгээсэн"));
    EXPECT_FALSE(press()->isEnabled());
}

TEST_F(AppointmentEreceiptButtonTest, AReceiptThatDidNotPrintIsPrintedAgainWithoutASecondSend)
{
    showRow(completedOrder());
    printing->outcome = zarvpos_printer::PrintOutcome{.printed = false, .reason = QStringLiteral("offline")};
    tap(press());
    VatpsCustomerDialog* asked = dialog();
    ASSERT_NE(asked, nullptr);
    tap(asked->findChild<QPushButton*>(QStringLiteral("vatpsCustomerContinue")));
    ASSERT_TRUE(eventually([&] { return button()->isBusy(); }));
    ASSERT_TRUE(flowEnds());
    EXPECT_TRUE(toasts().contains(QStringLiteral("Баримт хэвлэхэд алдаа гарлаа.")));
    EXPECT_EQ(button()->unprintedCount(), 1);
    EXPECT_EQ(button()->tooltipText(), QStringLiteral("Баримт хэвлэх"));
    ASSERT_TRUE(press()->isEnabled());

    printing->printThrows = 1;
    tap(press());
    ASSERT_TRUE(flowEnds());
    EXPECT_EQ(button()->unprintedCount(), 1) << "a thrown print keeps it too";

    printing->outcome = zarvpos_printer::PrintOutcome{.printed = true, .jobId = 2};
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
