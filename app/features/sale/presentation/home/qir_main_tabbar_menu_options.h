#pragma once

#include <QList>
#include <QString>
#include <QToolButton>

#include <functional>

class QMenu;

namespace zarv {

/// One row of the pop-up menu: its label and what choosing it does.
struct QirTabbarMenuItem {
    QString label;
    std::function<void()> action;
};

/// The small "more" menu of the sale screens: a button with three dots in a row that drops
/// a list just below it, one row of equal height per item with a hairline under its label.
/// Choosing a row runs its action and closes the list.
class QirMainTabbarMenuOptions : public QToolButton {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 44;

    explicit QirMainTabbarMenuOptions(QList<QirTabbarMenuItem> items, QWidget* parent = nullptr);

    const QList<QirTabbarMenuItem>& items() const { return m_items; }
    /// The drop-down list (its actions are the rows, in order).
    QMenu* menu() const { return m_menu; }
    /// Runs the action of row `index` as a choice in the list does.
    void choose(int index);

private:
    QList<QirTabbarMenuItem> m_items;
    QMenu* m_menu;
};

} // namespace zarv
