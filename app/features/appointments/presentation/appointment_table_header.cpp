/*
 * Paints two horizontal strips of the appointment table by hand: the column titles, and the
 * coloured line above orders that share an invoice. Both build PaintedCell values and hand them to
 * paintCell, which the rows use too. The titles take their rectangles from
 * AppointmentTableColumns::spans, so they stand over the row cells as long as header and rows are
 * equally wide. The group line works with its own fixed offsets from the left and right edges
 * instead, and derives its texts from the item stored at construction.
 */
#include "features/appointments/presentation/appointment_table_header.h"

#include "features/appointments/presentation/appointment_status_helpers.h"
#include "utilities/format.h"

#include <QFontMetrics>
#include <QPainter>

namespace zarv {

namespace {

// One title as UTF-8 literals; `second` is null for a title on a single line, so title() and
// paintEvent test it before use.
struct HeaderTitle {
    const char* first;
    const char* second;
};

// Indexed by column number, so the entries must stay in the order of the table's columns. Column
// 0, where the rows have their expand arrow, has an empty title rather than a null one.
const HeaderTitle kTitles[AppointmentTableColumns::kCount] = {
    {"", nullptr},
    {"№", nullptr},
    {"Бараа/Үйлчилгээ", nullptr},
    {"Харилцагч", nullptr},
    {"Захиалгын", "төлөв"},
    {"Бүртгэсэн", "огноо"},
    {"Үйлчилгээ", "авах огноо"},
    {"Утас", nullptr},
    {"Хүргэлт", nullptr},
    {"Төлөв", nullptr},
    {"Нийт дүн", nullptr},
    {"Төлсөн", nullptr},
    {"Үлдэгдэл", nullptr},
    {"Үйлдэл", nullptr},
};

} // namespace

AppointmentTableHeader::AppointmentTableHeader(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appointmentTableHeader"));
    setFixedHeight(kHeight);
}

// roomyWidth splits this text at the line break to measure the lines. A column outside the table
// gives an empty string instead of a read past the array.
QString AppointmentTableHeader::title(int column)
{
    if (column < 0 || column >= AppointmentTableColumns::kCount)
        return {};
    const HeaderTitle& t = kTitles[column];
    QString text = QString::fromUtf8(t.first);
    if (t.second)
        text += QLatin1Char('\n') + QString::fromUtf8(t.second);
    return text;
}

void AppointmentTableHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(0xFFF8FAFC));
    painter.setPen(QColor::fromRgba(0xFFE5E7EB));
    // The last pixel row inside the widget; a line at height() would be clipped away.
    painter.drawLine(0, height() - 1, width(), height() - 1);
    const QList<QRect> spans = AppointmentTableColumns::spans(width(), 0, height());
    for (int column = 0; column < AppointmentTableColumns::kCount; ++column) {
        const HeaderTitle& t = kTitles[column];
        PaintedCell cell;
        // roomyWidth measures titles in these sizes and weights. A larger font here has to be
        // entered there as well, or titles get cut in columns taken to be wide enough.
        cell.lines.append({QString::fromUtf8(t.first), 0xFF374151, 12, QFont::Bold});
        if (t.second)
            cell.lines.append({QString::fromUtf8(t.second), 0xFF6B7280, 10.5, QFont::Normal});
        cell.alignment = t.second ? Qt::AlignLeft : AppointmentTableColumns::alignment(column);
        paintCell(painter, spans[column], cell);
    }
}

// ---- Group header ------------------------------------------------------------------------

InvoiceGroupHeaderRow::InvoiceGroupHeaderRow(AppointmentGroupHeaderItem item, QWidget* parent)
    : QWidget(parent), m_item(std::move(item))
{
    setObjectName(QStringLiteral("appointmentGroupHeader"));
    // Read from m_item, since `item` has been moved from. 58 holds two lines: 8 above, 20 for the
    // first, a gap of 4, 18 for the order numbers and 8 below. 44 leaves 12 above and below a
    // single line of 20.
    setFixedHeight(m_item.orderNames.isEmpty() ? 44 : 58);
}

// Leaves out a missing or blank customer and a code that is empty or "-", so no separator stands
// beside nothing: invoice "A1", a blank customer and code "77" give "A1 · 77".
QString InvoiceGroupHeaderRow::firstLineText() const
{
    QStringList parts{m_item.invoiceName};
    const QString customer = m_item.paymentCustomerName.value_or(QString()).trimmed();
    if (!customer.isEmpty())
        parts.append(customer);
    if (!m_item.paymentCode.isEmpty() && m_item.paymentCode != QStringLiteral("-"))
        parts.append(m_item.paymentCode);
    return parts.join(QStringLiteral(" · "));
}

QString InvoiceGroupHeaderRow::orderNumbersText() const
{
    return m_item.orderNames.join(QStringLiteral(" • "));
}

QString InvoiceGroupHeaderRow::totalText() const
{
    return Format::formatc(m_item.amountTotal).trimmed() + QStringLiteral("₮");
}

QString InvoiceGroupHeaderRow::countText() const
{
    return QString::number(m_item.linkedOrderCount) + QStringLiteral(" захиалга");
}

void InvoiceGroupHeaderRow::paintEvent(QPaintEvent*)
{
    const StatusPalette palette = groupHeaderPalette(m_item.paymentStatus);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor::fromRgba(palette.background));
    // Drawn after the background fill, which would otherwise cover this accent bar.
    painter.fillRect(QRect(0, 0, 4, height()), QColor::fromRgba(palette.foreground));
    painter.setPen(withAlpha(palette.foreground, 0.2));
    painter.drawLine(0, 0, width(), 0);
    painter.drawLine(0, height() - 1, width(), height() - 1);

    const int left = AppointmentTableColumns::kInset + 10;
    const int lineHeight = 20;
    const int top = m_item.orderNames.isEmpty() ? (height() - lineHeight) / 2 : 8;
    PaintedCell pill;
    // CellPill takes plain QRgb values, so the translucent shades go through rgba(), which keeps
    // their alpha.
    pill.pill = CellPill{QStringLiteral("Нэгтгэсэн нэхэмжлэх"), palette.foreground, withAlpha(palette.foreground, 0.12).rgba(),
                         withAlpha(palette.foreground, 0.3).rgba(), std::nullopt};
    // paintCell saves and restores the painter, so the fonts and pens set around this call are not
    // disturbed.
    paintCell(painter, QRect(left, top, 150, lineHeight), pill);

    // The invoice in semi-bold, then the customer and the code in greys.
    QFont font = painter.font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(0xFF1F2937));
    const int textLeft = left + 160;
    const int rightPart = 220;
    // Cut to the width of the very rectangle it is drawn in; in a widget 960 wide that is 960 -
    // 182 - 220 = 558.
    painter.drawText(QRect(textLeft, top, width() - textLeft - rightPart, lineHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(firstLineText(), Qt::ElideRight, width() - textLeft - rightPart));
    if (!m_item.orderNames.isEmpty()) {
        font.setPixelSize(11);
        font.setWeight(QFont::Normal);
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(0xFF6B7280));
        const QString numbers = QStringLiteral("↳ ") + orderNumbersText();
        painter.drawText(QRect(left, top + lineHeight + 4, width() - left - rightPart, 18), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font).elidedText(numbers, Qt::ElideRight, width() - left - rightPart));
    }

    // The total, the status badge and the count at the right.
    const int right = width() - AppointmentTableColumns::kInset - 8;
    font.setPixelSize(14);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(0xFF1F2937));
    const int badgeWidth = 100;
    painter.drawText(QRect(right - badgeWidth - 110, top, 100, lineHeight), Qt::AlignVCenter | Qt::AlignRight, totalText());
    PaintedCell badge;
    badge.alignment = Qt::AlignRight;
    // The badge's size comes from pillFont, so the 14 pixels set for the total do not carry over
    // into it.
    badge.pill = CellPill{m_item.paymentStatus, palette.foreground, 0xFFFFFFFF, withAlpha(palette.foreground, 0.35).rgba(),
                          palette.foreground};
    paintCell(painter, QRect(right - badgeWidth, top, badgeWidth, lineHeight), badge);
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(0xFF9CA3AF));
    painter.drawText(QRect(right - 200, top + lineHeight + 4, 200, 18), Qt::AlignVCenter | Qt::AlignRight, countText());
}

} // namespace zarv
