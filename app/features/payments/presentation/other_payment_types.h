#pragma once

#include "foundation/notifiers/subscription.h"
#include "foundation/records/system/bank_list_model.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QGridLayout;

namespace zarv {

class BankTransferPayment;
class KeptQrOrderCheck;
class MpmPayment;
class ProviderScope;
class QpayPayment;

/// The payment flows the other payment types start.
struct OtherPaymentFlows {
    std::shared_ptr<QpayPayment> qpay;
    std::shared_ptr<MpmPayment> mpm;
    std::shared_ptr<BankTransferPayment> transfer;
    /// The QPay tile in invoice mode (the amount typed on a keypad, then the QPay payment of
    /// the invoice); unset: the tile only logs.
    std::function<QCoro::Task<>(QPointer<QWidget> paymentDialog)> invoiceQpay{};
    /// The check of the QR orders kept for the cart (run as the panel opens); unset: none.
    std::shared_ptr<KeptQrOrderCheck> keptOrders{};
};

/// What the list of tiles is built from.
struct OtherPaymentTypesInput {
    /// The stored banks in stored order.
    QList<BankListModel> banks{};
    /// The POS information's `qpayConfigured`, none without POS information.
    std::optional<bool> qpayConfigured{};
    /// The POS information's `connectToOdoo`.
    std::optional<bool> connectToOdoo{};
    bool invoiceMode = false;
    /// The configuration value "OTHER_CARD_ENABLED" is true.
    bool otherCardEnabled = false;
    bool usePass = false;
    /// The Pass mode ("MPM_1", "MPM_2", "CPM", "").
    QString passValue{};
};

/// The panel at the foot of the payment types page: a grid of tiles, four a row, for every
/// payment type other than cash, card and loan: the banks chosen in the payment settings
/// (paid by transfer), QPay, Pass and DiGi-Pay. A tap books the amount on the selected cart
/// as its bank amount, asks whether to print the receipt and starts the matching flow.
class PaymentTypeOther : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 4;
    static constexpr int kTileHeight = 70;

    PaymentTypeOther(ProviderScope& scope, QWidget* paymentDialog, OtherPaymentFlows flows, QWidget* parent = nullptr);
    ~PaymentTypeOther() override;

    /// The entries shown, in order.
    static QList<BankListModel> buildEntries(const OtherPaymentTypesInput& input);
    /// What the panel builds from now.
    OtherPaymentTypesInput currentInput() const;
    const QList<BankListModel>& entries() const { return m_entries; }
    /// The tile of the entry at `index` (tests).
    QWidget* tile(int index) const;

    /// A tap on the entry (the printer query, then the booking and the flow).
    void tap(const BankListModel& entry);
    /// Whether a tap is still running.
    bool isTapRunning() const { return m_running; }

private:
    QCoro::Task<> sale(BankListModel entry);
    QCoro::Task<> handleMpmPayment();
    QCoro::Task<> handleThirdPartyPayment();
    void handleBankTransferPayment(const BankListModel& entry);
    void rebuild();
    QWidget* buildTile(const BankListModel& entry);

    ProviderScope& m_scope;
    QPointer<QWidget> m_dialog;
    OtherPaymentFlows m_flows;
    QGridLayout* m_grid;
    QList<BankListModel> m_entries;
    QList<QWidget*> m_tiles;
    bool m_running = false;
    std::vector<Subscription> m_subscriptions;
};

} // namespace zarv
