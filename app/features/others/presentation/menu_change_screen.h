#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QGridLayout;
class QHBoxLayout;
class QLabel;

namespace zarv {

class ClockTimer;

/// One card of the menu editor: a tap runs `tapped`, a press held for 500 ms `longPressed`.
class MenuChangeCard : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;

    MenuChangeCard(const QString& text, bool greyed, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(150, 80); }

Q_SIGNALS:
    void tapped();
    void longPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_greyed;
    bool m_longFired = false;
    ClockTimer* m_hold;
};

/// The editor of a five-slot bottom menu (English texts; kept in memory only): the outer
/// slots "Home" and "Exit" are fixed, the three middle ones can be emptied (long press on a
/// card) or cycled (tap) through "Profile", "Cart", "Settings", "Orders", "Wishlist",
/// "Messages", skipping items already in a slot. Taps do nothing while the three middle
/// slots are all filled.
class MenuChangeScreen : public QWidget {
    Q_OBJECT
public:
    explicit MenuChangeScreen(QWidget* parent = nullptr);

    /// Makes the screen the page of the root navigator's route "/menu_change".
    static void registerScreens();

    static const QStringList& availableItems();
    /// The five slots; an empty text is an empty slot.
    const QStringList& menuSlots() const { return m_slots; }
    /// The cards shown, in slot order.
    QList<MenuChangeCard*> cards() const { return m_cards; }

    void cycleMenuItem(int position);
    void removeItem(int position);

private:
    bool middleFull() const;
    void rebuild();

    QStringList m_slots;
    QWidget* m_cardArea = nullptr;
    QGridLayout* m_grid = nullptr;
    QWidget* m_bar = nullptr;
    QHBoxLayout* m_barRow = nullptr;
    QList<MenuChangeCard*> m_cards;
};

} // namespace zarv
