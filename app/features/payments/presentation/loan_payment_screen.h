#pragma once

#include "foundation/records/sale/pos_customer_model.h"
#include "kit/dialogs/dialog_handler.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QLabel;

namespace zarv {

class DefaultSelectOptionTile;
class ProviderScope;
class QirDateField;
class QirInputField;
class TextController;

/// The loan entry of the payment types: the buyer (a registered customer), the loan amount
/// and the due date, written into the selected cart by "Хадгалах". A loan that leaves at
/// most 0.01 unpaid finishes the sale through the cash payment 100 ms after the dialog
/// closed. Closing the dialog without a save sets the cart's loan amount back to 0.
class LoanPaymentScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFinishDelay{100};

    /// `paymentContext`: the payment dialog, with which the sale is finished; `handler`: the
    /// handler of the dialog that shows this screen (its Save action and close guard).
    LoanPaymentScreen(ProviderScope& scope, QPointer<QWidget> paymentContext, std::shared_ptr<DialogHandler> handler,
                      QWidget* parent = nullptr);
    ~LoanPaymentScreen() override;

    /// The amount field's check: a number greater than 0, else "Зээлийн дүн буруу байна".
    static std::optional<QString> validateAmount(const QString& text);

    void setAmountText(const QString& text);
    QString amountText() const;
    void chooseCustomer(const PosCustomerModel& customer);
    /// The due date as the date field writes it (local midnight of the day).
    void pickDueDate(const DateTime& day);
    /// The customers the picker offers: those of the list whose "is_customer" is true.
    const QList<PosCustomerModel>& customers() const { return m_customers; }
    const std::optional<PosCustomerModel>& customer() const { return m_customer; }
    const std::optional<QString>& dueDateText() const { return m_dueDate; }
    bool isSaved() const { return m_saved; }
    /// Whether the Save action is enabled.
    bool canSave() const;

    void onSave();
    QCoro::Task<bool> onClose();
    void openCustomerPicker();

private:
    void afterFirstFrame();
    QCoro::Task<> loadCustomers();
    void initHandler();
    void refreshCustomerTile();

    ProviderScope& m_scope;
    QPointer<QWidget> m_paymentContext;
    std::shared_ptr<DialogHandler> m_handler;
    QLabel* m_remainder;
    QWidget* m_customerSlot;
    DefaultSelectOptionTile* m_customerTile = nullptr;
    TextController* m_amountText;
    QirInputField* m_amount;
    QirDateField* m_date;
    bool m_validating = false;
    std::optional<QString> m_dueDate;
    std::optional<DateTime> m_dueDay;
    std::optional<PosCustomerModel> m_customer;
    QList<PosCustomerModel> m_customers;
    bool m_saved = false;
    std::optional<double> m_savedAmount;
};

} // namespace zarv
