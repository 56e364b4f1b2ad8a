#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QToolButton;

namespace zarv {

class ProviderScope;

/// The header of the checkout page: "Менежер: <name>" for a manager, "Худалдагч: <name>"
/// for every other level, and a menu with "Лог илгээх", "Өгөгдөл татах" and "Миний бараа".
class QirSaleCashier : public QWidget {
    Q_OBJECT
public:
    /// What "Миний бараа" does: the sale home switches the library to its first favourites
    /// page and starts favourites editing. Installed by the sale home; unset, the entry does
    /// nothing.
    static void setOpenFavourites(std::function<void()> open);

    QirSaleCashier(QString userName, QString userLevel, ProviderScope& scope, QWidget* parent = nullptr);

    /// "Менежер: " or "Худалдагч: " followed by the name.
    static QString headerText(const QString& userName, const QString& userLevel);
    QString text() const;
    /// Shows another signed-in user.
    void setUser(const QString& userName, const QString& userLevel);
    QMenu* menu() const { return m_menu; }
    QToolButton* menuButton() const { return m_menuButton; }

    /// "Лог илгээх": the log upload dialog with the POS's branch code ("" without one).
    void sendLog();
    /// "Өгөгдөл татах": the incremental sync, then its end, then the success toast when the
    /// sync succeeded, or the sync's error as an error toast.
    void syncData();
    void openFavourites();

private:
    ProviderScope& m_scope;
    QLabel* m_text = nullptr;
    QToolButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
};

} // namespace zarv
