#pragma once

#include "features/appointments/domain/appointment_list_notifier.h"
#include "features/appointments/domain/sale_order_helpers.h"
#include "foundation/records/catalogue/item_model.h"
#include "foundation/records/sale/customer.h"
#include "kit/controls/time_slot_picker.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTime>
#include <QWidget>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zarv {

class ApiService;
class ClockTimer;
class DialogHandler;
class DialogService;
class PosService;
class QirInputField;
class StorageService;
class TextController;

/// The shipping of a new order.
enum class AppointmentShippingChoice { none, ubDelivery, selfPickup };

/// The figures of a successful pricing reply.
struct PricingComputeResult {
    double amountUntaxed = 0;
    double amountTax = 0;
    double amountTotal = 0;
    QList<nlohmann::ordered_json> promotionLines{};
    QList<nlohmann::ordered_json> loyaltyDiscounts{};

    /// Throws std::runtime_error when an entry of "promotion_lines" or "loyalty_discounts"
    /// is not an object.
    static PricingComputeResult fromPayload(const nlohmann::ordered_json& payload);
};

/// The dialog content that books a new appointment as an ERP sale order: the customer (a
/// person), one product or service of the local catalogue, an optional payment customer
/// (a company), the partner-system id, the booking day and time, the shipping and a gift
/// card. While it is filled, the back-office prices the order (400 ms after the last
/// change; only the reply of the latest request is applied), a gift-card code can be
/// checked and the in-city delivery is validated for the customer; the summary card shows
/// the back-office's figures or a local estimate. The dialog's one action "Захиалга
/// үүсгэх" checks the form and hands the values to `onSubmit`; the dialog closes (with
/// true) only when that reports the order created. Every step after a wait first checks
/// that the dialog is still shown.
class CreateOrderDialog : public QWidget {
    Q_OBJECT
public:
    using SubmitCallback = std::function<QCoro::Task<bool>(AppointmentOrderRequest)>;

    /// The boxes whose validation can fail.
    enum class Field { customer, product, date, quantity, unitPrice };

    CreateOrderDialog(std::shared_ptr<DialogHandler> handler, SubmitCallback onSubmit, QWidget* parent = nullptr);
    ~CreateOrderDialog() override;

    // ---- What the form holds (tests read it; the screen shows it) ------------------------------

    const std::optional<Customer>& selectedCustomer() const { return m_selectedCustomer; }
    const std::optional<Customer>& paymentCustomer() const { return m_paymentCustomer; }
    const std::optional<ItemModel>& selectedProduct() const { return m_selectedProduct; }
    const QList<AppointmentSaleProduct>& products() const { return m_products; }
    int selectedYear() const { return m_year; }
    int selectedMonth() const { return m_month; }
    int selectedDay() const { return m_day; }
    const std::optional<QTime>& selectedTime() const { return m_time; }
    AppointmentShippingChoice shippingChoice() const { return m_shippingChoice; }
    bool isSubmitting() const { return m_isSubmitting; }
    bool isPricingLoading() const { return m_isPricingLoading; }
    const std::optional<PricingComputeResult>& pricingResult() const { return m_pricingResult; }
    const std::optional<QString>& pricingError() const { return m_pricingError; }
    const std::optional<GiftCardPreviewResult>& giftCardPreview() const { return m_giftCardPreview; }
    const std::optional<QString>& giftCardError() const { return m_giftCardError; }
    const std::optional<bool>& carrierApplicable() const { return m_carrierApplicable; }
    const std::optional<QString>& carrierError() const { return m_carrierError; }
    /// The validation message under `field` since the last submit; none when it passed.
    std::optional<QString> fieldError(Field field) const;
    /// "2026/03/05".
    QString dateDisplayText() const;
    TextController& quantityText() const { return *m_quantity; }
    TextController& unitPriceText() const { return *m_unitPrice; }
    TextController& giftCardText() const { return *m_giftCardCode; }
    TextController& tezoIdText() const { return *m_tezoId; }

    // ---- The controls (tests find the rest by object name) ---------------------------------------

    QWidget* customerBox() const { return m_customerBox; }
    QWidget* productBox() const { return m_productBox; }
    QWidget* dateBox() const { return m_dateBox; }
    QWidget* timeBox() const { return m_timeBox; }
    QirInputField* quantityField() const { return m_quantityField; }
    QirInputField* unitPriceField() const { return m_unitPriceField; }
    /// Null while the summary card shows no gift-card block.
    QirInputField* giftCardField() const;
    QPushButton* giftCardCheckButton() const { return m_giftCardButton; }
    /// Null while the shipping block is hidden.
    QPushButton* shippingSegment(AppointmentShippingChoice choice) const;
    bool shippingBlockShown() const;
    /// The texts of the summary card, top to bottom (labels and amounts).
    QStringList summaryTexts() const;
    /// The texts of the promotion chips, the shipping status and the delivery address.
    QStringList promotionTexts() const;
    QString carrierStatusText() const;
    QString deliveryAddressText() const;
    /// Whether the total is shown green (a gift card counted) rather than blue.
    bool totalCountsGiftCard() const;

    // ---- Actions -----------------------------------------------------------------------------------

    /// The customer picker (persons) and the payment-customer picker (companies).
    QCoro::Task<> showCustomerSelectionDialog();
    QCoro::Task<> showPaymentCustomerSelectionDialog();
    /// The new-customer dialog; its saved partner is looked up among 20 persons.
    QCoro::Task<> showCustomerInsertDialog();
    QCoro::Task<> showProductSelectionDialog();
    QCoro::Task<> showWheelDatePicker();
    QCoro::Task<> showWheelTimePicker();
    /// What a pick in the customer picker does.
    void selectCustomer(const Customer& customer);
    void selectPaymentCustomer(std::optional<Customer> customer);
    /// What a pick in the product list does; an unknown pk changes nothing.
    void selectProduct(const QString& pk);
    void selectDate(int year, int month, int day);
    void selectTime(QTime time);
    void selectShipping(AppointmentShippingChoice choice);
    /// Takes a saved partner of the new-customer dialog: looks it up and takes a person.
    QCoro::Task<> takeCreatedCustomer(Customer saved);
    /// The dialog's action.
    QCoro::Task<> submitOrder();
    /// The close guard: may the dialog close?
    QCoro::Task<bool> confirmClose();
    QCoro::Task<> previewGiftCard();

    /// The 66 slots of the chosen day, with the availability of that day.
    QList<TimeSlot> timeSlotsOfChosenDay() const;

private:
    void buildForm();
    void refreshDialogActions();
    void render();
    void renderSummary();
    void renderShipping();
    void renderPromotions();
    void renderAddress();
    void schedulePricingCompute();
    void onQtyOrPriceChanged();
    QCoro::Task<> computePricing();
    QCoro::Task<> validateShippingCarrier(Customer customer);
    void clearGiftCardPreview();
    nlohmann::ordered_json buildOrderLinesForPreview() const;
    bool shouldShowShippingOptions(double quantity) const;
    bool hasAnyFieldFilled() const;
    bool validateForm();
    std::optional<QString> branchCode() const;
    double parsedQuantity() const;
    double parsedUnitPrice() const;
    void scheduleCompanyCheck();

    std::shared_ptr<DialogHandler> m_handler;
    SubmitCallback m_onSubmit;
    std::shared_ptr<StorageService> m_storage;
    std::shared_ptr<PosService> m_pos;
    std::shared_ptr<ApiService> m_api;

    TextController* m_quantity = nullptr;
    TextController* m_unitPrice = nullptr;
    TextController* m_giftCardCode = nullptr;
    TextController* m_tezoId = nullptr;

    QList<AppointmentSaleProduct> m_products;
    std::optional<Customer> m_selectedCustomer{};
    std::optional<Customer> m_paymentCustomer{};
    std::optional<ItemModel> m_selectedProduct{};
    int m_year = 0;
    int m_month = 0;
    int m_day = 0;
    std::optional<QTime> m_time{};
    bool m_isSubmitting = false;
    bool m_validated = false;
    AppointmentShippingChoice m_shippingChoice = AppointmentShippingChoice::none;
    ClockTimer* m_pricingDebounce = nullptr;

    bool m_isPricingLoading = false;
    std::optional<PricingComputeResult> m_pricingResult{};
    std::optional<QString> m_pricingError{};
    bool m_isPreviewingGiftCard = false;
    std::optional<GiftCardPreviewResult> m_giftCardPreview{};
    std::optional<QString> m_giftCardError{};
    bool m_isValidatingCarrier = false;
    std::optional<bool> m_carrierApplicable{};
    std::optional<QString> m_carrierError{};
    /// Request counters: only the reply of the latest request of each kind is applied.
    quint64 m_pricingRequest = 0;
    /// The customer and lines the held result was priced for: the same question (a unit
    /// price the reply itself filled in, which the pricing does not read) is not asked again.
    QString m_pricedFor{};
    quint64 m_carrierRequest = 0;
    quint64 m_giftCardRequest = 0;
    bool m_companyCheckPending = false;

    // The widgets.
    QWidget* m_customerBox = nullptr;
    QLabel* m_customerIcon = nullptr;
    QLabel* m_customerText = nullptr;
    QPushButton* m_addCustomer = nullptr;
    QWidget* m_productBox = nullptr;
    QLabel* m_productIcon = nullptr;
    QLabel* m_productText = nullptr;
    QWidget* m_paymentBox = nullptr;
    QLabel* m_paymentText = nullptr;
    QPushButton* m_paymentClear = nullptr;
    QirInputField* m_tezoField = nullptr;
    QWidget* m_dateBox = nullptr;
    QLabel* m_dateText = nullptr;
    QWidget* m_timeBox = nullptr;
    QLabel* m_timeText = nullptr;
    QirInputField* m_quantityField = nullptr;
    QirInputField* m_unitPriceField = nullptr;
    QLabel* m_customerError = nullptr;
    QLabel* m_productError = nullptr;
    QLabel* m_dateError = nullptr;
    QLabel* m_quantityError = nullptr;
    QLabel* m_unitPriceError = nullptr;
    QWidget* m_promotions = nullptr;
    QWidget* m_shippingBlock = nullptr;
    QList<QPushButton*> m_segments;
    QLabel* m_carrierStatus = nullptr;
    QWidget* m_address = nullptr;
    QLabel* m_addressText = nullptr;
    QWidget* m_summaryCard = nullptr;
    QVBoxLayout* m_summaryColumn = nullptr;
    QWidget* m_summaryContent = nullptr;
    QWidget* m_pricingChip = nullptr;
    QWidget* m_giftCardBlock = nullptr;
    QirInputField* m_giftCardField = nullptr;
    QPushButton* m_giftCardButton = nullptr;
    QLabel* m_giftCardMessage = nullptr;
    QLabel* m_totalAmount = nullptr;
    bool m_giftCardShown = false;
    bool m_totalGreen = false;
};

/// Opens the create-order dialog over the dialog service's window, titled "Захиалга
/// үүсгэх", not closed by a tap outside, and completes with true when an order was created
/// (onSubmit reported success), false when the dialog was closed without one.
QCoro::Task<bool> showCreateOrderDialog(DialogService& dialogs, CreateOrderDialog::SubmitCallback onSubmit);

} // namespace zarv
