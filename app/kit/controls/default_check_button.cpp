/*
 * Provides a hand-painted switch and a labelled row around it. Neither changes the value by
 * itself: the switch emits the negated value, the row passes it through change to the callback,
 * and the picture moves only when the caller answers with setValue. A tap elsewhere on the row
 * takes the same route through change, which is where a disabled row is stopped.
 */
#include "kit/controls/default_check_button.h"

#include "kit/basics/kit_text.h"
#include "kit/layout/qir_responsive.h"
#include "kit/theme/theme_data.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace zarv {

QirSwitch::QirSwitch(bool value, QWidget* parent) : QAbstractButton(parent), m_value(value)
{
    setObjectName(QStringLiteral("qirSwitch"));
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT toggledTo(!m_value); });
}

void QirSwitch::setValue(bool value)
{
    m_value = value;
    update();
}

QColor QirSwitch::thumbColour() const
{
    return QColor::fromRgba(m_value ? kActiveThumb : MaterialColors::grey);
}

QColor QirSwitch::trackOutlineColour() const
{
    return QColor::fromRgba(m_value ? currentTheme().colorScheme.primary : withOpacity(MaterialColors::grey, 0.5));
}

void QirSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.38);
    // In the 52 by 32 widget the track is 48 by 28 with radius 14. The margin of 2 leaves room for
    // the outline, whose pen of 2 reaches 1 beyond the path.
    const QRectF track = QRectF(rect()).adjusted(2, 2, -2, -2);
    const double radius = track.height() / 2;
    QPainterPath path;
    path.addRoundedRect(track, radius, radius);
    if (m_value)
        p.fillPath(path, QColor::fromRgba(withOpacity(kActiveThumb, 0.5)));
    p.setPen(QPen(trackOutlineColour(), 2));
    p.drawPath(path);
    // With a track height of 28 the thumb's diameter is 20 when on and 14 when off; its centre
    // sits one radius from the track's end, at x 36 or 16.
    const double thumb = m_value ? track.height() - 8 : track.height() - 14;
    const double cx = m_value ? track.right() - radius : track.left() + radius;
    p.setPen(Qt::NoPen);
    if (hasFocus()) {
        // The focus halo has radius 15 around the thumb's centre, 1 more than the track's, so it
        // still fits the height of 32.
        p.setBrush(QColor::fromRgba(withOpacity(kActiveThumb, 0.15)));
        p.drawEllipse(QPointF(cx, track.center().y()), radius + 1, radius + 1);
    }
    p.setBrush(thumbColour());
    p.drawEllipse(QPointF(cx, track.center().y()), thumb / 2, thumb / 2);
}

DefaultCheckButton::DefaultCheckButton(const QString& label, bool value, std::function<void(bool)> onChanged,
                                       bool enabled, QWidget* parent)
    : QWidget(parent), m_onChanged(std::move(onChanged)), m_enabled(enabled)
{
    setObjectName(QStringLiteral("defaultCheckButton"));
    // Hover tracking makes Qt repaint the row when the pointer enters or leaves; paintEvent relies
    // on that to show and clear its tint.
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    m_label = new QLabel(label, this);
    m_label->setObjectName(QStringLiteral("checkButtonLabel"));
    row->addWidget(m_label, 1);
    m_switch = new QirSwitch(value, this);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    connect(m_switch, &QirSwitch::toggledTo, this, [this](bool next) { change(next); });
    // Needs m_switch to exist already, since it passes the state on to it.
    setRowEnabled(enabled);
    setTextLook(m_label, 16, FontWeight::w400, MaterialColors::black87);
}

// Only the switch is disabled as a widget. The row still receives mouse events, so change has to
// test m_enabled itself.
void DefaultCheckButton::setRowEnabled(bool enabled)
{
    m_enabled = enabled;
    m_switch->setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void DefaultCheckButton::change(bool value)
{
    if (m_enabled && m_onChanged)
        m_onChanged(value);
}

void DefaultCheckButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Asks for the same value the switch would emit; a release outside the row counts as no tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        change(!m_switch->value());
    QWidget::mouseReleaseEvent(event);
}

void DefaultCheckButton::paintEvent(QPaintEvent*)
{
    if (!underMouse() || !m_enabled)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    p.fillPath(path, QColor::fromRgba(withOpacity(MaterialColors::grey, 0.1)));
}

void DefaultCheckButton::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The screen class is read at each show, so the size of 16 set in the constructor holds only
    // until then.
    const int size = screenStateOf(this) == ScreenState::mobile ? 12 : 16;
    setTextLook(m_label, size, FontWeight::w400, MaterialColors::black87);
}

} // namespace zarv
