#pragma once

#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QToolButton;

namespace zarv {

class ProviderScope;
class QirInputField;
class SplitScreenWrapper;

/// An entry of the settings menu: a flat button 75 high whose label, when the menu is too
/// narrow for it on one line, breaks onto a second. text() is the whole label.
class SettingsMenuEntry : public QPushButton {
    Q_OBJECT
public:
    SettingsMenuEntry(const QString& label, QWidget* parent);

    /// The label as drawn at the entry's width: whole, on one line or two ("\n" between the
    /// lines of a cut one, whose second line then ends in an ellipsis).
    QString shownText() const;
    /// Where the label is drawn: the entry less its padding.
    QRect textArea() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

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
