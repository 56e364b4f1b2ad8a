#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace zarv {

class ProviderScope;
class QirMainTabbarMenuOptions;
class QirDynamicButton;
class SplitScreenWrapper;

/// The registration screen of the Others tab: a sidebar of the catalogue lists (products,
/// services, categories, discounts, units of measure; categories and units are left out on
/// an appointment POS) beside the chosen list, embedded from the sale feature's catalogue
/// pages, with its create and label actions in the list's header. The actions post the
/// catalogue commands on the sale module's bus; the forms come from the template service.
/// With the ERP link on only the products keep an action, "Шошго хэвлэх". On a mobile
/// window the entries become a strip above the list.
class InventoryMainDesktopScreen : public QWidget {
    Q_OBJECT
public:
    /// The lists, by index.
    enum List { products = 0, services = 1, categories = 2, discounts = 3, units = 4 };
    static constexpr QRgb kChosenBackground = 0xFFE3F2FD;

    /// `back` brings the Others menu back.
    InventoryMainDesktopScreen(ProviderScope& scope, std::function<void()> back, QWidget* parent = nullptr);
    ~InventoryMainDesktopScreen() override;

    /// The sidebar entry titles, as the POS record allows them.
    static QStringList entryTitles(const QList<int>& lists);

    int chosen() const { return m_chosen; }
    /// Makes `list` the chosen one (ignored when it is not offered).
    void choose(int list);
    /// The lists offered, in sidebar order.
    const QList<int>& offered() const { return m_offered; }
    const QList<QPushButton*>& entries() const { return m_entries; }
    QLabel* listTitle() const { return m_title; }
    /// The chosen list's page.
    QWidget* content() const { return m_content; }
    /// The products' menu, or the "Бүртгэх" button; null when the list has no action.
    QirMainTabbarMenuOptions* menu() const { return m_menu; }
    QirDynamicButton* createButton() const { return m_create; }
    bool mobileLayout() const { return m_mobile; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildEntries(QWidget* parent, bool strip);
    QWidget* buildRightPane(QWidget* parent);
    QWidget* buildActions(QWidget* parent, bool erpLinked);
    QWidget* buildPage(QWidget* parent);
    bool rightPaneIsNarrow() const;

    ProviderScope& m_scope;
    std::function<void()> m_back;
    int m_chosen = products;
    QList<int> m_offered;
    bool m_mobile = false;
    QPointer<QWidget> m_body;
    QWidget* m_rightPane = nullptr;
    QList<QPushButton*> m_entries;
    QLabel* m_title = nullptr;
    QWidget* m_content = nullptr;
    QirMainTabbarMenuOptions* m_menu = nullptr;
    QirDynamicButton* m_create = nullptr;
};

} // namespace zarv
