/*
 * Builds a read-only, scrollable view of one restaurant order, entirely within the constructor.
 * The order is stored first, then its facts are gathered as label and value pairs in m_rows, and a
 * single loop turns these into widgets. The status splits the result in two: a scheduled order
 * gets booking rows, while any other status gets its item lines and a total below the rows. Labels
 * hold their own copies of the text, so changing m_order afterwards does not update what is
 * displayed.
 */
#include "features/restaurant/presentation/orders/qir_order_info_dialog.h"

#include "features/restaurant/domain/order_entry.h"
#include "utilities/format.h"
#include "utilities/qir_utils.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zarv::restaurant {

namespace {

// Edits a copy of the label's current font and sets it back, so the family is kept and only size
// and weight differ. The parent owns the returned label.
QLabel* text(const QString& value, int pixels, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(value, parent);
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

} // namespace

// The parameter is moved into m_order, so the body must read m_order and not order.
QirOrderInfoDialog::QirOrderInfoDialog(zarv::RestaurantOrder order, QWidget* parent) : QWidget(parent), m_order(std::move(order))
{
    setObjectName(QStringLiteral("qirOrderInfoDialog"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent; the scroll area takes ownership in setWidget at the end.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->addWidget(text(QStringLiteral("Захиалгын мэдээлэл"), 20, QFont::Bold, body));

    const OrderStatusLook look = orderDetailStatusLook(m_order.status);
    auto* chip = text(look.text, 12, QFont::Normal, body);
    chip->setObjectName(QStringLiteral("orderDetailStatus"));
    const QColor colour = QColor::fromRgba(look.colour);
    // Each arg fills every occurrence of its marker, so %2 to %4 serve both background and border.
    // The alphas are out of 255: 26 is about 10% and 77 about 30%, giving a pale fill and a
    // stronger edge in the text's colour.
    chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,26); border: 1px solid rgba(%2,%3,%4,77);"
                                       " border-radius: 10px; padding: 3px 10px; }")
                            .arg(colour.name())
                            .arg(colour.red())
                            .arg(colour.green())
                            .arg(colour.blue()));
    column->addWidget(chip, 0, Qt::AlignLeft);

    const bool scheduled = m_order.status == QLatin1String("scheduled");
    m_rows.append({QStringLiteral("Цаг"), Format::format(m_order.orderedDate)});
    if (scheduled) {
        if (m_order.endDate)
            m_rows.append({QStringLiteral("Дуусах цаг"), bookingEndText(*m_order.endDate)});
        // This row appears even without a stored count, which then reads 0; the end time and phone
        // rows are left out when missing.
        m_rows.append({QStringLiteral("Хүний тоо"), QString::number(m_order.customerCount.value_or(0))});
        if (m_order.customer && m_order.customer->phone && !m_order.customer->phone->isEmpty())
            m_rows.append({QStringLiteral("Утас"), *m_order.customer->phone});
    }
    if (m_order.notes && !m_order.notes->isEmpty())
        m_rows.append({QStringLiteral("Тэмдэглэл"), *m_order.notes});
    // The waiter assigned to the order's table.
    const QString waiter = m_order.table && m_order.table->waiter ? m_order.table->waiter->value.value_or(QString()) : QString();
    // A missing table, waiter or value all end up as an empty string, so one check covers every
    // case and the row is kept with a placeholder.
    m_rows.append({QStringLiteral("Зөөгч"), waiter.isEmpty() ? QStringLiteral("Тодорхойгүй") : waiter});
    const QString table = m_order.table ? m_order.table->name : QString();
    m_rows.append({QStringLiteral("Ширээ"), table.isEmpty() ? QStringLiteral("Тодорхойгүй") : table});
    m_rows.append({QStringLiteral("Захиалгын төрөл"), orderTypeText(m_order.type)});

    // Runs only once m_rows is complete, because the last row is recognised by its index: with
    // four rows, 0 to 2 get a divider and 3 does not.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        auto* row = new QFrame(body);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 8, 0, 8);
        auto* label = text(m_rows[i].first, 16, QFont::Medium, row);
        label->setFixedWidth(170);
        line->addWidget(label);
        auto* value = text(m_rows[i].second, 16, QFont::Light, row);
        value->setObjectName(QStringLiteral("orderDetailValue"));
        value->setWordWrap(true);
        line->addWidget(value, 3);
        // QLabel derives from QFrame, so without the second rule the labels inside the row would
        // draw the border too.
        if (i + 1 < m_rows.size())
            row->setStyleSheet(QStringLiteral("QFrame { border-bottom: 1px solid #EEEEEE; } QLabel { border: none; }"));
        column->addWidget(row);
    }

    if (!scheduled) {
        column->addSpacing(16);
        // Counts order lines, not units: two lines with quantities 3 and 1 show 2.
        column->addWidget(text(QStringLiteral("Completed (") + QString::number(m_order.items.size()) + QStringLiteral(")"), 20, QFont::Bold, body));
        for (const CartItemModel& line : m_order.items) {
            auto* row = new QWidget(body);
            row->setObjectName(QStringLiteral("orderDetailLine"));
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 8, 0, 8);
            const QString name = line.item && line.item->name ? *line.item->name : QString();
            auto* tile = text(itemAbbreviation(name), 16, QFont::Bold, row);
            tile->setFixedSize(48, 48);
            tile->setAlignment(Qt::AlignCenter);
            tile->setStyleSheet(QStringLiteral("QLabel { background: #EEEEEE; color: grey; border-radius: 8px; }"));
            layout->addWidget(tile);
            auto* label = text((name.isEmpty() ? QStringLiteral("Тодорхойгүй бараа") : name) + QStringLiteral(" × ") +
                                   QirUtils::quantity(line.quantity),
                               15, QFont::Normal, row);
            label->setObjectName(QStringLiteral("orderDetailLineName"));
            layout->addWidget(label, 1);
            auto* amount = text(Format::formatCurrency(line.amount()), 15, QFont::Normal, row);
            amount->setObjectName(QStringLiteral("orderDetailLineAmount"));
            layout->addWidget(amount);
            column->addWidget(row);
        }
        column->addSpacing(24);
        auto* total = new QHBoxLayout;
        total->addWidget(text(QStringLiteral("Нийт"), 16, QFont::Normal, body), 1);
        // Taken from the order's stored total, not summed from the line amounts above.
        auto* sum = text(Format::formatCurrency(m_order.totalAmount), 16, QFont::Normal, body);
        sum->setObjectName(QStringLiteral("orderDetailTotal"));
        total->addWidget(sum);
        column->addLayout(total);
    }
    // Takes up spare height so that short orders stay at the top.
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    setMinimumSize(420, 360);
}

} // namespace zarv::restaurant
