/*
 * Builds and runs the form that creates one appointment order and hands the finished request to a
 * callback. The widgets are built once; after that, state changes go into members and render()
 * redraws the form from them. Customer, product and amount changes lead to network calls for
 * price, carrier and gift card, and a numbered request for each kind lets an outdated reply be
 * dropped. The coroutines hold a QPointer to the dialog and use it after an await, because the
 * dialog may be destroyed while they wait. Submitting locks the form until the callback returns,
 * and success closes the dialog with true.
 */
#include "features/appointments/presentation/create_order_dialog.h"

#include "backend/domain/appointment_company.h"
#include "backend/domain/appointment_customer_repository.h"
#include "backend/domain/customer_helpers.h"
#include "backend/domain/pos_service.h"
#include "backend/network/api_service.h"
#include "backend/storage/storage_service.h"
#include "features/appointments/data/appointment_repository.h"
#include "features/appointments/presentation/appointment_product_picker.h"
#include "features/appointments/presentation/partner_select_dialog_content.h"
#include "features/customers/customers_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/notifiers/lifetime.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/busy_spinner.h"
#include "kit/controls/default_check_selection.h"
#include "kit/controls/one_line_label.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/text_controller.h"
#include "kit/controls/wheel_date_picker.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/theme/theme_data.h"
#include "utilities/clock.h"
#include "utilities/format.h"
#include "utilities/money.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <stdexcept>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

// QRgb values are written alpha first, so the leading FF makes these colours opaque. Style sheet
// strings further down use the same order in their eight-digit form.
constexpr QRgb kFormInk = 0xFF1C1C1E;
constexpr QRgb kFormGrey = 0xFF8E8E93;
constexpr QRgb kFormBlue = 0xFF0B86F9;
constexpr QRgb kFormGreen = 0xFF16A34A;
constexpr QRgb kFormRed = 0xFFFF3B30;
constexpr QRgb kFormOrange = 0xFFF59E0B;

// The result is empty in two cases: no customer is given, or the customer carries no id that
// resolveCustomerId can read. Callers have to check it before they build a request.
std::optional<qint64> orderCustomerId(const std::optional<Customer>& customer)
{
    return customer ? resolveCustomerId(asErpPartner(*customer)) : std::nullopt;
}

// Reads a field as text without failing on a missing one: a payload that is not an object, an
// absent key and a null all give an empty string. A value that is not a string comes back as its
// JSON text, so the number 12 gives "12". The reply handlers use an empty result to mean that the
// field is not there.
QString payloadText(const Json& payload, const char* key)
{
    if (!payload.is_object() || !payload.contains(key) || payload[key].is_null())
        return {};
    const Json& value = payload[key];
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

// Accepts a real JSON boolean and nothing looser: 1 or the string "true" give false. The key is
// tested before it is read because operator[] on a const JSON object must not be used with a key
// that is absent.
bool payloadTrue(const Json& payload, const char* key)
{
    return payload.is_object() && payload.contains(key) && payload[key].is_boolean() && payload[key].get<bool>();
}

QString orderMoney(double value)
{
    return Format::formatCurrency(value);
}

/// "12000.00".
QString twoDecimalText(double value)
{
    return decimalText(value, 2);
}

/// A whole number without its fraction, else the decimal.
QString plainQuantityText(double value)
{
    // The bound keeps the cast to qint64 within range and below the size where a double stops
    // holding whole numbers exactly. So 3.0 is shown as "3" and 2.5 as "2.5"; infinity fails the
    // bound and NaN fails the comparison, and both take the second return.
    if (value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value);
}

QString shippingSegmentLabel(AppointmentShippingChoice choice)
{
    switch (choice) {
    case AppointmentShippingChoice::none: return QStringLiteral("Байхгүй");
    case AppointmentShippingChoice::ubDelivery: return QStringLiteral("УБ доторх хүргэлт");
    case AppointmentShippingChoice::selfPickup: return QStringLiteral("Өөрөө ирж авах");
    }
    return {};
}

/// The text the terminal shows for a carrier refusal code; the code itself when unknown.
QString carrierCodeText(const QString& code)
{
    // Built at the first call and kept for later ones. validateShippingCarrier comes here when the
    // reply has an error code but no message text of its own, so an unknown code still puts
    // something in the status line.
    static const QList<std::pair<QString, QString>> table{
        {QStringLiteral("carrier_not_found"), QStringLiteral("Хүргэлтийн компани олдсонгүй")},
        {QStringLiteral("address"), QStringLiteral("Хаяг тохирохгүй байна")},
        {QStringLiteral("must_have_tags"), QStringLiteral("Шаардлагатай шошго дутуу байна")},
        {QStringLiteral("excluded_tags"), QStringLiteral("Хориглосон шошготой байна")},
        {QStringLiteral("weight"), QStringLiteral("Жингийн хязгаарт тохирохгүй")},
        {QStringLiteral("volume"), QStringLiteral("Эзэлхүүний хязгаарт тохирохгүй")},
        {QStringLiteral("not_available"), QStringLiteral("Хүргэлт боломжгүй")},
    };
    for (const auto& entry : table)
        if (entry.first == code)
            return entry.second;
    return code;
}

/// A box that reacts to a tap (unless disabled).
class FormTapBox : public QFrame {
public:
    FormTapBox(std::function<void()> onTap, QWidget* parent) : QFrame(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground);
        setMinimumHeight(48);
        // Lets the box take the focus by Tab as well as by click, which is what makes the key
        // handling below reachable without a mouse.
        setFocusPolicy(Qt::StrongFocus);
    }
    void setError(bool error)
    {
        // The rule names the box by its object name, so setObjectName has to come before this
        // call. QLabel derives from QFrame, so a plain QFrame selector would draw the border
        // around the labels inside the box too.
        setStyleSheet(QStringLiteral("QFrame#%1 { background: #fffafafa; border: 1px solid %2; border-radius: 10px; }")
                          .arg(objectName(), error ? cssColour(kFormRed) : QStringLiteral("#ffd1d1d6")));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The tap counts at the release and within the box, so pressing and then dragging the
        // pointer off the box cancels it.
        if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Enter, keypad Enter and Space act like a tap. Other keys go to the base class, which
        // leaves them unhandled so that they can travel on to the parent, for example Escape to
        // the surrounding dialog.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onTap)
            m_onTap();
        else
            QFrame::keyPressEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

QLabel* formCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextLook(label, 13, FontWeight::w600, kFormInk);
    return label;
}

/// An icon and a caption above a control.
QWidget* labeledFormInput(KitIcon icon, const QString& text, QWidget* control, QLabel* error, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(kitIconLabel(icon, kFormGrey, 16, box));
    head->addWidget(formCaption(text, box), 1);
    column->addLayout(head);
    // Callers create the control under another parent, often the form itself; from here on it
    // belongs to the box and is destroyed with it.
    control->setParent(box);
    column->addWidget(control);
    // A null error means that the control has no message line, as for the payment customer and the
    // Tezo id. The date and time boxes pass null as well because they share one line below both.
    if (error)
        column->addWidget(error);
    return box;
}

/// An icon, a caption and a thin rule filling the rest of the line.
QWidget* formSectionLabel(KitIcon icon, const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 0);
    line->setSpacing(8);
    line->addWidget(kitIconLabel(icon, kFormBlue, 18, row));
    auto* label = new QLabel(text, row);
    setTextLook(label, 15, FontWeight::w700, kFormInk);
    line->addWidget(label);
    auto* rule = new QFrame(row);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: #ffe5e5ea;"));
    line->addWidget(rule, 1);
    return row;
}

/// The red line under a control; hidden while there is no message.
QLabel* formErrorLine(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // A common name for the message lines of the form. The gift card's line is renamed after it is
    // made, so a search by this name does not find that one.
    label->setObjectName(QStringLiteral("fieldError"));
    label->setWordWrap(true);
    setTextLook(label, 12, FontWeight::w400, kFormRed);
    label->hide();
    return label;
}

// Missing and empty messages are treated alike: the text is cleared and the line hidden, so it
// takes no room in the layout.
void showFormError(QLabel* label, const std::optional<QString>& message)
{
    label->setText(message.value_or(QString()));
    label->setVisible(message && !message->isEmpty());
}

/// One row of the summary card: label at the left, value at the right (left out when empty).
QWidget* summaryPricingRow(const QString& label, const QString& value, QRgb labelColour, QRgb valueColour, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("pricingRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    auto* left = new QLabel(label, row);
    // summaryTexts() collects labels by this object name. A label in the card without it, such as
    // the gift-card caption, stays out of that list.
    left->setObjectName(QStringLiteral("summaryText"));
    setTextLook(left, 13, FontWeight::w400, labelColour);
    line->addWidget(left, 1);
    // A row without a value has a single label, as for the "quantity × price" line of the local
    // calculation, so it adds one entry to summaryTexts() instead of two.
    if (!value.isEmpty()) {
        auto* right = new QLabel(value, row);
        right->setObjectName(QStringLiteral("summaryText"));
        setTextLook(right, 13, FontWeight::w600, valueColour);
        line->addWidget(right);
    }
    return row;
}

QFrame* summaryDivider(QWidget* parent)
{
    auto* rule = new QFrame(parent);
    rule->setObjectName(QStringLiteral("summaryDivider"));
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: #ffe5e5ea;"));
    return rule;
}

} // namespace

// ---- PricingComputeResult -----------------------------------------------------------------------

PricingComputeResult PricingComputeResult::fromPayload(const Json& payload)
{
    // Copies a list of objects out of the payload. A key that is absent or holds something other
    // than an array gives an empty list, so replies without promotions or loyalty discounts are
    // accepted.
    const auto maps = [&payload](const char* key) {
        QList<Json> out;
        if (!payload.contains(key) || !payload[key].is_array())
            return out;
        for (const Json& entry : payload[key]) {
            // The later readers call value() on these entries, which works on objects alone.
            // Throwing here makes computePricing handle the whole reply as failed, and because the
            // result is assigned after it has been built, no half-read result reaches the form.
            if (!entry.is_object())
                throw std::runtime_error(std::string("an entry of \"") + key + "\" is not an object");
            out.append(entry);
        }
        return out;
    };
    // value() with a null default covers an absent amount, but it throws when the payload itself
    // is not an object. computePricing calls this after payloadTrue has already established that
    // it is one.
    return PricingComputeResult{.amountUntaxed = toDouble(payload.value("amount_untaxed", Json())),
                                .amountTax = toDouble(payload.value("amount_tax", Json())),
                                .amountTotal = toDouble(payload.value("amount_total", Json())),
                                .promotionLines = maps("promotion_lines"),
                                .loyaltyDiscounts = maps("loyalty_discounts")};
}

// ---- Building the form ------------------------------------------------------------------------------

CreateOrderDialog::CreateOrderDialog(std::shared_ptr<DialogHandler> handler, SubmitCallback onSubmit, QWidget* parent)
    : QWidget(parent), m_handler(std::move(handler)), m_onSubmit(std::move(onSubmit)), m_storage(getIt.find<StorageService>()),
      m_pos(getIt.find<PosService>()), m_api(getIt.find<ApiService>())
{
    setObjectName(QStringLiteral("createOrderDialog"));
    // 720 wide where the card has the room; a narrower card gets the form at its width.
    setMaximumWidth(720);
    // The booking starts at the present local day and minute, so the date and time fields are
    // filled before the user touches them.
    const DateTime::Parts now = Clock::instance().now().toLocal().parts();
    m_year = now.year;
    m_month = now.month;
    m_day = now.day;
    m_time = QTime(now.hour, now.minute);
    // The controllers are made before buildForm() because the input fields take them in their
    // constructors. The quantity starts at 1 and its field is built disabled, so pricing can run
    // as soon as a customer and a product are chosen.
    m_quantity = new TextController(QStringLiteral("1"), this);
    m_unitPrice = new TextController(QString(), this);
    m_giftCardCode = new TextController(QString(), this);
    m_tezoId = new TextController(QString(), this);
    // One timer serves the pricing requests: schedulePricingCompute() starts it and its timeout
    // runs computePricing(). Being single-shot, it does not repeat by itself.
    m_pricingDebounce = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this);
    connect(m_pricingDebounce, &ClockTimer::timeout, this, [this] { startDetached(computePricing(), QStringLiteral("[CreateOrder] pricing")); });
    // Without a storage service the product list stays empty, which render() turns into a disabled
    // product box.
    if (m_storage)
        m_products = loadAppointmentSaleProducts(*m_storage);
    // Has to run before the signal connections below and before the first render(), since both end
    // up using the widgets created here.
    buildForm();
    connect(m_quantity, &TextController::changed, this, [this] {
        onQtyOrPriceChanged();
        render();
    });
    connect(m_unitPrice, &TextController::changed, this, [this] {
        onQtyOrPriceChanged();
        render();
    });
    connect(m_giftCardCode, &TextController::changed, this, [this] { clearGiftCardPreview(); });
    render();
    // After the first frame, as the frame shows its actions.
    QTimer::singleShot(0, this, [this] { refreshDialogActions(); });
}

CreateOrderDialog::~CreateOrderDialog() = default;

void CreateOrderDialog::buildForm()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Customer and product.
    auto* first = new QHBoxLayout;
    first->setSpacing(14);
    auto* customerRow = new QWidget(this);
    auto* customerLine = new QHBoxLayout(customerRow);
    customerLine->setContentsMargins(0, 0, 0, 0);
    customerLine->setSpacing(8);
    // Tapping runs a coroutine that outlives the click handler, so it is started detached, with a
    // label for the log. The same pattern serves the other boxes and the gift-card button.
    auto* customerBox = new FormTapBox([this] { startDetached(showCustomerSelectionDialog(), QStringLiteral("[CreateOrder] customer")); },
                                   customerRow);
    // The name is needed before the first render(), where setError() puts it into the box's style
    // rule.
    customerBox->setObjectName(QStringLiteral("customerBox"));
    auto* customerInner = new QHBoxLayout(customerBox);
    customerInner->setContentsMargins(12, 8, 12, 8);
    m_customerIcon = new QLabel(customerBox);
    m_customerIcon->setFixedSize(20, 20);
    // The chosen customer, product and payment customer are cut at the box's width: the form
    // keeps to the dialog's width whatever their names.
    m_customerText = new OneLineLabel(customerBox);
    m_customerText->setObjectName(QStringLiteral("customerText"));
    customerInner->addWidget(m_customerIcon);
    customerInner->addWidget(m_customerText, 1);
    customerInner->addWidget(kitIconLabel(KitIcon::arrowDown, kFormGrey, 18, customerBox));
    // Kept so that render() can enable the box and cast it back to FormTapBox for the error
    // border. Whatever is stored in these box members must therefore really be a FormTapBox.
    m_customerBox = customerBox;
    customerLine->addWidget(customerBox, 1);
    m_addCustomer = new QPushButton(customerRow);
    m_addCustomer->setObjectName(QStringLiteral("addCustomerButton"));
    m_addCustomer->setFlat(true);
    m_addCustomer->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #ffd1d1d6; border-radius: 10px; background: #fffafafa;"
                                                " padding: 0; }"));
    m_addCustomer->setIconSize(QSize(22, 22));
    m_addCustomer->setFixedSize(48, 48);
    m_addCustomer->setCursor(Qt::PointingHandCursor);
    m_addCustomer->setToolTip(QStringLiteral("Харилцагч бүртгэх"));
    connect(m_addCustomer, &QPushButton::clicked, this,
            [this] { startDetached(showCustomerInsertDialog(), QStringLiteral("[CreateOrder] new customer")); });
    customerLine->addWidget(m_addCustomer);
    m_customerError = formErrorLine(this);
    first->addWidget(labeledFormInput(KitIcon::person, QStringLiteral("Харилцагч"), customerRow, m_customerError, this), 1);

    auto* productBox = new FormTapBox([this] { startDetached(showProductSelectionDialog(), QStringLiteral("[CreateOrder] product")); }, this);
    productBox->setObjectName(QStringLiteral("productBox"));
    auto* productInner = new QHBoxLayout(productBox);
    productInner->setContentsMargins(12, 8, 12, 8);
    m_productIcon = new QLabel(productBox);
    m_productIcon->setFixedSize(20, 20);
    m_productText = new OneLineLabel(productBox);
    m_productText->setObjectName(QStringLiteral("productText"));
    productInner->addWidget(m_productIcon);
    productInner->addWidget(m_productText, 1);
    productInner->addWidget(kitIconLabel(KitIcon::arrowDown, kFormGrey, 18, productBox));
    m_productBox = productBox;
    m_productError = formErrorLine(this);
    first->addWidget(labeledFormInput(KitIcon::card, QStringLiteral("Бараа / Үйлчилгээ"), productBox, m_productError, this), 1);
    column->addLayout(first);

    // Payment customer and partner-system id.
    auto* second = new QHBoxLayout;
    second->setSpacing(14);
    auto* paymentBox = new FormTapBox(
        [this] { startDetached(showPaymentCustomerSelectionDialog(), QStringLiteral("[CreateOrder] payment customer")); }, this);
    paymentBox->setObjectName(QStringLiteral("paymentCustomerBox"));
    auto* paymentInner = new QHBoxLayout(paymentBox);
    paymentInner->setContentsMargins(12, 8, 12, 8);
    paymentInner->addWidget(kitIconLabel(KitIcon::person, kFormGrey, 18, paymentBox));
    m_paymentText = new OneLineLabel(paymentBox);
    m_paymentText->setObjectName(QStringLiteral("paymentCustomerText"));
    paymentInner->addWidget(m_paymentText, 1);
    m_paymentClear = new QPushButton(paymentBox);
    m_paymentClear->setObjectName(QStringLiteral("paymentCustomerClear"));
    m_paymentClear->setIcon(kitIcon(KitIcon::clear, kFormGrey));
    m_paymentClear->setFlat(true);
    m_paymentClear->setFixedSize(24, 24);
    // The button lies inside the tap box but handles its own click, so clearing does not open the
    // customer picker as well.
    connect(m_paymentClear, &QPushButton::clicked, this, [this] {
        if (!m_isSubmitting)
            selectPaymentCustomer(std::nullopt);
    });
    paymentInner->addWidget(m_paymentClear);
    m_paymentBox = paymentBox;
    second->addWidget(labeledFormInput(KitIcon::briefcase, QStringLiteral("Төлбөрийн харилцагч"), paymentBox, nullptr, this), 1);
    m_tezoField = new QirInputField({.controller = m_tezoId, .hint = QStringLiteral("Tezo id (заавал биш)"),
                                     .borderType = BorderType::full, .required = false},
                                    this);
    m_tezoField->setObjectName(QStringLiteral("tezoIdField"));
    second->addWidget(labeledFormInput(KitIcon::badge, QStringLiteral("Tezo id"), m_tezoField, nullptr, this), 1);
    column->addLayout(second);

    // Booking day and time.
    column->addWidget(formSectionLabel(KitIcon::calendar, QStringLiteral("Үйлчилгээний цаг"), this));
    auto* when = new QHBoxLayout;
    when->setSpacing(12);
    auto* dateBox = new FormTapBox([this] { startDetached(showWheelDatePicker(), QStringLiteral("[CreateOrder] date")); }, this);
    dateBox->setObjectName(QStringLiteral("dateBox"));
    auto* dateInner = new QHBoxLayout(dateBox);
    dateInner->setContentsMargins(12, 8, 12, 8);
    dateInner->addWidget(kitIconLabel(KitIcon::calendar, kFormBlue, 18, dateBox));
    m_dateText = new QLabel(dateBox);
    m_dateText->setObjectName(QStringLiteral("dateText"));
    setTextLook(m_dateText, 14, FontWeight::w500, kFormInk);
    dateInner->addWidget(m_dateText, 1);
    m_dateBox = dateBox;
    when->addWidget(labeledFormInput(KitIcon::calendar, QStringLiteral("Огноо"), dateBox, nullptr, this), 1);
    auto* timeBox = new FormTapBox([this] { startDetached(showWheelTimePicker(), QStringLiteral("[CreateOrder] time")); }, this);
    timeBox->setObjectName(QStringLiteral("timeBox"));
    auto* timeInner = new QHBoxLayout(timeBox);
    timeInner->setContentsMargins(12, 8, 12, 8);
    timeInner->addWidget(kitIconLabel(KitIcon::today, kFormBlue, 18, timeBox));
    m_timeText = new QLabel(timeBox);
    m_timeText->setObjectName(QStringLiteral("timeText"));
    setTextLook(m_timeText, 14, FontWeight::w500, kFormInk);
    timeInner->addWidget(m_timeText, 1);
    m_timeBox = timeBox;
    when->addWidget(labeledFormInput(KitIcon::today, QStringLiteral("Цаг"), timeBox, nullptr, this), 1);
    column->addLayout(when);
    // One line serves both boxes above it: fieldError(Field::date) reports an invalid day as well
    // as a missing time.
    m_dateError = formErrorLine(this);
    column->addWidget(m_dateError);

    // Quantity and unit price: shown, never edited here.
    column->addWidget(formSectionLabel(KitIcon::note, QStringLiteral("Захиалгын дэлгэрэнгүй"), this));
    auto* amounts = new QHBoxLayout;
    amounts->setSpacing(14);
    // Only the characters of a decimal number are taken.
    const std::vector<InputFormatter> decimals{[](const QString&, const QString& after) {
        // The new text is filtered character by character, so "1,250.5 ₮" becomes "1250.5". More
        // than one point gets through, as in "1.2.3"; whether the text is a number is settled
        // later by parseOrderNumber.
        QString kept;
        for (QChar c : after)
            if (c.isDigit() || c == QLatin1Char('.'))
                kept.append(c);
        return kept;
    }};
    m_quantityField = new QirInputField({.controller = m_quantity, .hint = QStringLiteral("Тоо хэмжээ"), .borderType = BorderType::full,
                                         .inputFormatters = decimals, .required = false, .enabled = false,
                                         .keyboardType = KeyboardType::number},
                                        this);
    m_quantityField->setObjectName(QStringLiteral("quantityField"));
    m_quantityError = formErrorLine(this);
    amounts->addWidget(labeledFormInput(KitIcon::add, QStringLiteral("Тоо хэмжээ"), m_quantityField, m_quantityError, this), 1);
    m_unitPriceField = new QirInputField({.controller = m_unitPrice, .hint = QStringLiteral("Нэгж үнэ"), .borderType = BorderType::full,
                                          .inputFormatters = decimals, .required = false, .enabled = false,
                                          .keyboardType = KeyboardType::number},
                                         this);
    m_unitPriceField->setObjectName(QStringLiteral("unitPriceField"));
    m_unitPriceError = formErrorLine(this);
    amounts->addWidget(labeledFormInput(KitIcon::card, QStringLiteral("Нэгж үнэ"), m_unitPriceField, m_unitPriceError, this), 1);
    column->addLayout(amounts);

    // Promotion chips, shipping, address and the summary card.
    m_promotions = new QWidget(this);
    m_promotions->setObjectName(QStringLiteral("promotionLines"));
    // The layout installs itself on the widget given to it, so no variable is kept.
    // renderPromotions() reaches it again through layout() and fills it from each pricing result.
    new QVBoxLayout(m_promotions);
    m_promotions->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_promotions);

    m_shippingBlock = new QWidget(this);
    m_shippingBlock->setObjectName(QStringLiteral("shippingBlock"));
    auto* shipping = new QVBoxLayout(m_shippingBlock);
    shipping->setContentsMargins(0, 0, 0, 0);
    shipping->addWidget(formSectionLabel(KitIcon::arrowUp, QStringLiteral("Хүргэлт"), m_shippingBlock));
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    // The order of this list is relied on elsewhere: renderShipping() pairs the buttons with its
    // own list by index, and shippingSegment() uses the enum value as the index. A new choice has
    // to be placed alike in all three.
    for (AppointmentShippingChoice choice :
         {AppointmentShippingChoice::none, AppointmentShippingChoice::ubDelivery, AppointmentShippingChoice::selfPickup}) {
        auto* segment = new QPushButton(shippingSegmentLabel(choice), m_shippingBlock);
        segment->setObjectName(QStringLiteral("shippingSegment"));
        segment->setCheckable(true);
        segment->setFixedHeight(40);
        segment->setCursor(Qt::PointingHandCursor);
        connect(segment, &QPushButton::clicked, this, [this, choice] { selectShipping(choice); });
        segments->addWidget(segment, 1);
        m_segments.append(segment);
    }
    shipping->addLayout(segments);
    m_carrierStatus = new QLabel(m_shippingBlock);
    m_carrierStatus->setObjectName(QStringLiteral("carrierStatus"));
    m_carrierStatus->setWordWrap(true);
    shipping->addWidget(m_carrierStatus);
    column->addWidget(m_shippingBlock);

    m_address = new QFrame(this);
    m_address->setObjectName(QStringLiteral("deliveryAddress"));
    m_address->setAttribute(Qt::WA_StyledBackground);
    auto* addressRow = new QHBoxLayout(m_address);
    addressRow->setContentsMargins(12, 10, 12, 10);
    m_addressText = new QLabel(m_address);
    m_addressText->setObjectName(QStringLiteral("deliveryAddressText"));
    m_addressText->setWordWrap(true);
    addressRow->addWidget(m_addressText, 1);
    column->addWidget(m_address);

    m_summaryCard = new QFrame(this);
    m_summaryCard->setObjectName(QStringLiteral("summaryCard"));
    m_summaryCard->setAttribute(Qt::WA_StyledBackground);
    m_summaryCard->setStyleSheet(
        QStringLiteral("QFrame#summaryCard { background: #ffffffff; border: 1px solid #ffe5e5ea; border-radius: 12px; }"));
    auto* cardStack = new QVBoxLayout(m_summaryCard);
    cardStack->setContentsMargins(14, 12, 14, 12);
    // The rows live in a widget of their own, next to the progress chip and not around it.
    // renderSummary() dims this widget and makes it ignore the mouse while the chip stays clear.
    m_summaryContent = new QWidget(m_summaryCard);
    m_summaryColumn = new QVBoxLayout(m_summaryContent);
    m_summaryColumn->setContentsMargins(0, 0, 0, 0);
    m_summaryColumn->setSpacing(6);
    cardStack->addWidget(m_summaryContent);
    m_pricingChip = new QFrame(m_summaryCard);
    m_pricingChip->setObjectName(QStringLiteral("pricingChip"));
    m_pricingChip->setAttribute(Qt::WA_StyledBackground);
    m_pricingChip->setStyleSheet(QStringLiteral("QFrame#pricingChip { background: #ffffffff; border: 1px solid #ffd1d1d6;"
                                                " border-radius: 14px; }"));
    auto* chipRow = new QHBoxLayout(m_pricingChip);
    chipRow->setContentsMargins(10, 4, 10, 4);
    chipRow->addWidget(new BusySpinner(SpinnerKind::circular, kFormBlue, 16, m_pricingChip));
    auto* chipText = new QLabel(QStringLiteral("Тооцоолж байна..."), m_pricingChip);
    chipText->setObjectName(QStringLiteral("pricingChipText"));
    setTextLook(chipText, 12, FontWeight::w500, kFormInk);
    chipRow->addWidget(chipText);
    cardStack->addWidget(m_pricingChip, 0, Qt::AlignCenter);

    // The gift-card block: kept across the card's rebuilds so its input keeps the focus.
    m_giftCardBlock = new QWidget(m_summaryContent);
    // The block is created but not put into the summary's layout here. renderSummary() inserts it
    // at the position that fits the current state, or leaves it out and hides it.
    m_giftCardBlock->setObjectName(QStringLiteral("giftCardBlock"));
    auto* gift = new QVBoxLayout(m_giftCardBlock);
    gift->setContentsMargins(0, 0, 0, 0);
    gift->setSpacing(6);
    gift->addWidget(formCaption(QStringLiteral("Бэлгийн карт"), m_giftCardBlock));
    auto* giftRow = new QHBoxLayout;
    m_giftCardField = new QirInputField({.controller = m_giftCardCode, .hint = QStringLiteral("Код оруулах"),
                                         .borderType = BorderType::full, .required = false},
                                        m_giftCardBlock);
    m_giftCardField->setObjectName(QStringLiteral("giftCardField"));
    giftRow->addWidget(m_giftCardField, 1);
    m_giftCardButton = new QPushButton(QStringLiteral("Шалгах"), m_giftCardBlock);
    m_giftCardButton->setObjectName(QStringLiteral("giftCardCheck"));
    m_giftCardButton->setProperty("qirButtonStyle", "main");
    m_giftCardButton->setFixedHeight(44);
    connect(m_giftCardButton, &QPushButton::clicked, this,
            [this] { startDetached(previewGiftCard(), QStringLiteral("[CreateOrder] gift card")); });
    giftRow->addWidget(m_giftCardButton);
    gift->addLayout(giftRow);
    m_giftCardMessage = formErrorLine(m_giftCardBlock);
    // Replaces the name given by formErrorLine(), so this message can be told apart from the field
    // errors.
    m_giftCardMessage->setObjectName(QStringLiteral("giftCardMessage"));
    gift->addWidget(m_giftCardMessage);
    column->addWidget(m_summaryCard);
    column->addStretch(1);
}

// ---- Rendering -------------------------------------------------------------------------------------

QString CreateOrderDialog::dateDisplayText() const
{
    // Month and day are padded to two digits: year 2025, month 3, day 7 gives "2025/03/07".
    return QString::number(m_year) + QLatin1Char('/') + QStringLiteral("%1").arg(m_month, 2, 10, QLatin1Char('0')) + QLatin1Char('/')
           + QStringLiteral("%1").arg(m_day, 2, 10, QLatin1Char('0'));
}

// Brings the widgets in line with the members and can be called after any state change. Fixed
// widgets are updated in place, while the promotion chips and the summary rows are thrown away and
// made again, so pointers to those must not be kept across a call.
void CreateOrderDialog::render()
{
    const bool idle = !m_isSubmitting;
    // Customer.
    if (m_selectedCustomer) {
        m_customerIcon->setPixmap(kitPixmap(KitIcon::person, kFormBlue, 20));
        m_customerText->setText(customerLabel(asErpPartner(*m_selectedCustomer)));
        setTextLook(m_customerText, 14, FontWeight::w500, kFormInk);
    } else {
        m_customerIcon->setPixmap(kitPixmap(KitIcon::search, kFormGrey, 20));
        m_customerText->setText(QStringLiteral("Харилцагч сонгох"));
        setTextLook(m_customerText, 14, FontWeight::w400, kFormGrey);
    }
    m_customerBox->setEnabled(idle);
    m_addCustomer->setEnabled(idle);
    m_addCustomer->setIcon(kitIcon(KitIcon::add, idle ? kFormBlue : kFormGrey));
    // An order takes a person as its customer. A company is not removed at this point, because the
    // selection would change in the middle of a redraw that has already used it; the removal is
    // scheduled instead.
    if (m_selectedCustomer && !isCustomerPerson(*m_selectedCustomer))
        scheduleCompanyCheck();
    // Product.
    if (m_selectedProduct) {
        m_productIcon->setPixmap(kitPixmap(KitIcon::check, kFormGreen, 20));
        m_productText->setText(productLabel(*m_selectedProduct));
        setTextLook(m_productText, 14, FontWeight::w500, kFormInk);
    } else {
        m_productIcon->setPixmap(kitPixmap(KitIcon::search, kFormGrey, 20));
        m_productText->setText(QStringLiteral("Бараа сонгох"));
        setTextLook(m_productText, 14, FontWeight::w400, kFormGrey);
    }
    // With no products loaded there is nothing to pick, so the box stays disabled even when the
    // form is idle.
    m_productBox->setEnabled(idle && !m_products.isEmpty());
    // Payment customer.
    if (m_paymentCustomer) {
        m_paymentText->setText(customerLabel(asErpPartner(*m_paymentCustomer)));
        setTextLook(m_paymentText, 14, FontWeight::w500, kFormInk);
    } else {
        m_paymentText->setText(QStringLiteral("Төлбөрийн харилцагч сонгох (заавал биш)"));
        setTextLook(m_paymentText, 14, FontWeight::w400, kFormGrey);
    }
    m_paymentClear->setVisible(m_paymentCustomer.has_value());
    m_paymentBox->setEnabled(idle);
    m_tezoField->setEnabled(idle);
    // Day and time.
    m_dateText->setText(dateDisplayText());
    m_timeText->setText(m_time ? m_time->toString(QStringLiteral("HH:mm")) : QStringLiteral("Цаг"));
    m_dateBox->setEnabled(idle);
    m_timeBox->setEnabled(idle);
    // Errors of the last validation.
    showFormError(m_customerError, fieldError(Field::customer));
    showFormError(m_productError, fieldError(Field::product));
    showFormError(m_dateError, fieldError(Field::date));
    showFormError(m_quantityError, fieldError(Field::quantity));
    showFormError(m_unitPriceError, fieldError(Field::unitPrice));
    // The border follows the message line set just above, so the showFormError() calls have to
    // come first.
    static_cast<FormTapBox*>(m_customerBox)->setError(m_customerError->isVisible());
    static_cast<FormTapBox*>(m_productBox)->setError(m_productError->isVisible());
    static_cast<FormTapBox*>(m_dateBox)->setError(m_dateError->isVisible());
    // Day and time share one error, so both boxes turn red whichever of the two is at fault.
    static_cast<FormTapBox*>(m_timeBox)->setError(m_dateError->isVisible());
    // The payment customer is optional and has no error state. The call is still needed, because
    // setError() is also what gives the box its normal background and border.
    static_cast<FormTapBox*>(m_paymentBox)->setError(false);
    renderPromotions();
    renderShipping();
    renderAddress();
    renderSummary();
}

void CreateOrderDialog::scheduleCompanyCheck()
{
    // Several redraws can happen before the event loop runs again. The flag folds them into one
    // pending check.
    if (m_companyCheckPending)
        return;
    m_companyCheckPending = true;
    QPointer<CreateOrderDialog> self(this);
    // Runs at the next turn of the event loop, after the current render() has finished.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_companyCheckPending = false;
        // The selection is tested again because it may have changed since the check was scheduled;
        // a person chosen in the meantime must stay.
        if (self->m_selectedCustomer && !isCustomerPerson(*self->m_selectedCustomer)) {
            self->m_selectedCustomer.reset();
            self->render();
        }
    });
}

void CreateOrderDialog::renderPromotions()
{
    QLayout* layout = m_promotions->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Detaching at once takes the old chip out of findChildren(), so promotionTexts() does
            // not report it while the deferred deletion is pending. deleteLater() keeps the widget
            // valid until control is back in the event loop.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    // The chips depend on a stored pricing result. When that is cleared or has no promotion lines,
    // the old chips are already gone and the whole area is hidden.
    const bool shown = m_pricingResult && !m_pricingResult->promotionLines.isEmpty();
    m_promotions->setVisible(shown);
    if (!shown)
        return;
    auto* head = new QWidget(m_promotions);
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->addWidget(kitIconLabel(KitIcon::bolt, kFormGreen, 16, head));
    auto* title = new QLabel(QStringLiteral("Хөнгөлөлт"), head);
    setTextLook(title, 13, FontWeight::w600, kFormGreen);
    headRow->addWidget(title, 1);
    layout->addWidget(head);
    for (const Json& line : m_pricingResult->promotionLines) {
        auto* chip = new QFrame(m_promotions);
        chip->setObjectName(QStringLiteral("promotionChip"));
        chip->setAttribute(Qt::WA_StyledBackground);
        // The first two of the eight digits are the opacity: 0x14 is 20 of 255, about 8 %, which
        // gives a pale tint of the green used for the text.
        chip->setStyleSheet(QStringLiteral("QFrame#promotionChip { background: #1416a34a; border-radius: 8px; }"));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(10, 6, 10, 6);
        auto* badge = new QLabel(QStringLiteral("%"), chip);
        setTextLook(badge, 12, FontWeight::w700, kFormGreen);
        row->addWidget(badge);
        // The programme name is preferred, then the line's own name, and either counts only as a
        // string. payloadText() would turn a number into text, so the type test below replaces
        // such a value with the fallback; with neither present the label is empty.
        QString name = payloadText(line, "reward_program_name");
        if (!line.contains("reward_program_name") || !line["reward_program_name"].is_string())
            name = line.contains("name") && line["name"].is_string() ? payloadText(line, "name") : QString();
        auto* nameLabel = new QLabel(name, chip);
        nameLabel->setObjectName(QStringLiteral("promotionText"));
        setTextLook(nameLabel, 13, FontWeight::w500, kFormGreen);
        row->addWidget(nameLabel, 1);
        // The sign is written by hand in front of the absolute value, so a line of -1500 and one
        // of 1500 are both shown as a deduction of 1500.
        auto* amount = new QLabel(QStringLiteral("-") + orderMoney(std::abs(toDouble(line.value("price_total", Json())))), chip);
        amount->setObjectName(QStringLiteral("promotionText"));
        setTextLook(amount, 13, FontWeight::w600, kFormGreen);
        row->addWidget(amount);
        layout->addWidget(chip);
    }
}

void CreateOrderDialog::renderShipping()
{
    // An unreadable quantity counts as 0 for this decision. The product is taken into account
    // inside shouldShowShippingOptions().
    const bool shown = shouldShowShippingOptions(parseOrderNumber(m_quantity->text()).value_or(0));
    m_shippingBlock->setVisible(shown);
    if (!shown)
        return;
    // Must list the choices in the order in which buildForm() created the buttons, since the loop
    // below matches them by index.
    const QList<AppointmentShippingChoice> choices{AppointmentShippingChoice::none, AppointmentShippingChoice::ubDelivery,
                                                   AppointmentShippingChoice::selfPickup};
    for (int i = 0; i < m_segments.size(); ++i) {
        QPushButton* segment = m_segments[i];
        const bool chosen = choices[i] == m_shippingChoice;
        segment->setChecked(chosen);
        // Delivery needs a finished check with a positive answer. An empty m_carrierApplicable is
        // not equal to true, so an unknown answer disables the segment just as a refusal does; the
        // other two choices do not depend on the carrier.
        const bool enabled = choices[i] != AppointmentShippingChoice::ubDelivery || (!m_isValidatingCarrier && m_carrierApplicable == true);
        segment->setEnabled(enabled && !m_isSubmitting);
        // The three buttons touch and should look like one control, so the first gets its left
        // corners rounded, the last its right corners, and the middle one none.
        const QString corners = i == 0 ? QStringLiteral("border-top-left-radius: 10px; border-bottom-left-radius: 10px;")
                                : i == 2 ? QStringLiteral("border-top-right-radius: 10px; border-bottom-right-radius: 10px;")
                                         : QString();
        segment->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #ffd1d1d6; %1 background: %2; color: %3; font-size: 13px; }"
                                              " QPushButton:disabled { color: #ffc7c7cc; }")
                                   .arg(corners, chosen ? QStringLiteral("#1a0b86f9") : QStringLiteral("white"),
                                        cssColour(chosen ? kFormBlue : kFormInk)));
    }
    // The cases are ordered by priority: without a customer nothing is said, a running check hides
    // the earlier outcome, and an error comes before a positive answer. A refusal that came
    // without an error text reaches the last branch and shows no line.
    if (!m_selectedCustomer) {
        m_carrierStatus->hide();
    } else if (m_isValidatingCarrier) {
        m_carrierStatus->setText(QStringLiteral("Хүргэлтийн боломж шалгаж байна..."));
        setTextLook(m_carrierStatus, 12, FontWeight::w400, kFormGrey);
        m_carrierStatus->show();
    } else if (m_carrierError) {
        m_carrierStatus->setText(QStringLiteral("⚠ ") + *m_carrierError);
        setTextLook(m_carrierStatus, 12, FontWeight::w500, kFormOrange);
        m_carrierStatus->show();
    } else if (m_carrierApplicable == true) {
        m_carrierStatus->setText(QStringLiteral("✓ Хүргэлт боломжтой"));
        setTextLook(m_carrierStatus, 12, FontWeight::w500, kFormGreen);
        m_carrierStatus->show();
    } else {
        m_carrierStatus->hide();
    }
}

void CreateOrderDialog::renderAddress()
{
    // The address belongs to the customer and matters for delivery alone. This test does not look
    // at whether the shipping block is visible, which is why selectProduct() resets the choice for
    // a service.
    const bool shown = m_shippingChoice == AppointmentShippingChoice::ubDelivery && m_selectedCustomer;
    m_address->setVisible(shown);
    if (!shown)
        return;
    const ErpPartner partner = asErpPartner(*m_selectedCustomer);
    // Blank parts are left out so that the joined text has no stray commas. With a state, a street
    // and an address line the result is "state, street, address line"; the free address line comes
    // last.
    QStringList parts;
    for (const char* key : {"countryName", "stateName", "street", "street2"})
        if (const QString part = orderCustomerStringField(partner, key); !part.isEmpty())
            parts.append(part);
    if (const QString line = m_selectedCustomer->address.value_or(QString()).trimmed(); !line.isEmpty())
        parts.append(line);
    // Delivery can be chosen for a customer without a stored address. The box then shows an orange
    // notice instead of staying empty, but it does not block the order.
    if (parts.isEmpty()) {
        m_addressText->setText(QStringLiteral("Хаяг бүртгэлгүй"));
        setTextLook(m_addressText, 13, FontWeight::w500, kFormOrange);
        m_address->setStyleSheet(QStringLiteral("QFrame#deliveryAddress { background: #1af59e0b; border-radius: 10px; }"));
    } else {
        m_addressText->setText(parts.join(QStringLiteral(", ")));
        setTextLook(m_addressText, 13, FontWeight::w500, kFormInk);
        m_address->setStyleSheet(QStringLiteral("QFrame#deliveryAddress { background: #1a0b86f9; border-radius: 10px; }"));
    }
}

void CreateOrderDialog::renderSummary()
{
    // Empty the card, keeping the gift-card block.
    m_summaryColumn->removeWidget(m_giftCardBlock);
    while (QLayoutItem* item = m_summaryColumn->takeAt(0)) {
        // The gift-card block was taken out of the layout just before, and this test protects it a
        // second time: deleting it would lose the typed code and leave m_giftCardBlock dangling.
        // The other rows are detached at once so that summaryTexts() finds none of the old labels.
        if (QWidget* widget = item->widget(); widget && widget != m_giftCardBlock) {
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    // The label it pointed to has just been given up for deletion. It stays null when no total is
    // drawn, and totalCountsGiftCard() relies on that.
    m_totalAmount = nullptr;
    m_giftCardShown = false;
    // Placing the block and setting the flag go together: the flag decides further down whether
    // the block is visible and whether giftCardField() returns the input.
    const auto addGiftBlock = [this] {
        m_summaryColumn->addWidget(m_giftCardBlock);
        m_giftCardShown = true;
    };
    // Draws the highlighted total and remembers its colour. Green marks an amount that already
    // counts the gift card, blue one that does not, and m_totalGreen lets totalCountsGiftCard()
    // report which it was.
    const auto addTotal = [this](bool giftCard, double amount) {
        auto* box = new QFrame(m_summaryContent);
        box->setObjectName(QStringLiteral("totalRow"));
        box->setAttribute(Qt::WA_StyledBackground);
        const QRgb colour = giftCard ? kFormGreen : kFormBlue;
        box->setStyleSheet(QStringLiteral("QFrame#totalRow { background: %1; border-radius: 10px; }")
                               .arg(giftCard ? QStringLiteral("#1416a34a") : QStringLiteral("#140b86f9")));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(12, 10, 12, 10);
        auto* label = new QLabel(QStringLiteral("Нийт дүн"), box);
        label->setObjectName(QStringLiteral("summaryText"));
        setTextLook(label, 14, FontWeight::w600, kFormInk);
        row->addWidget(label, 1);
        m_totalAmount = new QLabel(orderMoney(amount), box);
        m_totalAmount->setObjectName(QStringLiteral("summaryText"));
        setTextLook(m_totalAmount, 20, FontWeight::w700, colour);
        row->addWidget(m_totalAmount);
        m_totalGreen = giftCard;
        m_summaryColumn->addWidget(box);
    };
    // Text that cannot be read becomes 0, which leads to the placeholder branch at the end unless
    // there is a pricing result.
    const double q = parseOrderNumber(m_quantity->text()).value_or(0);
    const double p = parseOrderNumber(m_unitPrice->text()).value_or(0);
    // The card has three forms: the amounts of the pricing reply when there is one, otherwise a
    // calculation from quantity and unit price, and a dash when neither is possible.
    if (m_pricingResult) {
        addGiftBlock();
        m_summaryColumn->addWidget(summaryDivider(m_summaryContent));
        m_summaryColumn->addWidget(summaryPricingRow(QStringLiteral("НӨАТ-гүй дүн"), orderMoney(m_pricingResult->amountUntaxed), kFormGrey, kFormInk, m_summaryContent));
        m_summaryColumn->addWidget(summaryPricingRow(QStringLiteral("НӨАТ"), orderMoney(m_pricingResult->amountTax), kFormGrey, kFormInk, m_summaryContent));
        // The loyalty entries are added up into one row, so discounts of 500 and 1500 appear as a
        // single deduction of 2000. With a sum of 0 the row is left out.
        double discount = 0;
        for (const Json& entry : m_pricingResult->loyaltyDiscounts)
            discount += toDouble(entry.value("discount_amount", Json()));
        if (discount > 0)
            m_summaryColumn->addWidget(
                summaryPricingRow(QStringLiteral("Хөнгөлөлт"), QStringLiteral("-") + orderMoney(discount), kFormGrey, kFormGreen, m_summaryContent));
        // Shows the total before the card and then the card's part. Nothing is subtracted here:
        // the final figure is the amountTotal of the gift-card reply.
        if (m_giftCardPreview && m_giftCardPreview->rewardAmount > 0) {
            m_summaryColumn->addWidget(summaryDivider(m_summaryContent));
            m_summaryColumn->addWidget(summaryPricingRow(QStringLiteral("Дүн (хөнгөлөлтгүй)"), orderMoney(m_pricingResult->amountTotal), kFormGrey, kFormInk,
                                                  m_summaryContent));
            m_summaryColumn->addWidget(summaryPricingRow(QStringLiteral("Бэлгийн карт"), QStringLiteral("-") + orderMoney(m_giftCardPreview->rewardAmount),
                                                  kFormGrey, kFormGreen, m_summaryContent));
        }
        if (m_giftCardPreview)
            addTotal(true, m_giftCardPreview->amountTotal);
        else
            addTotal(false, m_pricingResult->amountTotal);
    } else if (q > 0 && p > 0) {
        const std::optional<InfoModel> info = m_pos ? m_pos->posInfo() : std::nullopt;
        // The tax rate of the point of sale is used when its information is loaded, otherwise 10
        // %.
        const double rate = info ? info->vatRate : 10.0;
        const double gross = q * p;
        // Marks the figures as a local calculation after a failed pricing call. Before a call has
        // failed, the same figures appear without the mark.
        if (m_pricingError) {
            auto* local = new QLabel(QStringLiteral("Локал тооцоолол"), m_summaryContent);
            local->setObjectName(QStringLiteral("summaryText"));
            setTextLook(local, 12, FontWeight::w500, kFormOrange);
            m_summaryColumn->addWidget(local);
        }
        m_summaryColumn->addWidget(summaryPricingRow(plainQuantityText(q) + QStringLiteral("  ×  ") + orderMoney(p), QString(), kFormInk, kFormInk, m_summaryContent));
        m_summaryColumn->addWidget(summaryDivider(m_summaryContent));
        // The unit price includes the tax, so the tax is taken out of the gross amount and not
        // added to it. For 11000 at 10 % this is 11000 * 10 / 110 = 1000, which leaves 10000
        // before tax.
        const double vat = gross * rate / (100 + rate);
        m_summaryColumn->addWidget(summaryPricingRow(QStringLiteral("НӨАТ-гүй дүн"), orderMoney(gross - vat), kFormGrey, kFormInk, m_summaryContent));
        m_summaryColumn->addWidget(
            summaryPricingRow(QStringLiteral("НӨАТ (") + plainQuantityText(rate) + QStringLiteral("%)"), orderMoney(vat), kFormGrey, kFormInk, m_summaryContent));
        addGiftBlock();
        m_summaryColumn->addWidget(summaryDivider(m_summaryContent));
        if (m_giftCardPreview)
            addTotal(true, m_giftCardPreview->amountTotal);
        else
            addTotal(false, gross);
    } else {
        // Without a usable quantity and price the card shows a dash, and neither the gift-card
        // block nor a total row is drawn.
        m_summaryColumn->addWidget(summaryPricingRow(QStringLiteral("Нийт дүн"), QStringLiteral("—"), kFormInk, kFormInk, m_summaryContent));
        m_totalGreen = false;
    }
    // The block remains a child of the card even when no layout holds it, so it must be hidden
    // explicitly or it would be drawn over the rows.
    m_giftCardBlock->setVisible(m_giftCardShown);
    // The gift-card input and its button.
    const bool giftIdle = !m_isSubmitting && !m_isPreviewingGiftCard;
    // The input is locked during a check so that the code on screen stays the one that was sent.
    m_giftCardField->setEnabled(giftIdle);
    m_giftCardButton->setEnabled(giftIdle);
    m_giftCardButton->setText(m_isPreviewingGiftCard ? QStringLiteral("…") : QStringLiteral("Шалгах"));
    m_giftCardField->setProperty("giftCardError", m_giftCardError.has_value());
    m_giftCardField->box()->setStyleSheet(m_giftCardError ? QStringLiteral("border: 1px solid %1; border-radius: 10px;").arg(cssColour(kFormRed))
                                                          : QString());
    showFormError(m_giftCardMessage, m_giftCardError);
    // Dimmed and deaf while pricing runs.
    if (m_isPricingLoading) {
        // The widget takes ownership of the effect and deletes the one it had, so creating a new
        // one in each redraw does not pile them up.
        auto* dim = new QGraphicsOpacityEffect(m_summaryContent);
        dim->setOpacity(0.45);
        m_summaryContent->setGraphicsEffect(dim);
    } else {
        // Removing the effect also deletes it and brings the card back to full opacity.
        m_summaryContent->setGraphicsEffect(nullptr);
    }
    // Dimming changes the look alone. This attribute is what keeps clicks from the gift-card block
    // while a new price is on its way.
    m_summaryContent->setAttribute(Qt::WA_TransparentForMouseEvents, m_isPricingLoading);
    m_pricingChip->setVisible(m_isPricingLoading);
}

QirInputField* CreateOrderDialog::giftCardField() const
{
    // The widget exists for the whole life of the form, but callers get null while the current
    // card does not include it.
    return m_giftCardShown ? m_giftCardField : nullptr;
}

QPushButton* CreateOrderDialog::shippingSegment(AppointmentShippingChoice choice) const
{
    if (!shippingBlockShown())
        return nullptr;
    // The enum value is used as an index into the buttons, in the order buildForm() appended them.
    // value() gives null for an index outside the list.
    return m_segments.value(int(choice));
}

bool CreateOrderDialog::shippingBlockShown() const
{
    // isHidden() reports whether the block itself was hidden. isVisible() would also be false
    // whenever the dialog around it is not on screen.
    return !m_shippingBlock->isHidden();
}

QStringList CreateOrderDialog::summaryTexts() const
{
    QStringList texts;
    // Finds the labels by name at whatever depth the rows hold them. Labels of an earlier redraw
    // are no longer children of the card, so the list describes the present one.
    for (QLabel* label : m_summaryContent->findChildren<QLabel*>(QStringLiteral("summaryText")))
        texts.append(label->text());
    return texts;
}

QStringList CreateOrderDialog::promotionTexts() const
{
    QStringList texts;
    if (m_promotions->isHidden())
        return texts;
    for (QLabel* label : m_promotions->findChildren<QLabel*>(QStringLiteral("promotionText")))
        texts.append(label->text());
    return texts;
}

QString CreateOrderDialog::carrierStatusText() const
{
    // The label keeps its last text while hidden, so both the block and the line are tested before
    // the text is handed out.
    return !m_shippingBlock->isHidden() && !m_carrierStatus->isHidden() ? m_carrierStatus->text() : QString();
}

QString CreateOrderDialog::deliveryAddressText() const
{
    return m_address->isHidden() ? QString() : m_addressText->text();
}

bool CreateOrderDialog::totalCountsGiftCard() const
{
    return m_totalAmount && m_totalGreen;
}

// ---- Dialog action and close guard ------------------------------------------------------------------

void CreateOrderDialog::refreshDialogActions()
{
    // Without a handler there is no dialog frame to update, and the form works on without its
    // action button.
    if (!m_handler)
        return;
    DialogAction action{.label = QStringLiteral("Захиалга үүсгэх")};
    // While an order is being sent the action keeps its label but has no tap handler, so it cannot
    // start a second submission.
    if (!m_isSubmitting)
        action.onTap = [this] { startDetached(submitOrder(), QStringLiteral("[CreateOrder] submit")); };
    QPointer<CreateOrderDialog> self(this);
    // The guard answers true when closing is allowed, and also when the form is already gone. A
    // lambda's captures live in the lambda object and not in the coroutine frame, so self is read
    // before the await and not after it.
    m_handler->change(QList<DialogAction>{action}, [self]() -> QCoro::Task<bool> {
        if (!self)
            co_return true;
        QCoro::Task<bool> asking = self->confirmClose();
        co_return co_await std::move(asking);
    });
}

bool CreateOrderDialog::hasAnyFieldFilled() const
{
    // The day, time and quantity do not count as input because they are filled in from the start;
    // counting them would make even an untouched form ask before it closes.
    return m_selectedCustomer || m_selectedProduct || !m_giftCardCode->text().trimmed().isEmpty()
           || !m_tezoId->text().trimmed().isEmpty();
}

QCoro::Task<bool> CreateOrderDialog::confirmClose()
{
    const Alive alive(this);
    // Closing is refused while an order is being sent, so the form is still there to show the
    // outcome.
    if (m_isSubmitting)
        co_return false;
    if (!hasAnyFieldFilled())
        co_return true;
    const std::shared_ptr<DialogService> dialogs = getIt.find<DialogService>();
    if (!dialogs)
        co_return false;
    QCoro::Task<std::optional<bool>> asking = dialogs->showConfirmationDialogBox({.title = QStringLiteral("Гарах уу?"),
                                                                                 .message = QStringLiteral("Оруулсан мэдээлэл хадгалагдахгүй."),
                                                                                 .confirmText = QStringLiteral("Гарах"),
                                                                                 .cancelText = QStringLiteral("Болих"),
                                                                                 .onConfirm = [] {}});
    const std::optional<bool> answer = co_await std::move(asking);
    // Closing needs an explicit yes. If the question is dismissed without an answer, the optional
    // is empty, the comparison gives false and the form stays open.
    co_return answer == true;
}

// ---- Choices ------------------------------------------------------------------------------------------

QCoro::Task<> CreateOrderDialog::showCustomerSelectionDialog()
{
    const std::shared_ptr<DialogService> dialogs = getIt.find<DialogService>();
    // The box is disabled during a submission, but the method can be called without it, so the
    // state is tested here too.
    if (m_isSubmitting || !dialogs)
        co_return;
    QPointer<CreateOrderDialog> self(this);
    QCoro::Task<std::optional<Customer>> picking = pickErpPartner(*dialogs, QStringLiteral("Харилцагч (хувь хүн)"),
                                                               QStringLiteral("Захиалга үүсгэх харилцагч сонгоно уу"), m_selectedCustomer, false);
    const std::optional<Customer> picked = co_await std::move(picking);
    // Cancelling the picker gives an empty value and leaves the current customer alone. The
    // QPointer is tested first because the form may have been destroyed while the picker was open.
    if (self && picked)
        self->selectCustomer(*picked);
}

QCoro::Task<> CreateOrderDialog::showPaymentCustomerSelectionDialog()
{
    const std::shared_ptr<DialogService> dialogs = getIt.find<DialogService>();
    if (m_isSubmitting || !dialogs)
        co_return;
    QPointer<CreateOrderDialog> self(this);
    QCoro::Task<std::optional<Customer>> picking =
        pickErpPartner(*dialogs, QStringLiteral("Төлбөрийн харилцагч"), QStringLiteral("Төлбөрийн нэхэмжлэх хүлээн авах харилцагч сонгоно уу"),
                    m_paymentCustomer, true);
    const std::optional<Customer> picked = co_await std::move(picking);
    if (self && picked)
        self->selectPaymentCustomer(*picked);
}

void CreateOrderDialog::selectCustomer(const Customer& customer)
{
    // Must be set before the calls below, which all work on the selected customer. A company
    // passed in here is shown for a moment and removed by the check that render() schedules.
    m_selectedCustomer = customer;
    render();
    // The partner is part of the pricing question, so a new customer needs a new price even when
    // the product stays the same.
    schedulePricingCompute();
    startDetached(validateShippingCarrier(customer), QStringLiteral("[CreateOrder] carrier"));
}

void CreateOrderDialog::selectPaymentCustomer(std::optional<Customer> customer)
{
    // An empty value clears the choice, which is how the small clear button uses it. A company is
    // accepted here, since the person check looks at the ordering customer alone. No new price is
    // requested, because the payment customer is not part of the pricing question.
    m_paymentCustomer = std::move(customer);
    render();
}

QCoro::Task<> CreateOrderDialog::showCustomerInsertDialog()
{
    if (m_isSubmitting)
        co_return;
    QPointer<CreateOrderDialog> self(this);
    DialogRoute* route = CustomerInsertDialog::open(
        QStringLiteral("Харилцагч бүртгэх"),
        [self](Customer saved) -> QCoro::Task<> {
            if (!self)
                co_return;
            QCoro::Task<> taking = self->takeCreatedCustomer(std::move(saved));
            co_await std::move(taking);
        });
    if (!route)
        co_return;
    QCoro::Task<std::optional<QVariant>> closing = route->result();
    // Waits until the insert dialog closes; its result is not used.
    co_await std::move(closing);
}

QCoro::Task<> CreateOrderDialog::takeCreatedCustomer(Customer saved)
{
    QPointer<CreateOrderDialog> self(this);
    // The starting point is the record as it was saved, and a matching listed one replaces it
    // below. The parameter is a copy held by the coroutine, so it stays valid across the await.
    Customer candidate = saved;
    // The order should name the partner as the back-office lists it: look the new one up
    // among the first 20 persons of its name; any failure keeps the saved partner.
    try {
        AppointmentCustomerRepositoryV2Impl repository(m_api);
        QCoro::Task<Result<CustomerPageResult, QString>> asking =
            repository.getCustomers(resolveAppointmentCompanyId(), 20, 0, saved.name.trimmed(), false);
        const Result<CustomerPageResult, QString> page = co_await std::move(asking);
        if (page.ok()) {
            const ErpPartner savedPartner = asErpPartner(saved);
            const QString registerNo = orderCustomerStringField(savedPartner, "registerNo");
            for (const Customer& listed : page->customers) {
                // Two empty register numbers must not count as equal. Without the first test, a
                // new customer without a number would match the first listed partner that has none
                // either.
                const bool sameRegister = !registerNo.isEmpty() && registerNo == orderCustomerStringField(asErpPartner(listed), "registerNo");
                // The second way to match needs both name and phone to agree. A missing phone is
                // compared as an empty one, so two records without a phone match by name alone.
                const bool sameNameAndPhone = listed.name.trimmed() == saved.name.trimmed()
                                              && listed.phone.value_or(QString()) == saved.phone.value_or(QString());
                if (sameRegister || sameNameAndPhone) {
                    // The first match in the order of the reply is taken and the search ends.
                    candidate = listed;
                    break;
                }
            }
        }
    } catch (const std::exception& error) {
        logWarning(QStringLiteral("[CreateOrder] the new customer's lookup failed: ") + QString::fromUtf8(error.what()));
    }
    // Both conditions are tested after the lookup: the form may have closed, and a newly
    // registered company cannot be the customer of an order, so the present selection is kept.
    if (!self || !isCustomerPerson(candidate))
        co_return;
    self->m_selectedCustomer = candidate;
    self->render();
    self->schedulePricingCompute();
    startDetached(self->validateShippingCarrier(candidate), QStringLiteral("[CreateOrder] carrier"));
}

QCoro::Task<> CreateOrderDialog::showProductSelectionDialog()
{
    const std::shared_ptr<DialogService> dialogs = getIt.find<DialogService>();
    if (m_isSubmitting || m_products.isEmpty() || !dialogs)
        co_return;
    QPointer<CreateOrderDialog> self(this);
    // Stays null when no product is chosen, and then the picker opens without a preselection.
    CheckSelectionOption preselected;
    if (m_selectedProduct)
        preselected = std::make_shared<DefaultCheckSelectionOption>(
            DefaultCheckSelectionOption{.key = m_selectedProduct->pk.value_or(QString()),
                                        .label = m_selectedProduct->name.value_or(QString()).trimmed(),
                                        .firstExtraText = productSelectionDescription(*m_selectedProduct)});
    QCoro::Task<std::optional<QString>> picking = pickAppointmentProduct(*dialogs, m_products, std::move(preselected));
    const std::optional<QString> chosen = co_await std::move(picking);
    if (self && chosen)
        self->selectProduct(*chosen);
}

void CreateOrderDialog::selectProduct(const QString& pk)
{
    if (!m_storage)
        return;
    const std::optional<ItemModel> product = findAppointmentProductByPk(*m_storage, m_products, pk);
    // A key that is not found leaves the current product and price as they are.
    if (!product)
        return;
    m_selectedProduct = product;
    // A service is not delivered. Resetting the choice also removes the address box, which depends
    // on the choice and would stay visible after a switch from a delivered product to a service.
    if (lineIsServiceProduct(*product))
        m_shippingChoice = AppointmentShippingChoice::none;
    // The product is stored before its price because the change handler of this field looks at
    // m_selectedProduct. The list price is a first value; the pricing reply may replace it.
    m_unitPrice->setText(twoDecimalText(productPrice(*product)));
    render();
    // Also needed without a customer: computePricing() then clears a stored result, so the card
    // does not keep showing an earlier calculation.
    schedulePricingCompute();
}

QCoro::Task<> CreateOrderDialog::showWheelDatePicker()
{
    const std::shared_ptr<DialogService> dialogs = getIt.find<DialogService>();
    if (m_isSubmitting || !dialogs)
        co_return;
    QPointer<CreateOrderDialog> self(this);
    QCoro::Task<std::optional<DateTimePickerResult>> picking = showWheelDatePickerDialog(*dialogs, m_year, m_month, m_day, 2020, 2099);
    const std::optional<DateTimePickerResult> day = co_await std::move(picking);
    if (self && day)
        self->selectDate(day->year, day->month, day->day);
}

QList<TimeSlot> CreateOrderDialog::timeSlotsOfChosenDay() const
{
    const QDate day(m_year, m_month, m_day);
    // A date that does not exist is passed on as no date, so the slot list is never asked for an
    // invalid day.
    return zarv::buildDefaultTimeSlots(day.isValid() ? std::optional<QDate>(day) : std::nullopt);
}

QCoro::Task<> CreateOrderDialog::showWheelTimePicker()
{
    const std::shared_ptr<DialogService> dialogs = getIt.find<DialogService>();
    if (m_isSubmitting || !dialogs)
        co_return;
    QPointer<CreateOrderDialog> self(this);
    QCoro::Task<std::optional<QTime>> picking = showTimeSlotPickerDialog(*dialogs, m_time, timeSlotsOfChosenDay());
    const std::optional<QTime> time = co_await std::move(picking);
    if (self && time)
        self->selectTime(*time);
}

void CreateOrderDialog::selectDate(int year, int month, int day)
{
    m_year = year;
    m_month = month;
    m_day = day;
    render();
}

void CreateOrderDialog::selectTime(QTime time)
{
    m_time = time;
    render();
}

void CreateOrderDialog::selectShipping(AppointmentShippingChoice choice)
{
    if (m_isSubmitting)
        return;
    // Repeats the condition that disables the delivery segment, so a call made directly from code
    // cannot choose delivery without a positive carrier answer.
    if (choice == AppointmentShippingChoice::ubDelivery && (m_isValidatingCarrier || m_carrierApplicable != true))
        return;
    m_shippingChoice = choice;
    // The segments are checkable and flip their own check on a click. The redraw sets the checks
    // from m_shippingChoice again, so pressing the chosen segment twice does not leave it
    // unchecked.
    render();
}

// ---- Validation and submit ----------------------------------------------------------------------------

std::optional<QString> CreateOrderDialog::fieldError(Field field) const
{
    // No errors are shown before the first attempt to submit. After it the fields are judged by
    // their present values at each redraw, so a message disappears once its field has been filled.
    if (!m_validated)
        return std::nullopt;
    switch (field) {
    case Field::customer:
        if (!m_selectedCustomer)
            return QStringLiteral("Харилцагч сонгоно уу");
        // A company can still be selected at this moment, since its removal waits for the next
        // turn of the event loop. This stops a submission that falls in between.
        if (!isCustomerPerson(*m_selectedCustomer))
            return QStringLiteral("Зөвхөн хувь хүн сонгоно уу");
        return std::nullopt;
    case Field::product:
        return m_selectedProduct ? std::nullopt : std::optional<QString>(QStringLiteral("Бараа сонгоно уу"));
    case Field::date: {
        const QDate day(m_year, m_month, m_day);
        // Catches days that do not exist, such as 30 February, which QDate reports as invalid.
        if (!day.isValid() || day.month() != m_month || day.day() != m_day)
            return QStringLiteral("Буруу огноо байна");
        if (!m_time)
            return QStringLiteral("Цаг сонгоно уу");
        return std::nullopt;
    }
    case Field::quantity: {
        const std::optional<double> q = parseOrderNumber(m_quantity->text());
        // The quantity has to be above 0, while the unit price below may be 0, which allows an
        // item that is free of charge.
        return q && *q > 0 ? std::nullopt : std::optional<QString>(QStringLiteral("Тоо хэмжээ оруулна уу"));
    }
    case Field::unitPrice: {
        const std::optional<double> p = parseOrderNumber(m_unitPrice->text());
        return p && *p >= 0 ? std::nullopt : std::optional<QString>(QStringLiteral("Үнэ зөв оруулна уу"));
    }
    }
    return std::nullopt;
}

bool CreateOrderDialog::validateForm()
{
    m_validated = true;
    // Drawn before the loop so that the messages of all faulty fields appear together; the loop
    // itself stops at the first one.
    render();
    for (Field field : {Field::customer, Field::product, Field::date, Field::quantity, Field::unitPrice})
        if (fieldError(field))
            return false;
    return true;
}

QCoro::Task<> CreateOrderDialog::submitOrder()
{
    if (m_isSubmitting)
        co_return;
    if (!validateForm())
        co_return;
    // The optionals are dereferenced below, so this method checks them itself and does not depend
    // on the rules inside validateForm().
    if (!m_selectedCustomer || !m_selectedProduct) {
        logInfo(QStringLiteral("[CreateOrder] customer=") + (m_selectedCustomer ? m_selectedCustomer->toString() : QStringLiteral("null"))
                + QStringLiteral(", product=") + (m_selectedProduct ? m_selectedProduct->name.value_or(QString()) : QStringLiteral("null")));
        co_return;
    }
    if (!m_time) {
        logInfo(QStringLiteral("[CreateOrder] date/time incomplete"));
        co_return;
    }
    const QDate day(m_year, m_month, m_day);
    const std::optional<qint64> partnerId = orderCustomerId(m_selectedCustomer);
    // May be empty and is passed on that way. The product's pk goes into itemId as well, so the
    // request still names the item.
    const std::optional<qint64> productId = resolveProductId(*m_selectedProduct);
    const std::optional<double> quantity = parseOrderNumber(m_quantity->text());
    const std::optional<double> priceUnit = parseOrderNumber(m_unitPrice->text());
    // The form's validation does not look at the id, so a customer who passes it can still fail
    // here when no id can be read from the record. The form stays open and editable.
    if (!partnerId) {
        logInfo(QStringLiteral("[CreateOrder] resolveCustomerId returned null for id=") + m_selectedCustomer->id + QStringLiteral(", additionalData=")
                + QString::fromStdString(m_selectedCustomer->additionalData.dump()));
        co_return;
    }
    if (!quantity || *quantity <= 0) {
        logInfo(QStringLiteral("[CreateOrder] invalid quantity: ") + m_quantity->text());
        co_return;
    }
    if (!priceUnit || *priceUnit < 0) {
        logInfo(QStringLiteral("[CreateOrder] invalid priceUnit: ") + m_unitPrice->text());
        co_return;
    }
    // Set before the two calls below, because both read it: one takes the tap handler off the
    // action, the other disables the inputs. From here on a second call returns at the top.
    m_isSubmitting = true;
    refreshDialogActions();
    render();
    AppointmentOrderRequest request{.appointmentAt = toOdooDatetime(day, *m_time),
                                    .partnerId = *partnerId,
                                    .quantity = *quantity,
                                    .priceUnit = *priceUnit,
                                    .productId = productId,
                                    .itemId = m_selectedProduct->pk};
    // The choice is sent only when the shipping block applies to this product and quantity, so a
    // choice left over from an earlier product does not slip into the order. With the choice
    // "none" the field is left unset.
    if (shouldShowShippingOptions(*quantity)) {
        if (m_shippingChoice == AppointmentShippingChoice::ubDelivery) {
            request.shippingChoice = QStringLiteral("ub_delivery");
            // The order ships to the customer, whose id is used for the shipping partner as well.
            request.partnerShippingId = *partnerId;
        } else if (m_shippingChoice == AppointmentShippingChoice::selfPickup) {
            request.shippingChoice = QStringLiteral("self_pickup");
        }
    }
    // Optional texts are trimmed and set only when something remains, so a field of blanks counts
    // as not filled in.
    if (const QString code = m_giftCardCode->text().trimmed(); !code.isEmpty())
        request.giftCardCode = code;
    if (const QString tezo = m_tezoId->text().trimmed(); !tezo.isEmpty())
        request.tezoAppointmentId = tezo;
    if (m_paymentCustomer)
        request.partnerInvoiceId = orderCustomerId(m_paymentCustomer);

    QPointer<CreateOrderDialog> self(this);
    bool created = false;
    // Without a callback nothing is sent, created stays false and the form simply unlocks again.
    if (m_onSubmit) {
        QCoro::Task<bool> submitting = m_onSubmit(std::move(request));
        created = co_await std::move(submitting);
    }
    if (!self)
        co_return;
    // The form is unlocked before the outcome is looked at. After a refusal the user finds the
    // input unchanged and can try again.
    self->m_isSubmitting = false;
    self->refreshDialogActions();
    self->render();
    // The true given here becomes the result of the dialog route, which showCreateOrderDialog()
    // turns into its own return value.
    if (created)
        closeDialog(self, QVariant(true));
}

// ---- Pricing ---------------------------------------------------------------------------------------------

std::optional<QString> CreateOrderDialog::branchCode() const
{
    return storedAppointmentBranchCode(m_storage.get());
}

double CreateOrderDialog::parsedQuantity() const
{
    // Unreadable text counts as 0, and the callers treat a quantity of 0 as not ready for pricing.
    return parseOrderNumber(m_quantity->text()).value_or(0);
}

double CreateOrderDialog::parsedUnitPrice() const
{
    return parseOrderNumber(m_unitPrice->text()).value_or(0);
}

void CreateOrderDialog::onQtyOrPriceChanged()
{
    // A change of the amounts matters once both customer and product are chosen, since there is
    // nothing to ask the service for before that.
    if (m_selectedCustomer && m_selectedProduct)
        schedulePricingCompute();
}

void CreateOrderDialog::schedulePricingCompute()
{
    // The request does not go out at once but 400 ms later from the timer's handler. Changes that
    // come together, such as a new product with its price, can then share one request.
    m_pricingDebounce->start(std::chrono::milliseconds(400));
}

QCoro::Task<> CreateOrderDialog::computePricing()
{
    // With either choice missing, an earlier result describes an order that no longer exists.
    // Result, question and error are dropped together, so the summary cannot show part of it.
    if (!m_selectedCustomer || !m_selectedProduct) {
        m_pricingResult.reset();
        m_pricedFor.clear();
        m_pricingError.reset();
        render();
        co_return;
    }
    const std::optional<qint64> partnerId = orderCustomerId(m_selectedCustomer);
    const std::optional<qint64> productId = resolveProductId(*m_selectedProduct);
    if (!partnerId || !productId)
        co_return;
    const double quantity = parsedQuantity();
    // Written as a negated comparison so that NaN is turned away too; "quantity <= 0" would let it
    // through.
    if (!(quantity > 0) || !m_api)
        co_return;
    // The line is sent without a unit price, which leaves the price to the service. It also keeps
    // the price out of the question text below.
    Json lines = Json::array({buildSaleOrderPricingLinePayload(*productId, quantity, m_selectedProduct->pk)});
    const QString question = QString::number(*partnerId) + QLatin1Char('|') + QString::fromStdString(lines.dump());
    // The same question is not asked twice once it has been answered. The loading test covers a
    // switch back: with A priced and B under way, returning to A must send a new request,
    // otherwise the reply for B would later be taken for A.
    if (m_pricingResult && question == m_pricedFor && !m_isPricingLoading)
        co_return;
    // Each request takes the next number. When 4 is under way and 5 is sent, the reply to 4 no
    // longer matches and is dropped, whichever of them arrives first.
    const quint64 request = ++m_pricingRequest;
    m_isPricingLoading = true;
    m_pricingError.reset();
    render();
    QPointer<CreateOrderDialog> self(this);
    // A copy of the pointer in the coroutine keeps the service alive until the reply, even if the
    // form and its own pointer are gone by then.
    const std::shared_ptr<ApiService> api = m_api;
    try {
        QCoro::Task<GenericResponse> asking = api->saleOrderPricingCompute(branchCode(), resolveAppointmentCompanyId(), lines, *partnerId);
        const GenericResponse reply = co_await std::move(asking);
        // An outdated reply leaves without touching the loading flag, because that flag now
        // belongs to the newer request.
        if (!self || request != self->m_pricingRequest)
            co_return;
        const Json payload = extractPricingPayload(reply);
        const QString error = payloadText(payload, "error");
        if (!error.isEmpty()) {
            // The text for the user is chosen in order: the Mongolian message, then the general
            // message, then the bare error code behind a short prefix.
            const QString mn = payloadText(payload, "error_message_mn").trimmed();
            if (!mn.isEmpty())
                self->m_pricingError = mn;
            else if (payload.contains("message") && !payload["message"].is_null())
                self->m_pricingError = payloadText(payload, "message");
            else
                self->m_pricingError = QStringLiteral("Алдаа: ") + error;
            self->m_isPricingLoading = false;
            self->render();
            co_return;
        }
        if (payloadTrue(payload, "success")) {
            // Throws when the payload holds malformed lists. The handler below then reports a
            // failure, and the result of an earlier request is left as it was.
            self->m_pricingResult = PricingComputeResult::fromPayload(payload);
            // Set before the unit price is written back below. A change of that field schedules
            // another pricing run, which then finds its question already answered and stops
            // instead of asking again and again.
            self->m_pricedFor = question;
            self->m_isPricingLoading = false;
            const Json& replyLines = payload.contains("lines") ? payload["lines"] : Json();
            if (replyLines.is_array() && !replyLines.empty() && replyLines[0].is_object()) {
                const double price = toDouble(replyLines[0].value("price_unit", Json()));
                // The service's price replaces the list price in the field when it is above 0. A
                // missing or zero price leaves the field alone.
                if (price > 0)
                    self->m_unitPrice->setText(twoDecimalText(price));
            }
            self->render();
            co_return;
        }
        // Reached when the reply names neither an error nor success, so the user still gets a
        // message and the loading state ends.
        self->m_pricingError = QStringLiteral("Үнийн мэдээлэл авахад алдаа гарлаа");
        self->m_isPricingLoading = false;
        self->render();
    } catch (...) {
        // Called before the two tests, so a failed call is passed to shownFailure() even if the
        // form is gone or a newer request has taken over. Only the message on screen depends on
        // the tests.
        const QString shown = shownFailure(QStringLiteral("[CreateOrderDialog] pricing failed"), networkFailedSentence());
        if (!self || request != self->m_pricingRequest)
            co_return;
        self->m_pricingError = shown;
        self->m_isPricingLoading = false;
        self->render();
    }
}

// ---- Gift card -------------------------------------------------------------------------------------------

void CreateOrderDialog::clearGiftCardPreview()
{
    // With neither a preview nor an error there is nothing to redraw, so ordinary typing does not
    // rebuild the card at each key.
    if (!m_giftCardPreview && !m_giftCardError)
        return;
    m_giftCardPreview.reset();
    m_giftCardError.reset();
    // A check still out answers for a code that is no longer typed.
    ++m_giftCardRequest;
    render();
}

Json CreateOrderDialog::buildOrderLinesForPreview() const
{
    // An empty array means that no line can be built, because of a missing product, product id or
    // quantity. previewGiftCard() tests for it and asks for a product.
    if (!m_selectedProduct)
        return Json::array();
    const std::optional<qint64> productId = resolveProductId(*m_selectedProduct);
    const double quantity = parsedQuantity();
    if (!productId || !(quantity > 0))
        return Json::array();
    const double price = parsedUnitPrice();
    // Unlike the pricing request, this line carries the unit price when it is above 0. A price of
    // 0 is left out and not sent as zero.
    return Json::array({buildSaleOrderPricingLinePayload(*productId, quantity, m_selectedProduct->pk,
                                                         price > 0 ? std::optional<double>(price) : std::nullopt)});
}

QCoro::Task<> CreateOrderDialog::previewGiftCard()
{
    // One check runs at a time, which is why the busy flag can be cleared after the reply without
    // comparing request numbers.
    if (m_isPreviewingGiftCard || m_isSubmitting)
        co_return;
    const QString code = m_giftCardCode->text().trimmed();
    // The requirements are checked one after the other, first the code, then the customer, then
    // the product, so the user is told about one missing thing at a time.
    if (code.isEmpty()) {
        m_giftCardError = QStringLiteral("Бэлгийн картын код оруулна уу");
        render();
        co_return;
    }
    const std::optional<qint64> partnerId = orderCustomerId(m_selectedCustomer);
    if (!partnerId) {
        m_giftCardError = QStringLiteral("Эхлээд харилцагч сонгоно уу");
        render();
        co_return;
    }
    const Json lines = buildOrderLinesForPreview();
    if (lines.empty()) {
        m_giftCardError = QStringLiteral("Эхлээд бараа сонгоно уу");
        render();
        co_return;
    }
    if (!m_api)
        co_return;
    // Taken after the checks above, so an attempt that is turned down locally does not use up a
    // number.
    const quint64 request = ++m_giftCardRequest;
    m_isPreviewingGiftCard = true;
    m_giftCardError.reset();
    render();
    QPointer<CreateOrderDialog> self(this);
    const std::shared_ptr<ApiService> api = m_api;
    // Filled inside the try block or its handler and applied once after both, so success and
    // failure share the same closing steps.
    std::optional<QString> message;
    std::optional<GiftCardPreviewResult> preview;
    try {
        QCoro::Task<GenericResponse> asking =
            api->saleOrderGiftCardPreview(branchCode(), resolveAppointmentCompanyId(), code, lines, *partnerId);
        const GenericResponse reply = co_await std::move(asking);
        if (!self)
            co_return;
        GiftCardPreviewReading reading = readGiftCardPreview(extractPricingPayload(reply));
        preview = reading.preview;
        message = std::move(reading.message);
    } catch (...) {
        const QString shown = shownFailure(QStringLiteral("[CreateOrderDialog] the gift card check failed"), networkFailedSentence());
        if (!self)
            co_return;
        message = shown;
    }
    // Cleared even when the answer itself is dropped, otherwise the input and its button would
    // stay locked.
    self->m_isPreviewingGiftCard = false;
    // An edit of the code since the check was sent drops its answer.
    if (request == self->m_giftCardRequest) {
        if (preview)
            self->m_giftCardPreview = preview;
        // Assigned without a test, so an answer without a message also removes an earlier error.
        self->m_giftCardError = message;
    }
    self->render();
}

// ---- Shipping -------------------------------------------------------------------------------------------

bool CreateOrderDialog::shouldShowShippingOptions(double quantity) const
{
    // The namespace is needed to reach the free function: inside the class, the member of the same
    // name hides it, and the plain name would not find the version that takes the product.
    return zarv::shouldShowShippingOptions(m_selectedProduct, quantity);
}

QCoro::Task<> CreateOrderDialog::validateShippingCarrier(Customer customer)
{
    const std::optional<qint64> partnerId = resolveCustomerId(asErpPartner(customer));
    if (!partnerId || !m_api)
        co_return;
    // Numbered like the pricing requests. When the customer is changed quickly, the reply for the
    // earlier one must not decide whether delivery is open to the later one.
    const quint64 request = ++m_carrierRequest;
    m_isValidatingCarrier = true;
    // The old answer is forgotten at the start, which disables the delivery segment until the new
    // customer has been checked.
    m_carrierApplicable.reset();
    m_carrierError.reset();
    render();
    QPointer<CreateOrderDialog> self(this);
    const std::shared_ptr<ApiService> api = m_api;
    std::optional<QString> error;
    std::optional<bool> applicable;
    try {
        const std::optional<QString> brc = branchCode();
        // An empty branch code is passed as no code at all. The customer's id fills both partner
        // arguments, in line with submitOrder(), which ships to the ordering customer.
        QCoro::Task<GenericResponse> asking = api->saleOrderShippingCarrierValidate(
            brc && !brc->isEmpty() ? brc : std::nullopt, resolveAppointmentCompanyId(), *partnerId, *partnerId);
        const GenericResponse reply = co_await std::move(asking);
        if (!self || request != self->m_carrierRequest)
            co_return;
        const Json payload = extractPricingPayload(reply);
        const QString code = payloadText(payload, "error");
        if (!code.isEmpty()) {
            const QString mn = payloadText(payload, "error_message_mn").trimmed();
            // The reply's own Mongolian text is preferred; without it the code is looked up in the
            // table of known refusals.
            error = !mn.isEmpty() ? mn : carrierCodeText(code);
        } else if (payloadTrue(payload, "success")) {
            // A reply can succeed and still say no, so this becomes true or false. After an error
            // it stays empty, which means unknown and keeps delivery disabled as well.
            applicable = payloadTrue(payload, "applicable");
        } else {
            error = QStringLiteral("Хүргэлтийн мэдээлэл шалгахад алдаа гарлаа");
        }
    } catch (...) {
        const QString shown = shownFailure(QStringLiteral("[CreateOrderDialog] the carrier check failed"), networkFailedSentence());
        if (!self || request != self->m_carrierRequest)
            co_return;
        error = shown;
    }
    self->m_isValidatingCarrier = false;
    self->m_carrierError = error;
    self->m_carrierApplicable = applicable;
    // A delivery chosen for the previous customer falls back to no shipping when the new one is
    // refused. An empty optional is not equal to false, so this happens on a definite refusal and
    // not after a failed check.
    if (applicable == false && self->m_shippingChoice == AppointmentShippingChoice::ubDelivery)
        self->m_shippingChoice = AppointmentShippingChoice::none;
    self->render();
}

// ---- The entry -----------------------------------------------------------------------------------------

QCoro::Task<bool> showCreateOrderDialog(DialogService& dialogs, CreateOrderDialog::SubmitCallback onSubmit)
{
    // Shared between the frame and the form: the frame receives it with the dialog options, and
    // the form uses it to change the action button and the close guard while it is open.
    auto handler = std::make_shared<DialogHandler>();
    auto* content = new CreateOrderDialog(handler, std::move(onSubmit));
    DialogRoute* route = dialogs.showCustomDialogBox(content, QStringLiteral("Захиалга үүсгэх"), {.dismissible = false, .handler = handler});
    // No route means that the dialog was not opened, which the caller sees as no order created.
    if (!route)
        co_return false;
    QCoro::Task<std::optional<QVariant>> closing = route->result();
    const std::optional<QVariant> result = co_await std::move(closing);
    // The form closes itself with true after a successful submission. Closing it without a result
    // leaves the optional empty and gives false.
    co_return result && result->toBool();
}

} // namespace zarv
