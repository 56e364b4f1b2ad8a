/*
 * Turns one appointment order into the widgets at the top of the detail panel: the title bar, the
 * strip of figures, the order card and the amounts card. Each constructor reads its input once,
 * builds its children and keeps at most pointers to its buttons, so a later change of the record
 * shows only in a newly built widget. The file-local helpers make the repeated pieces, such as
 * captioned figures, label rows and booking boxes. Clicks leave through the callbacks in the
 * inputs, except for closing, which goes straight to the surrounding dialog route.
 */
#include "features/appointments/presentation/appointment_detail_header.h"

#include "features/appointments/domain/amount_checks.h"
#include "features/appointments/presentation/appointment_detail_looks.h"
#include "kit/basics/kit_icons.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/theme/theme_data.h"
#include "utilities/format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

// The line is painted as the background of a frame one pixel wide. Its height is left free, so the
// row it sits in stretches it.
QFrame* verticalRule(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedWidth(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(cssColour(DetailColour::rule)));
    return line;
}

/// A small grey label over the value in its colour; larger and bold when emphasised.
QWidget* summaryItem(const QString& label, const QString& value, QRgb colour, bool emphasised, QWidget* parent)
{
    auto* item = new QWidget(parent);
    auto* column = new QVBoxLayout(item);
    column->setContentsMargins(12, 4, 12, 4);
    column->setSpacing(2);
    column->addWidget(detailLabel(label, DetailColour::grey, 11, QFont::Medium, item));
    QLabel* shown = detailLabel(value, colour, emphasised ? 17 : 14, emphasised ? QFont::Bold : QFont::DemiBold, item);
    // Items of the strip share this object name, so a lookup by name finds several of them; the
    // accessible name, set to the caption, tells them apart.
    shown->setObjectName(QStringLiteral("summaryValue"));
    shown->setAccessibleName(label);
    column->addWidget(shown);
    return item;
}

/// The card's title row, with the payment pill of `order` at the right when given.
void addCardTitle(QVBoxLayout* column, QWidget* card, const QString& title, const AppointmentRecord* order)
{
    // The row has no parent yet, so its widgets are parented to the card directly, and the row
    // itself is owned once the column takes it at the end.
    auto* row = new QHBoxLayout;
    row->addWidget(detailLabel(title, DetailColour::ink, 15, QFont::Bold, card));
    row->addStretch(1);
    // A null order means a title without a pill, as on the amounts card. The pointer is read only
    // during this call and is not kept.
    if (order)
        row->addWidget(
            detailStatusPill(order->shownPaymentStatus(), AppointmentDetailLook::paymentStatusColour(order->shownPaymentStatus()), card));
    column->addLayout(row);
    column->addWidget(detailDivider(card));
}

/// A label/value row: the grey label in a fixed column, the value in `colour`.
void addField(QVBoxLayout* column, QWidget* card, const QString& label, const QString& value, QRgb colour = DetailColour::ink)
{
    auto* row = new QHBoxLayout;
    QLabel* caption = detailLabel(label, DetailColour::grey, 13, QFont::Normal, card);
    // The fixed width lines the values up from row to row. The service status row of the order
    // card is built by hand with the same 110, so the two numbers must change together.
    caption->setFixedWidth(110);
    row->addWidget(caption);
    QLabel* shown = detailLabel(value, colour, 13, QFont::DemiBold, card);
    shown->setObjectName(QStringLiteral("detailFieldValue"));
    shown->setAccessibleName(label);
    row->addWidget(shown, 1);
    column->addLayout(row);
}

/// One box of the booking row: caption, icon, text and, with a callback, a chevron.
QPushButton* bookingBox(const QString& objectName, KitIcon icon, const QString& text, bool changed,
                        const std::function<void()>& onTap, QWidget* parent)
{
    auto* box = new QPushButton(parent);
    box->setObjectName(objectName);
    const QRgb ink = changed ? DetailColour::blue : DetailColour::ink;
    // The rule is bound to the object name, so the background and border stay off the labels
    // inside the box, and the name set above must match it. A QPushButton takes its size hint from
    // its own text and icon, both empty here, and not from a layout placed in it; min-height
    // therefore gives the box room for its row.
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 8px; min-height: 38px; text-align: left; }")
                           .arg(objectName, cssColour(changed ? withOpacity(DetailColour::blue, 0.06) : 0xFFF9FAFB),
                                cssColour(changed ? withOpacity(DetailColour::blue, 0.45) : DetailColour::rule)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 0, 8, 0);
    row->setSpacing(8);
    row->addWidget(kitIconLabel(icon, changed ? DetailColour::blue : DetailColour::lightGrey, 16, box));
    QLabel* shown = detailLabel(text, ink, 14, QFont::DemiBold, box);
    shown->setObjectName(QStringLiteral("bookingText"));
    row->addWidget(shown, 1);
    if (onTap) {
        box->setCursor(Qt::PointingHandCursor);
        QLabel* chevron = kitIconLabel(KitIcon::arrowDown, changed ? DetailColour::blue : DetailColour::grey, 18, box);
        chevron->setObjectName(QStringLiteral("bookingChevron"));
        row->addWidget(chevron);
        // The callback is copied into the lambda because the reference points into the
        // constructor's inputs, which are gone by the time of a click. Calling an empty
        // std::function throws, hence the connection is made only when one is set.
        QObject::connect(box, &QPushButton::clicked, box, [onTap] { onTap(); });
    }
    return box;
}

} // namespace

// The inputs arrive by value and the order is a reference into them, valid only while the
// constructor runs, so no connected lambda may capture it. The save and cancel pointers stay null
// when their conditions below do not hold.
AppointmentDetailHeader::AppointmentDetailHeader(Inputs inputs, QWidget* parent) : QFrame(parent)
{
    const AppointmentRecord& order = inputs.order;
    setObjectName(QStringLiteral("appointmentDetailHeader"));
    // The selector names this frame alone; without it the white background and the bottom border
    // would also apply to the child widgets.
    setStyleSheet(QStringLiteral("#appointmentDetailHeader { background: white; border-bottom: 1px solid %1; }").arg(cssColour(DetailColour::rule)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 14, 12, 14);
    row->setSpacing(10);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    QLabel* number = detailLabel(order.orderNo, DetailColour::ink, 18, QFont::Bold, this);
    number->setObjectName(QStringLiteral("detailOrderNo"));
    first->addWidget(number);
    const DetailStatusLook state = AppointmentDetailLook::orderState(order.rawState);
    first->addWidget(detailStatusPill(state.label, state.colour, this));
    first->addStretch(1);
    titles->addLayout(first);
    // The parts are joined without checks: with an empty customer name the subtitle starts with
    // the separator.
    QLabel* subtitle = detailLabel(order.customerName + QStringLiteral("  ·  ") + order.date + QLatin1Char(' ') + order.time,
                                   DetailColour::grey, 13, QFont::Normal, this);
    subtitle->setObjectName(QStringLiteral("detailSubtitle"));
    titles->addWidget(subtitle);
    row->addLayout(titles, 1);

    // The saving flag alone is enough, so the button with its progress text stays in place even if
    // the changes no longer count as unsaved while the save runs.
    if (inputs.hasUnsavedChanges || inputs.saving) {
        m_save = detailProgressButton(QStringLiteral("Хадгалах"), QStringLiteral("Хадгалж байна..."), KitIcon::save, DetailColour::blue,
                                inputs.saving, inputs.onSave, this);
        m_save->setObjectName(QStringLiteral("detailSaveButton"));
        row->addWidget(m_save);
    }
    // All three conditions must hold. The state is compared exactly and case-sensitively, so
    // "done" hides the button while an empty state does not. A running cancel does not hide it but
    // is handed to the button as its progress flag.
    if (order.rawState != QLatin1String("cancel") && order.rawState != QLatin1String("done") && !order.isAppointmentServiceCompleted()) {
        m_cancel = detailProgressButton(QStringLiteral("Цуцлах"), QStringLiteral("Цуцлаж байна..."), KitIcon::cancel, DetailColour::red,
                                  inputs.cancelling, inputs.onCancel, this);
        m_cancel->setObjectName(QStringLiteral("detailCancelButton"));
        row->addWidget(m_cancel);
    }
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("detailCloseButton"));
    m_close->setIcon(kitIcon(KitIcon::close, DetailColour::grey));
    m_close->setIconSize(QSize(20, 20));
    m_close->setToolTip(QStringLiteral("Хаах"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    // The route is looked up at the click, not during construction, when the header need not be
    // inside a dialog yet. If none is found, the click does nothing.
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (DialogRoute* route = DialogRoute::of(this))
            route->close();
    });
    row->addWidget(m_close);
}

// Collects the figures in a list first and lays them out afterwards, so that the dividers come out
// right whether or not the refund figure is present.
AppointmentDetailSummaryStrip::AppointmentDetailSummaryStrip(const AppointmentRecord& order, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("appointmentDetailSummaryStrip"));
    setStyleSheet(QStringLiteral("#appointmentDetailSummaryStrip { background: white; border: 1px solid %1; border-radius: 12px; }")
                      .arg(cssColour(DetailColour::rule)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 10, 4, 10);
    row->setSpacing(0);
    QList<QWidget*> items{
        summaryItem(QStringLiteral("Нийт дүн"), order.totalAmount, DetailColour::ink, true, this),
        summaryItem(QStringLiteral("Төлсөн"), order.paidAmount, DetailColour::green, false, this),
        summaryItem(QStringLiteral("Үлдэгдэл"), order.shownResidualAmount(),
                    AmountCheck::above(order.shownResidualValue(), 0) ? DetailColour::red : DetailColour::lightGrey, false, this),
    };
    const double refunds = order.refundInvoiceDiscountMagnitude();
    // The refund sum is a number and is formatted here, while the other amounts come from the
    // record as text. A sum within the tolerance adds no figure.
    if (AmountCheck::above(refunds, kAppointmentAmountTolerance))
        items.append(summaryItem(QStringLiteral("Буцаалт"), Format::formatCurrency(refunds), DetailColour::amber, false, this));
    items.append(summaryItem(QStringLiteral("Хүргэлт"), AppointmentDetailLook::summaryDeliveryLabel(order.deliveryState), DetailColour::grey,
                             false, this));
    // A rule goes before each item but the first: four items get three rules, five get four. Equal
    // stretch shares the width among the items, and the rules keep their single pixel.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            row->addWidget(verticalRule(this));
        row->addWidget(items[i], 1);
    }
}

// The date and time shown come from the inputs and not from the order, so a pending booking time
// appears here while the title bar still shows the order's own.
AppointmentDetailOrderInfoSection::AppointmentDetailOrderInfoSection(Inputs inputs, QWidget* parent) : QFrame(parent)
{
    const AppointmentRecord& order = inputs.order;
    QVBoxLayout* column = styleDetailCard(this, QStringLiteral("appointmentDetailOrderInfo"));
    addCardTitle(column, this, QStringLiteral("Захиалгын мэдээлэл"), &order);
    addField(column, this, QStringLiteral("Нэр"), order.customerName);
    addField(column, this, QStringLiteral("Овог"), order.customerLastName);
    addField(column, this, QStringLiteral("Утас"), order.customerPhone);
    addField(column, this, QStringLiteral("Үүсгэсэн"), order.validityDate);
    addField(column, this, QStringLiteral("Эх үүсвэр"), order.orderSource);
    // A status for which no look is returned leaves the whole row out. The row is not made with
    // addField because its value is a pill, not a text label.
    if (const std::optional<DetailStatusLook> status = AppointmentDetailLook::appointmentStatus(order.appointmentStatus)) {
        auto* row = new QHBoxLayout;
        QLabel* caption = detailLabel(QStringLiteral("Төлөв"), DetailColour::grey, 13, QFont::Normal, this);
        caption->setFixedWidth(110);
        row->addWidget(caption);
        QWidget* pill = detailStatusPill(status->label, status->colour, this);
        pill->setObjectName(QStringLiteral("detailAppointmentStatus"));
        row->addWidget(pill);
        row->addStretch(1);
        column->addLayout(row);
    }

    auto* when = new QHBoxLayout;
    when->setSpacing(10);
    // Returns a layout without an owner; the caller must add it to another layout, as is done
    // below for both boxes.
    const auto boxWithCaption = [this](const QString& caption, QWidget* box) {
        auto* holder = new QVBoxLayout;
        holder->setSpacing(4);
        holder->addWidget(detailLabel(caption, DetailColour::grey, 12, QFont::Medium, this));
        holder->addWidget(box);
        return holder;
    };
    m_dateBox = bookingBox(QStringLiteral("detailDateBox"), KitIcon::calendar, inputs.date, inputs.changed, inputs.onPickDate, this);
    m_timeBox = bookingBox(QStringLiteral("detailTimeBox"), KitIcon::schedule, inputs.time, inputs.changed, inputs.onPickTime, this);
    when->addLayout(boxWithCaption(QStringLiteral("Огноо"), m_dateBox), 1);
    when->addLayout(boxWithCaption(QStringLiteral("Цаг"), m_timeBox), 1);
    column->addSpacing(4);
    column->addLayout(when);

    // Trimming comes before the test, so a note of nothing but spaces shows neither caption nor
    // block.
    const QString note = order.note.trimmed();
    if (!note.isEmpty()) {
        column->addWidget(detailLabel(QStringLiteral("Тэмдэглэл"), DetailColour::grey, 12, QFont::Medium, this));
        QLabel* block = detailLabel(note, DetailColour::ink, 13, QFont::Normal, this);
        block->setObjectName(QStringLiteral("detailNote"));
        block->setWordWrap(true);
        // setStyleSheet replaces the whole sheet, so the label's existing style is put in front to
        // keep it. The added declarations have no selector, which works only while the existing
        // text is empty or consists of bare declarations ending in a semicolon.
        block->setStyleSheet(block->styleSheet()
                             + QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px; padding: 8px;")
                                   .arg(cssColour(withOpacity(DetailColour::amber, 0.08)), cssColour(withOpacity(DetailColour::amber, 0.3))));
        column->addWidget(block);
    }
    // Takes up spare height, so the rows stay at the top when the card is made taller than its
    // content.
    column->addStretch(1);
}

AppointmentDetailAmountSection::AppointmentDetailAmountSection(const AppointmentRecord& order, QWidget* parent) : QFrame(parent)
{
    QVBoxLayout* column = styleDetailCard(this, QStringLiteral("appointmentDetailAmounts"));
    addCardTitle(column, this, QStringLiteral("Дүнгийн мэдээлэл"), nullptr);
    addField(column, this, QStringLiteral("НӨАТ-гүй дүн"), order.untaxedAmount);
    addField(column, this, QStringLiteral("НӨАТ"), order.taxAmount);
    // The text and its colour come from two fields of the record, the formatted discount and its
    // numeric value, which have to agree.
    addField(column, this, QStringLiteral("Хямдрал"), order.discountAmount,
             AmountCheck::above(order.discountAmountValue, kAppointmentAmountTolerance) ? DetailColour::amber : DetailColour::ink);
    addField(column, this, QStringLiteral("Төлсөн"), order.paidAmount, DetailColour::green);
    addField(column, this, QStringLiteral("Үлдэгдэл"), order.shownResidualAmount(),
             AmountCheck::above(order.shownResidualValue(), 0) ? DetailColour::red : DetailColour::ink);
    // The stretch stands before the total band, so spare height pushes the band to the bottom edge
    // of the card instead of leaving a gap under it.
    column->addStretch(1);
    auto* band = new QFrame(this);
    band->setObjectName(QStringLiteral("detailTotalBand"));
    band->setStyleSheet(QStringLiteral("#detailTotalBand { background: %1; border-radius: 8px; }").arg(cssColour(withOpacity(DetailColour::blue, 0.08))));
    auto* bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(12, 10, 12, 10);
    bandRow->addWidget(detailLabel(QStringLiteral("Нийт дүн"), DetailColour::blue, 14, QFont::Bold, band));
    bandRow->addStretch(1);
    QLabel* total = detailLabel(order.totalAmount, DetailColour::blue, 16, QFont::Bold, band);
    total->setObjectName(QStringLiteral("detailTotal"));
    bandRow->addWidget(total);
    column->addWidget(band);
}

} // namespace zarv
