/*
 * Draws a form row with a label and a value, or a caller's view in the value's place, and keeps
 * its height fitted to the wrapped value. The constructor builds the children once from the
 * settings, while text looks and height are worked out again when the tile is shown. Size hints,
 * resizing and showing all go through one height calculation, so layout and widget follow the same
 * rule. Painting and input both look at whether a tap action exists: without one there is no press
 * or hover shade and no reaction to mouse or keys.
 */
#include "kit/controls/default_select_option_tile.h"

#include "kit/basics/kit_paint.h"
#include "kit/basics/kit_text.h"
#include "kit/layout/qir_responsive.h"
#include "kit/theme/theme_data.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zarv {

DefaultSelectOptionTile::DefaultSelectOptionTile(DefaultSelectOptionTileSettings settings, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings))
{
    setObjectName(QStringLiteral("defaultSelectOptionTile"));
    // Makes Qt repaint the tile when the mouse enters or leaves, which the hover shade in
    // paintEvent() relies on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(m_settings.padding.value_or(QMargins(8, 0, 8, 0)));
    row->setSpacing(8);
    // The factory may be unset or may return null; in both cases the row simply starts with the
    // label.
    if (m_settings.leading)
        if (QWidget* view = m_settings.leading(this))
            row->addWidget(view, 0, Qt::AlignVCenter);
    m_label = new QLabel(m_settings.label, this);
    m_label->setObjectName(QStringLiteral("selectOptionLabel"));
    m_label->setWordWrap(true);
    // The Ignored policy keeps a long label from widening the tile: it wraps within its share of
    // the row. Together with the value area's same policy, the stretch factors decide the split, 3
    // to 2, or 3 to 3 with wideValue.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_label, 3);
    // With a trailing factory the value and chevron pointers stay null, so code that uses them has
    // to test first.
    if (m_settings.trailing) {
        if (QWidget* view = m_settings.trailing(this))
            row->addWidget(view, m_settings.wideValue ? 3 : 2, Qt::AlignRight | Qt::AlignVCenter);
    } else {
        auto* area = new QWidget(this);
        area->setObjectName(QStringLiteral("selectOptionValueArea"));
        area->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* areaRow = new QHBoxLayout(area);
        areaRow->setContentsMargins(0, 0, 0, 0);
        areaRow->setSpacing(4);
        m_value = new QLabel(m_settings.value.value_or(QString()), area);
        m_value->setObjectName(QStringLiteral("selectOptionValue"));
        m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_value->setWordWrap(true);
        areaRow->addWidget(m_value, 1);
        if (m_settings.chevron) {
            m_chevron = kitIconLabel(KitIcon::chevronRight, MaterialColors::grey, 20, area);
            m_chevron->setObjectName(QStringLiteral("selectOptionChevron"));
            areaRow->addWidget(m_chevron, 0, Qt::AlignVCenter);
        }
        row->addWidget(area, m_settings.wideValue ? 3 : 2);
    }
    if (m_settings.onTap) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    applyTextLooks();
    // The zero size takes away the room the tile would need in a layout. Later show calls are
    // turned down by setVisible().
    if (!m_settings.visible) {
        setFixedSize(0, 0);
        hide();
    }
}

// Used both to style the value label and to measure its text; separate numbers would let the
// height drift from what is drawn.
int DefaultSelectOptionTile::valueTextSize() const
{
    return screenStateOf(this) == ScreenState::mobile ? 12 : 16;
}

void DefaultSelectOptionTile::applyTextLooks()
{
    const bool mobile = screenStateOf(this) == ScreenState::mobile;
    const TextStyle& body = mobile ? currentTheme().textTheme.bodySmall : currentTheme().textTheme.bodyMedium;
    setTextLook(m_label, body.size, body.weight, body.color);
    if (m_value)
        setTextLook(m_value, valueTextSize(), FontWeight::w400,
                    m_settings.highlight ? MaterialColors::blue : MaterialColors::black);
}

int DefaultSelectOptionTile::heightForTileWidth(int width) const
{
    const double minimum = m_settings.minHeight.value_or(60);
    const QString value = m_settings.value.value_or(QString());
    // Without a value there is nothing to measure, so the minimum applies. This also covers a
    // trailing view given with no value text.
    if (value.isEmpty())
        return int(std::lround(minimum));
    const QMargins pad = m_settings.padding.value_or(QMargins(8, 0, 8, 0));
    // With the default padding a width of 400 leaves 384; 60 % of that, cut to 230, less 30 gives
    // a measuring width of 200.
    const int available = std::max(0, width - pad.left() - pad.right());
    QFont font = currentTheme().font();
    font.setPixelSize(valueTextSize());
    font.setWeight(QFont::Normal);
    const QFontMetrics metrics(font);
    const auto textHeight = [&](int textWidth) {
        // The rectangle is very tall so that only the width makes the text wrap, and textWidth is
        // raised to at least 1 because the subtraction can go below zero on a narrow tile.
        return metrics.boundingRect(QRect(0, 0, std::max(1, textWidth), 100000), int(Qt::TextWordWrap | Qt::AlignRight), value)
            .height();
    };
    // The text laid out 60 % of the width less 30 wide; when the value area it is drawn in
    // is narrower, the height follows that area, so that no line is cut off.
    int needed = textHeight(int(available * 0.6) - 30);
    if (m_value && m_value->width() > 0)
        needed = std::max(needed, textHeight(m_value->width()));
    // 30 is added to the text height before limiting. With the default minimum, text 20 high gives
    // 50 and is raised to 60, text 70 high gives 100, and text 250 high is held at 200.
    return int(std::lround(std::clamp(double(needed) + 30, minimum, kMaxHeight)));
}

QSize DefaultSelectOptionTile::sizeHint() const
{
    if (!m_settings.visible)
        return QSize(0, 0);
    const int w = width() > 0 ? width() : 400;
    return QSize(w, heightForTileWidth(w));
}

void DefaultSelectOptionTile::setVisible(bool visible)
{
    // Both flags must be true to show the tile, so a parent or caller asking for it cannot
    // override the setting.
    QWidget::setVisible(visible && m_settings.visible);
}

QColor DefaultSelectOptionTile::backgroundColour() const
{
    if (m_settings.backgroundColor)
        return QColor::fromRgba(*m_settings.backgroundColor);
    return QColor::fromRgba(m_settings.onTap ? MaterialColors::white : withOpacity(MaterialColors::grey, 0.25));
}

void DefaultSelectOptionTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_settings.visible)
        return;
    const int wanted = heightForTileWidth(width());
    // setFixedHeight() can cause another resize event from inside this one. Comparing first ends
    // the chain once the height fits the width.
    if (minimumHeight() != wanted || maximumHeight() != wanted)
        setFixedHeight(wanted);
}

void DefaultSelectOptionTile::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Screen state and theme are read again here, so the values at show time count and not those
    // at construction.
    applyTextLooks();
    if (m_settings.visible)
        setFixedHeight(heightForTileWidth(width()));
}

void DefaultSelectOptionTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = m_settings.radius.value_or(0);
    const QRectF r = QRectF(rect());
    const QPainterPath shape = roundedRectPath(r, radius);
    p.fillPath(shape, backgroundColour());
    // Only one shade is laid on: pressed gives 30 %, otherwise focus or hover gives 10 %, and the
    // two do not add up.
    if (m_settings.onTap && (m_pressed || hasFocus()))
        p.fillPath(shape, QColor::fromRgba(withOpacity(MaterialColors::grey, m_pressed ? 0.3 : 0.1)));
    else if (m_settings.onTap && underMouse())
        p.fillPath(shape, QColor::fromRgba(withOpacity(MaterialColors::grey, 0.1)));
    switch (m_settings.borderType) {
    case SelectionOptionBorderType::underline:
        p.setPen(QPen(QColor::fromRgba(withOpacity(MaterialColors::greyShade300, 0.5)), 0.5));
        // A pen 0.5 wide is centred on its line, so drawing 0.25 above the edge keeps all of it
        // inside: on a tile 60 high it covers 59.5 to 60.
        p.drawLine(QPointF(0, r.bottom() - 0.25), QPointF(r.right(), r.bottom() - 0.25));
        break;
    case SelectionOptionBorderType::full: {
        p.setPen(QPen(QColor::fromRgba(MaterialColors::black), 0.25));
        // Inset by half the pen width, since the outer half of the stroke would otherwise fall
        // outside the widget.
        p.drawPath(roundedRectPath(r.adjusted(0.125, 0.125, -0.125, -0.125), radius));
        break;
    }
    }
}

void DefaultSelectOptionTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_settings.onTap) {
        m_pressed = true;
        update();
    }
    QWidget::mousePressEvent(event);
}

void DefaultSelectOptionTile::mouseReleaseEvent(QMouseEvent* event)
{
    // The press is remembered and cleared before the action runs. A tap counts only if it began on
    // this tile and the left button is let go inside it, so dragging off cancels. The tile must
    // outlive onTap, because the base handler is called on it afterwards.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
        && m_settings.onTap)
        m_settings.onTap();
    QWidget::mouseReleaseEvent(event);
}

void DefaultSelectOptionTile::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && m_settings.onTap) {
        m_settings.onTap();
        event->accept();
        return;
    }
    // Other keys, and these three on a tile without an action, go to the base class, so that the
    // parent can still handle them.
    QWidget::keyPressEvent(event);
}

} // namespace zarv
