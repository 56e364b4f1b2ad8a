/*
 * Builds the two cards of the appointment detail panel that deal with invoices and delivery, once,
 * in their constructors. Both start from the shared card frame, add a title row and a divider, and
 * then stack rows made by the local helpers. The invoices card splits the order's list into
 * ordinary and refund invoices and passes each part that isn't empty through the same row builder.
 * The delivery card shows the state, three facts and a table of pickings, and hands the validate
 * callback to its button. Widgets get the card or one of its children as parent, so Qt deletes
 * them with the card.
 */
#include "features/appointments/presentation/appointment_detail_invoices_section.h"

#include "features/appointments/presentation/appointment_detail_looks.h"
#include "kit/basics/kit_icons.h"
#include "kit/theme/theme_data.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

/// A small grey label above the value in its colour, right-aligned.
QWidget* amountPill(const QString& label, const QString& value, QRgb colour, QWidget* parent)
{
    // Both labels are added with right alignment, so they keep their own width and end at the same
    // edge, whatever the length of the amount. Stretched over the column instead, the texts would
    // start at its left side.
    auto* pill = new QWidget(parent);
    auto* column = new QVBoxLayout(pill);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(detailLabel(label, DetailColour::lightGrey, 11, QFont::Normal, pill), 0, Qt::AlignRight);
    QLabel* shown = detailLabel(value, colour, 13, QFont::DemiBold, pill);
    shown->setObjectName(QStringLiteral("invoiceAmount"));
    shown->setAccessibleName(label);
    column->addWidget(shown, 0, Qt::AlignRight);
    return pill;
}

/// A dot and the status text, right-aligned in a fixed-width column.
QWidget* invoiceStatusBadge(const QString& status, QWidget* parent)
{
    // The dot and the text share one colour, looked up from the exact status text. An unknown
    // status is still written out, in the light grey that the lookup falls back to.
    const QRgb colour = AppointmentDetailLook::invoiceStatusColour(status);
    auto* badge = new QWidget(parent);
    // Each invoice row has its own layout, so nothing but equal widths lines the rows up. With 96
    // pixels here for a short or a long status, the stretched columns before the badge divide the
    // same remaining width in each row.
    badge->setFixedWidth(96);
    auto* row = new QHBoxLayout(badge);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    // The stretch comes first and takes the spare width, which pushes the dot and the text to the
    // right edge.
    row->addStretch(1);
    auto* dot = new QFrame(badge);
    dot->setFixedSize(7, 7);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(cssColour(colour)));
    row->addWidget(dot);
    QLabel* text = detailLabel(status, colour, 12, QFont::DemiBold, badge);
    text->setObjectName(QStringLiteral("invoiceStatus"));
    row->addWidget(text);
    return badge;
}

// One row for both kinds of invoice. `refund` turns the name and the total amber and adds the tag;
// the paid and remaining amounts keep their green and red either way.
QWidget* invoiceRow(const InvoiceRecord& invoice, bool refund, QWidget* parent)
{
    const QRgb nameColour = refund ? DetailColour::amber : DetailColour::ink;
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("invoiceRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(12);

    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    QLabel* name = detailElidedLabel(invoice.name, nameColour, 13, QFont::DemiBold, row);
    name->setObjectName(QStringLiteral("invoiceName"));
    // An elided label starts with an ignored width hint. Setting Preferred gives the name its
    // natural width again, so that the refund tag follows right after the text, while the minimum
    // of 40 still lets a long name shrink and be cut in a narrow panel.
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    name->setMinimumWidth(40);
    first->addWidget(name, 0);
    if (refund) {
        QLabel* tag = detailLabel(QStringLiteral("Буцаалт"), DetailColour::amber, 10, QFont::Bold, row);
        tag->setObjectName(QStringLiteral("refundTag"));
        // The new declarations are appended to the label's own style, which ends with a semicolon
        // and has no selector. The later background replaces the transparent one; setting only the
        // new text would lose the colour and the font size.
        tag->setStyleSheet(tag->styleSheet() + QStringLiteral("background: %1; border-radius: 4px; padding: 1px 5px;")
                                                   .arg(cssColour(withOpacity(DetailColour::amber, 0.12))));
        first->addWidget(tag);
    }
    // Takes the spare width, so that the name and the tag stay together at the left.
    first->addStretch(1);
    names->addLayout(first);
    // The record marks a missing date with the exact text "-"; the row then has the name line
    // alone.
    if (invoice.invoiceDate != QLatin1String("-")) {
        QLabel* date = detailLabel(invoice.invoiceDate, DetailColour::lightGrey, 11, QFont::Normal, row);
        date->setObjectName(QStringLiteral("invoiceDate"));
        names->addWidget(date);
    }
    // The stretch factors are 3 for the names and 2 for each amount. Apart from spacing and the
    // fixed badge, 900 pixels would be shared as 300, 200, 200 and 200.
    line->addLayout(names, 3);
    line->addWidget(amountPill(QStringLiteral("Нийт"), invoice.amountTotal, nameColour, row), 2);
    line->addWidget(amountPill(QStringLiteral("Төлсөн"), invoice.amountPaid, DetailColour::green, row), 2);
    line->addWidget(amountPill(QStringLiteral("Үлдэгдэл"), invoice.amountResidual, DetailColour::red, row), 2);
    line->addWidget(invoiceStatusBadge(invoice.paymentStatus, row));
    return row;
}

// Adds a caption and the rows to `column`. The caption is added even for an empty list, so the
// caller checks for that first.
void addInvoiceGroup(QVBoxLayout* column, QWidget* card, const QString& label, const QList<InvoiceRecord>& invoices, bool refund)
{
    QLabel* caption = detailLabel(label, DetailColour::grey, 12, QFont::Bold, card);
    caption->setObjectName(QStringLiteral("invoiceSectionLabel"));
    column->addWidget(caption);
    for (qsizetype i = 0; i < invoices.size(); ++i) {
        column->addWidget(invoiceRow(invoices[i], refund, card));
        // Dividers stand between rows and not after the last one: three invoices get two dividers.
        if (i + 1 < invoices.size())
            column->addWidget(detailDivider(card));
    }
}

/// A small grey icon beside a small grey label above the value.
QWidget* deliveryInfoChip(KitIcon icon, const QString& label, const QString& value, QWidget* parent)
{
    auto* chip = new QWidget(parent);
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Aligned to the top, the icon stands beside the small label instead of being centred against
    // label and value together.
    row->addWidget(kitIconLabel(icon, DetailColour::lightGrey, 16, chip), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    column->addWidget(detailLabel(label, DetailColour::lightGrey, 11, QFont::Normal, chip));
    QLabel* shown = detailLabel(value, DetailColour::ink, 13, QFont::DemiBold, chip);
    shown->setObjectName(QStringLiteral("deliveryChipValue"));
    shown->setAccessibleName(label);
    column->addWidget(shown);
    row->addLayout(column, 1);
    return chip;
}

} // namespace

// An order without invoices still gets the card, with the title, a count of 0 and the divider.
AppointmentDetailInvoicesSection::AppointmentDetailInvoicesSection(const AppointmentRecord& order, QWidget* parent) : QFrame(parent)
{
    QVBoxLayout* column = styleDetailCard(this, QStringLiteral("appointmentDetailInvoices"));
    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(detailLabel(QStringLiteral("Нэхэмжлэлүүд"), DetailColour::ink, 15, QFont::Bold, this));
    // Counts the whole list before it is split, so ordinary and refund invoices are both in the
    // number.
    QLabel* count = detailLabel(QString::number(order.invoices.size()), DetailColour::grey, 11, QFont::Bold, this);
    count->setObjectName(QStringLiteral("invoiceCount"));
    count->setStyleSheet(count->styleSheet() + QStringLiteral("background: #FFF3F4F6; border-radius: 9px; padding: 1px 7px;"));
    title->addWidget(count);
    title->addStretch(1);
    column->addLayout(title);
    column->addWidget(detailDivider(this));

    const QList<InvoiceRecord> normal = OrderRefundInvoiceUtils::normalInvoices(order.invoices);
    const QList<InvoiceRecord> refunds = OrderRefundInvoiceUtils::refundInvoices(order.invoices);
    if (!normal.isEmpty())
        addInvoiceGroup(column, this, QStringLiteral("Нэхэмжлэх"), normal, false);
    // This divider separates the two groups, so it is needed only when both are present. Its new
    // object name doesn't affect its look, because the divider's style has no selector.
    if (!normal.isEmpty() && !refunds.isEmpty()) {
        QWidget* between = detailDivider(this);
        between->setObjectName(QStringLiteral("invoiceGroupDivider"));
        column->addWidget(between);
    }
    if (!refunds.isEmpty())
        addInvoiceGroup(column, this, QStringLiteral("Буцаалт"), refunds, true);
}

// `inputs` is the constructor's own value. The labels take their texts from it and the button
// keeps its own copy of the callback, so nothing refers to it once the card is built.
AppointmentDetailDeliverySection::AppointmentDetailDeliverySection(Inputs inputs, QWidget* parent) : QFrame(parent)
{
    const AppointmentRecord& order = inputs.order;
    QVBoxLayout* column = styleDetailCard(this, QStringLiteral("appointmentDetailDelivery"));

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(kitIconLabel(KitIcon::truck, DetailColour::grey, 18, this));
    header->addWidget(detailLabel(QStringLiteral("Хүргэлтийн мэдээлэл"), DetailColour::ink, 15, QFont::Bold, this));
    const DetailStatusLook state = AppointmentDetailLook::deliveryState(order.deliveryState);
    QWidget* statePill = detailStatusPill(state.label, state.colour, this);
    statePill->setObjectName(QStringLiteral("deliveryStatePill"));
    header->addWidget(statePill);
    header->addStretch(1);
    // A running validation keeps the button in place even when `canValidate` is false, so that the
    // progress stays visible. With both flags false, `m_validate` stays null.
    if (inputs.canValidate || inputs.validating) {
        m_validate = detailProgressButton(QStringLiteral("Хүргэлт баталгаажуулах"), QStringLiteral("Баталгаажуулж байна..."), KitIcon::check,
                                          DetailColour::green, inputs.validating, inputs.onValidate, this);
        m_validate->setObjectName(QStringLiteral("deliveryValidateButton"));
        header->addWidget(m_validate);
    }
    column->addLayout(header);
    column->addWidget(detailDivider(this));

    auto* chips = new QHBoxLayout;
    chips->setSpacing(12);
    chips->addWidget(deliveryInfoChip(KitIcon::briefcase, QStringLiteral("Ачааны жин"), AppointmentDetailLook::shippingWeightText(order.shippingWeight), this), 1);
    chips->addWidget(deliveryInfoChip(KitIcon::note, QStringLiteral("Хүргэлтийн тоо"), QString::number(order.pickingCount), this), 1);
    chips->addWidget(deliveryInfoChip(KitIcon::truck, QStringLiteral("Тээврийн хэрэгсэл"), order.carrierName, this), 1);
    column->addLayout(chips);

    // Without pickings the card ends after the chips. Whatever must show for such an order too has
    // to be added before this return.
    if (order.pickings.isEmpty())
        return;
    column->addWidget(detailDivider(this));
    auto* table = new QGridLayout;
    table->setContentsMargins(0, 0, 0, 0);
    table->setHorizontalSpacing(0);
    table->setVerticalSpacing(0);
    // The head row and each picking row are separate grids, so their columns line up only through
    // these shared factors, the zero spacing and the equal side margins. Of 900 pixels the columns
    // get 300, 200, 200 and 200.
    const int stretches[] = {3, 2, 2, 2};
    const QString heads[] = {QStringLiteral("Дугаар"), QStringLiteral("Хүлээн авагч"), QStringLiteral("Хуваарь"), QStringLiteral("Төлөв")};
    for (int c = 0; c < 4; ++c) {
        table->setColumnStretch(c, stretches[c]);
        QLabel* head = detailLabel(heads[c], DetailColour::grey, 11, QFont::Bold, this);
        head->setContentsMargins(8, 4, 8, 6);
        table->addWidget(head, 0, c, c == 3 ? Qt::AlignRight : Qt::AlignLeft);
    }
    column->addLayout(table);
    column->addWidget(detailDivider(this));
    auto* rows = new QVBoxLayout;
    rows->setSpacing(0);
    for (qsizetype i = 0; i < order.pickings.size(); ++i) {
        const PickingRecord& picking = order.pickings[i];
        auto* row = new QFrame(this);
        row->setObjectName(QStringLiteral("pickingRow"));
        // The selector keeps the background and the rounded corners off the labels inside the row.
        // Rows at index 0, 2 and 4 are white, those at 1 and 3 slightly tinted.
        row->setStyleSheet(QStringLiteral("#pickingRow { background: %1; border-radius: 6px; }").arg(i % 2 == 1 ? QStringLiteral("#FFFAFBFD") : QStringLiteral("white")));
        auto* cells = new QGridLayout(row);
        cells->setContentsMargins(0, 6, 0, 6);
        cells->setHorizontalSpacing(0);
        for (int c = 0; c < 4; ++c)
            cells->setColumnStretch(c, stretches[c]);
        // Elided labels ignore their width hint, so a long name or recipient is cut instead of
        // widening its column and moving it away from the head. The 8 pixel side margins repeat
        // those of the heads.
        const auto cell = [row](const QString& text, QRgb colour, int weight) {
            QLabel* label = detailElidedLabel(text, colour, 13, weight, row);
            label->setContentsMargins(8, 0, 8, 0);
            return label;
        };
        cells->addWidget(cell(picking.name, DetailColour::ink, QFont::DemiBold), 0, 0);
        cells->addWidget(cell(picking.partnerName, DetailColour::grey, QFont::Normal), 0, 1);
        cells->addWidget(cell(picking.scheduledDate, DetailColour::grey, QFont::Normal), 0, 2);
        const DetailStatusLook look = AppointmentDetailLook::pickingState(picking.state);
        QWidget* pill = detailStatusPill(look.label, look.colour, row);
        pill->setObjectName(QStringLiteral("pickingStatePill"));
        // Right-aligned like the fourth head, so that the pill ends below it.
        cells->addWidget(pill, 0, 3, Qt::AlignRight);
        rows->addWidget(row);
    }
    column->addLayout(rows);
}

} // namespace zarv
