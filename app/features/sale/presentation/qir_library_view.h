#pragma once

#include "features/sale/presentation/qir_library_rows.h"
#include "foundation/notifiers/subscription.h"
#include "foundation/records/catalogue/item_category_model.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QHBoxLayout;
class QPushButton;

namespace zarv {

class ClockTimer;
class ProviderScope;
class QirDynamicButton;
class QirHidBarcodeListener;
class QirInputField;
class QirLibraryDynamicView;
class StorageService;
class TextController;

/// The strip of category chips over the product grid: "Бүгд", then every stored category
/// sorted by `erembe` (absent: 0), then by name (absent: empty), then by key, each labelled
/// with its name or "Ангилал". Nothing shows while no category is stored. Tapping the
/// selected chip, or "Бүгд", chooses none. The list reloads 300 ms after the last change of
/// the category box.
class QirLibraryCategoryFilter : public QWidget {
    Q_OBJECT
public:
    using OnSelected = std::function<void(const std::optional<QString>& categoryPk)>;
    static constexpr std::chrono::milliseconds kReloadDelay{300};

    QirLibraryCategoryFilter(std::optional<QString> selectedPk, OnSelected onSelected, bool mobile,
                             QWidget* parent = nullptr);
    ~QirLibraryCategoryFilter() override;

    /// Marks the chip of `pk` (none: "Бүгд") as selected.
    void setSelected(const std::optional<QString>& pk);
    const std::optional<QString>& selected() const { return m_selectedPk; }
    /// The categories shown, in chip order.
    const QList<ItemCategoryModel>& categories() const { return m_categories; }
    /// How often the list was read from the store.
    int loadCount() const { return m_loads; }
    /// The chip labels in order ("Бүгд" first); empty when the strip is hidden.
    QStringList chipLabels() const;
    /// The chip with this label, or null.
    QPushButton* chip(const QString& label) const;

    /// The chip order: erembe, then name, then key.
    static bool chipOrder(const ItemCategoryModel& a, const ItemCategoryModel& b);

private:
    void load();
    void rebuildChips();

    std::optional<QString> m_selectedPk;
    OnSelected m_onSelected;
    bool m_mobile;
    QList<ItemCategoryModel> m_categories;
    QMetaObject::Connection m_boxChanges;
    ClockTimer* m_reload = nullptr;
    QHBoxLayout* m_chips = nullptr;
    QList<QPushButton*> m_chipButtons;
    int m_loads = 0;
};

/// Where the library's option buttons lead, and how it closes what is over it: the
/// navigator of the sale home that holds the library.
struct QirLibraryNavigation {
    /// Pushes the page named `route` ("/product", "/service", "/category", "/discount").
    std::function<void(const QString& route)> push{};
    /// Pops until the page "/" (the library tabs) is on top.
    std::function<void()> popToRoot{};
};

/// The product library of the sale screen: the search field (with the QR stock-check
/// button, or the create menu on mobile screens), the four option buttons, the category
/// chips, the paged grid and, on mobile screens, the pay bar; all inside the
/// keyboard-wedge barcode listener. It turns what the cashier does into the grid's
/// queries: every change of the search text is a text search from page 0; a submit of 5
/// or more characters and every scan are a barcode search (with the chip cleared first); a
/// chip is a category selection. The characters of a scan into the focused search field
/// after its first are not searched one by one: the scan's own barcode search answers for
/// them, and a scan the listener drops (too short) has the text it left searched once.
class QirLibraryView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kScreen = "qir_library_view";
    static constexpr int kBarcodeMinLength = 5;
    static constexpr int kNarrowWidth = 600;

    QirLibraryView(ProviderScope& scope, QirLibraryNavigation navigation = {}, QWidget* parent = nullptr);
    ~QirLibraryView() override;

    /// F6: closes catalogue pages over the library and puts the cursor into the search field.
    void callFocus();
    /// A scan or a submitted code. Refused with scanWhileCartHiddenMessage() while the
    /// sale screen's sidebar shows a page over its cart (the customer picker): a line is
    /// never added to a cart the cashier cannot see.
    void onBarcodeEntry(const QString& code);
    /// "Бараа уншуулахын өмнө сагс руугаа буцна уу".
    static QString scanWhileCartHiddenMessage();

    QirInputField* searchField() const { return m_searchField; }
    TextController* searchController() const { return m_searchController; }
    QirLibraryDynamicView* grid() const { return m_grid; }
    QirLibraryCategoryFilter* categoryFilter() const { return m_categoryFilter; }
    QirHidBarcodeListener* barcodeListener() const { return m_listener; }
    const std::optional<QString>& activeCategoryPk() const { return m_activeCategoryPk; }
    const QList<QirLibraryItemConfig>& options() const { return m_options; }
    bool mobileLayout() const { return m_mobile; }
    /// The pay bar's button (mobile layout only; null otherwise).
    QirDynamicButton* payButton() const { return m_payButton; }

    /// Builds the checkout sidebar page that the pay bar opens full screen (the checkout
    /// sidebar installs it). Until one is installed the pay bar opens nothing.
    using CheckoutPageFactory = std::function<QWidget*(ProviderScope& scope)>;
    static void setCheckoutPageFactory(CheckoutPageFactory factory);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onCategorySelected(const std::optional<QString>& categoryPk);
    void clearCategoryForBarcode();
    void refreshPayButton();
    void openCheckout();

    ProviderScope& m_scope;
    QirLibraryNavigation m_navigation;
    bool m_mobile = false;
    bool m_firstShowDone = false;
    std::optional<QString> m_activeCategoryPk;
    QList<QirLibraryItemConfig> m_options;

    TextController* m_searchController = nullptr;
    QirInputField* m_searchField = nullptr;
    QirLibraryCategoryFilter* m_categoryFilter = nullptr;
    QirLibraryDynamicView* m_grid = nullptr;
    QirHidBarcodeListener* m_listener = nullptr;
    /// The text search held back while a scan was collected, and its timer.
    std::optional<QString> m_heldSearch;
    ClockTimer* m_heldSearchTimer = nullptr;
    QirDynamicButton* m_payButton = nullptr;
    Subscription m_cartSubscription;
};

} // namespace zarv
