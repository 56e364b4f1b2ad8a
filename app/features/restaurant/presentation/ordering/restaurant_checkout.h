#pragma once

#include "features/cart/cart_feature.h"
#include "features/restaurant/domain/table_order_logic.h"
#include "foundation/notifiers/notifier.h"
#include "foundation/records/sale/temp_cart_model.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace zarv {

class ProviderScope;
class QirDynamicButton;
class QirInputField;
class TextController;

namespace restaurant {

class KitchenOrderChannel;

/// The totals of the selected cart above the checkout buttons: "Хямдрал" (as "-" and the
/// amount), "НӨАТ" and "НХАТ" only above 0, and "Нийт" always. NaN counts as not above 0.
class RestaurantDiscountView : public QWidget {
    Q_OBJECT
public:
    explicit RestaurantDiscountView(ProviderScope& scope, QWidget* parent = nullptr);
    /// The rows shown, label and amount, top to bottom; empty without a selected cart.
    const QList<QPair<QString, QString>>& rows() const { return m_rows; }
    /// The label and amount rows of `cart`.
    static QList<QPair<QString, QString>> rowsOf(const CartState& cart);
    void rebuild();

private:
    ProviderScope& m_scope;
    QVBoxLayout* m_column = nullptr;
    QList<QPair<QString, QString>> m_rows;
    std::vector<Subscription> m_subscriptions;
};

/// What the checkout panel reaches outside the restaurant; the live ones where left empty.
struct RestaurantCheckoutActions {
    /// Opens the payment dialog of the selected cart (SaleService::makePayment, the panel
    /// asking).
    std::function<void(bool isMobile)> pay{};
    /// The manager's approval of a cancel (showManagerAuthDialog).
    std::function<QCoro::Task<bool>()> approveCancel{};
    /// Goes back from the ordering page to the floor after a cancel.
    std::function<void()> leave{};
    /// Opens the customer choice for the selected cart.
    std::function<void()> chooseCustomer{};
};

/// The right-hand panel of a served table: the table, the customer, the cart's lines, the
/// totals, the order note and the four actions "Билл хэвлэх", "Төлөх", "Захиалга илгээх" and
/// "Захиалга цуцлах". It owns the local order channel's connection while it exists. While it
/// is on screen the cashier's charge key (F12 unless bound otherwise) presses "Төлөх", unless
/// a dialog is in front (the payment dialog takes that key itself).
class RestaurantCheckout : public QWidget {
    Q_OBJECT
public:
    using Actions = RestaurantCheckoutActions;

    static QString emptyCartText();      ///< "Сагс хоосон байна"
    static QString nothingToSendText();  ///< "Илгээх шинэ бараа алга байна."
    static QString unsentWarningText();  ///< "Захиалга илгээгдээгүй байна."
    static QString nothingToPayText();   ///< "Төлөх бараа алга байна."
    static QString dialogOnTopText();    ///< "Нээлттэй цонхоо хаагаад дахин төлнө үү."

    explicit RestaurantCheckout(ProviderScope& scope, Actions actions = {},
                                std::shared_ptr<KitchenOrderChannel> channel = nullptr, QWidget* parent = nullptr);
    ~RestaurantCheckout() override;

    /// The table key now (see table_order_logic.h), or "" without table and cart.
    QString tableKey() const;
    CheckoutActions actions() const;
    bool isSending() const { return m_sending; }
    const std::optional<QString>& lastSentTableKey() const { return m_lastSentTableKey; }
    const std::shared_ptr<TempCartModel>& lastSentPrintCart() const { return m_lastSentPrintCart; }
    QString notes() const;
    void setNotes(const QString& text);

    void printBill();
    /// "Төлөх": the payment dialog of the table's cart, or a warning toast that says why not
    /// (no lines, an unsent line, a dialog in front).
    void pay();
    void sendOrder();
    QCoro::Task<> cancelOrder();

    QirDynamicButton* printButton() const { return m_print; }
    QirDynamicButton* payButton() const { return m_pay; }
    QirDynamicButton* sendButton() const { return m_send; }
    QirDynamicButton* cancelButton() const { return m_cancel; }
    /// The header's clock button of a booked table (cancels the booking after a question).
    QWidget* bookingButton() const { return m_booking; }
    RestaurantDiscountView* totals() const { return m_totals; }
    /// The texts of the line rows, or the empty-cart text.
    QStringList lineTexts() const;
    QString headerText() const;

    /// What the kitchen send does after its ticket printed (the print dialog calls it).
    struct SendPress {
        QString tableKey;
        QString cartId;
        QString notes;
        std::shared_ptr<TempCartModel> ticket;
    };
    static void continueAfterTicket(QPointer<RestaurantCheckout> panel, ProviderScope& scope,
                                    std::shared_ptr<KitchenOrderChannel> channel, const SendPress& press);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void rebuildButtons();
    /// Sizes the table's name to the header's room: 20 px, smaller down to 14 px for a long
    /// name, elided only past that; the logo's word without a named table.
    void fitTableName();
    CartRef selectedCart() const;
    TableHiveModelPtr currentTable() const;
    QString tableName() const;

    ProviderScope& m_scope;
    Actions m_actions;
    std::shared_ptr<KitchenOrderChannel> m_channel;
    bool m_sending = false;
    bool m_payPending = false;
    std::optional<QString> m_lastSentTableKey;
    std::shared_ptr<TempCartModel> m_lastSentPrintCart;
    QLabel* m_tableName = nullptr;
    /// The current table's name as it is stored; empty without a named table.
    QString m_title;
    QLabel* m_seats = nullptr;
    QWidget* m_booking = nullptr;
    QWidget* m_customerSlot = nullptr;
    QVBoxLayout* m_customerColumn = nullptr;
    QWidget* m_lines = nullptr;
    QVBoxLayout* m_linesColumn = nullptr;
    QLabel* m_empty = nullptr;
    RestaurantDiscountView* m_totals = nullptr;
    QirInputField* m_note = nullptr;
    QirDynamicButton* m_print = nullptr;
    QirDynamicButton* m_pay = nullptr;
    QirDynamicButton* m_send = nullptr;
    QirDynamicButton* m_cancel = nullptr;
    QList<QWidget*> m_rows;
    std::vector<Subscription> m_subscriptions;
};

} // namespace restaurant
} // namespace zarv
