/*
 * Paints the cart lines in one widget instead of giving each line widgets of its own. The
 * constructor fixes the fonts and the line height, sizeHint() derives the full height from them,
 * and paintEvent() uses the same line height and spacing to find the lines that need drawing. The
 * rows do not change after construction, so the height stays valid.
 */
#include "backend/customer_display/display_cart_rows.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace zarv {

DisplayCartRows::DisplayCartRows(QList<Row> rows, QColor amountColour, QWidget* parent)
    : QWidget(parent), m_rows(std::move(rows)), m_amountColour(amountColour), m_font(font())
{
    setObjectName(QStringLiteral("display_cart_rows"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_font.setPixelSize(kPixelSize);
    m_boldFont = m_font;
    m_boldFont.setBold(true);
    // The taller of the two fonts sets the height, so the bold amount fits as well as the plain
    // text.
    m_rowHeight = std::max(QFontMetrics(m_font).height(), QFontMetrics(m_boldFont).height());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QStringList DisplayCartRows::texts() const
{
    QStringList texts;
    texts.reserve(m_rows.size() * 3);
    for (const Row& row : m_rows)
        texts << row.name << row.quantity << row.amount;
    return texts;
}

QSize DisplayCartRows::sizeHint() const
{
    const int count = int(m_rows.size());
    // Spacing lies only between lines: three lines of 28 need 3 * 28 + 2 * 8 = 100. The empty case
    // is separate because the formula would give -8.
    const int height = count == 0 ? 0 : count * m_rowHeight + (count - 1) * kRowSpacing;
    return QSize(200, height);
}

QSize DisplayCartRows::minimumSizeHint() const
{
    // The width may shrink to nothing, but the height always holds all lines.
    return QSize(0, sizeHint().height());
}

void DisplayCartRows::paintEvent(QPaintEvent* event)
{
    if (m_rows.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The columns share the width 3 : 1 : 1, with the spacing of a row layout between them.
    const int spacing = kRowSpacing;
    // At a width of 433, inner is 433 - 14 - 16 = 403, and the columns get 241, 80 and 82. The
    // amount takes what integer division leaves over, so the columns fill the width exactly.
    const int inner = std::max(0, width() - kRightMargin - 2 * spacing);
    const int nameWidth = inner * 3 / 5;
    const int quantityWidth = inner / 5;
    const int amountWidth = inner - nameWidth - quantityWidth;
    const int quantityX = nameWidth + spacing;
    const int amountX = quantityX + quantityWidth + spacing;

    const int pitch = m_rowHeight + kRowSpacing;
    const QRect dirty = event->rect();
    const int first = std::clamp(dirty.top() / pitch, 0, int(m_rows.size()) - 1);
    const int last = std::clamp(dirty.bottom() / pitch, 0, int(m_rows.size()) - 1);
    const QFontMetrics metrics(m_font);
    const QColor nameColour(Qt::white);
    const QColor quantityColour(255, 255, 255, 200);
    for (int i = first; i <= last; ++i) {
        const Row& row = m_rows.at(i);
        const int y = i * pitch;
        painter.setFont(m_font);
        painter.setPen(nameColour);
        painter.drawText(QRect(0, y, nameWidth, m_rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(row.name, Qt::ElideRight, nameWidth));
        painter.setPen(quantityColour);
        painter.drawText(QRect(quantityX, y, quantityWidth, m_rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         row.quantity);
        painter.setFont(m_boldFont);
        painter.setPen(m_amountColour);
        painter.drawText(QRect(amountX, y, amountWidth, m_rowHeight), Qt::AlignRight | Qt::AlignVCenter, row.amount);
    }
}

} // namespace zarv
