/*
 * Provides a square button that can be given new settings at any time and then brings its whole
 * state in line with them. Whether it is active follows from the settings alone, an action present
 * and no loading, and that one test steers clicks, cursor and colours. Setting new values stores
 * them and reapplies size, tooltip, mouse handling and spinner before asking for a repaint. While
 * loading, the spinner child takes the icon's place.
 */
#include "kit/controls/list_row_action_button.h"

#include "kit/controls/busy_spinner.h"

#include <QPainter>

namespace zarv {

ListRowActionButton::ListRowActionButton(ListRowActionButtonSettings settings, QWidget* parent)
    : QAbstractButton(parent)
{
    // Connected once; the handler looks up the settings at click time, so a new action takes
    // effect without reconnecting.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (isActive())
            m_settings.onPressed();
    });
    setSettings(std::move(settings));
}

void ListRowActionButton::setSettings(ListRowActionButtonSettings settings)
{
    m_settings = std::move(settings);
    apply();
}

bool ListRowActionButton::isActive() const
{
    return m_settings.onPressed && !m_settings.isLoading;
}

QSize ListRowActionButton::sizeHint() const
{
    return QSize(m_settings.size, m_settings.size);
}

void ListRowActionButton::apply()
{
    setFixedSize(m_settings.size, m_settings.size);
    setToolTip(m_settings.tooltip);
    // A disabled button takes no clicks; the forbidden cursor shows over it when asked for.
    setEnabled(isActive());
    // A disabled button lets taps through to its row, unless it shows the forbidden cursor,
    // which swallows them.
    const bool forbidden = !isActive() && !m_settings.isLoading && m_settings.showForbiddenCursor;
    // While loading, the button lets the mouse through even if the forbidden cursor was asked for,
    // since that cursor is meant for an idle button without an action.
    setAttribute(Qt::WA_TransparentForMouseEvents, !isActive() && !forbidden);
    if (forbidden)
        setCursor(Qt::ForbiddenCursor);
    else if (isActive())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    // The tooltip is shown over a disabled button too.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // The spinner is made only when loading starts and is kept through later updates while it
    // lasts. After deletion the pointer must be null, as the next call tests it to decide whether
    // to make a new one.
    if (m_settings.isLoading && !m_spinner) {
        m_spinner = new BusySpinner(SpinnerKind::circular, 0xFFBDBDBD, m_settings.iconSize, this);
        m_spinner->setStrokeWidth(2);
    } else if (!m_settings.isLoading && m_spinner) {
        delete m_spinner;
        m_spinner = nullptr;
    }
    if (m_spinner) {
        // Size and place are set on every call because the settings may have changed. With 28 and
        // 15 the offset is 13 / 2, cut to 6.
        m_spinner->setFixedSize(m_settings.iconSize, m_settings.iconSize);
        m_spinner->move((m_settings.size - m_settings.iconSize) / 2, (m_settings.size - m_settings.iconSize) / 2);
        // A child created after its parent is already visible stays hidden until it is shown
        // explicitly.
        m_spinner->show();
    }
    update();
}

void ListRowActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool active = isActive();
    QColor background = QColor::fromRgba(m_settings.colour);
    // Replaces whatever alpha the accent colour carries, so the background has the same strength
    // for each accent.
    background.setAlphaF(0.1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(active ? background : QColor::fromRgba(0xFFEEEEEE));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
    if (m_settings.isLoading)
        return;
    const QRgb iconColour = active ? m_settings.colour : 0xFFBDBDBD;
    const int s = m_settings.iconSize;
    const QRect iconRect((width() - s) / 2, (height() - s) / 2, s, s);
    // The text wins when both are given, and its own colour, if set, is used even on an inactive
    // button. With neither, only the background is drawn.
    if (m_settings.iconText) {
        QFont font = painter.font();
        font.setPixelSize(s + 1);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(m_settings.iconTextColour.value_or(iconColour)));
        painter.drawText(rect(), Qt::AlignCenter, *m_settings.iconText);
    } else if (m_settings.icon) {
        painter.drawPixmap(iconRect, kitPixmap(*m_settings.icon, iconColour, s, devicePixelRatioF()));
    }
}

} // namespace zarv
