#pragma once

#include <QList>
#include <QWidget>

class QPushButton;
class QStackedLayout;

namespace zarv {
class ProviderScope;
}

namespace zarv::restaurant {

/// The catalogue register of the restaurant menu: "Ангиллууд", "Үйлчилгээ" and "Бараа" on
/// the left, the sale feature's catalogue page of the selected entry (in its framed mode) on
/// the right.
class RestaurantRegisterDesktopScreen : public QWidget {
    Q_OBJECT
public:
    explicit RestaurantRegisterDesktopScreen(ProviderScope& scope, QWidget* parent = nullptr);

    void select(int index);
    int selectedIndex() const { return m_selectedIndex; }
    QWidget* currentPage() const;
    const QList<QPushButton*>& entryButtons() const { return m_entries; }

private:
    int m_selectedIndex = 0;
    QList<QPushButton*> m_entries;
    QStackedLayout* m_pages;
};

} // namespace zarv::restaurant
