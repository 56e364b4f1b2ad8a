/*
 * Paints a small check box by hand and wraps it in a titled row. The box does not change its own
 * value: a click works out the wanted value with nextValue and hands it to the callback, and the
 * mark stays as it was until the caller answers with setValue. The row turns a tap into a click on
 * its box, so both ways of tapping end in the same handler. A box without a callback is disabled,
 * and its row then ignores taps too.
 */
#include "kit/controls/default_check_box.h"

#include "kit/basics/kit_text.h"
#include "kit/theme/theme_data.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zarv {

DefaultCheckBox::DefaultCheckBox(std::optional<bool> value, Callback onChanged, QWidget* parent, Cycle cycle)
    : QAbstractButton(parent), m_value(value), m_onChanged(std::move(onChanged)), m_cycle(cycle)
{
    setObjectName(QStringLiteral("defaultCheckBox"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setEnabled(bool(m_onChanged));
    // The next value is computed at click time, so it follows the latest setValue and not the
    // value given at construction.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onChanged)
            m_onChanged(nextValue());
    });
}

void DefaultCheckBox::setValue(std::optional<bool> value)
{
    m_value = value;
    update();
}

void DefaultCheckBox::setOnChanged(Callback onChanged)
{
    // Enabling is tied to having a callback, so replacing the callback has to repeat the
    // constructor's test; an empty one disables the box.
    m_onChanged = std::move(onChanged);
    setEnabled(bool(m_onChanged));
    update();
}

// An unset value shows the difference between the cycles: twoState reads it as false and asks for
// true, while triState asks for false.
std::optional<bool> DefaultCheckBox::nextValue() const
{
    if (m_cycle == Cycle::twoState)
        return !m_value.value_or(false);
    if (!m_value)
        return false;
    if (*m_value)
        return std::nullopt;
    return true;
}

QColor DefaultCheckBox::borderColour() const
{
    if (m_value.value_or(false))
        return QColor::fromRgba(currentTheme().colorScheme.primary);
    return QColor::fromRgba(withOpacity(MaterialColors::grey, 0.5));
}

QColor DefaultCheckBox::fillColour() const
{
    // Unset counts as selected here, so the mixed box gets the primary fill under its dash,
    // although borderColour reads it as false and gives a grey border. Selection is tested before
    // the enabled state: a disabled ticked box keeps the primary fill, and only a disabled false
    // one turns grey.
    const bool selected = !m_value.has_value() || *m_value;
    if (selected)
        return QColor::fromRgba(currentTheme().colorScheme.primary);
    if (!isEnabled())
        return QColor::fromRgba(withOpacity(MaterialColors::grey, 0.5));
    return QColor(Qt::transparent);
}

void DefaultCheckBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // With a side of 18 in a widget of 24 the square starts at 3, which leaves a margin for the
    // disc drawn behind it.
    const QRectF square((width() - kSide) / 2.0, (height() - kSide) / 2.0, kSide, kSide);
    // Pressed wins over focused, so the two translucent discs are not laid over each other.
    if (isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(withOpacity(currentTheme().colorScheme.primary, 0.1)));
        p.drawEllipse(rect());
    } else if (hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(withOpacity(currentTheme().colorScheme.primary, 0.12)));
        p.drawEllipse(rect());
    }
    QPainterPath box;
    // The inset is half the 1.5 pen width, so the border's outer edge lands on the square's edge.
    box.addRoundedRect(square.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    p.fillPath(box, fillColour());
    p.setPen(QPen(borderColour(), 1.5));
    p.drawPath(box);
    QPen mark(QColor::fromRgba(MaterialColors::white), 2);
    mark.setCapStyle(Qt::RoundCap);
    mark.setJoinStyle(Qt::RoundJoin);
    p.setPen(mark);
    if (!m_value) {
        p.drawLine(QPointF(square.left() + 4.5, square.center().y()), QPointF(square.right() - 4.5, square.center().y()));
    } else if (*m_value) {
        QPainterPath check;
        // The tick's points are offsets within a square of 18; a different kSide needs new ones.
        check.moveTo(square.left() + 4, square.top() + 9.5);
        check.lineTo(square.left() + 7.5, square.top() + 13);
        check.lineTo(square.left() + 14, square.top() + 5.5);
        p.drawPath(check);
    }
}

DefaultCheckBoxTile::DefaultCheckBoxTile(std::optional<QString> title, std::optional<QString> subtitle,
                                         std::optional<bool> value, DefaultCheckBox::Callback onChanged,
                                         QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("defaultCheckBoxTile"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title.value_or(QString()), this);
    m_title->setObjectName(QStringLiteral("checkBoxTileTitle"));
    setTextLookByFont(m_title, 16, FontWeight::w400, MaterialColors::black87);
    m_subtitle = new QLabel(subtitle.value_or(QString()), this);
    m_subtitle->setObjectName(QStringLiteral("checkBoxTileSubtitle"));
    setTextLookByFont(m_subtitle, 14, FontWeight::w400, MaterialColors::greyShade600);
    // Only hidden: showing a child polishes it at once, before the tile has its parent.
    if (m_subtitle->text().isEmpty())
        m_subtitle->hide();
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_box = new DefaultCheckBox(value, std::move(onChanged), this, DefaultCheckBox::Cycle::triState);
    row->addWidget(m_box, 0, Qt::AlignVCenter);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void DefaultCheckBoxTile::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the row cancels the tap. click() runs the box's own clicked handler, so
    // the tristate step is worked out in one place.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_box->isEnabled())
        m_box->click();
    QWidget::mouseReleaseEvent(event);
}

} // namespace zarv
