#pragma once

// The e-receipt button on a bare table row: the appointments fixture with one completed,
// paid order of 100 000 in the list, a row that holds nothing but the button and follows
// the list state, and the printer facade over the printing the test chooses.

#include "appointments_fixture.h"

#include "backend/printing/printer_service_wrapper.h"
#include "features/appointments/presentation/appointment_ereceipt_button.h"
#include "features/appointments/presentation/vatps_customer_dialog.h"
#include "foundation/notifiers/subscription.h"
#include "support/printing_support.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace zarv::test {

inline constexpr qint64 kOrderId = 7001;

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

class AppointmentEreceiptFixture : public AppointmentsFixture {
protected:
    ~AppointmentEreceiptFixture() override
    {
        delete row.data();
        drain();
        if (wrapper)
            getIt.unregister<PrinterServiceWrapper>();
    }

    /// The printer facade over `printing`, its main printer `printer` on 80 mm paper.
    void installPrinter(std::shared_ptr<zarvpos_printer::SystemPrinting> printing, const QString& printer)
    {
        wrapper = std::make_shared<PrinterServiceWrapper>(std::make_shared<zarvpos_printer::ZarvposPrinter>(std::move(printing)),
                                                          sharedService());
        getIt.registerSingleton<PrinterServiceWrapper>(wrapper);
        runTaskOrThrow(wrapper->configurePrinters(
            {.mainPrinterId = printer, .mainPrinterName = printer, .mainPaperSize = zarvpos_printer::PaperSize::mm80}));
        EXPECT_TRUE(runTaskOrThrow(wrapper->connectPrinter(printer)));
    }

    /// A completed, paid order of 100 000 without VAT, its payment customer the seeded
    /// company; `changes` replace keys.
    static Json completedOrder(const Json& changes = Json::object())
    {
        Json json = order(kOrderId, Json{{"appointment_status", "completed"},
                                         {"amount_total", 100000.0},
                                         {"remaining_balance", 0.0},
                                         {"amount_untaxed", 100000.0},
                                         {"partner_invoice", Json{{"name", "Номин Трейд ХХК"}, {"company_registry", fake::seed::companyRegisterNo.toStdString()}}},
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
    /// Presses the button and chooses a split with `personAmount` for the person.
    void pressAndSplit(const QString& personAmount)
    {
        tap(press());
        VatpsCustomerDialog* asked = dialog();
        ASSERT_NE(asked, nullptr);
        tap(asked->findChild<QPushButton*>(QStringLiteral("vatpsCustomerTab2")));
        ASSERT_TRUE(eventually([&] { return asked->findChild<QPushButton*>(QStringLiteral("vatpsSplitSearch"))->isEnabled(); }));
        typeText(asked->findChild<QLineEdit*>(QStringLiteral("vatpsSplitPersonAmount")), personAmount);
        tap(asked->findChild<QPushButton*>(QStringLiteral("vatpsCustomerContinue")));
        ASSERT_TRUE(eventually([&] { return button()->isBusy(); }));
    }
    /// Presses the button and chooses a person receipt.
    void pressForAPerson()
    {
        tap(press());
        VatpsCustomerDialog* asked = dialog();
        ASSERT_NE(asked, nullptr);
        tap(asked->findChild<QPushButton*>(QStringLiteral("vatpsCustomerContinue")));
        ASSERT_TRUE(eventually([&] { return button()->isBusy(); }));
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

    std::shared_ptr<PrinterServiceWrapper> wrapper;
    std::shared_ptr<AppointmentListNotifier> notifier;
    QPointer<BareRow> row;
    QList<QStringList> receipts;
};

} // namespace zarv::test
