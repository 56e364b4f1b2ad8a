#pragma once

#include "features/appointments/domain/appointment_records.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QToolButton;

namespace zarv {

class ApiService;
class AppointmentListNotifier;
class BusySpinner;
class PrinterServiceWrapper;
struct UnsentVatpsReceipt;
struct VatpsCustomerSelection;

/// The e-receipt button of an appointment table row: issues the national e-receipt of a
/// finished, paid appointment (for a person, an organisation or split between the two) and
/// prints every receipt issued. The row gives it the order whenever it redraws (setOrder)
/// and learns of its busy flag through `onBusyChanged`.
///
/// An order is offered the button when its service is completed, it is fully paid or has a
/// payment customer, and its e-receipt has not been issued; once a send succeeded the
/// button counts the receipt as issued whatever the order says. A split counts as issued
/// only when both its receipts are: while one was refused the button offers that one again
/// (whatever the order says) and a press sends just it. A receipt that did not
/// print is kept: the button then offers "Баримт хэвлэх" again, and a press prints the kept
/// receipts without sending anything.
class AppointmentEreceiptButton : public QWidget {
public:
    static constexpr int kBoxSize = 28;
    static constexpr int kIconSize = 15;
    static constexpr QRgb kColour = 0xFF9C27B0;
    static constexpr std::chrono::milliseconds kLayoutWait{500};

    /// Takes the backend facade and the printer facade from the service locator once.
    AppointmentEreceiptButton(AppointmentListNotifier& notifier, AppointmentRecord order, QWidget* parent = nullptr);
    ~AppointmentEreceiptButton() override;

    void setOrder(const AppointmentRecord& order);
    const AppointmentRecord& order() const { return m_order; }
    /// Called with the busy flag whenever it changes.
    void setOnBusyChanged(std::function<void(bool)> onBusyChanged) { m_onBusyChanged = std::move(onBusyChanged); }

    bool isBusy() const { return m_busy; }
    bool isPressable() const;
    QString tooltipText() const;
    /// Receipts issued but not printed yet.
    qsizetype unprintedCount() const { return m_unprinted.size(); }

    /// An order line with VAT: a tax named "НӨАТ", or no taxes at all and a tax amount.
    static bool hasVatLine(const AppointmentRecord& order);

    /// The press: reprints the kept receipts when there are any; otherwise refuses an order
    /// with VAT lines, asks whom the receipt is for, sends it (or the split's two) and
    /// prints each one issued. Finishes when the last receipt was handed to the printer.
    QCoro::Task<> sendVatpsAndPrint();

private:
    struct IssuedReceipt {
        nlohmann::ordered_json reply;
        std::optional<QString> customerName;
        /// The lines it registered when they are not the order's (a half of a split).
        std::optional<QList<OrderLineRecord>> registeredLines{};
    };

    QCoro::Task<std::optional<VatpsCustomerSelection>> askCustomer();
    QCoro::Task<> issueAndPrint(VatpsCustomerSelection selection);
    QCoro::Task<> issueReceipts(QList<UnsentVatpsReceipt> receipts);
    /// A receipt of a split of this order still waits to be registered.
    bool hasUnsentHalf() const;
    QCoro::Task<> printUnprinted();
    /// Lays the receipt out off screen, prints it and removes it; false when it did not print.
    QCoro::Task<bool> printEbarimtReceipt(IssuedReceipt receipt);
    void setBusy(bool busy);
    void render();

    AppointmentListNotifier& m_notifier;
    std::shared_ptr<ApiService> m_api;
    std::shared_ptr<PrinterServiceWrapper> m_printer;
    AppointmentRecord m_order;
    QToolButton* m_button = nullptr;
    BusySpinner* m_spinner = nullptr;
    bool m_busy = false;
    bool m_issued = false;
    QList<IssuedReceipt> m_unprinted;
    std::function<void(bool)> m_onBusyChanged;
};

} // namespace zarv
