/*
 * Fills a drop-down menu with one action per item, each calling choose() with its row number, so a
 * click and a call from code take the same path.
 */
#include "features/sale/presentation/home/qir_main_tabbar_menu_options.h"

#include "kit/basics/kit_icons.h"
#include "kit/theme/theme_data.h"

#include <QColor>
#include <QMenu>
#include <QPointer>

namespace zarv {

QirMainTabbarMenuOptions::QirMainTabbarMenuOptions(QList<QirTabbarMenuItem> items, QWidget* parent)
    : QToolButton(parent), m_items(std::move(items)), m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("qirMainTabbarMenuOptions"));
    const ThemeData& theme = currentTheme();
    setIcon(kitIcon(KitIcon::moreHorizontal, theme.colorScheme.onSurface));
    setIconSize(QSize(24, 24));
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setCursor(Qt::PointingHandCursor);
    // A theme divider colour of 0 counts as unset and falls back to a light grey.
    const QString hairline = QColor(theme.dividerColor ? theme.dividerColor : 0xFFE0E0E0).name();
    // The border is added to the item's height: 43 + 1 = 44, the full kRowHeight.
    m_menu->setStyleSheet(QStringLiteral("QMenu { padding: 0; background: white; }"
                                         "QMenu::item { min-height: %1px; max-height: %1px; padding: 0 16px;"
                                         " border-bottom: 1px solid %2; }"
                                         "QMenu::item:selected { background: #f1f3f6; color: black; }")
                               .arg(kRowHeight - 1)
                               .arg(hairline));
    for (int i = 0; i < m_items.size(); ++i)
        m_menu->addAction(m_items[i].label, this, [this, i] { choose(i); });
    setMenu(m_menu);
}

void QirMainTabbarMenuOptions::choose(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    // The action may destroy this button, and its items and menu with it. The copy keeps the
    // running function alive, and the guarded pointer turns null if the menu has gone.
    const std::function<void()> action = m_items[index].action;
    const QPointer<QMenu> list(m_menu);
    if (action)
        action();
    if (list)
        list->close();
}

} // namespace zarv
