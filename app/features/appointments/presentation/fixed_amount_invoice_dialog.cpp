/*
 * Builds the form that invoices the remainder of an appointment's order, in full, by percentage or
 * as a typed amount, and runs the calls that create the invoice. The appointment status picks the
 * starting method and may lock it; after that, chip taps, typing and changes of the order record
 * lead to render(), which derives the visible state from the members. A changed payment customer
 * is held as a staged choice and reaches the save callback during submit(), ahead of the invoice.
 * The flags m_submitting and m_resolving keep these asynchronous steps apart, so a change to
 * either must be followed by refreshDialogActions() and render(). Coroutines hold the dialog
 * through a QPointer and test it after a wait before touching members.
 */
#include "features/appointments/presentation/fixed_amount_invoice_dialog.h"

#include "backend/domain/default_payment_customer.h"
#include "backend/domain/erp_partner.h"
#include "features/appointments/domain/amount_checks.h"
#include "features/appointments/domain/appointment_providers.h"
#include "features/appointments/domain/sale_order_helpers.h"
#include "features/appointments/presentation/appointment_screen_hooks.h"
#include "features/appointments/presentation/look_animation.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/navigation/unbuilt_screen.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_data.h"
#include "kit/theme/theme_extensions.h"
#include "utilities/format.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zarv {

namespace {

// Alpha comes first, so 0xFF is opaque and the rest is red 11, green 134, blue 249. The style
// sheets in render() write the same colour as #0B86F9 and rgba(11,134,249,…), so a new accent has
// to be changed there too.
constexpr QRgb kAccent = 0xFF0B86F9;

// Brings a status to the form the three status tests compare against: " Checked_In " becomes
// "checked_in". A missing status becomes an empty key, which matches none of them.
QString statusKey(const std::optional<QString>& status)
{
    return status.value_or(QString()).trimmed().toLower();
}

// Looks the toast service up at each call and shows nothing when none is registered, so callers
// need no test of their own.
void toastError(const QString& text)
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(text);
}

QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text.toUpper(), parent);
    label->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 11px; font-weight: bold; letter-spacing: 0.8px;"));
    return label;
}

// The validator lets through digits, dots and commas, so a minus sign cannot be typed. It also
// accepts an empty field and odd mixes such as "1.,2", which is why the value is still checked
// after parsing. The field owns the validator as its parent.
QLineEdit* amountField(const QString& hint, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(hint);
    field->setFixedHeight(52);
    field->setProperty("qirBorder", QStringLiteral("full"));
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), field));
    return field;
}

} // namespace

FixedAmountInvoiceDialog::FixedAmountInvoiceDialog(ProviderScope& scope, FixedAmountInvoiceDialogSettings settings, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_settings(std::move(settings))
    , m_chipRow(new QWidget(this))
    , m_lockBanner(new QFrame(this))
    , m_customerRow(new QWidget(this))
    , m_customerText(new QLabel(m_customerRow))
    , m_customerIcon(new QLabel(m_customerRow))
    , m_customerClear(new QToolButton(m_customerRow))
    , m_customerArrow(kitIconLabel(KitIcon::arrowDown, 0xFF9E9E9E, 20, m_customerRow))
    , m_customerNote(new QLabel(QStringLiteral("Нэхэмжлэл үүсгэхэд хадгалагдана"), this))
    , m_percentLabel(sectionLabel(QStringLiteral("Урьдчилгааны хувь"), this))
    , m_percent(amountField(QStringLiteral("0–100"), this))
    , m_fixedLabel(sectionLabel(QStringLiteral("Урьдчилгааны дүн"), this))
    , m_fixed(amountField(QStringLiteral("Дүн оруулна уу"), this))
    , m_error(new QLabel(this))
    , m_preview(new QFrame(this))
    , m_previewCaption(new QLabel(m_preview))
    , m_previewValue(new QLabel(m_preview))
{
    setObjectName(QStringLiteral("FixedAmountInvoiceDialog"));
    setFixedWidth(480);
    m_percent->setObjectName(QStringLiteral("invoicePercentField"));
    m_fixed->setObjectName(QStringLiteral("invoiceFixedField"));
    // Both prepayment fields start from the whole remainder: 100 percent of it here, and its
    // formatted amount in the next line.
    m_percent->setText(QStringLiteral("100"));
    m_fixed->setText(Format::formatNum(m_settings.uninvoicedAmount));
    // A visit that is under way or finished starts on the full invoice, a booked one on the
    // percentage. With any other status, or none, m_method keeps the value it was declared with.
    if (isInService(m_settings.appointmentStatus) || isServiceCompleted(m_settings.appointmentStatus))
        m_method = InvoicePaymentMethod::regular;
    else if (isServiceOrdered(m_settings.appointmentStatus))
        m_method = InvoicePaymentMethod::percentage;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* info = new QFrame(this);
    info->setObjectName(QStringLiteral("invoiceInfoCard"));
    // The id selector keeps the border and background on the card itself; a bare declaration would
    // also be inherited by the labels inside it.
    info->setStyleSheet(QStringLiteral("#invoiceInfoCard { background: #F8FAFC; border: 1px solid #E5E7EB; border-radius: 10px; }"));
    auto* infoRow = new QHBoxLayout(info);
    // Builds one caption-over-value column. The labels belong to the card from the start, while
    // the returned layout has no parent until addLayout() takes it over.
    const auto half = [info](const QString& caption, const QString& value, const QString& colour, const QString& name) {
        auto* box = new QVBoxLayout;
        auto* c = new QLabel(caption, info);
        c->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 12px; border: none;"));
        auto* v = new QLabel(value, info);
        v->setObjectName(name);
        v->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: bold; border: none;").arg(colour));
        box->addWidget(c);
        box->addWidget(v);
        return box;
    };
    infoRow->addLayout(half(QStringLiteral("Нийт дүн"), Format::formatCurrency(m_settings.totalAmount), QStringLiteral("#1F2937"),
                            QStringLiteral("invoiceTotal")));
    infoRow->addLayout(half(QStringLiteral("Нэхэмжлэх үлдэгдэл"), Format::formatCurrency(m_settings.uninvoicedAmount),
                            QColor::fromRgba(kAccent).name(), QStringLiteral("invoiceUninvoiced")));
    column->addWidget(info);

    m_lockBanner->setObjectName(QStringLiteral("invoiceLockBanner"));
    m_lockBanner->setStyleSheet(QStringLiteral("#invoiceLockBanner { background: #FFF3E0; border: 1px solid #FFCC80; border-radius: 8px; }"));
    auto* lockLine = new QHBoxLayout(m_lockBanner);
    lockLine->setContentsMargins(10, 8, 10, 8);
    lockLine->setSpacing(8);
    lockLine->addWidget(kitIconLabel(KitIcon::lock, 0xFFEF6C00, 18, m_lockBanner), 0, Qt::AlignTop);
    auto* lockText = new QLabel(QStringLiteral("Үйлчилгээ аваад дууссан тул нэхэмжлэлийн дүнг өөрчлөх боломжгүй"), m_lockBanner);
    lockText->setObjectName(QStringLiteral("invoiceLockBannerText"));
    lockText->setWordWrap(true);
    lockText->setStyleSheet(QStringLiteral("color: #EF6C00;"));
    lockLine->addWidget(lockText, 1);
    // The banner is for a finished service alone; a visit under way is locked in the same way
    // further down, but without this text.
    m_lockBanner->setVisible(isServiceCompleted(m_settings.appointmentStatus));
    column->addWidget(m_lockBanner);

    column->addWidget(sectionLabel(QStringLiteral("Төлбөрийн харилцагч"), this));
    m_customerRow->setObjectName(QStringLiteral("invoicePaymentCustomer"));
    m_customerRow->setFixedHeight(52);
    m_customerRow->setCursor(Qt::PointingHandCursor);
    // The row is a plain widget without a click signal, so its taps are caught in eventFilter(). A
    // tap on the name also arrives there, because a QLabel ignores mouse events and Qt passes them
    // on to the parent.
    m_customerRow->installEventFilter(this);
    // Watched for its resizes: the shortened name depends on the label's width, which is not final
    // until the layout has run.
    m_customerText->installEventFilter(this);
    auto* customerLine = new QHBoxLayout(m_customerRow);
    customerLine->setContentsMargins(12, 0, 8, 0);
    customerLine->setSpacing(8);
    m_customerIcon->setObjectName(QStringLiteral("invoicePaymentCustomerIcon"));
    m_customerIcon->setFixedSize(20, 20);
    customerLine->addWidget(m_customerIcon);
    // The name (or the hint) takes the row; the clear control and the arrow keep only their
    // own small square.
    m_customerText->setObjectName(QStringLiteral("invoicePaymentCustomerText"));
    m_customerText->setMinimumWidth(0);
    // Ignored makes the layout disregard the width of the text. A long name then cannot widen the
    // dialog, and the shortened text set by showCustomerText() cannot change the label's width and
    // cause another resize.
    m_customerText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    customerLine->addWidget(m_customerText, 1);
    m_customerClear->setObjectName(QStringLiteral("invoicePaymentCustomerClear"));
    m_customerClear->setIcon(kitIcon(KitIcon::close, 0xFF757575));
    m_customerClear->setIconSize(QSize(18, 18));
    m_customerClear->setAutoRaise(true);
    m_customerClear->setCursor(Qt::PointingHandCursor);
    m_customerClear->setFixedSize(28, 28);
    m_customerClear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    customerLine->addWidget(m_customerClear);
    m_customerArrow->setObjectName(QStringLiteral("invoicePaymentCustomerArrow"));
    customerLine->addWidget(m_customerArrow);
    connect(m_customerClear, &QToolButton::clicked, this,
            [this] { startDetached(stageClearPaymentCustomer(), QStringLiteral("[Appointments] default payment customer")); });
    column->addWidget(m_customerRow);
    m_customerNote->setObjectName(QStringLiteral("invoicePaymentCustomerNote"));
    m_customerNote->setStyleSheet(QStringLiteral("color: #EF6C00; font-size: 11px;"));
    column->addWidget(m_customerNote);

    column->addWidget(sectionLabel(QStringLiteral("Нэхэмжлэлийн төрөл"), this));
    auto* chips = new QHBoxLayout(m_chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    // The order here is a contract: icons below is indexed by the same position, the visibility
    // lines after the loop address the chips as 0, 1 and 2, and render() compares the position
    // with the numeric value of the enumerator.
    const QList<std::pair<InvoicePaymentMethod, QString>> methods{{InvoicePaymentMethod::regular, QStringLiteral("Бүтэн нэхэмжлэл")},
                                                                  {InvoicePaymentMethod::percentage, QStringLiteral("Урьдчилгаа %")},
                                                                  {InvoicePaymentMethod::fixed, QStringLiteral("Урьдчилгаа дүн")}};
    const QList<KitIcon> icons{KitIcon::note, KitIcon::badge, KitIcon::card};
    for (const auto& [method, label] : methods) {
        auto* chip = new QToolButton(m_chipRow);
        chip->setText(label);
        chip->setObjectName(QStringLiteral("invoiceMethodChip"));
        chip->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        chip->setIconSize(QSize(20, 20));
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        chip->setFixedHeight(56);
        chip->setCursor(Qt::PointingHandCursor);
        // Selected: the accent on its icon, bold label, border and tint; the others grey.
        m_chipLooks.append(new LookAnimation(chip, std::chrono::milliseconds(180), [chip, icon = icons[m_chips.size()]](double t) {
            // Colours blend along t, but the border width and the font weight have no in-between
            // value, so they switch at the halfway point.
            const bool selected = t >= 0.5;
            chip->setIcon(kitIcon(icon, lerpColour(0xFF9E9E9E, kAccent, t)));
            chip->setStyleSheet(QStringLiteral("QToolButton { border: %1 solid %2; background: %3; color: %4; border-radius: 10px; font-size: 11pt;"
                                               " font-weight: %5; padding: 4px; }")
                                    .arg(selected ? QStringLiteral("1.5px") : QStringLiteral("1px"),
                                         cssColour(lerpColour(0xFFEEEEEE, withOpacity(kAccent, 0.6), t)),
                                         cssColour(lerpColour(0xFFFAFAFA, withOpacity(kAccent, 0.08), t)), cssColour(lerpColour(0xFF757575, kAccent, t)),
                                         selected ? QStringLiteral("bold") : QStringLiteral("normal")));
        }));
        // The init capture copies the method into the lambda, so the connection does not depend on
        // the loop's binding, which is gone when the chip is tapped.
        connect(chip, &QToolButton::clicked, this, [this, m = method] { selectMethod(m); });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    // The same condition as in render(), where it disables the two fields. Both places have to
    // agree, or a locked dialog would offer an input for a method that cannot be chosen.
    const bool lock = isInService(m_settings.appointmentStatus) || isServiceCompleted(m_settings.appointmentStatus);
    // A booked service offers the two prepayments, a locked one the full invoice, and the
    // remaining statuses all three chips. Each chip gets an explicit setVisible(), which
    // shownChips() relies on.
    m_chips[0]->setVisible(!isServiceOrdered(m_settings.appointmentStatus));
    m_chips[1]->setVisible(!lock);
    m_chips[2]->setVisible(!lock);
    if (lock) {
        // The effect dims the row as a whole, and setGraphicsEffect() makes the row its owner.
        auto* dim = new QGraphicsOpacityEffect(m_chipRow);
        dim->setOpacity(0.65);
        m_chipRow->setGraphicsEffect(dim);
        // Mouse events pass by the row and its children, so the remaining chip cannot be tapped,
        // yet it keeps its selected look, which a disabled button might lose.
        m_chipRow->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    column->addWidget(m_chipRow);

    column->addWidget(m_percentLabel);
    column->addWidget(m_percent);
    column->addWidget(m_fixedLabel);
    column->addWidget(m_fixed);
    m_error->setObjectName(QStringLiteral("invoiceValidation"));
    m_error->setStyleSheet(QStringLiteral("color: #D32F2F; font-size: 11pt;"));
    column->addWidget(m_error);
    // textEdited fires for the user's input and not for setText(), so filling a field from code
    // does not cause a render.
    connect(m_percent, &QLineEdit::textEdited, this, [this] { render(); });
    connect(m_fixed, &QLineEdit::textEdited, this, [this] { render(); });

    m_preview->setObjectName(QStringLiteral("invoicePreview"));
    auto* previewRow = new QHBoxLayout(m_preview);
    m_previewCaption->setObjectName(QStringLiteral("invoicePreviewCaption"));
    m_previewValue->setObjectName(QStringLiteral("invoicePreviewValue"));
    previewRow->addWidget(m_previewCaption, 1);
    previewRow->addWidget(m_previewValue);
    column->addWidget(m_preview);

    // Comes after the widgets are built because the listener calls render(), which uses them. The
    // constructor has no render() call of its own: the first one comes from the immediate
    // notification that Fire::nowAndOnChange asks for. Later changes of the order record refresh
    // the payment customer in the same way.
    m_orderSource = appointmentByIdProvider(scope, m_settings.appointmentId);
    m_subscription = m_orderSource->listen(
        [this](const std::optional<AppointmentRecord>& order) {
            m_order = order;
            render();
        },
        Fire::nowAndOnChange);
    refreshDialogActions();
}

FixedAmountInvoiceDialog::~FixedAmountInvoiceDialog() = default;

bool FixedAmountInvoiceDialog::isServiceOrdered(const std::optional<QString>& status)
{
    const QString key = statusKey(status);
    return key == QStringLiteral("scheduled") || key == QStringLiteral("үйлчилгээ захиалсан");
}

bool FixedAmountInvoiceDialog::isInService(const std::optional<QString>& status)
{
    const QString key = statusKey(status);
    return key == QStringLiteral("checked_in") || key == QStringLiteral("үйлчилгээ авч байгаа");
}

// The second literal starts with a capital, so it is lowered in the same way as the key; without
// that the comparison could never match.
bool FixedAmountInvoiceDialog::isServiceCompleted(const std::optional<QString>& status)
{
    const QString key = statusKey(status);
    return key == QStringLiteral("completed") || key == QStringLiteral("Үйлчилгээ аваад дууссан").toLower();
}

// Asks isHidden() and not isVisible(), because isVisible() is false for every child until the
// dialog itself is on screen. This way the answer is right straight after construction.
QList<QToolButton*> FixedAmountInvoiceDialog::shownChips() const
{
    QList<QToolButton*> shown;
    for (QToolButton* chip : m_chips)
        if (!chip->isHidden())
            shown.append(chip);
    return shown;
}

// A new method drops the message of the last submit, since it spoke about the other field.
// Choosing the current method again keeps the message and just redraws.
void FixedAmountInvoiceDialog::selectMethod(InvoicePaymentMethod method)
{
    if (method == m_method) {
        render();
        return;
    }
    m_method = method;
    m_validation.reset();
    render();
}

double FixedAmountInvoiceDialog::parsedPercent() const
{
    return Format::numericStringToDouble(m_percent->text().trimmed());
}

double FixedAmountInvoiceDialog::parsedFixed() const
{
    return Format::numericStringToDouble(m_fixed->text().trimmed());
}

// The amount the current input stands for, before any limit is applied. With 200000 left to
// invoice and 30 in the percent field it gives 200000 * 30 / 100 = 60000; the full invoice ignores
// both fields.
std::optional<double> FixedAmountInvoiceDialog::previewAmount() const
{
    switch (m_method) {
    case InvoicePaymentMethod::regular:
        return m_settings.uninvoicedAmount;
    case InvoicePaymentMethod::percentage:
        return m_settings.uninvoicedAmount * parsedPercent() / 100.0;
    case InvoicePaymentMethod::fixed:
        return parsedFixed();
    }
    // Reached only if m_method holds a value outside the three enumerators; previewIsValid() then
    // reads the missing amount as 0.
    return std::nullopt;
}

// Decides between the live amount and the dash in the preview, without setting a message. It
// applies the same percent and amount limits as validate(), so a limit changed in one has to be
// changed in the other.
bool FixedAmountInvoiceDialog::previewIsValid() const
{
    const double amount = previewAmount().value_or(0);
    switch (m_method) {
    case InvoicePaymentMethod::regular:
        return m_settings.uninvoicedAmount > 0;
    case InvoicePaymentMethod::percentage: {
        const double p = parsedPercent();
        return p > 0 && AmountCheck::notAbove(p, 100) && amount > 0;
    }
    case InvoicePaymentMethod::fixed:
        // The tolerance is added to the remainder, so an amount that exceeds it by a rounding
        // difference still counts as the whole remainder.
        return amount > 0 && AmountCheck::notAbove(amount, m_settings.uninvoicedAmount + kAppointmentAmountTolerance);
    }
    return false;
}

// Returns the message for the first rule the input breaks, or nothing when it passes. It stores
// nothing itself: submit() keeps the result in m_validation, so messages appear on a submit and
// not while typing.
std::optional<QString> FixedAmountInvoiceDialog::validate() const
{
    if (m_method == InvoicePaymentMethod::percentage) {
        const double p = parsedPercent();
        if (p <= 0)
            return QStringLiteral("Хувь оруулна уу");
        if (AmountCheck::above(p, 100))
            return QStringLiteral("Хувь 100-аас бага байх ёстой");
    } else if (m_method == InvoicePaymentMethod::fixed) {
        const double x = parsedFixed();
        if (x <= 0)
            return QStringLiteral("Зөв дүн оруулна уу");
        if (AmountCheck::above(x, m_settings.uninvoicedAmount + kAppointmentAmountTolerance))
            return QStringLiteral("Үлдэгдэл дүнгээс их байж болохгүй");
    }
    return std::nullopt;
}

// Gives the message kept from the last submit() and does not check the fields again; it is empty
// when that passed or the method has changed since.
QString FixedAmountInvoiceDialog::validationMessage() const
{
    return m_validation.value_or(QString());
}

QString FixedAmountInvoiceDialog::previewCaption() const
{
    return m_previewCaption->text();
}

QString FixedAmountInvoiceDialog::previewValue() const
{
    return m_previewValue->text();
}

// The full text, even when the label on screen shows a shortened one.
QString FixedAmountInvoiceDialog::paymentCustomerText() const
{
    return m_shownCustomer;
}

// Always shortens from m_shownCustomer and never from the label's own text, so a label that grows
// again gets the hidden letters back.
void FixedAmountInvoiceDialog::showCustomerText()
{
    m_customerText->setText(m_customerText->fontMetrics().elidedText(m_shownCustomer, Qt::ElideRight, m_customerText->width()));
}

// Redraws the form from the members and the two fields, and may be called at any time once the
// constructor has built the widgets. It does not touch the dialog's action button, which
// refreshDialogActions() handles.
void FixedAmountInvoiceDialog::render()
{
    // The enumerator's number serves as the chip's index, so regular, percentage and fixed must
    // stay in the order in which the chips were added.
    for (int i = 0; i < m_chipLooks.size(); ++i)
        m_chipLooks[i]->setOn(static_cast<int>(m_method) == i);
    const bool lock = isInService(m_settings.appointmentStatus) || isServiceCompleted(m_settings.appointmentStatus);
    const bool percentage = m_method == InvoicePaymentMethod::percentage;
    const bool fixed = m_method == InvoicePaymentMethod::fixed;
    m_percentLabel->setVisible(percentage);
    m_percent->setVisible(percentage);
    m_fixedLabel->setVisible(fixed);
    m_fixed->setVisible(fixed);
    m_percent->setEnabled(!m_submitting && !lock);
    m_fixed->setEnabled(!m_submitting && !lock);
    m_error->setText(m_validation.value_or(QString()));
    m_error->setVisible(m_validation.has_value());

    const bool valid = previewIsValid();
    QString caption;
    if (m_method == InvoicePaymentMethod::regular) {
        caption = QStringLiteral("Шинэ нэхэмжлэх дүн:");
    } else if (fixed || !valid) {
        caption = QStringLiteral("Урьдчилгааны дүн:");
    } else {
        const double p = parsedPercent();
        // The small margin absorbs floating-point error. 30 is shown as "30%", while 12.5 is half
        // a unit away from its rounded value and is shown with two decimals as "12.50%".
        const bool whole = std::abs(p - std::round(p)) < 1e-9;
        caption = QStringLiteral("Урьдчилгаа (") + (whole ? QString::number(qRound64(p)) : QString::number(p, 'f', 2)) + QStringLiteral("%):");
    }
    m_previewCaption->setText(caption);
    m_previewValue->setText(valid ? Format::formatCurrency(previewAmount()) : QStringLiteral("—"));
    m_previewValue->setStyleSheet(valid ? QStringLiteral("color: #0B86F9; font-weight: bold; font-size: 16px; border: none;")
                                        : QStringLiteral("color: #9E9E9E; font-size: 16px; border: none;"));
    m_preview->setStyleSheet(valid ? QStringLiteral("#invoicePreview { background: rgba(11,134,249,0.05); border: 1px solid rgba(11,134,249,0.2); border-radius: 10px; }")
                                   : QStringLiteral("#invoicePreview { background: #FAFAFA; border: 1px solid #EEEEEE; border-radius: 10px; }"));

    // The payment customer shown: the staged one, else the order's.
    QString name;
    bool present = false;
    // A staged choice hides the order's customer even when it has no name. That is the state after
    // the clear button: the hint appears although an id is staged, and the note and the blue
    // border show that a change is waiting.
    if (m_hasStaged) {
        name = m_stagedName.value_or(QString());
        present = !name.isEmpty();
    } else if (m_order) {
        // One the order names by id alone shows as the customer or its number, not blank.
        name = m_order->shownPaymentCustomerName();
        present = m_order->hasPaymentCustomer();
    }
    m_shownCustomer = present ? name : QStringLiteral("Төлбөрийн харилцагч сонгох (заавал биш)");
    m_customerText->setStyleSheet(present ? QStringLiteral("color: #1F2937; font-weight: 600;") : QStringLiteral("color: #9E9E9E;"));
    m_customerText->setToolTip(m_shownCustomer);
    showCustomerText();
    m_customerIcon->setPixmap(kitPixmap(present ? KitIcon::person : KitIcon::personAdd, present ? 0xFF0B86F9 : 0xFF9E9E9E, 20,
                                        devicePixelRatioF()));
    m_customerClear->setVisible(present);
    m_customerArrow->setVisible(!present);
    // The customer cannot be changed while one is being looked up or while submit() is running,
    // because submit() reads the staged id and clears it after the save.
    const bool canEdit = !m_submitting && !m_resolving;
    m_customerClear->setEnabled(canEdit);
    m_customerRow->setEnabled(canEdit);
    m_customerRow->setStyleSheet(QStringLiteral("#invoicePaymentCustomer { border: 1px solid %1; border-radius: 10px; }")
                                     .arg(m_hasStaged ? QStringLiteral("rgba(11,134,249,0.5)") : QStringLiteral("#E5E7EB")));
    m_customerNote->setVisible(m_hasStaged);
}

// Hands the dialog's button to the handler again. The flags are read here and not at the tap, so
// this must run after each change to them; while either is set, the action has no onTap. Without a
// handler there is no button to update.
void FixedAmountInvoiceDialog::refreshDialogActions()
{
    if (!m_settings.dialogHandler)
        return;
    DialogAction action{.label = QStringLiteral("Нэхэмжлэл үүсгэх")};
    // The callback holds a QPointer, so a tap that arrives after the dialog has been destroyed
    // does nothing.
    if (!m_submitting && !m_resolving)
        action.onTap = [self = QPointer<FixedAmountInvoiceDialog>(this)] {
            if (self)
                startDetached(self->submit(), QStringLiteral("[Appointments] invoice"));
        };
    m_settings.dialogHandler->change(QList<DialogAction>{action});
}

// Holds the choice in the dialog without saving it; submit() passes it on. A missing id or one
// below 1 raises a toast and leaves an earlier staged choice in place.
void FixedAmountInvoiceDialog::stagePaymentCustomer(std::optional<qint64> partnerId, const QString& name)
{
    if (!partnerId || *partnerId < 1) {
        toastError(QStringLiteral("Харилцагчийн мэдээлэл буруу байна"));
        return;
    }
    m_stagedId = partnerId;
    m_stagedName = name.trimmed();
    m_hasStaged = true;
    render();
}

// Clearing does not stage an empty customer: it looks up the default payment customer and stages
// that id without a name. If the lookup finds none, a toast appears and the earlier state stays.
QCoro::Task<> FixedAmountInvoiceDialog::stageClearPaymentCustomer()
{
    if (m_resolving)
        co_return;
    QPointer<FixedAmountInvoiceDialog> self(this);
    // Set before the wait, so a second tap returns at once and neither the picker nor submit() can
    // start until the id is known.
    m_resolving = true;
    refreshDialogActions();
    render();
    const std::optional<qint64> id = co_await resolveDefaultPaymentCustomerId();
    if (!self)
        co_return;
    if (id) {
        m_stagedId = id;
        // Without a name render() falls back to the hint, so the row looks empty although the
        // default customer's id will be saved.
        m_stagedName.reset();
        m_hasStaged = true;
    } else {
        toastError(QStringLiteral("Үндсэн төлбөрийн харилцагч (Tezo000) олдсонгүй"));
    }
    m_resolving = false;
    refreshDialogActions();
    render();
}

// Serves two widgets: a resize of the name label shortens the name anew and goes on to the label,
// while a left-button release on the row opens the picker and is consumed.
bool FixedAmountInvoiceDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_customerText && event->type() == QEvent::Resize)
        showCustomerText();
    if (watched == m_customerRow && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        startDetached(openPaymentCustomerPicker(), QStringLiteral("[Appointments] payment customer"));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> FixedAmountInvoiceDialog::openPaymentCustomerPicker()
{
    // An event filter sees events ahead of the widget, so the flags are tested here too and not
    // left to the row's disabled state.
    if (m_submitting || m_resolving)
        co_return;
    QPointer<FixedAmountInvoiceDialog> self(this);
    // The picker is supplied through a hook. While none is set, a placeholder screen opens in its
    // place and nothing is staged.
    const auto& pick = appointmentScreenHooks().pickPaymentCustomer;
    if (!pick) {
        if (const auto dialogs = getIt.find<DialogService>())
            dialogs->showCustomDialogBox(new UnbuiltScreen(QStringLiteral("PartnerSelectDialogContent")), QString(),
                                         {.handler = std::make_shared<DialogHandler>()});
        co_return;
    }
    const std::optional<ErpPartner> partner = co_await pick(m_scope);
    // A picker closed without a choice leaves the staged customer as it was.
    if (!self || !partner)
        co_return;
    stagePaymentCustomer(resolveCustomerId(*partner), partner->name);
}

// Runs in a fixed order: check the input, save a staged customer, create the invoice, close, then
// hand over the new ids. The settings' onSavePaymentCustomer and onCreateInvoice are called
// without a test and so have to be set; onInvoicesCreated may be empty.
QCoro::Task<> FixedAmountInvoiceDialog::submit()
{
    if (m_submitting || m_resolving)
        co_return;
    QPointer<FixedAmountInvoiceDialog> self(this);
    m_validation = validate();
    // Drawn before the early return, so a new message appears and an old one disappears even if
    // nothing is sent.
    render();
    if (m_validation)
        co_return;
    // Carries the figure of the chosen method alone; for a full invoice neither the amount nor the
    // percentage is set.
    InvoiceCreationParams params{.method = m_method};
    if (m_method == InvoicePaymentMethod::fixed)
        params.fixedAmount = parsedFixed();
    else if (m_method == InvoicePaymentMethod::percentage)
        params.percentage = parsedPercent();
    // Has to precede the first wait: it is what makes a second tap return at the top, and the
    // render below locks the fields so that they match the values already copied into params.
    m_submitting = true;
    refreshDialogActions();
    render();

    if (m_hasStaged && m_stagedId) {
        // The customer is saved first, so a failed save ends the attempt before any invoice
        // exists. The staged choice then stays, and the next tap tries it again. If the dialog is
        // closed during this wait, no invoice is made.
        const bool saved = co_await m_settings.onSavePaymentCustomer(*m_stagedId);
        if (!self)
            co_return;
        if (!saved) {
            m_submitting = false;
            refreshDialogActions();
            render();
            co_return;
        }
        // Cleared once saved, so a retry after a failed invoice does not save the customer again.
        // The row then shows what the order record holds.
        m_hasStaged = false;
        m_stagedId.reset();
        m_stagedName.reset();
    }
    // Kept here: a tap outside may close the dialog while the invoice is being made, and
    // the new invoice still goes on to its payment then.
    const auto onCreated = m_settings.onInvoicesCreated;
    const std::optional<QList<qint64>> created = co_await m_settings.onCreateInvoice(params);
    // From here the dialog may be gone while the coroutine goes on, so members are used only under
    // this test; created and onCreated live in the coroutine itself.
    if (self) {
        m_submitting = false;
        refreshDialogActions();
        render();
    }
    // No result means no invoice was made: the dialog stays open with its fields unlocked for
    // another attempt.
    if (!created)
        co_return;
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showSuccessToastMessage(QStringLiteral("Амжилттай"));
    // Closes with true before the callback runs, so whatever the callback opens does not appear on
    // top of this dialog.
    if (self)
        closeDialog(this, true);
    if (onCreated)
        onCreated(*created);
}

} // namespace zarv
