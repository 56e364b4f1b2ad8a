#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace zarv {

class ProviderScope;
class SplitScreenWrapper;

/// The reports of this terminal. On a desktop-class window a sidebar of the reports on the
/// left (the sales report, the shift-closing report and the payment-type report; an
/// appointment POS gets the shift-closing report only) and the chosen report on the right;
/// on a mobile-class window a title and the sales report button, which opens that report
/// full-screen.
class ReportDesktopScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReportDesktopScreen(ProviderScope& scope, QWidget* parent = nullptr);

    /// A sidebar entry: its title and the screen it makes.
    struct Entry {
        QString title;
        std::function<QWidget*()> builder;
    };
    /// The entries for the current POS, in sidebar order.
    QList<Entry> buildMenus() const;

    int selectedIndex() const { return m_selectedIndex; }
    /// The position shown: selectedIndex, or 0 when it is out of range.
    int shownIndex() const;
    /// Chooses the entry at `position` (a sidebar tap).
    void select(int position);
    /// Recomputes the entries; the right pane is made again only when the shown entry changed.
    void rebuild();
    /// The report shown in the right pane (desktop layout).
    QWidget* shownReport() const { return m_shown; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildDesktop();
    void buildMobile();
    void openSalesReport();

    ProviderScope& m_scope;
    int m_selectedIndex = 0;
    bool m_mobile = false;
    QVBoxLayout* m_sidebar = nullptr;
    SplitScreenWrapper* m_split = nullptr;
    QPointer<QWidget> m_shown;
    QString m_shownTitle;
};

} // namespace zarv
