#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;
class QToolButton;

namespace zarv {

class ProviderScope;
class QirInputField;
class SplitScreenWrapper;

/// The desktop settings screen: the menu of settings pages in the left quarter ("Тохиргоо",
/// a search field that filters the entries by label, the three entries) and the selected
/// page in the right three quarters. It opens on the printer settings. The back button calls
/// the back callback when one was given, otherwise it closes the route that shows it.
class SettingsDesktopScreen : public QWidget {
    Q_OBJECT
public:
    using Back = std::function<void()>;

    /// The menu labels, in menu order.
    static QStringList menuLabels();

    SettingsDesktopScreen(ProviderScope& scope, Back back = {}, QWidget* parent = nullptr);

    /// 0 … 2.
    int selectedPosition() const { return m_selected; }
    /// Makes the entry at `position` the selected one and shows its page.
    void select(int position);
    /// The entries in menu order (hidden ones included).
    QList<QPushButton*> menuEntries() const { return m_entries; }
    QToolButton* backButton() const { return m_back; }
    QirInputField* searchField() const { return m_search; }
    /// The page on the right.
    QWidget* page() const;

private:
    QWidget* buildPage(int position);
    void styleEntries();
    void filter(const QString& text);
    void goBack();

    ProviderScope& m_scope;
    Back m_onBack;
    int m_selected = 0;
    QToolButton* m_back = nullptr;
    QirInputField* m_search = nullptr;
    QList<QPushButton*> m_entries;
    SplitScreenWrapper* m_split = nullptr;
};

} // namespace zarv
