#pragma once

#include "features/settings/presentation/settings_icons.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zarv {

class ProviderScope;

/// An entry of the mobile settings menu: the page it opens, its icon and its title.
struct MobileMenuItem {
    QString key;
    SettingsGlyph icon;
    QString title;
    std::optional<QString> badge;
    std::function<QWidget*(ProviderScope& scope)> page;
};

/// The mobile settings menu "Бүртгэл": four entries, each opening its page on the root
/// navigator.
class SettingsMobileMenuScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsMobileMenuScreen(ProviderScope& scope, QWidget* parent = nullptr);

    static QList<MobileMenuItem> items();
    QList<QPushButton*> entries() const { return m_entries; }
    void open(int index);

private:
    ProviderScope& m_scope;
    QList<MobileMenuItem> m_items;
    QList<QPushButton*> m_entries;
};

/// The mobile profile screen: the settings row, the developer-mode row while developer mode
/// is on (a tap turns it off), the sign-out row and the version line, whose taps count
/// towards developer mode. Developer mode is read at each build; the screen does not watch it.
class MobileProfileScreen : public QWidget {
    Q_OBJECT
public:
    explicit MobileProfileScreen(ProviderScope& scope, QWidget* parent = nullptr);

    /// Builds the column again (reads developer mode anew).
    void rebuild();

    QPushButton* settingsRow() const { return m_settingsRow; }
    /// Null while developer mode is off.
    QPushButton* devModeRow() const { return m_devModeRow; }
    QPushButton* signOutRow() const { return m_signOutRow; }
    QLabel* versionLabel() const { return m_version; }
    QWidget* versionSwitcher() const { return m_switcher; }

    void openSettings();
    void turnDevModeOff();
    void signOut();

private:
    ProviderScope& m_scope;
    QVBoxLayout* m_column = nullptr;
    QPushButton* m_settingsRow = nullptr;
    QPushButton* m_devModeRow = nullptr;
    QPushButton* m_signOutRow = nullptr;
    QLabel* m_version = nullptr;
    QWidget* m_switcher = nullptr;
};

} // namespace zarv
