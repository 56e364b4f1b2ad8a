#pragma once

// QR payments end to end: the cash-sale terminal (fake back-office on loopback, real store,
// cart, sale upload and payment dialog, manual clock) with the QPay and Pass flows of the
// payment dialog, helpers to script the QR invoice's status and a recording customer display.

#include "cash_fixture.h"

#include "features/payments/domain/bank_transfer_payment.h"
#include "features/payments/domain/card_charge_journal.h"
#include "features/payments/domain/mpm_payment.h"
#include "features/payments/domain/qpay_payment.h"
#include "features/payments/presentation/other_payment_types.h"
#include "features/payments/presentation/qr_payment_handler.h"
#include "features/payments/presentation/qr_payment_view.h"
#include "kit/dialogs/dialog_frames.h"
#include "kit/dialogs/dialog_service.h"

#include <QAbstractButton>
#include <QTcpServer>
#include <QLabel>

namespace zarv::test {

/// What the customer display was asked to show, in order: "qr:<text>|<title>",
/// "cart:<qr or lines>", "promotional".
struct RecordedDisplay {
    bool connected = true;
    QStringList shown;

    void install()
    {
        PaymentHooks& hooks = paymentHooks();
        hooks.customerDisplayAvailable = [this] { return connected; };
        hooks.showQrCode = [this](QString qr, QString title) -> QCoro::Task<> {
            shown.append(QStringLiteral("qr:") + qr + QLatin1Char('|') + title);
            co_return;
        };
        hooks.sendCartToDisplay = [this](CartState cart) -> QCoro::Task<> {
            shown.append(QStringLiteral("cart:") + (cart.qrCode.value_or(QString()).isEmpty() ? QStringLiteral("lines")
                                                                                               : *cart.qrCode));
            co_return;
        };
        hooks.showPromotional = [this]() -> QCoro::Task<> {
            shown.append(QStringLiteral("promotional"));
            co_return;
        };
    }
};

/// A loopback port where nothing listens.
inline quint16 unusedLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

class QrFixture : public CashFixture {
protected:
    static constexpr const char* kInvoicePath = "/m25_new/qpay/invoice/";

    QrFixture()
    {
        // The QR services are reached on the fake back-office too.
        DeploymentSettings settings = DeploymentSettings::current();
        for (const char* mode : {"DEVELOPMENT", "TESTING", "STAGING", "PRODUCTION"})
            settings.payments.qrServiceAddresses[QLatin1String(mode)] = backend.baseUrl().toString();
        // No card terminal bridge answers: whatever else runs on this machine.
        settings.payments.terminalLinkPort = unusedLoopbackPort();
        settings.payments.ipposPort = unusedLoopbackPort();
        DeploymentSettings::setCurrent(settings);
    }

    /// A selected cart of `price` with the QR amount booked as the panel books it, the payment
    /// dialog open on the payment types, and a QPay payment of that amount showing its QR.
    void startQpay(double price)
    {
        cartOf(price);
        openDialog();
        ASSERT_NE(wrapper(), nullptr);
        bh().setBankPaymentAmount(price);
        startDetached(qpay->qpay(price), QStringLiteral("test qpay"));
        ASSERT_TRUE(settle([this] { return qpay->handler() && qpay->handler()->isMonitoring(); }));
    }

    /// Lets the loopback requests answer without moving the clock.
    bool settle(const std::function<bool()>& done, int limitMs = 10000)
    {
        return QTest::qWaitFor(
            [&] {
                drain();
                return done();
            },
            limitMs);
    }

    QString invoicePath() const { return QString::fromLatin1(kInvoicePath) + qpay->handler()->orderId() + QLatin1Char('/'); }
    int requestsOf(const QByteArray& method, const QString& path) const
    {
        int count = 0;
        for (const fake::RecordedRequest& request : backend.requestsTo(path))
            count += request.method == method ? 1 : 0;
        return count;
    }
    int checks() const { return requestsOf("GET", invoicePath()); }
    int cancels() const { return requestsOf("DELETE", invoicePath()); }
    int syncRequests() const { return backend.requestsTo(QString::fromLatin1(kSyncPath)).size(); }

    /// The check of the running invoice answers `status` from now on.
    void invoiceStatus(const char* status)
    {
        backend.clearOverrides();
        const nlohmann::ordered_json body{{"status_code", "ok"},
                                          {"ret", {{"invoice_id", qpay->handler()->orderId().toStdString()},
                                                   {"invoice_status", status}}}};
        backend.overrideReply("GET", invoicePath(), fake::Reply::json(QByteArray::fromStdString(body.dump())));
    }

    /// Moves the clock by `by` and lets every check that this started answer.
    void tickBy(std::chrono::milliseconds by, const std::shared_ptr<QrPaymentHandler>& handler)
    {
        advance(by);
        EXPECT_TRUE(settle([&] { return !handler->isChecking(); }));
    }
    void tickBy(std::chrono::milliseconds by) { tickBy(by, qpay->handler()); }

    /// Stores a bank of the payment settings (before the panel is first built).
    void storeBank(const std::optional<QString>& name, const char* number, bool selected = true)
    {
        BankListModel bank;
        bank.name = name;
        bank.mbBankNo = QString::fromLatin1(number);
        bank.isSelected = selected;
        ASSERT_TRUE(m_service->bankListBox()->put(BoxKey(QString::fromLatin1(number)), bank).ok());
    }
    /// The Pass switch and mode of the payment settings.
    void setPass(bool on, const QString& mode)
    {
        SettingsNotifier& settings = scope.read(settingsNotifierProvider);
        PaymentConfigModel config = settings.state().paymentConfig;
        config.usePass = on;
        config.passValue = mode;
        settings.setPaymentConfig(config);
        drain();
    }
    /// The other payment types panel of the open payment types page.
    PaymentTypeOther* panel()
    {
        if (!wrapper())
            openDialog();
        drain();
        PaymentWrapper* shown = wrapper();
        return shown ? shown->findChild<PaymentTypeOther*>() : nullptr;
    }
    /// The names on the panel's tiles, in order.
    QStringList tileNames()
    {
        QStringList names;
        if (PaymentTypeOther* shown = panel())
            for (const BankListModel& entry : shown->entries())
                names.append(entry.name.value_or(QStringLiteral("Unknown Bank")));
        return names;
    }
    /// Taps the panel's tile of `number` and lets the tap run.
    void tapTile(const char* number)
    {
        PaymentTypeOther* shown = panel();
        ASSERT_NE(shown, nullptr);
        for (int i = 0; i < shown->entries().size(); ++i) {
            if (shown->entries().at(i).mbBankNo == QLatin1String(number)) {
                qobject_cast<QAbstractButton*>(shown->tile(i))->click();
                drain();
                return;
            }
        }
        FAIL() << "no tile " << number;
    }

    std::optional<PaymentState> paymentState() { return model().paymentState; }
    CartRef selected() { return cart().selectedCart(); }

    std::shared_ptr<QpayPayment> qpay = std::make_shared<QpayPayment>(payment());
    std::shared_ptr<MpmPayment> mpm = std::make_shared<MpmPayment>(payment());
    std::shared_ptr<BankTransferPayment> transfer = std::make_shared<BankTransferPayment>(payment());
};

} // namespace zarv::test
