/*
 * Shows one order as a painted line with a few live child widgets, and below it a nested table of
 * the order's invoices that unrolls on a click. The row subscribes to its order and to the order's
 * processing flag; a new order goes through render(), which refreshes nested table, status box,
 * action buttons and height. Plain cells are built on demand in cell() and painted, while
 * placeChildren sets the widgets into the columns left free. Details, payments and status changes
 * run as detached tasks, so code that resumes after a wait has to check that the row still exists.
 */
#include "features/appointments/presentation/appointment_table_row.h"

#include "backend/domain/pos_service.h"
#include "features/appointments/domain/amount_checks.h"
#include "features/appointments/domain/appointment_list_notifier.h"
#include "features/appointments/domain/appointment_providers.h"
#include "features/appointments/presentation/appointment_ereceipt_button.h"
#include "features/appointments/presentation/appointment_row_actions.h"
#include "features/appointments/presentation/appointment_status_helpers.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/resting_tool_tip.h"
#include "kit/controls/busy_spinner.h"
#include "kit/controls/list_row_action_button.h"
#include "utilities/format.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QTransform>
#include <QVariantAnimation>

#include <cmath>

namespace zarv {

namespace {

constexpr QRgb kGrey = 0xFF9CA3AF;
constexpr QRgb kText = 0xFF1F2937;
constexpr QRgb kGroupAccent = 0xFF6366F1;

// Empty when no PosService is registered. Asked again at each setOrder, so the pay buttons reflect
// the state at the last order update.
std::optional<InfoModel> currentPosInfo()
{
    const auto pos = getIt.find<PosService>();
    return pos ? pos->posInfo() : std::nullopt;
}

// Base of the one-line cells: callers adjust lines[0] or append a second line to the result.
PaintedCell textCell(const QString& text, QRgb colour = kText, Qt::Alignment alignment = Qt::AlignLeft)
{
    PaintedCell cell;
    cell.lines.append({text, colour, 12, QFont::Normal});
    cell.alignment = alignment;
    return cell;
}

/// A right-aligned amount, a size smaller so that whole amounts fit at the table's least width.
PaintedCell amountCell(const QString& text, QRgb colour)
{
    PaintedCell cell = textCell(text, colour, Qt::AlignRight);
    cell.lines[0].pixelSize = 11.5;
    return cell;
}

// A missing value gives a single grey dash. Otherwise the date stands over the time, with month,
// day, hour and minute padded to two digits, so 9 hours 5 minutes reads "09:05". The date's size
// and weight are the ones minimumWidth measures for columns 5 and 6.
PaintedCell dateTimeCell(const std::optional<DateTime>& value)
{
    if (!value)
        return textCell(QStringLiteral("-"), kGrey);
    // As the record holds it, in its own zone.
    const DateTime::Parts p = value->parts();
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    PaintedCell cell;
    cell.lines.append({QString::number(p.year) + QLatin1Char('-') + two(p.month) + QLatin1Char('-') + two(p.day), kText, 12,
                       QFont::DemiBold});
    cell.lines.append({two(p.hour) + QLatin1Char(':') + two(p.minute), kGrey, 11, QFont::Normal});
    return cell;
}

/// The service status box: the style draws its panel, the box its own label (cut at the end
/// of a line, where the style would cut in the middle of a word) and its arrow.
class StatusBox : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        // With text, icon and menu mark taken out of the option, the style draws the bare panel;
        // the rest is painted below from the button's own properties.
        option.text.clear();
        option.icon = QIcon();
        option.features &= ~QStyleOptionToolButton::HasMenu;
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
        using namespace AppointmentTableColumns;
        const QRect inner = rect().adjusted(kStatusPadding, 0, -kStatusPadding, 0);
        // inner.right() + 1 is the edge just past the inner area, and the arrow ends there. The
        // icon is null while a status change runs, which leaves the place to the spinner.
        if (!icon().isNull())
            icon().paint(&painter, QRect(inner.right() + 1 - kStatusArrow, (height() - kStatusArrow) / 2, kStatusArrow, kStatusArrow));
        painter.setFont(font());
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        // Leaves the arrow and its gap of 4 free: a box 100 wide has 100 - 14 - 16 = 70 for the
        // text, the same room renderStatus hands to fittedStatusLabel. Were the two to differ,
        // lines would be cut too early or run towards the arrow.
        painter.drawText(inner.adjusted(0, 0, -(kStatusChrome - 2 * kStatusPadding), 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// The border is the foreground at a quarter of full opacity, and the dot, if wanted, has the
// foreground colour itself.
CellPill pillOf(const QString& text, StatusPalette palette, bool dot)
{
    return CellPill{text, palette.foreground, palette.background, withAlpha(palette.foreground, 0.25).rgba(),
                    dot ? std::optional<QRgb>(palette.foreground) : std::nullopt};
}

} // namespace

// ---- Nested invoice table ----------------------------------------------------------------

AppointmentInvoiceTable::AppointmentInvoiceTable(std::function<void(const InvoiceRecord&)> onPay, QWidget* parent)
    : QWidget(parent), m_onPay(std::move(onPay))
{
    setObjectName(QStringLiteral("appointmentInvoiceTable"));
}

// Reuses the pay buttons by position: surplus ones are deleted from the end, present ones get new
// settings, missing ones are created. Afterwards there is one button per invoice, which
// placeButtons relies on when it looks up m_invoices by a button's index.
void AppointmentInvoiceTable::setOrder(const AppointmentRecord& order)
{
    m_invoices = order.invoices;
    while (m_payButtons.size() > m_invoices.size())
        delete m_payButtons.takeLast();
    const std::optional<InfoModel> info = currentPosInfo();
    for (int i = 0; i < m_invoices.size(); ++i) {
        const InvoiceRecord& invoice = m_invoices[i];
        ListRowActionButtonSettings settings{.icon = KitIcon::card,
                                             .colour = 0xFF1E88E5,
                                             .tooltip = QStringLiteral("Төлбөр бүртгэх")};
        // The invoice is captured by value, because m_invoices is replaced at the next call. Where
        // canPayInvoice refuses, the settings carry no action.
        if (AppointmentRowActions::canPayInvoice(invoice, info))
            settings.onPressed = [this, invoice] { m_onPay(invoice); };
        if (i < m_payButtons.size()) {
            m_payButtons[i]->setSettings(settings);
        } else {
            auto* button = new ListRowActionButton(settings, this);
            button->setObjectName(QStringLiteral("appointmentInvoicePay"));
            // A child added to a parent that is already on screen stays hidden until it is shown
            // explicitly.
            button->show();
            m_payButtons.append(button);
        }
    }
    placeButtons();
    update();
}

int AppointmentInvoiceTable::wantedHeight() const
{
    // One line for the titles on top of the invoices: three invoices take four lines.
    return kLineHeight * (1 + static_cast<int>(m_invoices.size()));
}

// `line` counts invoices from 0, without the title line, and `column` uses the main table's
// numbering, so the values fall into its columns. A line out of range, or a column without a case,
// gives an empty cell that paints nothing.
PaintedCell AppointmentInvoiceTable::cell(int line, int column) const
{
    if (line < 0 || line >= m_invoices.size())
        return {};
    const InvoiceRecord& invoice = m_invoices[line];
    PaintedCell cell;
    switch (column) {
    case 2:
        cell = textCell(QString::number(line + 1) + QStringLiteral(". ") + invoice.name);
        break;
    case 3:
        cell = textCell(invoice.ref, kGrey);
        break;
    case 4:
        cell = textCell(invoice.invoiceDate);
        break;
    case 5:
        cell = textCell(invoice.paymentCode, 0xFF1E88E5);
        break;
    case 6:
        if (OrderRefundInvoiceUtils::isRefundInvoice(invoice)) {
            // The absolute value keeps a negative refund from showing two minus signs: -5000 and
            // 5000 both come out with one.
            cell = textCell(QStringLiteral("-") + Format::formatc(std::abs(invoice.amountTotalValue)).trimmed() + QStringLiteral("₮"),
                            0xFFF57C00, Qt::AlignRight);
            cell.lines[0].weight = QFont::Bold;
        } else {
            cell = textCell(QStringLiteral("—"), 0xFFBDBDBD, Qt::AlignRight);
        }
        break;
    case 9: {
        const InvoiceStatusLook look = invoiceStatusLook(invoice);
        cell.pill = CellPill{look.text, look.foreground, look.background, look.border, look.dot};
        break;
    }
    case 10:
        cell = textCell(invoice.amountTotal);
        break;
    case 11:
        cell = textCell(invoice.amountPaid, 0xFF388E3C, Qt::AlignRight);
        break;
    case 12:
        cell = textCell(invoice.amountResidual,
                        AmountCheck::above(invoice.amountResidualNum(), kAppointmentAmountTolerance) ? 0xFFD32F2F : 0xFF757575,
                        Qt::AlignRight);
        break;
    default:
        break;
    }
    // The status pill keeps its full strength, so the reason for the faded line stays readable.
    if (column != 9 && isCancelledInvoice(invoice))
        cell.opacity = 0.38;
    return cell;
}

void AppointmentInvoiceTable::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The buttons are placed by hand, not by a layout, and column 13 moves with the width.
    placeButtons();
}

void AppointmentInvoiceTable::placeButtons()
{
    const QList<QRect> spans = AppointmentTableColumns::spans(width(), 0, kLineHeight);
    for (int i = 0; i < m_payButtons.size(); ++i) {
        ListRowActionButton* button = m_payButtons[i];
        const QRect span = spans[13];
        // i + 1 skips the title line; the button is centred in its line and in the column.
        button->move(span.center().x() - button->width() / 2, kLineHeight * (i + 1) + (kLineHeight - button->height()) / 2);
        // The actions cell of a cancelled invoice is dimmed like its other cells.
        auto* effect = button->graphicsEffect();
        // Acts where the wanted state differs from the present one. Buttons are reused for other
        // invoices, so a dimmed one may have to become normal again; setGraphicsEffect(nullptr)
        // also deletes the old effect.
        if (isCancelledInvoice(m_invoices[i]) != (effect != nullptr)) {
            if (effect) {
                button->setGraphicsEffect(nullptr);
            } else {
                auto* dim = new QGraphicsOpacityEffect(button);
                dim->setOpacity(0.38);
                button->setGraphicsEffect(dim);
            }
        }
    }
}

void AppointmentInvoiceTable::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(0xFFF7F9FC));
    const QList<QRect> headerSpans = AppointmentTableColumns::spans(width(), 0, kLineHeight);
    // The keys are column numbers. Columns 7 and 8 have no title here, and cell() leaves them
    // empty too.
    static const QMap<int, QString> titles{{2, QStringLiteral("Нэхэмжлэх")},      {3, QStringLiteral("Тэмдэглэл")},
                                           {4, QStringLiteral("Төлсөн огноо")},   {5, QStringLiteral("Төлбөрийн дугаар")},
                                           {6, QStringLiteral("Буцаалт")},        {9, QStringLiteral("Төлөв")},
                                           {10, QStringLiteral("Нийт дүн")},      {11, QStringLiteral("Төлсөн")},
                                           {12, QStringLiteral("Үлдэгдэл")}};
    for (auto it = titles.begin(); it != titles.end(); ++it) {
        // Columns 6, 11 and 12 are set to the right like their cells; column 10 is left-aligned in
        // both places.
        PaintedCell title = textCell(it.value(), 0xFF6B7280, (it.key() == 6 || it.key() >= 11) ? Qt::AlignRight : Qt::AlignLeft);
        title.lines[0].weight = QFont::DemiBold;
        title.lines[0].pixelSize = 12;
        paintCell(painter, headerSpans[it.key()], title);
    }
    painter.setPen(QColor::fromRgba(0xFFE5E7EB));
    painter.drawLine(0, kLineHeight - 1, width(), kLineHeight - 1);
    for (int line = 0; line < m_invoices.size(); ++line) {
        const int top = kLineHeight * (line + 1);
        // The grey band goes down before the cells, which are painted over it.
        if (isCancelledInvoice(m_invoices[line]))
            painter.fillRect(QRect(0, top, width(), kLineHeight), QColor::fromRgba(0xFFF3F4F6));
        const QList<QRect> spans = AppointmentTableColumns::spans(width(), top, kLineHeight);
        // Column 13 is left out because the pay buttons stand there as widgets.
        for (int column = 2; column <= 12; ++column)
            paintCell(painter, spans[column], cell(line, column));
        if (line + 1 < m_invoices.size()) {
            painter.setPen(QColor::fromRgba(0xFFEEF0F3));
            painter.drawLine(0, top + kLineHeight - 1, width(), top + kLineHeight - 1);
        }
    }
}

// ---- Row -----------------------------------------------------------------------------------

AppointmentTableRow::AppointmentTableRow(ProviderScope& scope, qint64 rowIndex, QString orderId, bool isGrouped, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_notifier(scope.read(appointmentListProvider))
    , m_rowIndex(rowIndex)
    , m_orderId(std::move(orderId))
    , m_isGrouped(isGrouped)
    , m_expand(new QToolButton(this))
    , m_turn(new QVariantAnimation(this))
    , m_grow(new QVariantAnimation(this))
    , m_actions(new QWidget(this))
    , m_details(new ListRowActionButton({}, m_actions))
    , m_invoice(new ListRowActionButton({}, m_actions))
    , m_receiptSlot(new QWidget(m_actions))
    , m_invoiceTable(new AppointmentInvoiceTable(
          [this](const InvoiceRecord& invoice) {
              // The nested table is built before the first order arrives, hence the check. The row
              // is passed as a QPointer because the payment may outlast it.
              if (m_order)
                  startDetached(AppointmentRowActions::payInvoice(m_scope, *m_order, invoice, QPointer<QWidget>(this)),
                                QStringLiteral("[Appointments] invoice payment"));
          },
          this))
{
    setObjectName(QStringLiteral("appointmentRow_") + m_orderId);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    m_badgeToolTip = new RestingToolTip(this, std::chrono::milliseconds(400), [this](QPoint at) { return badgeToolTipAt(at); });

    m_expand->setObjectName(QStringLiteral("appointmentRowExpand"));
    m_expand->setAutoRaise(true);
    m_expand->setFixedSize(24, 24);
    m_expand->setIconSize(QSize(18, 18));
    connect(m_expand, &QToolButton::clicked, this, &AppointmentTableRow::toggleExpanded);
    m_turn->setDuration(200);
    // Redraws the arrow at each step of the turn. Its colour follows m_expanded, which
    // toggleExpanded has already flipped when the animation starts.
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& angle) {
        const QPixmap base = kitPixmap(KitIcon::arrowDown, m_expanded ? 0xFF1E88E5 : 0xFF6B7280, 18, devicePixelRatioF());
        m_expand->setIcon(QIcon(base.transformed(QTransform().rotate(angle.toDouble()), Qt::SmoothTransformation)));
    });
    m_grow->setDuration(300);
    // While m_grow runs it is the source of the nested height; applyHeight turns each step into
    // the row's fixed height.
    connect(m_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant& height) {
        m_nestedHeight = height.toInt();
        applyHeight();
    });

    auto* actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(5);
    m_details->setObjectName(QStringLiteral("appointmentRowDetails"));
    m_invoice->setObjectName(QStringLiteral("appointmentRowInvoice"));
    // The e-receipt button of the row goes into this slot, after the invoice button.
    m_receiptSlot->setObjectName(QStringLiteral("appointmentRowReceiptSlot"));
    // As large as the button it gets at the first render: the cell is placed for three
    // buttons from the start, never squeezed to two.
    m_receiptSlot->setFixedSize(AppointmentEreceiptButton::kBoxSize, AppointmentEreceiptButton::kBoxSize);
    auto* receipt = new QHBoxLayout(m_receiptSlot);
    receipt->setContentsMargins(0, 0, 0, 0);
    actions->addWidget(m_details);
    actions->addWidget(m_invoice);
    actions->addWidget(m_receiptSlot);

    m_invoiceTable->hide();
    // Subscribing comes last, because the callbacks reach into the buttons, the receipt slot and
    // the nested table set up above.
    m_orderSource = appointmentByIdProvider(scope, m_orderId);
    m_processingSource = appointmentProcessingProvider(scope, m_orderId);
    m_orderSubscription = m_orderSource->listen(
        [this](const std::optional<AppointmentRecord>& order) {
            m_order = order;
            render();
        },
        Fire::nowAndOnChange);
    // The flag is stored even without an order; renderActions then returns early, and the next
    // render() with an order picks it up.
    m_processingSubscription = m_processingSource->listen(
        [this](bool processing) {
            m_processing = processing;
            renderActions();
        },
        Fire::nowAndOnChange);
}

AppointmentTableRow::~AppointmentTableRow() = default;

// Position and grouping affect nothing but the painting, so a repaint is enough and no widget has
// to be rebuilt.
void AppointmentTableRow::setPlacement(qint64 rowIndex, bool isGrouped)
{
    if (rowIndex == m_rowIndex && isGrouped == m_isGrouped)
        return;
    m_rowIndex = rowIndex;
    m_isGrouped = isGrouped;
    update();
}

// Builds a column's content anew from m_order at each paint, so nothing has to be kept in step
// when the order changes. Without an order the cell is empty.
PaintedCell AppointmentTableRow::cell(int column) const
{
    if (!m_order)
        return {};
    const AppointmentRecord& order = *m_order;
    switch (column) {
    case 1:
        // m_rowIndex counts from 0, the number shown from 1.
        return textCell(QString::number(m_rowIndex + 1), kGrey, Qt::AlignHCenter);
    case 2: {
        PaintedCell cell;
        // badgeRects repeats the fonts of these two lines to find the place after the order
        // number; they have to be changed together.
        cell.lines.append({appointmentLineLabel(order), kText, 12, QFont::DemiBold});
        cell.lines.append({order.orderNo, kGrey, 11, QFont::Normal});
        return cell;
    }
    case 3: {
        PaintedCell cell = textCell(order.customerName);
        if (order.hasPaymentCustomer())
            cell.lines.append({order.shownPaymentCustomerName(), kGrey, 11, QFont::Normal, KitIcon::note});
        return cell;
    }
    case 5:
        return dateTimeCell(order.orderedAt);
    case 6:
        return dateTimeCell(order.serviceAppointmentAt);
    case 7:
        return textCell(order.customerPhone);
    case 8: {
        // Both of these texts show as a pale dash instead of a pill.
        if (order.deliveryState == QStringLiteral("none") || order.deliveryState == QStringLiteral("-"))
            return textCell(QStringLiteral("-"), 0xFFBDBDBD);
        PaintedCell cell;
        cell.pill = pillOf(deliveryStateLabel(order.deliveryState), deliveryStatePalette(order.deliveryState), false);
        return cell;
    }
    case 9: {
        PaintedCell cell;
        // A cancelled order (refunded or not) owes nothing and is owed nothing: its payment
        // label would read as if it still stood.
        const QString status = order.owesNothing() ? order.shownPaymentStatus() : order.localPaymentStatus();
        // Label and palette come from the same string, so the pill's colour cannot disagree with
        // its text.
        cell.pill = pillOf(status, paymentStatusPalette(status), true);
        return cell;
    }
    case 10:
        return amountCell(order.totalAmount, kText);
    case 11:
        return amountCell(order.paidAmount, 0xFF388E3C);
    case 12:
        // The colour is decided on the numeric residual, while the text comes ready from the
        // record.
        return amountCell(order.shownResidualAmount(),
                          AmountCheck::above(order.shownResidualValue(), kAppointmentAmountTolerance) ? 0xFFD32F2F : kText);
    default:
        return {};
    }
}

// Brings the widgets in line with m_order. The nested table gets the order before wantedHeight is
// asked, because that counts its invoices, and applyHeight follows once the nested height is
// settled. Showing a widget that has no parent would open it as a window of its own, hence the
// parent check. When the order is gone the row is hidden and its widgets are left as they were.
void AppointmentTableRow::render()
{
    // A row not yet placed in its table stays hidden until the table shows it.
    if (parentWidget())
        setVisible(m_order.has_value());
    if (!m_order)
        return;
    const bool hasInvoices = !m_order->invoices.isEmpty();
    m_expand->setVisible(hasInvoices);
    // Sets the resting angle, 0 when closed and 180 when open; during a turn the next animation
    // step replaces this icon.
    m_expand->setIcon(QIcon(kitPixmap(KitIcon::arrowDown, m_expanded ? 0xFF1E88E5 : 0xFF6B7280, 18, devicePixelRatioF())
                                .transformed(QTransform().rotate(m_expanded ? 180 : 0), Qt::SmoothTransformation)));
    setCursor(hasInvoices ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_invoiceTable->setOrder(*m_order);
    // An open row adopts a new invoice count at once: going from two invoices to three takes the
    // nested part from three lines to four. While m_grow runs, its steps set the height and must
    // not be overridden here.
    if (m_expanded && m_grow->state() != QAbstractAnimation::Running)
        m_nestedHeight = m_invoiceTable->wantedHeight();
    renderStatus();
    renderActions();
    applyHeight();
    update();
}

// Creates the status box when the order first has a status code, updates it afterwards and removes
// it when the code is empty. It runs on order changes, on resizing, and at the start and end of a
// status change, so it has to work from any of these states.
void AppointmentTableRow::renderStatus()
{
    const QString code = m_order ? m_order->appointmentStatus.value_or(QString()) : QString();
    if (code.isEmpty()) {
        // Menu and spinner are children of the box and go with it, so the pointers have to be
        // cleared together. The repaint brings up the dash that paintEvent draws in place of the
        // box.
        delete m_status;
        m_status = nullptr;
        m_statusMenu = nullptr;
        m_statusToolTip = nullptr;
        m_statusSpinner = nullptr;
        update();
        return;
    }
    if (!m_status) {
        m_status = new StatusBox(this);
        m_status->setObjectName(QStringLiteral("appointmentRowStatus"));
        m_status->setPopupMode(QToolButton::InstantPopup);
        m_statusMenu = new QMenu(m_status);
        for (const AppointmentServiceStatus& status : appointmentServiceStatuses()) {
            QAction* action = m_statusMenu->addAction(QIcon(kitPixmap(KitIcon::check, status.colour, 10)), status.label);
            action->setData(status.code);
            // The code is copied into the handler, which runs long after this loop has ended.
            connect(action, &QAction::triggered, this, [this, code = status.code] { chooseStatus(code); });
        }
        m_status->setMenu(m_statusMenu);
        // The label of the chosen status, once the pointer has rested on the box.
        m_statusToolTip = new RestingToolTip(m_status, std::chrono::milliseconds(600), [status = m_status](QPoint) { return status->toolTip(); });
        m_statusSpinner = new BusySpinner(SpinnerKind::circular, 0xFF607D8B, 12, m_status);
        m_statusSpinner->setStrokeWidth(2);
        m_status->show();
        // Gives the new box its width before the label is fitted to it further down.
        placeChildren();
    }
    // A code outside the table still gets a colour, but `known` is empty: the box then has neither
    // label nor tooltip, and no menu entry is ticked.
    const QRgb colour = appointmentServiceStatusColour(code);
    const std::optional<AppointmentServiceStatus> known = appointmentServiceStatus(code);
    const QColor c = QColor::fromRgba(colour);
    m_status->setToolTip(known ? known->label : QString());
    // During an update the arrow gives way to the spinner, and the box is disabled so that no
    // second change can be picked from it.
    m_status->setIcon(m_statusUpdating ? QIcon() : kitIcon(KitIcon::arrowDown, known ? colour : 0xFF607D8B));
    m_status->setEnabled(!m_statusUpdating);
    // HexArgb keeps the alpha in the colour strings; the plain name() drops it, which would make
    // background and border opaque.
    m_status->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-weight: bold; font-size: 11px; background: %2;"
                                           " border: 1px solid %3; border-radius: 5px; padding: 2px 6px; text-align: left; }"
                                           " QToolButton::menu-indicator { image: none; width: 0; }")
                                .arg(c.name(), withAlpha(colour, 0.1).name(QColor::HexArgb), withAlpha(colour, 0.25).name(QColor::HexArgb)));
    // The label on up to two lines, in the font the style sheet gives the box.
    m_status->ensurePolished();
    m_status->setText(known ? AppointmentTableColumns::fittedStatusLabel(known->label, m_status->fontMetrics(),
                                                                         m_status->width() - AppointmentTableColumns::kStatusChrome)
                            : QString());
    m_statusSpinner->setVisible(m_statusUpdating);
    // Ticks the entry whose code the order has and clears the others, since the menu is kept from
    // one render to the next.
    for (QAction* action : m_statusMenu->actions()) {
        action->setCheckable(true);
        action->setChecked(action->data().toString() == code);
    }
}

// Builds the settings anew on each call, since tooltip, colour and permission depend on the order
// and the processing flag. The handlers read m_order when they are pressed, so they work on the
// order as it is at that moment.
void AppointmentTableRow::renderActions()
{
    if (!m_order)
        return;
    const AppointmentRecord& order = *m_order;
    m_details->setSettings({.icon = KitIcon::visibility,
                            .colour = 0xFF1E88E5,
                            .tooltip = QStringLiteral("Дэлгэрэнгүй харах"),
                            .onPressed = [this] {
                                if (m_order)
                                    startDetached(AppointmentRowActions::showAppointmentDetailDialog(m_scope, *m_order, QPointer<QWidget>(this)),
                                                  QStringLiteral("[Appointments] details"));
                            }});
    // Colour and action are decided apart: the sign is green for an uninvoiced amount above the
    // tolerance or while processing runs, whereas canStartInvoice decides whether a press has an
    // action.
    const bool invoiceGreen = AmountCheck::above(order.uninvoicedAmountValue(), kAppointmentAmountTolerance) || m_processing;
    ListRowActionButtonSettings invoice{.iconText = QStringLiteral("₮"),
                                        .colour = 0xFF43A047,
                                        .iconTextColour = invoiceGreen ? 0xFF43A047 : 0xFFBDBDBD,
                                        .tooltip = AppointmentRowActions::invoiceButtonTooltip(order),
                                        .isLoading = m_processing};
    if (AppointmentRowActions::canStartInvoice(order, m_processing))
        invoice.onPressed = [this] {
            if (m_order)
                AppointmentRowActions::showFixedAmountDialog(m_scope, *m_order, QPointer<QWidget>(this));
        };
    m_invoice->setSettings(invoice);
    // One e-receipt button for the row's life: a split's second receipt and a receipt kept for
    // reprinting live in it.
    if (!m_receipt) {
        // Created at the first render that has an order; later orders reach it through setOrder.
        m_receipt = new AppointmentEreceiptButton(m_notifier, order, m_receiptSlot);
        m_receiptSlot->layout()->addWidget(m_receipt);
    } else {
        m_receipt->setOrder(order);
    }
}

void AppointmentTableRow::toggleExpanded()
{
    // Without invoices there is nothing to unroll, so the click is dropped.
    if (!m_order || m_order->invoices.isEmpty())
        return;
    // Flipped before the animations start, as the arrow's colour and the angles and heights below
    // depend on it.
    m_expanded = !m_expanded;
    m_turn->stop();
    m_turn->setStartValue(m_expanded ? 0.0 : 180.0);
    m_turn->setEndValue(m_expanded ? 180.0 : 0.0);
    m_turn->start();
    animateNested(m_expanded);
    update();
}

// Starts from the present height, so a click in mid-motion reverses from there: a table at 60 of
// 120 closes from 60 instead of jumping to 120 first.
void AppointmentTableRow::animateNested(bool open)
{
    m_grow->stop();
    m_grow->setStartValue(m_nestedHeight);
    m_grow->setEndValue(open ? m_invoiceTable->wantedHeight() : 0);
    m_grow->start();
}

// Drops a choice that changes nothing and one made while another change is under way. The check
// for an order also meets the precondition of runStatusChange.
void AppointmentTableRow::chooseStatus(const QString& code)
{
    if (!m_order || m_statusUpdating || m_order->appointmentStatus.value_or(QString()) == code)
        return;
    startDetached(runStatusChange(code), QStringLiteral("[Appointments] status"));
}

// Takes the code by value, because the coroutine may go on after the caller's reference has ended.
// m_order must be set on entry, since it is dereferenced without a check.
QCoro::Task<> AppointmentTableRow::runStatusChange(QString code)
{
    QPointer<AppointmentTableRow> self(this);
    m_statusUpdating = true;
    renderStatus();
    // A copy, because the order listener may replace m_order during the wait.
    const AppointmentRecord order = *m_order;
    co_await m_notifier.updateAppointmentStatus(order, code);
    // The row may have been deleted during the wait. The lines below touch its members, so the
    // coroutine has to end here in that case.
    if (!self)
        co_return;
    m_statusUpdating = false;
    // Draws the status m_order holds by now, which is still the former one if no new order has
    // arrived.
    renderStatus();
}

// The row's height is the main line plus as much of the nested table as is unrolled so far;
// without an order it shrinks to 0.
void AppointmentTableRow::applyHeight()
{
    if (!m_order) {
        setFixedHeight(0);
        return;
    }
    m_invoiceTable->setVisible(m_nestedHeight > 0);
    // The nested table has its full height from the first step and the row clips what does not fit
    // yet, so it unrolls instead of being squeezed.
    m_invoiceTable->setGeometry(0, kLineHeight, width(), m_invoiceTable->wantedHeight());
    setFixedHeight(kLineHeight + m_nestedHeight);
}

// Places the child widgets by the same spans the painted cells use, so that both line up. It is
// needed after a resize and after the status box has been created.
void AppointmentTableRow::placeChildren()
{
    const QList<QRect> spans = AppointmentTableColumns::spans(width(), 0, kLineHeight);
    m_expand->move(spans[0].center().x() - m_expand->width() / 2, (kLineHeight - m_expand->height()) / 2);
    if (m_status) {
        m_status->setGeometry(spans[4].left(), (kLineHeight - 40) / 2, spans[4].width(), 40);
        // Set against the right padding, where the arrow is drawn when no update runs.
        m_statusSpinner->move(m_status->width() - AppointmentTableColumns::kStatusPadding - m_statusSpinner->width(),
                              (m_status->height() - m_statusSpinner->height()) / 2);
    }
    // The receipt slot's fixed size counts in this hint, so the three buttons are centred as one
    // block.
    const QSize actions = m_actions->sizeHint();
    m_actions->setGeometry(spans[13].center().x() - actions.width() / 2, (kLineHeight - actions.height()) / 2, actions.width(),
                           actions.height());
    m_invoiceTable->setGeometry(0, kLineHeight, width(), m_invoiceTable->wantedHeight());
}

void AppointmentTableRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Comes before renderStatus, which fits the label to the width the box is given here: a label
    // broken on two lines in a narrow box can return to one when the table widens.
    placeChildren();
    if (m_status)
        renderStatus();
}

void AppointmentTableRow::paintEvent(QPaintEvent*)
{
    if (!m_order)
        return;
    QPainter painter(this);
    const QRect line(0, 0, width(), kLineHeight);
    // An open row keeps its own shade under the pointer; the hover colour is for closed ones.
    if (m_expanded)
        painter.fillRect(line, QColor::fromRgba(0xFFEFF6FF));
    else if (m_hovered)
        painter.fillRect(line, QColor::fromRgba(0xFFF8FAFF));
    painter.setPen(QColor::fromRgba(0xFFEEF0F3));
    painter.drawLine(0, height() - 1, width(), height() - 1);
    if (m_isGrouped)
        painter.fillRect(QRectF(0, 0, 2.5, height()), QColor::fromRgba(kGroupAccent));
    const QList<QRect> spans = AppointmentTableColumns::spans(width(), 0, kLineHeight);
    // Column 4 belongs to the status box, and columns 0 and 13, outside this range, to the arrow
    // and the action buttons.
    for (int column = 1; column <= 12; ++column)
        if (column != 4)
            paintCell(painter, spans[column], cell(column));
    // renderStatus removes the box when the status code is empty, so its absence stands for a
    // missing status.
    if (!m_status && m_order) {
        PaintedCell none = textCell(QStringLiteral("—"), 0xFFBDBDBD);
        paintCell(painter, spans[4], none);
    }
    paintBadges(painter);
}

// The sequence of this list is also that of badgeRects; callers index the two in parallel. Without
// an order both are empty.
QStringList AppointmentTableRow::badges() const
{
    QStringList shown;
    if (m_order && m_isGrouped)
        shown.append(QStringLiteral("Grouped"));
    if (m_order && m_order->skipAppointmentFinancials)
        shown.append(QStringLiteral("Skip"));
    return shown;
}

// Gives one rectangle per text of badges(), placed behind the order number on the second line of
// column 2. Painting and tooltip both compute them from here, so the sensitive area matches what
// is drawn.
QList<QRect> AppointmentTableRow::badgeRects() const
{
    QList<QRect> rects;
    if (!m_order)
        return rects;
    const QRect span = AppointmentTableColumns::spans(width(), 0, kLineHeight)[2];
    QFont first = font();
    first.setPixelSize(12);
    first.setWeight(QFont::DemiBold);
    QFont second = font();
    second.setPixelSize(11);
    const int h1 = QFontMetrics(first).height();
    const int h2 = QFontMetrics(second).height();
    // paintCell centres both lines as a block, so the second starts at the centre, less half the
    // total, plus the first line's height: heights of 15 and 14 around 30 give 30 - 14 + 15 = 31.
    const int top = span.center().y() - (h1 + h2) / 2 + h1;
    int x = span.left() + QFontMetrics(second).horizontalAdvance(m_order->orderNo) + 6;
    QFont badge = font();
    badge.setPixelSize(10);
    badge.setWeight(QFont::Bold);
    for (const QString& text : badges()) {
        // 6 of padding on either side, and 12 more in the Skip badge for its money sign: a word 24
        // wide needs 48 there, against 36 without the sign. The next badge follows after a gap of
        // 4.
        const int w = QFontMetrics(badge).horizontalAdvance(text) + 12 + (text == QStringLiteral("Skip") ? 12 : 0);
        rects.append(QRect(x, top, w, h2));
        x += w + 4;
    }
    return rects;
}

QString AppointmentTableRow::badgeToolTipAt(QPoint at) const
{
    // The Skip badge explains itself.
    const QStringList shown = badges();
    // Computed from the same state as the texts, so index i means the same badge in both lists. A
    // point outside the Skip badge gives an empty text.
    const QList<QRect> rects = badgeRects();
    for (int i = 0; i < rects.size(); ++i)
        if (shown[i] == QStringLiteral("Skip") && rects[i].contains(at))
            return QStringLiteral("Санхүүгийн тооцоог алгасах");
    return {};
}

void AppointmentTableRow::paintBadges(QPainter& painter) const
{
    const QStringList shown = badges();
    const QList<QRect> rects = badgeRects();
    QFont badge = font();
    badge.setPixelSize(10);
    badge.setWeight(QFont::Bold);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(badge);
    for (int i = 0; i < shown.size(); ++i) {
        const bool skip = shown[i] == QStringLiteral("Skip");
        const QRgb text = skip ? 0xFFE65100 : 0xFF4A6CF7;
        painter.setPen(QPen(QColor::fromRgba(skip ? 0xFFFFCC80 : 0xFFC7D4FF), 1));
        painter.setBrush(QColor::fromRgba(skip ? 0xFFFFF3E0 : 0xFFF0F4FF));
        // Drawn half a pixel inside the rectangle, so that the thin border is sharp and stays
        // within it.
        painter.drawRoundedRect(QRectF(rects[i]).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        // After this padding and, for Skip, the 12 taken by the sign, the width measured for the
        // word in badgeRects is left. A change to one of these numbers has to be made in both
        // places.
        QRect inner = rects[i].adjusted(6, 0, -6, 0);
        if (skip) {
            // The crossed-out money sign.
            painter.setPen(QColor::fromRgba(text));
            painter.drawText(QRect(inner.left(), inner.top(), 10, inner.height()), Qt::AlignCenter, QStringLiteral("₮"));
            painter.drawLine(inner.left(), inner.bottom() - 2, inner.left() + 9, inner.top() + 2);
            inner.setLeft(inner.left() + 12);
        }
        painter.setPen(QColor::fromRgba(text));
        painter.drawText(inner, Qt::AlignCenter, shown[i]);
    }
    painter.restore();
}

void AppointmentTableRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A release below the main line lies over the nested table and must not close it. The arrow
    // button takes its own left clicks, so one click on it does not toggle twice.
    if (event->button() == Qt::LeftButton && event->position().y() < kLineHeight) {
        // The rectangle of column 4 is as high as the line, so the strips above and below the
        // status box do not toggle either.
        const QList<QRect> spans = AppointmentTableColumns::spans(width(), 0, kLineHeight);
        // The status cell absorbs its taps.
        if (!spans[4].contains(event->position().toPoint()))
            toggleExpanded();
    }
    QWidget::mouseReleaseEvent(event);
}

void AppointmentTableRow::enterEvent(QEnterEvent* event)
{
    // paintEvent reads this flag for the hover shade, so each change of it needs a repaint.
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void AppointmentTableRow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace zarv
