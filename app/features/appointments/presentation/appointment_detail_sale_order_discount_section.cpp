/*
 * Lets staff take an amount off the order in general, with a coupon code or with a gift card, one
 * mode at a time. The percent only helps to fill in the amount, and the amount text is what gets
 * sent, after a manager has approved it. A gift card has to be checked first, and its apply step
 * accepts only the code that was checked. Both apply paths share one runner that handles the busy
 * flag, the toasts and the refresh, and the widgets are brought in line with the state by a single
 * redraw. Requests may outlive the section, so guarded pointers are tested after the waits.
 */
#include "features/appointments/presentation/appointment_detail_sale_order_discount_section.h"

#include "backend/domain/appointment_company.h"
#include "features/appointments/data/appointment_repository.h"
#include "features/appointments/domain/amount_checks.h"
#include "features/appointments/domain/appointment_providers.h"
#include "features/appointments/domain/thousands_grouped_decimal_input_formatter.h"
#include "foundation/log/shown_failure.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/busy_spinner.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/manager_auth_dialog.h"
#include "kit/overlay/toast_service.h"
#include "utilities/format.h"
#include "utilities/qir_utils.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zarv {

namespace {

constexpr QRgb kSelected = 0xFF3B82F6;
constexpr QRgb kGreen = 0xFF16A34A;
constexpr QRgb kRed = 0xFFEF4444;

// QColor::name() gives the #rrggbb form, so the alpha byte is dropped: 0xFF3B82F6 becomes
// "#3b82f6". A translucent colour would come out opaque.
QString css(QRgb colour)
{
    return QColor::fromRgba(colour).name();
}

void toastError(const QString& text)
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(text);
}

void toastSuccess(const QString& text)
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showSuccessToastMessage(text);
}

/// The formatters of the amount fields (8 decimals) and of the percent field (2).
const ThousandsGroupedDecimalInputFormatter& amountFormatter()
{
    // Being static, the formatter lives until the program ends. The input fields keep a reference
    // to it in their callbacks, so a local object would leave them dangling.
    static const ThousandsGroupedDecimalInputFormatter formatter(8, QStringLiteral("en_US"));
    return formatter;
}
const ThousandsGroupedDecimalInputFormatter& percentFormatter()
{
    static const ThousandsGroupedDecimalInputFormatter formatter(2, QStringLiteral("en_US"));
    return formatter;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 12px;"));
    return label;
}

QLabel* value(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

/// A row with the grey label at the left and `value` at the right.
QWidget* pricingRow(const QString& label, QLabel* value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->addWidget(caption(label, row));
    line->addStretch(1);
    // The label was created under another parent. From here the row owns it, so hiding the row
    // hides the value with its caption.
    value->setParent(row);
    line->addWidget(value);
    return row;
}

// Each call replaces the label's whole style sheet, so colour, size and weight have to be given
// together. No colour means the dark default text colour.
void setValueLook(QLabel* label, std::optional<QRgb> colour, bool bold = false, int size = 13)
{
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3;")
                             .arg(css(colour.value_or(0xFF1F2937)), QString::number(size), bold ? QStringLiteral("bold") : QStringLiteral("normal")));
}

QFrame* divider(QWidget* parent, Qt::Orientation orientation = Qt::Horizontal)
{
    auto* line = new QFrame(parent);
    line->setStyleSheet(QStringLiteral("background: #E5E7EB; border: none;"));
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

/// A progress ring in place of the button's label (and icon) while `busy`.
void showBusy(QPushButton* button, bool busy)
{
    // The spinner child itself is the record of the busy state; no separate flag is kept on the
    // button.
    auto* spinner = button->findChild<BusySpinner*>();
    // The redraw calls this each time, so a repeated state must do nothing. Without this return, a
    // second busy call would store the already emptied text and icon as the idle ones, and the
    // label would be lost.
    if (busy == (spinner != nullptr))
        return;
    if (!busy) {
        // Deleted at once and not later, so that the next findChild() no longer finds it and the
        // button counts as idle.
        delete spinner;
        button->setText(button->property("idleText").toString());
        button->setIcon(button->property("idleIcon").value<QIcon>());
        return;
    }
    button->setProperty("idleText", button->text());
    button->setProperty("idleIcon", button->icon());
    button->setText(QString());
    button->setIcon(QIcon());
    spinner = new BusySpinner(SpinnerKind::circular, 0xFFFFFFFF, 20, button);
    spinner->setStrokeWidth(2);
    // Centres the 20 px ring by hand, since the button has no layout. For the 96 by 40 check
    // button that gives x = (96 - 20) / 2 = 38 and y = 10.
    spinner->move((button->width() - 20) / 2, (button->height() - 20) / 2);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    spinner->show();
}

QPushButton* actionButton(const QString& name, const QString& text, KitIcon icon, QWidget* parent)
{
    auto* button = new QPushButton(kitIcon(icon, 0xFFFFFFFF), text, parent);
    button->setObjectName(name);
    button->setProperty("qirButtonStyle", QStringLiteral("main"));
    button->setFixedHeight(44);
    button->setIconSize(QSize(20, 20));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The repository is taken from the scope once, and the scope itself is not stored. The four text
// controllers are children of the section and are created before the body runs, because the build
// methods hand them to the fields.
AppointmentDetailSaleOrderDiscountSection::AppointmentDetailSaleOrderDiscountSection(ProviderScope& scope,
                                                                                     AppointmentDiscountSectionInputs inputs,
                                                                                     QWidget* parent)
    : QWidget(parent)
    , m_repository(scope.read(appointmentRepositoryProvider).repository)
    , m_inputs(std::move(inputs))
    , m_percentText(new TextController(QString(), this))
    , m_amountText(new TextController(QString(), this))
    , m_couponText(new TextController(QString(), this))
    , m_giftCodeText(new TextController(QString(), this))
{
    setObjectName(QStringLiteral("AppointmentDetailSaleOrderDiscountSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Хөнгөлөлт бодох"), this);
    title->setObjectName(QStringLiteral("discountSectionTitle"));
    title->setStyleSheet(QStringLiteral("color: #1F2937; font-size: 15px; font-weight: bold;"));
    column->addWidget(title);

    // The card must exist before the build methods below run, since they use it as the parent of
    // what they create.
    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("discountCard"));
    m_card->setStyleSheet(QStringLiteral("#discountCard { background: white; border: 1px solid #E5E7EB; border-radius: 12px; }"));
    column->addWidget(m_card);
    auto* inside = new QVBoxLayout(m_card);
    inside->setContentsMargins(14, 12, 14, 12);
    inside->setSpacing(10);

    m_totalValue = value(QStringLiteral("discountTotalValue"), m_card);
    setValueLook(m_totalValue, std::nullopt, true, 14);
    inside->addWidget(pricingRow(QStringLiteral("Нийт дүн"), m_totalValue, m_card));
    inside->addWidget(buildSegments());
    m_generalFields = buildGeneralFields();
    m_couponFields = buildCouponFields();
    m_giftBlock = buildGiftCardBlock();
    inside->addWidget(m_generalFields);
    inside->addWidget(m_couponFields);
    inside->addWidget(m_giftBlock);

    m_applyButton = actionButton(QStringLiteral("discountApplyButton"), QStringLiteral("Хөнгөлөлт бодох"), KitIcon::calculator, m_card);
    connect(m_applyButton, &QPushButton::clicked, this, [this] { startDetached(applyDiscount(), QStringLiteral("[Appointments] discount")); });
    inside->addWidget(m_applyButton);
    m_giftApplyButton = actionButton(QStringLiteral("giftCardApplyButton"), QStringLiteral("Ашиглах"), KitIcon::gift, m_card);
    connect(m_giftApplyButton, &QPushButton::clicked, this,
            [this] { startDetached(applyGiftCard(), QStringLiteral("[Appointments] gift card apply")); });
    inside->addWidget(m_giftApplyButton);

    inside->addWidget(divider(m_card));
    m_payableValue = value(QStringLiteral("discountPayableValue"), m_card);
    inside->addWidget(pricingRow(QStringLiteral("Төлөх дүн"), m_payableValue, m_card));

    m_lockNote = new QLabel(m_card);
    m_lockNote->setObjectName(QStringLiteral("discountLockNote"));
    m_lockNote->setWordWrap(true);
    m_lockNote->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 12px; font-style: italic;"));
    inside->addWidget(m_lockNote);

    column->addStretch(1);

    // The card takes ownership of the effect. It is created once and later only switched on or
    // off, so locking never has to rebuild anything.
    m_dim = new QGraphicsOpacityEffect(m_card);
    m_dim->setOpacity(0.55);
    m_card->setGraphicsEffect(m_dim);
    // Comes last because the redraw touches the widgets of all three modes, both action buttons,
    // the lock note and the dimming effect without null tests.
    render();
}

AppointmentDetailSaleOrderDiscountSection::~AppointmentDetailSaleOrderDiscountSection() = default;

QFrame* AppointmentDetailSaleOrderDiscountSection::buildSegments()
{
    auto* bar = new QFrame(m_card);
    bar->setObjectName(QStringLiteral("discountModeSelector"));
    bar->setStyleSheet(QStringLiteral("#discountModeSelector { border: 1px solid #E5E7EB; border-radius: 8px; }"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    // The position in this list is compared with the numeric value of the mode when the segments
    // are drawn, so the order here has to match the order of the enum. The names list below runs
    // in the same order.
    const QList<std::pair<Mode, QString>> modes{{Mode::general, QStringLiteral("Нийтлэг %")},
                                                {Mode::coupon, QStringLiteral("Coupon код")},
                                                {Mode::giftCard, QStringLiteral("Бэлгийн карт")}};
    const QStringList names{QStringLiteral("discountModeGeneral"), QStringLiteral("discountModeCoupon"), QStringLiteral("discountModeGiftCard")};
    for (const auto& [mode, label] : modes) {
        if (!m_segments.isEmpty())
            row->addWidget(divider(bar, Qt::Vertical));
        auto* segment = new QPushButton(label, bar);
        // The count of segments made so far is the index of the current one: on the second pass it
        // is 1, which picks "discountModeCoupon". The append at the end of the loop moves it on.
        segment->setObjectName(names[m_segments.size()]);
        segment->setFixedHeight(36);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segment->setCursor(Qt::PointingHandCursor);
        connect(segment, &QPushButton::clicked, this, [this, m = mode] { selectMode(m); });
        row->addWidget(segment, 1);
        m_segments.append(segment);
    }
    return bar;
}

// A number of decimals equal to 2 picks the percent formatter, and any other value the 8-decimal
// amount formatter. The field starts as a child of the card, and the callers move it into their
// own box.
QirInputField* AppointmentDetailSaleOrderDiscountSection::numberField(TextController* text, const QString& hint, int decimals,
                                                                       std::function<void(const QString&)> onChanged)
{
    const ThousandsGroupedDecimalInputFormatter& formatter = decimals == 2 ? percentFormatter() : amountFormatter();
    // The field is known once made; the text the formatter gave is shown with the cursor at
    // its end.
    auto made = std::make_shared<QPointer<QirInputField>>();
    auto* field = new QirInputField({.controller = text,
                                     .height = 40,
                                     .hint = hint,
                                     .borderType = BorderType::full,
                                     .radius = 8,
                                     .onChanged =
                                         [made, onChanged = std::move(onChanged)](const QString& now) {
                                             // Formatting can change the length of the text, for
                                             // instance by a grouping separator, so the cursor is
                                             // put at the end before the caller's handler runs.
                                             // The guarded pointer covers a field that is not
                                             // assigned yet or already gone.
                                             if (QirInputField* edited = *made; edited && edited->lineEdit())
                                                 edited->lineEdit()->setCursorPosition(int(edited->lineEdit()->text().size()));
                                             if (onChanged)
                                                 onChanged(now);
                                         },
                                     .inputFormatters = {[&formatter](const QString& before, const QString& after) {
                                         return formatter.formatEditUpdate(before, after);
                                     }},
                                     .required = false,
                                     .keyboardType = KeyboardType::number},
                                    m_card);
    *made = field;
    return field;
}

// The two fields are wired to handlers that write into each other's text. The sync flags in those
// handlers stop a change from bouncing back and forth.
QWidget* AppointmentDetailSaleOrderDiscountSection::buildGeneralFields()
{
    auto* box = new QWidget(m_card);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_percentField = numberField(m_percentText, QStringLiteral("0"), 2, [this](const QString& text) { onPercentChanged(text); });
    m_percentField->setObjectName(QStringLiteral("discountPercentField"));
    m_amountField = numberField(m_amountText, QStringLiteral("0"), 8, [this](const QString& text) { onAmountChanged(text); });
    m_amountField->setObjectName(QStringLiteral("discountAmountField"));
    for (const auto& [label, field] : {std::pair{QStringLiteral("Хөнгөлөлт (%)"), m_percentField}, std::pair{QStringLiteral("Хөнгөлөлт"), m_amountField}}) {
        auto* half = new QVBoxLayout;
        half->setSpacing(4);
        half->addWidget(caption(label, box));
        field->setParent(box);
        half->addWidget(field);
        row->addLayout(half, 1);
    }
    column->addLayout(row);
    m_zeroTotalNote = new QLabel(QStringLiteral("Хөнгөлөлт тооцохын тулд захиалгын нийт дүн 0-ээс их байх ёстой"), box);
    m_zeroTotalNote->setObjectName(QStringLiteral("discountZeroTotalNote"));
    m_zeroTotalNote->setWordWrap(true);
    m_zeroTotalNote->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(css(kRed)));
    column->addWidget(m_zeroTotalNote);
    return box;
}

// The coupon code and the amount are separate inputs: the code does not determine the amount,
// which has to be typed and is checked like a general discount.
QWidget* AppointmentDetailSaleOrderDiscountSection::buildCouponFields()
{
    auto* box = new QWidget(m_card);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(caption(QStringLiteral("Coupon код"), box));
    m_couponField = new QirInputField({.controller = m_couponText,
                                       .height = 40,
                                       .hint = QStringLiteral("Coupon код"),
                                       .borderType = BorderType::full,
                                       .radius = 8,
                                       .required = false},
                                      box);
    m_couponField->setObjectName(QStringLiteral("discountCouponField"));
    connect(m_couponText, &TextController::changed, this, [this] { render(); });
    column->addWidget(m_couponField);
    column->addSpacing(4);
    column->addWidget(caption(QStringLiteral("Хөнгөлөлт"), box));
    // The amount of the coupon: the same text as the general amount, without the percent.
    m_couponAmountField = numberField(m_amountText, QStringLiteral("0"), 8, [this](const QString&) { render(); });
    m_couponAmountField->setObjectName(QStringLiteral("discountCouponAmountField"));
    m_couponAmountField->setParent(box);
    column->addWidget(m_couponAmountField);
    return box;
}

// The rows of a check's result are built once, empty, and the redraw fills and shows them. The
// reward part and the discount row have containers of their own, so each can be hidden separately
// while the total box stays.
QWidget* AppointmentDetailSaleOrderDiscountSection::buildGiftCardBlock()
{
    auto* box = new QWidget(m_card);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* heading = new QLabel(QStringLiteral("Бэлгийн карт"), box);
    heading->setStyleSheet(QStringLiteral("color: #1F2937; font-size: 13px; font-weight: bold;"));
    column->addWidget(heading);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_giftCodeField = new QirInputField({.controller = m_giftCodeText,
                                         .height = 40,
                                         .hint = QStringLiteral("Код оруулах"),
                                         .borderType = BorderType::full,
                                         .radius = 8,
                                         .onChanged = [this](const QString&) { onGiftCodeChanged(); },
                                         .required = false},
                                        box);
    m_giftCodeField->setObjectName(QStringLiteral("giftCardCodeField"));
    row->addWidget(m_giftCodeField, 1);
    m_giftCheckButton = new QPushButton(QStringLiteral("Шалгах"), box);
    m_giftCheckButton->setObjectName(QStringLiteral("giftCardCheckButton"));
    m_giftCheckButton->setProperty("qirButtonStyle", QStringLiteral("main"));
    m_giftCheckButton->setFixedSize(96, 40);
    m_giftCheckButton->setCursor(Qt::PointingHandCursor);
    connect(m_giftCheckButton, &QPushButton::clicked, this,
            [this] { startDetached(previewGiftCard(), QStringLiteral("[Appointments] gift card preview")); });
    row->addWidget(m_giftCheckButton);
    column->addLayout(row);

    m_giftMessageLabel = new QLabel(box);
    m_giftMessageLabel->setObjectName(QStringLiteral("giftCardMessage"));
    m_giftMessageLabel->setWordWrap(true);
    m_giftMessageLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(css(kRed)));
    column->addWidget(m_giftMessageLabel);

    m_giftPreviewRows = new QWidget(box);
    auto* rows = new QVBoxLayout(m_giftPreviewRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    rows->addWidget(divider(m_giftPreviewRows));
    m_giftDiscountValue = value(QStringLiteral("giftCardDiscountValue"), m_giftPreviewRows);
    setValueLook(m_giftDiscountValue, kGreen);
    m_giftDiscountRow = pricingRow(QStringLiteral("Хөнгөлөлт"), m_giftDiscountValue, m_giftPreviewRows);
    rows->addWidget(m_giftDiscountRow);
    m_giftRewardRows = new QWidget(m_giftPreviewRows);
    auto* reward = new QVBoxLayout(m_giftRewardRows);
    reward->setContentsMargins(0, 0, 0, 0);
    reward->setSpacing(4);
    reward->addWidget(divider(m_giftRewardRows));
    m_giftUndiscountedValue = value(QStringLiteral("giftCardUndiscountedValue"), m_giftRewardRows);
    setValueLook(m_giftUndiscountedValue, std::nullopt);
    reward->addWidget(pricingRow(QStringLiteral("Дүн (хөнгөлөлтгүй)"), m_giftUndiscountedValue, m_giftRewardRows));
    m_giftRewardValue = value(QStringLiteral("giftCardRewardValue"), m_giftRewardRows);
    setValueLook(m_giftRewardValue, kGreen);
    reward->addWidget(pricingRow(QStringLiteral("Бэлгийн карт"), m_giftRewardValue, m_giftRewardRows));
    rows->addWidget(m_giftRewardRows);

    auto* green = new QFrame(m_giftPreviewRows);
    green->setObjectName(QStringLiteral("giftCardTotalBox"));
    green->setStyleSheet(QStringLiteral("#giftCardTotalBox { background: rgba(22, 163, 74, 20); border: 1px solid rgba(22, 163, 74, 60);"
                                        " border-radius: 8px; }"));
    auto* greenRow = new QHBoxLayout(green);
    greenRow->setContentsMargins(12, 8, 12, 8);
    auto* greenCaption = new QLabel(QStringLiteral("Нийт дүн"), green);
    greenCaption->setStyleSheet(QStringLiteral("color: #1F2937; font-size: 13px; border: none; background: transparent;"));
    greenRow->addWidget(greenCaption);
    greenRow->addStretch(1);
    m_giftTotalValue = value(QStringLiteral("giftCardTotalValue"), green);
    m_giftTotalValue->setStyleSheet(
        QStringLiteral("color: %1; font-size: 18px; font-weight: bold; border: none; background: transparent;").arg(css(kGreen)));
    greenRow->addWidget(m_giftTotalValue);
    rows->addWidget(green);
    column->addWidget(m_giftPreviewRows);
    return box;
}

// Typed texts and a gift card preview are kept when the order changes. Later checks and requests
// read the new order, so the limit for the discount follows its new total.
void AppointmentDetailSaleOrderDiscountSection::setAppointment(const AppointmentRecord& appointment)
{
    m_inputs.appointment = appointment;
    render();
}

void AppointmentDetailSaleOrderDiscountSection::setLocked(bool locked)
{
    m_inputs.locked = locked;
    render();
}

void AppointmentDetailSaleOrderDiscountSection::selectMode(Mode mode)
{
    if (m_inputs.locked)
        return;
    // The new mode is set before the texts are cleared. If clearing the percent reports a change,
    // onPercentChanged() then leaves at its mode check and does not wipe the amount, which is
    // meant to carry over from general to coupon.
    m_mode = mode;
    m_syncingFromAmount = false;
    m_syncingFromPercent = false;
    if (mode == Mode::coupon || mode == Mode::giftCard)
        m_percentText->clear();
    // Only the gift card mode drops the amount. An amount of 5000 typed in the general mode is
    // still there in the coupon mode, but not after a visit to the gift card.
    if (mode == Mode::giftCard)
        m_amountText->clear();
    render();
}

// ---- The percent and the amount, kept in step ---------------------------------------------------

void AppointmentDetailSaleOrderDiscountSection::onAmountChanged(const QString& text)
{
    // The percent handler is writing the amount right now. Working the percent out again from the
    // rounded amount would overwrite what the user is typing.
    if (m_syncingFromPercent)
        return;
    // The amount text is shared with the coupon field, where no percent applies, so only the
    // redraw is needed.
    if (m_mode == Mode::coupon) {
        render();
        return;
    }
    m_syncingFromAmount = true;
    const QString raw = ThousandsGroupedDecimalInputFormatter::stripThousandsGrouping(text);
    bool ok = false;
    const double amount = raw.toDouble(&ok);
    if (raw.isEmpty()) {
        // An emptied amount empties the percent too, while a lone "." or text that is no number
        // leaves it as it is, so a number in the middle of being typed does not disturb the other
        // field.
        m_percentText->clear();
        render();
    } else if (raw != QLatin1String(".") && ok && AmountCheck::above(total(), 0)) {
        // The branch needs a total above 0, which rules out a division by zero and keeps the
        // bounds of the clamp in order. With a total of 200000, an amount of 50000 gives 25
        // percent; 300000 is first held to 200000 and gives 100.
        const double percent = std::min(std::clamp(amount, 0.0, total()) / total() * 100, 100.0);
        const QString shown = Format::groupedPercentForField(percent);
        // Writes only on a real difference, which spares the percent field a needless update.
        if (shown != m_percentText->text())
            m_percentText->setText(shown);
        render();
    }
    m_syncingFromAmount = false;
}

void AppointmentDetailSaleOrderDiscountSection::onPercentChanged(const QString& text)
{
    // Leaves when the amount handler is the one writing the percent, or when another mode is on,
    // so clearing the percent on a mode change cannot touch the amount.
    if (m_syncingFromAmount || m_mode != Mode::general)
        return;
    m_syncingFromPercent = true;
    bool ok = false;
    double percent = text.trimmed().toDouble(&ok);
    // Text that does not parse counts as 0, so emptying the percent also empties the amount.
    if (!ok)
        percent = 0;
    // With a total of 200000, 25 percent gives 50000. The percent is not capped here: 150 gives
    // 300000, which applyDiscount() then refuses as more than the total.
    const double amount = total() * percent / 100;
    // A result of 0.0001 or less, as with a zero total or zero percent, leaves the field empty
    // instead of showing a zero.
    if (amount > 0.0001)
        m_amountText->setText(Format::groupedAmountForField(amount));
    else
        m_amountText->clear();
    m_syncingFromPercent = false;
    render();
}

std::optional<double> AppointmentDetailSaleOrderDiscountSection::valueForRequest() const
{
    const QString raw = ThousandsGroupedDecimalInputFormatter::stripThousandsGrouping(m_amountText->text());
    bool ok = false;
    const double amount = raw.toDouble(&ok);
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // amounts.
    if (raw.isEmpty() || raw == QLatin1String(".") || !ok || !(amount > 0))
        return std::nullopt;
    return amount;
}

// ---- The discount ------------------------------------------------------------------------------

QCoro::Task<> AppointmentDetailSaleOrderDiscountSection::applyDiscount()
{
    // The button is hidden or disabled in these cases. The test here also covers calls that do not
    // come from the button.
    if (m_mode == Mode::giftCard || m_inputs.locked || m_applyingDiscount)
        co_return;
    const std::optional<qint64> orderId = m_inputs.appointment.parsedOrderId();
    if (!orderId) {
        toastError(QStringLiteral("Захиалгын ID олдсонгүй"));
        co_return;
    }
    // Read from the amount text in both modes, never from the percent, and fixed before the
    // manager dialog opens. What is sent later is this value.
    const std::optional<double> amount = valueForRequest();
    if (!amount) {
        toastError(QStringLiteral("Дүн 0-ээс их байх ёстой"));
        co_return;
    }
    // The amount handler caps only the percent it shows, not the typed amount, so the limit is
    // enforced here: 90000 on a total of 80000 stops before a manager is asked.
    if (AmountCheck::above(*amount, total())) {
        toastError(QStringLiteral("Хөнгөлөлт нийт дүнгээс (") + Format::formatCurrency(total()) + QStringLiteral(") их байж болохгүй"));
        co_return;
    }
    // The section may be closed while the manager dialog is open, so nothing of it may be read
    // after that wait until this pointer has been tested.
    QPointer<AppointmentDetailSaleOrderDiscountSection> self(this);
    // Any amount off the order, under a coupon code as well, is a manager's decision.
    const bool approved = co_await showManagerAuthDialog();
    if (!self || !approved)
        co_return;
    // The coupon code travels to the repository as the reason of the discount. A blank code is not
    // refused.
    const QString reason = m_mode == Mode::coupon ? m_couponText->text().trimmed() : QString();
    const std::shared_ptr<AppointmentRepository> repository = m_repository;
    // The request captures its values and a shared repository but not the section, so it can
    // finish even if the section is destroyed meanwhile. The success step does capture the section
    // and is called only after runApply() has seen that it still exists.
    auto applying = runApply(
        &AppointmentDetailSaleOrderDiscountSection::m_applyingDiscount,
        [repository, orderId = *orderId, amount = *amount, reason]() -> QCoro::Task<ApplyOutcome> {
            auto asking = repository->applyDiscount(resolveAppointmentCompanyId(), orderId, amount, reason);
            const SaleOrderDiscountResult result = co_await std::move(asking);
            if (!result.ok)
                co_return ApplyOutcome{.ok = false, .text = result.message.value_or(QStringLiteral("Хөнгөлөлт амжилтгүй"))};
            // The success text names the new order total when the reply carries one, and otherwise
            // only says that the discount was applied.
            co_return ApplyOutcome{.ok = true,
                                   .text = result.amountTotal ? QStringLiteral("Захиалгын дүн: ") + QirUtils::currency(*result.amountTotal)
                                                              : QStringLiteral("Хөнгөлөлт бодогдлоо")};
        },
        [this] {
            m_percentText->clear();
            m_amountText->clear();
            m_couponText->clear();
        });
    co_await std::move(applying);
}

// Both apply actions go through here and pass the member flag to raise. The callables are taken by
// value on purpose: the request is a lambda coroutine whose captures live in the function object,
// and the copy in this coroutine's frame keeps them alive while it is awaited.
QCoro::Task<> AppointmentDetailSaleOrderDiscountSection::runApply(bool AppointmentDetailSaleOrderDiscountSection::*busy,
                                                                  std::function<QCoro::Task<ApplyOutcome>()> request,
                                                                  std::function<void()> onSuccess)
{
    QPointer<AppointmentDetailSaleOrderDiscountSection> self(this);
    // Raised and drawn before the request starts, so the button is already disabled when control
    // returns to the event loop and a second click cannot send the request again.
    this->*busy = true;
    render();
    try {
        auto asking = request();
        const ApplyOutcome outcome = co_await std::move(asking);
        // If the section went away during the request, neither a toast nor the success step
        // follows, although the request itself may have succeeded.
        if (!self)
            co_return;
        if (!outcome.ok) {
            toastError(outcome.text);
        } else {
            toastSuccess(outcome.text);
            // The inputs are cleared before the refresh, since the section may no longer exist
            // once the refresh returns.
            onSuccess();
            // Kept here: the refresh may close the dialog, and this section with it.
            if (const auto refresh = m_inputs.refreshAndClose) {
                auto refreshing = refresh();
                co_await std::move(refreshing);
            }
        }
    } catch (...) {
        // Called inside the handler, while the exception is still the current one, and before the
        // test of the pointer, so it runs even when there is no section left to show a toast for.
        const QString shown = shownFailure(QStringLiteral("[Appointments] the discount was not applied"), failedSentence());
        if (self)
            toastError(shown);
    }
    if (!self)
        co_return;
    // Reached after success, refusal and exception alike, so the flag cannot stay raised on a
    // living section. The redraw after it also shows what the success step cleared.
    self->*busy = false;
    render();
}

// ---- The gift card -----------------------------------------------------------------------------

void AppointmentDetailSaleOrderDiscountSection::onGiftCodeChanged()
{
    // A preview belongs to the code it was asked for. Any edit of the code drops it together with
    // an old message, which disables the apply button until the next check.
    if (m_giftPreview || m_giftMessage)
        clearGiftPreview();
    render();
}

// The four values describe one check and are reset together. There is no redraw here, so the
// caller has to see to it.
void AppointmentDetailSaleOrderDiscountSection::clearGiftPreview()
{
    m_giftPreview.reset();
    m_giftMessage.reset();
    m_previewDiscount = 0;
    m_previewedCode.reset();
}

QCoro::Task<> AppointmentDetailSaleOrderDiscountSection::previewGiftCard()
{
    if (m_inputs.locked || m_checkingGiftCard)
        co_return;
    // Trimmed the same way as in applyGiftCard(), so spaces around the code do not make a checked
    // code look different.
    const QString code = m_giftCodeText->text().trimmed();
    // A copy, because setAppointment() may replace the order while the request is under way. The
    // request keeps working on the version that was checked here.
    const AppointmentRecord order = m_inputs.appointment;
    std::optional<QString> refusal;
    if (code.isEmpty())
        refusal = QStringLiteral("Бэлгийн картын код оруулна уу");
    else if (order.partnerId <= 0)
        refusal = QStringLiteral("Харилцагч сонгогдсонгүй");
    else if (appointmentOrderLinesToUpsertPayload(order.orderLines).empty())
        refusal = QStringLiteral("Захиалгын мөр олдсонгүй");
    // Refusals of a check appear in the message line under the code, not as a toast, and no
    // request is sent. The payload test turns away an order that has no lines to send.
    if (refusal) {
        m_giftMessage = refusal;
        render();
        co_return;
    }
    // The previous preview is dropped before the request, so the apply button is disabled and no
    // old totals are shown while the new answer is awaited. The code field is disabled as well,
    // which keeps the code unchanged during the check.
    m_checkingGiftCard = true;
    m_giftMessage.reset();
    m_giftPreview.reset();
    m_previewDiscount = 0;
    render();
    QPointer<AppointmentDetailSaleOrderDiscountSection> self(this);
    const std::shared_ptr<AppointmentRepository> repository = m_repository;
    GiftCardPreviewReading reading;
    try {
        auto asking = repository->previewGiftCard(order, resolveAppointmentCompanyId(), code);
        reading = co_await std::move(asking);
    } catch (...) {
        // A failure is turned into a reading that has a message but no preview, so it takes the
        // same path below as a refusal in the reply and the busy flag is still lowered.
        reading = {.message = shownFailure(QStringLiteral("[Appointments] the gift card preview failed"), networkFailedSentence())};
    }
    if (!self)
        co_return;
    if (reading.preview) {
        m_giftPreview = reading.preview;
        m_previewDiscount = reading.amountDiscount;
        // The code is stored only with a successful preview; applyGiftCard() compares against it.
        m_previewedCode = code;
    } else {
        m_giftMessage = reading.message;
    }
    m_checkingGiftCard = false;
    render();
}

QCoro::Task<> AppointmentDetailSaleOrderDiscountSection::applyGiftCard()
{
    // Without a preview this ends silently, since the button is disabled in that state. The
    // refusals further down do show a toast.
    if (m_inputs.locked || m_applyingGiftCard || !m_giftPreview)
        co_return;
    const AppointmentRecord order = m_inputs.appointment;
    const std::optional<qint64> orderId = order.parsedOrderId();
    const QString code = m_giftCodeText->text().trimmed();
    // The order and its lines may have changed since the check, so the conditions are tested again
    // on the current order. Comparing the codes ensures that the card applied is the one whose
    // totals were shown; a missing stored code compares unequal to any text.
    std::optional<QString> refusal;
    if (!orderId)
        refusal = QStringLiteral("Захиалгын ID олдсонгүй");
    else if (code.isEmpty())
        refusal = QStringLiteral("Бэлгийн картын код оруулна уу");
    else if (!m_giftPreview || m_previewedCode != code)
        refusal = QStringLiteral("Эхлээд «Шалгах» дарна уу");
    else if (order.partnerId <= 0)
        refusal = QStringLiteral("Харилцагч сонгогдсонгүй");
    else if (appointmentOrderLinesToUpsertPayload(order.orderLines).empty())
        refusal = QStringLiteral("Захиалгын мөр олдсонгүй");
    if (refusal) {
        toastError(*refusal);
        co_return;
    }
    const std::shared_ptr<AppointmentRepository> repository = m_repository;
    auto applying = runApply(
        &AppointmentDetailSaleOrderDiscountSection::m_applyingGiftCard,
        [repository, order, code, orderId = *orderId]() -> QCoro::Task<ApplyOutcome> {
            auto asking = repository->applyGiftCard(order, resolveAppointmentCompanyId(), code, orderId);
            const CancelOrderResult result = co_await std::move(asking);
            if (!result.ok)
                co_return ApplyOutcome{.ok = false, .text = result.message.value_or(QStringLiteral("Бэлгийн карт ашиглах амжилтгүй"))};
            co_return ApplyOutcome{.ok = true, .text = QStringLiteral("Бэлгийн карт захиалгад орлоо")};
        },
        [this] {
            // The preview is cleared explicitly and not left to the field's change handler. The
            // redraw follows at the end of runApply().
            m_giftCodeText->clear();
            clearGiftPreview();
        });
    co_await std::move(applying);
}

// ---- Drawing ---------------------------------------------------------------------------------------

void AppointmentDetailSaleOrderDiscountSection::render()
{
    // Brings the widgets in line with the current state without asking for anything or changing
    // the inputs. It can therefore be called after any change and as often as needed, provided the
    // constructor has built the widgets.
    const bool enabled = !m_inputs.locked;
    const AppointmentRecord& order = m_inputs.appointment;
    m_totalValue->setText(order.totalAmount);

    for (int i = 0; i < m_segments.size(); ++i) {
        // Relies on the segments having been added in the order of the enum's values.
        const bool selected = i == int(m_mode);
        m_segments[i]->setEnabled(enabled);
        m_segments[i]->setStyleSheet(
            QStringLiteral("QPushButton { border: none; border-radius: 6px; background: %1; color: %2; font-weight: %3;"
                           " min-width: 0px; padding: 0px 6px; }")
                .arg(selected ? css(kSelected) : QStringLiteral("transparent"), selected ? QStringLiteral("white") : QStringLiteral("#374151"),
                     selected ? QStringLiteral("bold") : QStringLiteral("normal")));
    }

    m_generalFields->setVisible(m_mode == Mode::general);
    m_couponFields->setVisible(m_mode == Mode::coupon);
    m_giftBlock->setVisible(m_mode == Mode::giftCard);

    m_percentField->setEnabled(enabled);
    // A percent of nothing cannot be worked out, so the general amount is closed while the order
    // total is not above 0. The note below explains this to the user.
    m_amountField->setEnabled(enabled && AmountCheck::above(total(), 0));
    m_zeroTotalNote->setVisible(AmountCheck::notAbove(total(), 0.001));
    m_couponField->setEnabled(enabled);
    // The coupon amount is not tied to the total here; an amount above it is refused in
    // applyDiscount().
    m_couponAmountField->setEnabled(enabled);

    m_giftCodeField->setEnabled(enabled && !m_checkingGiftCard);
    m_giftCheckButton->setEnabled(enabled && !m_checkingGiftCard);
    showBusy(m_giftCheckButton, m_checkingGiftCard);
    m_giftMessageLabel->setVisible(m_giftMessage.has_value());
    m_giftMessageLabel->setText(m_giftMessage.value_or(QString()));
    m_giftPreviewRows->setVisible(m_giftPreview.has_value());
    if (m_giftPreview) {
        // Tiny or zero amounts hide their row, so a card that gives no discount does not show
        // "-0".
        m_giftDiscountRow->setVisible(AmountCheck::above(m_previewDiscount, 0.01));
        m_giftDiscountValue->setText(QStringLiteral("-") + Format::formatCurrency(m_previewDiscount));
        m_giftRewardRows->setVisible(AmountCheck::above(m_giftPreview->rewardAmount, 0.01));
        // The preview's total already has the card taken off, so the reward is added back for the
        // undiscounted figure: a total of 70000 with a reward of 30000 shows 100000, -30000 and
        // 70000.
        m_giftUndiscountedValue->setText(Format::formatCurrency(m_giftPreview->amountTotal + m_giftPreview->rewardAmount));
        m_giftRewardValue->setText(QStringLiteral("-") + Format::formatCurrency(m_giftPreview->rewardAmount));
        m_giftTotalValue->setText(Format::formatCurrency(m_giftPreview->amountTotal));
    }

    m_applyButton->setVisible(m_mode != Mode::giftCard);
    m_applyButton->setEnabled(enabled && !m_applyingDiscount);
    showBusy(m_applyButton, m_applyingDiscount);
    m_giftApplyButton->setVisible(m_mode == Mode::giftCard);
    // The button needs a preview, so editing the code, which drops the preview, disables it at
    // once.
    m_giftApplyButton->setEnabled(enabled && !m_applyingGiftCard && m_giftPreview.has_value());
    showBusy(m_giftApplyButton, m_applyingGiftCard);

    // A preview is kept when the mode changes but counts only in the gift card mode. In the other
    // modes the payable amount goes back to the order's own total in the default colour.
    const bool previewed = m_mode == Mode::giftCard && m_giftPreview;
    m_payableValue->setText(previewed ? Format::formatCurrency(m_giftPreview->amountTotal) : order.totalAmount);
    setValueLook(m_payableValue, previewed ? std::optional<QRgb>(kGreen) : std::nullopt, true, 15);

    m_lockNote->setVisible(m_inputs.locked);
    // The text is set even while the note is hidden. A lock on a fully paid order names the
    // payment as the reason, and any other lock names the service that is under way or finished.
    m_lockNote->setText(order.paymentStatus == PaymentLabel::paid ? QStringLiteral("Бүтэн төлсөн — хөнгөлөлт бодох боломжгүй")
                                                                  : QStringLiteral("Үйлчилгээ авч байгаа/аваад дууссан — хөнгөлөлт бодох боломжгүй"));
    // A disabled effect draws the card at full opacity, so the dimming shows only while the
    // section is locked.
    m_dim->setEnabled(m_inputs.locked);
}

} // namespace zarv
