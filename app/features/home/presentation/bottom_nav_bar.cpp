/*
 * Draws a row of icon-and-label items and reports taps on them. The constructor builds one button
 * per item and keeps buttons, icons and labels in three lists that share the item's index. render
 * then puts the selection state into them, and runs again when the index changes. A tap only emits
 * tapped; the highlight moves when setCurrentIndex is called. Icons come from a built-in path or
 * an SVG file, and both go through one renderer that scales and recolours them.
 */
#include "features/home/presentation/bottom_nav_bar.h"

#include "kit/layout/qir_responsive.h"
#include "utilities/app_paths.h"
#include "utilities/automation_helper.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace zarv {

namespace {

// Path data for the 24 by 24 view box that glyphPixmap wraps around it. The empty string after the
// switch covers a value outside the enumeration, for which nothing is drawn.
const char* glyphPath(NavGlyph glyph)
{
    switch (glyph) {
    case NavGlyph::grid:
        return "M3 3v8h8V3H3zm6 6H5V5h4v4zm-6 4v8h8v-8H3zm6 6H5v-4h4v4zm4-16v8h8V3h-8zm6 6h-4V5h4v4zm-6 4v8h8v-8h-8zm6 "
               "6h-4v-4h4v4z";
    case NavGlyph::gear:
        return "M19.14 12.94c.04-.3.06-.61.06-.94 0-.32-.02-.64-.07-.94l2.03-1.58c.18-.14.23-.41.12-.61l-1.92-3.32c-.12-.22"
               "-.37-.29-.59-.22l-2.39.96c-.5-.38-1.03-.7-1.62-.94l-.36-2.54c-.04-.24-.24-.41-.48-.41h-3.84c-.24 0-.43.17-.47"
               ".41l-.36 2.54c-.59.24-1.13.57-1.62.94l-2.39-.96c-.22-.08-.47 0-.59.22L2.74 8.87c-.12.21-.08.47.12.61l2.03 1.58"
               "c-.05.3-.09.63-.09.94s.02.64.07.94l-2.03 1.58c-.18.14-.23.41-.12.61l1.92 3.32c.12.22.37.29.59.22l2.39-.96c.5"
               ".38 1.03.7 1.62.94l.36 2.54c.05.24.24.41.48.41h3.84c.24 0 .44-.17.47-.41l.36-2.54c.59-.24 1.13-.56 1.62-.94l2.39"
               ".96c.22.08.47 0 .59-.22l1.92-3.32c.12-.22.07-.47-.12-.61l-2.01-1.58zM12 15.6c-1.98 0-3.6-1.62-3.6-3.6s1.62-3.6"
               " 3.6-3.6 3.6 1.62 3.6 3.6-1.62 3.6-3.6 3.6z";
    case NavGlyph::settingsOutline:
        return "M19.43 12.98c.04-.32.07-.64.07-.98 0-.34-.03-.66-.07-.98l2.11-1.65c.19-.15.24-.42.12-.64l-2-3.46c-.09-.16"
               "-.26-.25-.44-.25-.06 0-.12.01-.17.03l-2.49 1c-.52-.4-1.08-.73-1.69-.98l-.38-2.65C14.46 2.18 14.25 2 14 2h-4c-.25"
               " 0-.46.18-.49.42l-.38 2.65c-.61.25-1.17.59-1.69.98l-2.49-1c-.06-.02-.12-.03-.18-.03-.17 0-.34.09-.43.25l-2 3.46"
               "c-.13.22-.07.49.12.64l2.11 1.65c-.04.32-.07.65-.07.98 0 .33.03.66.07.98l-2.11 1.65c-.19.15-.24.42-.12.64l2 3.46"
               "c.09.16.26.25.44.25.06 0 .12-.01.17-.03l2.49-1c.52.4 1.08.73 1.69.98l.38 2.65c.03.24.24.42.49.42h4c.25 0 .46-.18"
               ".49-.42l.38-2.65c.61-.25 1.17-.59 1.69-.98l2.49 1c.06.02.12.03.18.03.17 0 .34-.09.43-.25l2-3.46c.12-.22.07-.49"
               "-.12-.64l-2.11-1.65zm-1.98-1.71c.04.31.05.52.05.73 0 .21-.02.43-.05.73l-.14 1.13.89.7 1.08.84-.7 1.21-1.27-.51"
               "-1.04-.42-.9.68c-.43.32-.84.56-1.25.73l-1.06.43-.16 1.13-.2 1.35h-1.4l-.19-1.35-.16-1.13-1.06-.43c-.43-.18-.83"
               "-.41-1.23-.71l-.91-.7-1.06.43-1.27.51-.7-1.21 1.08-.84.89-.7-.14-1.13c-.03-.31-.05-.54-.05-.74s.02-.43.05-.73l"
               ".14-1.13-.89-.7-1.08-.84.7-1.21 1.27.51 1.04.42.9-.68c.43-.32.84-.56 1.25-.73l1.06-.43.16-1.13.2-1.35h1.39l.19"
               " 1.35.16 1.13 1.06.43c.43.18.83.41 1.23.71l.91.7 1.06-.43 1.27-.51.7 1.21-1.07.85-.89.7.14 1.13zM12 8c-2.21 0"
               "-4 1.79-4 4s1.79 4 4 4 4-1.79 4-4-1.79-4-4-4zm0 6c-1.1 0-2-.9-2-2s.9-2 2-2 2 .9 2 2-.9 2-2 2z";
    case NavGlyph::calendar:
        return "M20 3h-1V1h-2v2H7V1H5v2H4c-1.1 0-2 .9-2 2v16c0 1.1.9 2 2 2h16c1.1 0 2-.9 2-2V5c0-1.1-.9-2-2-2zm0 18H4V8"
               "h16v13z";
    case NavGlyph::personOutline:
        return "M12 5.9c1.16 0 2.1.94 2.1 2.1s-.94 2.1-2.1 2.1S9.9 9.16 9.9 8s.94-2.1 2.1-2.1m0 9c2.97 0 6.1 1.46 6.1 2.1"
               "v1.1H5.9V17c0-.64 3.13-2.1 6.1-2.1M12 4C9.79 4 8 5.79 8 8s1.79 4 4 4 4-1.79 4-4-1.79-4-4-4zm0 9c-2.67 0-8 1.34"
               "-8 4v3h16v-3c0-2.66-5.33-4-8-4z";
    case NavGlyph::giftCard:
        return "M20 6h-2.18c.11-.31.18-.65.18-1 0-1.66-1.34-3-3-3-1.05 0-1.96.54-2.5 1.35l-.5.67-.5-.68C10.96 2.54 10.05 2"
               " 9 2 7.34 2 6 3.34 6 5c0 .35.07.69.18 1H4c-1.11 0-1.99.89-1.99 2L2 19c0 1.11.89 2 2 2h16c1.11 0 2-.89 2-2V8c0"
               "-1.11-.89-2-2-2zm-5-2c.55 0 1 .45 1 1s-.45 1-1 1-1-.45-1-1 .45-1 1-1zM9 4c.55 0 1 .45 1 1s-.45 1-1 1-1-.45-1-1"
               " .45-1 1-1zm11 15H4v-2h16v2zm0-5H4V8h5.08L7 10.83 8.62 12 11 8.76l1-1.36 1 1.36L15.38 12 17 10.83 14.92 8H20v6z";
    case NavGlyph::restaurantMenu:
        return "M8.1 13.34l2.83-2.83L3.91 3.5c-1.56 1.56-1.56 4.09 0 5.66l4.19 4.18zm6.78-1.81c1.53.71 3.68.21 5.27-1.38"
               " 1.91-1.91 2.28-4.65.81-6.12-1.46-1.46-4.2-1.1-6.12.81-1.59 1.59-2.09 3.74-1.38 5.27L3.7 19.87l1.41 1.41L12"
               " 14.41l6.88 6.88 1.41-1.41L13.41 13l1.47-1.47z";
    case NavGlyph::box:
        return "M20 2H4c-1 0-2 .9-2 2v3.01c0 .72.43 1.34 1 1.69V20c0 1.1 1.1 2 2 2h14c.9 0 2-.9 2-2V8.7c.57-.35 1-.97 1"
               "-1.69V4c0-1.1-1-2-2-2zm-1 18H5V9h14v11zm1-13H4V4h16v3zM9 12h6v2H9z";
    case NavGlyph::fullscreenExit:
        return "M5 16h3v3h2v-5H5v2zm3-8H5v2h5V5H8v3zm6 11h2v-3h3v-2h-5v5zm2-11V5h-2v5h5V8h-3z";
    case NavGlyph::menu:
        return "M3 18h18v-2H3v2zm0-5h18v-2H3v2zm0-7v2h18V6H3z";
    }
    return "";
}

// Draws the SVG centred and as large as fits without distortion: a 48 by 24 drawing in a 20 by 20
// pixmap becomes 20 by 10, with 5 pixels free above and below. Invalid SVG data or an empty size
// yields a null pixmap.
QPixmap renderSvg(const QByteArray& svg, const QColor& colour, const QSize& size)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid() || size.isEmpty())
        return {};
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QSizeF drawn = renderer.defaultSize();
    drawn.scale(QSizeF(size), Qt::KeepAspectRatio);
    const QRectF target((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2, drawn.width(),
                        drawn.height());
    renderer.render(&painter, target);
    if (colour.isValid()) {
        // SourceIn keeps the alpha already drawn and replaces the colour, so the shapes take one
        // tint and keep their smooth edges. An invalid colour skips this and leaves the SVG's own
        // colours.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), colour);
    }
    return pixmap;
}

} // namespace

// Drops a leading "assets/" (7 characters), so "assets/icons/a.svg" and "icons/a.svg" name the
// same file under the asset directory.
QString assetFile(const QString& assetPath)
{
    QString relative = assetPath;
    if (relative.startsWith(QStringLiteral("assets/")))
        relative = relative.mid(7);
    return AppPaths::assetDir() + QLatin1Char('/') + relative;
}

QPixmap glyphPixmap(NavGlyph glyph, const QColor& colour, int size)
{
    // The black fill only supplies coverage; renderSvg replaces it when the colour is valid.
    const QByteArray svg = QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" "
                                             "width=\"24\" height=\"24\"><path fill=\"#000000\" d=\"")
        + glyphPath(glyph) + QByteArrayLiteral("\"/></svg>");
    return renderSvg(svg, colour, QSize(size, size));
}

QPixmap tintedPicture(const QString& assetPath, const QColor& colour, const QSize& size)
{
    QFile file(assetFile(assetPath));
    // A file that cannot be opened gives a null pixmap, which leaves the icon blank.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return renderSvg(file.readAll(), colour, size);
}

// A built-in glyph wins over the SVG path, which is used only when no glyph is set. A file picture
// is read and rendered again at each call.
QPixmap navIconPixmap(const NavItem& item, const QColor& colour, int size)
{
    if (item.glyph)
        return glyphPixmap(*item.glyph, colour, size);
    return tintedPicture(item.svgIconPath, colour, QSize(size, size));
}

namespace {

/// One tappable item of the bar.
class NavItemButton : public QWidget {
public:
    // The bar is remembered apart from the Qt parent, because BottomNavBar's constructor moves the
    // button into an inner widget while tapped still has to come from the bar itself.
    NavItemButton(int index, BottomNavBar* bar) : QWidget(bar), m_index(index), m_bar(bar)
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A release outside the item does not count, so a press can be called off by dragging
        // away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            Q_EMIT m_bar->tapped(m_index);
    }

private:
    int m_index;
    BottomNavBar* m_bar;
};

} // namespace

BottomNavBar::BottomNavBar(QList<NavItem> items, int currentIndex, QWidget* parent)
    : QWidget(parent), m_items(std::move(items)), m_currentIndex(currentIndex), m_strip(new QWidget(this)),
      m_bar(new QWidget(this))
{
    setObjectName(QStringLiteral("bottom_nav_bar"));
    // A QWidget subclass needs this attribute to paint a style sheet background. In the selector
    // below, "--" stands for the "::" of the namespaced class name.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("zarv--BottomNavBar { background: #FFFFFF; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_strip->setAttribute(Qt::WA_StyledBackground);
    column->addWidget(m_strip);
    // The equal stretches on both sides centre the bar when placeBar makes it narrower than the
    // widget.
    auto* centred = new QHBoxLayout();
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addStretch(1);
    centred->addWidget(m_bar);
    centred->addStretch(1);
    column->addLayout(centred);

    m_row = new QHBoxLayout(m_bar);
    m_row->setContentsMargins(0, 8, 0, 8);
    m_row->setSpacing(0);
    for (int i = 0; i < m_items.size(); ++i) {
        auto* button = new NavItemButton(i, this);
        button->setParent(m_bar);
        auto* content = new QVBoxLayout(button);
        content->setContentsMargins(4, 0, 4, 0);
        content->setSpacing(4);
        auto* icon = new QLabel(button);
        icon->setFixedSize(20, 20);
        auto* label = new QLabel(m_items[i].label, button);
        QFont font = label->font();
        font.setPixelSize(12);
        font.setWeight(QFont::Medium);
        label->setFont(font);
        content->addWidget(icon, 0, Qt::AlignHCenter);
        content->addWidget(label, 0, Qt::AlignHCenter);
        // The same stretch for each item shares the width evenly as far as the labels allow.
        m_row->addWidget(button, 1);
        m_itemWidgets.append(button);
        m_icons.append(icon);
        m_labels.append(label);
    }
    // Only now do the three lists hold an entry for each item, which render relies on.
    render();
}

QWidget* BottomNavBar::itemWidget(int index) const
{
    return index >= 0 && index < m_itemWidgets.size() ? m_itemWidgets[index] : nullptr;
}

// The index is not checked against the items: one that fits none, such as -1, leaves them all
// unselected. Setting the current index again returns early and saves rendering the icons anew.
void BottomNavBar::setCurrentIndex(int index)
{
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    render();
}

// Goes over the whole row, so the item losing the selection is reset together with the one gaining
// it.
void BottomNavBar::render()
{
    for (int i = 0; i < m_items.size(); ++i) {
        const bool selected = i == m_currentIndex;
        const QColor colour = selected ? QColor::fromRgba(kSelectedColour) : QColor(Qt::black);
        m_icons[i]->setPixmap(navIconPixmap(m_items[i], colour, 20));
        m_labels[i]->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
        // The automation id follows the selection: an item labelled X is named from "X_active"
        // while current and from "X" otherwise.
        const QString name = selected ? m_items[i].label + QStringLiteral("_active") : m_items[i].label;
        AutomationHelper::withAutomationId(m_itemWidgets[i],
                                           AutomationHelper::generateAutomationId(name, QStringLiteral("bottomnav"),
                                                                                  QStringLiteral("base")));
        m_itemWidgets[i]->setAccessibleDescription(QStringLiteral("button"));
    }
}

// Judges by the window's shape, since the widget itself is a low strip in either orientation. In a
// 1280 by 800 window a 1280 wide widget gets a 640 wide bar; in an 800 by 1280 window the bar
// keeps the full 800. A square window also gets the full width.
void BottomNavBar::placeBar()
{
    const QWidget* top = window();
    const QSize available = top ? top->size() : size();
    if (screenStateOf(this) == ScreenState::mobile) {
        // On mobile the strip is blank white padding; otherwise it is a one-pixel grey divider.
        m_strip->setFixedHeight(20);
        m_strip->setStyleSheet(QStringLiteral("background: #FFFFFF;"));
    } else {
        m_strip->setFixedHeight(1);
        m_strip->setStyleSheet(QStringLiteral("background: rgba(158, 158, 158, 128);"));
    }
    m_bar->setFixedWidth(available.width() > available.height() ? width() / 2 : width());
}

// The inner bar has a fixed pixel width, so it has to be worked out anew when the widget is
// resized.
void BottomNavBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBar();
}

// Placed again on showing, since by then the widget may sit in another window than when it was
// last resized.
void BottomNavBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeBar();
}

} // namespace zarv
