#pragma once

#include "features/payments/presentation/payment_pages.h"
#include "foundation/notifiers/subscription.h"
#include "foundation/records/system/bank_list_model.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zarv {

class ApiService;
class QirDynamicButton;
class QirInputField;
class TextController;

/// The page of the payment types (state `type`): the amount to pay, the receipt kind (a
/// private person, or an organisation found by its register number) and the cash, card and
/// loan payments of the selected cart, with the other payment types' panel at its foot.
///
/// It follows the payment state, the carts, the selected cart and the bank list. A flow
/// (cash, card, loan) started while another runs starts nothing.
class PaymentGenericSelection : public QWidget {
    Q_OBJECT
public:
    PaymentGenericSelection(const PaymentPageContext& context, QWidget* parent = nullptr);
    ~PaymentGenericSelection() override;

    // ---- Rules ------------------------------------------------------------------------
    /// A selected bank passes unless its number ("05", "15") needs a connected terminal
    /// that is not connected.
    static bool bankEnablesCardPaymentUi(const BankListModel& bank);
    /// A card operation is registered and a selected bank passes.
    bool cardEntryAvailable() const;
    bool hasRemainingAmount() const;
    /// The cart's remaining amount as currency; "" when it is 0 or there is no cart.
    QString remainingAmountText() const;
    bool canProceedWithCashPayment() const;
    bool shouldAutoFillCashAmount() const;
    bool canProceedWithPayment() const;

    // ---- What the cashier does ---------------------------------------------------------
    /// The receipt toggle: 0 "Хувь хүн", 1 "Байгууллага/ТТ иргэн".
    void selectReceiptKind(int index);
    void runCashPaymentFlow();
    void runCardPaymentFlow();
    void runLoanPaymentFlow();
    void lookupCompany();
    void openCashAmountDialog();
    void closePayment();

    bool isPerson() const { return m_person; }
    const std::optional<QString>& companyName() const { return m_companyName; }
    bool isFlowRunning() const { return m_flowRunning; }
    bool isLookupRunning() const { return m_lookup; }
    QirInputField* registerField() const { return m_regField; }

private:
    void startFlow(QCoro::Task<> (PaymentGenericSelection::*flow)(), const QString& what);
    QCoro::Task<> cashFlow();
    QCoro::Task<> cardFlow();
    QCoro::Task<> loanFlow();
    QCoro::Task<> lookup(QString text);
    QCoro::Task<> closeFlow();
    QCoro::Task<bool> checkPrinterConnected();
    QCoro::Task<> applySendToGateFromPrintConfirm();
    void scheduleRefresh();
    void refresh();
    void buildEntries();
    QWidget* paymentRow(const QString& label, const std::optional<QString>& value, std::function<void()> onTileTap,
                        const QString& buttonLabel, const char* name, std::function<void()> onPay, bool highlight);
    bool isShown() const;
    QString posActivity() const;

    ProviderScope& m_scope;
    QPointer<QWidget> m_dialog;
    DialogHandler::CloseGuard m_onClose;
    std::shared_ptr<ApiService> m_api;
    QVBoxLayout* m_column;
    QWidget* m_close = nullptr;
    QLabel* m_amount;
    QWidget* m_toggle;
    QPushButton* m_personButton;
    QPushButton* m_companyButton;
    QWidget* m_regRow;
    QirInputField* m_regField;
    TextController* m_regText;
    QirDynamicButton* m_search;
    QWidget* m_entries;
    QVBoxLayout* m_entriesColumn;
    QWidget* m_otherTypes = nullptr;
    bool m_person = true;
    std::optional<QString> m_companyName;
    bool m_lookup = false;
    bool m_flowRunning = false;
    bool m_refreshQueued = false;
    std::vector<Subscription> m_subscriptions; // last: stops listening before the widgets go
};

/// The payment types page as the dialog builds it (PaymentPages::registerTypePage).
QWidget* createPaymentTypePage(const PaymentPageContext& context, QWidget* parent);

/// Asks "Баримт хэвлэх үү?" when documents are printed, and sends the sale to the e-receipt
/// gate only when the cashier says yes (no question, no send when printing is off).
QCoro::Task<> askPrintAndSetSendToGate(ProviderScope& scope);

} // namespace zarv
