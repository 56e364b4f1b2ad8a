#pragma once

#include "features/appointments/domain/appointment_list_notifier.h"
#include "foundation/notifiers/derived_notifier.h"
#include "foundation/notifiers/subscription.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zarv {

class DialogHandler;
class LookAnimation;
class ProviderScope;

/// What the row gives the invoice dialog.
struct FixedAmountInvoiceDialogSettings {
    double totalAmount = 0;
    double uninvoicedAmount = 0;
    std::optional<QString> appointmentStatus{};
    /// Creates the invoice; the new invoice ids, or none when nothing was created.
    std::function<QCoro::Task<std::optional<QList<qint64>>>(InvoiceCreationParams)> onCreateInvoice{};
    std::shared_ptr<DialogHandler> dialogHandler{};
    QString appointmentId{};
    /// Saves the staged payment customer on the order; whether it was saved.
    std::function<QCoro::Task<bool>(qint64)> onSavePaymentCustomer{};
    /// After the dialog closed itself on success.
    std::function<void(QList<qint64>)> onInvoicesCreated{};
};

/// The invoice creation dialog of an appointment: a whole invoice of what is left to
/// invoice, a down payment as a percentage of it or as a fixed amount, restricted by the
/// service status; a live preview of the new invoice; and a payment customer staged here
/// and saved on the order just before the invoice is created. It decides and validates
/// only: the back-office work is the callbacks'.
class FixedAmountInvoiceDialog : public QWidget {
    Q_OBJECT
public:
    FixedAmountInvoiceDialog(ProviderScope& scope, FixedAmountInvoiceDialogSettings settings, QWidget* parent = nullptr);
    ~FixedAmountInvoiceDialog() override;

    static bool isServiceOrdered(const std::optional<QString>& status);
    static bool isInService(const std::optional<QString>& status);
    static bool isServiceCompleted(const std::optional<QString>& status);

    InvoicePaymentMethod selectedMethod() const { return m_method; }
    void selectMethod(InvoicePaymentMethod method);
    /// The chips shown, in order ("Бүтэн нэхэмжлэл", "Урьдчилгаа %", "Урьдчилгаа дүн").
    QList<QToolButton*> shownChips() const;
    QLineEdit* percentField() const { return m_percent; }
    QLineEdit* fixedAmountField() const { return m_fixed; }
    /// The message of the field that failed the last submit; empty when none.
    QString validationMessage() const;
    QString previewCaption() const;
    QString previewValue() const;
    QFrame* lockBanner() const { return m_lockBanner; }
    QWidget* paymentCustomerRow() const { return m_customerRow; }
    QString paymentCustomerText() const;
    bool isSubmitting() const { return m_submitting; }
    bool hasStagedPaymentCustomer() const { return m_hasStaged; }

    /// Stages `partnerId` (named `name`) as the payment customer; an id below 1 is refused
    /// with "Харилцагчийн мэдээлэл буруу байна".
    void stagePaymentCustomer(std::optional<qint64> partnerId, const QString& name);
    /// Stages the default payment customer in place of the one shown.
    QCoro::Task<> stageClearPaymentCustomer();
    /// The dialog's action: validate, save a staged payment customer, create the invoice.
    QCoro::Task<> submit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double parsedPercent() const;
    double parsedFixed() const;
    std::optional<double> previewAmount() const;
    bool previewIsValid() const;
    /// The failing field's message, none when the form passes.
    std::optional<QString> validate() const;
    void refreshDialogActions();
    void render();
    /// The payment customer's name (or the hint) in its label, cut with an ellipsis to fit.
    void showCustomerText();
    QCoro::Task<> openPaymentCustomerPicker();

    ProviderScope& m_scope;
    FixedAmountInvoiceDialogSettings m_settings;
    InvoicePaymentMethod m_method = InvoicePaymentMethod::regular;
    bool m_submitting = false;
    bool m_resolving = false;
    bool m_hasStaged = false;
    std::optional<qint64> m_stagedId;
    std::optional<QString> m_stagedName;
    std::optional<AppointmentRecord> m_order;
    std::optional<QString> m_validation;
    QList<QToolButton*> m_chips;
    QList<LookAnimation*> m_chipLooks;
    QWidget* m_chipRow;
    QFrame* m_lockBanner;
    QWidget* m_customerRow;
    QLabel* m_customerText;
    QString m_shownCustomer;
    QLabel* m_customerIcon;
    QToolButton* m_customerClear;
    QLabel* m_customerArrow;
    QLabel* m_customerNote;
    QLabel* m_percentLabel;
    QLineEdit* m_percent;
    QLabel* m_fixedLabel;
    QLineEdit* m_fixed;
    QLabel* m_error;
    QFrame* m_preview;
    QLabel* m_previewCaption;
    QLabel* m_previewValue;
    std::shared_ptr<DerivedNotifier<std::optional<AppointmentRecord>>> m_orderSource;
    Subscription m_subscription; // last
};

} // namespace zarv
