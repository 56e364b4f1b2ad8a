#pragma once

#include "features/home/presentation/bottom_nav_bar.h"
#include "features/home/presentation/home_pages.h"
#include "foundation/notifiers/subscription.h"
#include "kit/basics/kit_enums.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QStackedWidget;

namespace zarv {

class ProviderScope;

/// The home of a signed-in cashier on a desktop terminal: one page per tab of the POS
/// activity above the bottom navigation. Every page is built once, with the shell, and kept
/// (only the selected one is visible), so a tab keeps its inputs and lists.
///
/// Tabs: sale (also pharmacy, petrol station and any other or absent activity text):
/// "Борлуулалт", "Гүйлгээ", "Тайлан", "Тохиргоо" (Others); appointment: "Цаг захиалга",
/// "Харилцагч", "Бэлгийн карт", "Гүйлгээ", "Тайлан", "Тохиргоо" (Others); service,
/// restaurant and hotel: "Ширээ", "Меню", "Захиалга", "Гүйлгээ", "Тохиргоо".
///
/// A tap on the bar switches the tab, raises libraryRefreshProvider by one and, after the
/// switch has been drawn, resets the page: the Others tab returns to its menu; for
/// "SERVICE", "CAFE" and "HOTEL" tab 0 returns to the hall view (and opens the ordering
/// page when asked), a tap on tab 1 selects the table "default", tab 4 returns to the
/// restaurant menu. For those three activities a restaurant tab request
/// (restaurantDesktopTabRequestProvider) switches to tab 0 with the ordering page opened.
///
/// F1–F12 act while the focus is inside the pages, for every activity text but
/// "APPOINTMENT", "SERVICE", "CAFE" and "HOTEL".
class DesktopScreenHandler : public QWidget {
    Q_OBJECT
public:
    DesktopScreenHandler(ProviderScope& scope, std::optional<QString> posActivity, QWidget* parent = nullptr);
    ~DesktopScreenHandler() override;

    QirPosType posType() const { return m_posType; }
    const std::optional<QString>& posActivity() const { return m_posActivity; }
    int currentIndex() const { return m_currentIndex; }
    int tabCount() const { return int(m_tabs.size()); }
    /// The labels of the tabs, in order.
    QStringList tabLabels() const;
    /// The page of tab `index` (null outside).
    QWidget* tabPage(int index);
    /// The page kind of tab `index`.
    std::optional<HomePage> tabPageKind(int index) const;
    /// The position of the Others tab: 3 for the sale tabs, 5 for appointment, −1 otherwise.
    int othersTabIndex() const { return m_othersTabIndex; }
    /// Whether F1–F12 act in this shell.
    bool bindsFunctionKeys() const { return m_bindsFunctionKeys; }
    BottomNavBar* bottomBar() const { return m_bar; }
    QStackedWidget* body() const { return m_body; }

    /// Switches to tab `index` with the side effects of a switch (see the class comment).
    void setCurrentTabIndex(int index, bool fromTap, bool pushOrderRequestAfterTableListReset = false);

    // The function keys' requests. They select a tab without the side effects of a switch.
    /// F6: the first tab, then the product search field.
    void requestFocusSearchItem();
    /// F7: the Others tab on its shift screen.
    void requestCassClose();
    /// F8: the Others tab on its customers screen.
    void requestCustomerPage();
    /// F9: the information toast "Өгөгдөл татах\nТун удахгүй".
    void requestDownloadInfo();
    /// F10: the Others tab on its settings screen.
    void requestPrinterConfigPage();
    /// F12: the payment's next step (or the amount warning).
    void requestReceiptNextStep();

    /// The activity texts whose shell binds no function keys.
    static bool isWithoutFunctionKeys(const std::optional<QString>& posActivity);
    /// The activity texts whose shell follows the restaurant tab requests.
    static bool isRestaurantShell(const std::optional<QString>& posActivity);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Tab {
        NavItem item;
        HomePage page;
        QWidget* widget = nullptr;
        /// Holds the page's place in the stack until the page is built.
        QWidget* placeholder = nullptr;
    };
    /// The page of tab `index`, built now when it is not yet.
    QWidget* ensurePage(int index);
    /// Builds the next page not yet built on a later turn of the event loop, then the next.
    void buildPagesLater();
    void buildTabs();
    void bindFunctionKeys();
    /// Selects `index` without side effects (the bar, the stack and the Others flag).
    void selectTab(int index);
    void afterSwitch(int index, bool fromTap, bool pushOrderRequest);
    /// Selects tab 3 and shows `screen` in the Others page.
    void showOthersScreen(Screen screen);
    OthersTabPage* othersPage() const;
    template<typename Page>
    Page* pageAs(HomePage kind) const;

    ProviderScope& m_scope;
    std::optional<QString> m_posActivity;
    QirPosType m_posType;
    bool m_bindsFunctionKeys;
    int m_currentIndex = 0;
    int m_othersTabIndex = -1;
    QList<Tab> m_tabs;
    QStackedWidget* m_body;
    BottomNavBar* m_bar = nullptr;
    bool m_firstFrameSeen = false;
    Subscription m_tabRequests;
};

/// Runs a function-key action: writes its name ("F1Action", …, "ReceiptAction") to the
/// console, then calls it.
void invokeFunctionKeyAction(const QString& actionName, const std::function<void()>& callback);

} // namespace zarv
