#pragma once

#include "features/cart/cart_feature.h"
#include "features/sale/domain/method_channel_qir_template.h"
#include "foundation/records/catalogue/product_search_index.h"
#include "foundation/notifiers/lifetime.h"
#include "foundation/notifiers/subscription.h"
#include "foundation/records/sale/pos_customer_model.h"
#include "utilities/async_mutex.h"
#include "utilities/date_time.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zarv {

class ProductCacheService;
class ProductService;
class ProviderScope;
class StorageService;

/// Where a dialog of the sale service opens.
enum class SaleDialogKind { custom, standard };

/// The screens the sale service opens but does not own: the cart line editor and the
/// customer note form. Each is set by its owner; an unset one is skipped with a console line.
struct SaleServiceScreens {
    /// Opens the line editor of `line` in a dialog titled `title`.
    std::function<void(const CartItemModel& line, const QString& title, SaleDialogKind kind)> editLine{};
    /// Opens the note form of `customer` in the custom dialog "Тэмдэглэл".
    std::function<void(const PosCustomerModel& customer)> addCustomerNote{};
};

/// The sale screen's domain service: the cart commands of the template's "sale" events,
/// the item loader of the product library (pages of 20 over the product index, memoised
/// filtered lists otherwise, the stored items while the index is not ready), the charge
/// that opens the payment dialog, the hot-key actions on the last cart line and the
/// customer-display mirror of the selected cart.
///
/// One per process in the service locator, over the session's scope. UI thread only.
/// Every text of the cashier's stays a value handed to the in-memory index or a list
/// filter: nothing here builds a query text.
class SaleService {
public:
    static constexpr int kPageSize = 20;
    /// The least spacing between two openings of the payment dialog; also how long the
    /// busy flag of an accepted charge stays set.
    static constexpr std::chrono::milliseconds kPaymentGuard{250};

    /// The collaborators; the service locator's when not given (the product index and the
    /// product service are looked up when first needed).
    struct Services {
        std::shared_ptr<StorageService> storage;
        std::shared_ptr<ProductService> products;
        std::shared_ptr<ProductCacheService> index;
    };

    explicit SaleService(ProviderScope& scope, Services services = {});
    SaleService(const SaleService&) = delete;
    /// The process's SaleService in the service locator, made over `session` and registered
    /// when there is none yet: what every registration that fills its screens starts from,
    /// whichever of them runs first.
    static std::shared_ptr<SaleService> registered(ProviderScope& session);
    SaleService& operator=(const SaleService&) = delete;

    /// The sale screen started (`context` its root): refills the first item page of the
    /// sale state and installs syncItems as its item loader. Runs again on every start.
    SaleService& initSale(QWidget* context);
    QWidget* context() const { return m_context; }

    /// An event of template "sale": section "cart" runs cartEvent (not waited for); every
    /// other section does nothing. Failures are logged.
    void onEvent(const QirTemplateEvent& event);
    /// The cart commands ("removeTempCart", "editItem", "quantityUp", "quantityDown",
    /// "quantityChange", "addDiscount", "addCustomerToCart", "removeCustomerFromCart",
    /// "customerNoteAdd", "searchByBarcode"); failures end the command with a log line.
    QCoro::Task<> cartEvent(QirTemplateEvent event);

    /// One page (from 0) of at most 20 items for the query; never fails. The unfiltered
    /// catalogue comes straight from the index's pages; any filter is answered from a list
    /// of index positions memoised per (search, category, item type): a text search through
    /// the index, a category or item type by reading only those two fields of each item's
    /// stored bytes on a worker. Items are read when a page hands them out.
    QCoro::Task<QList<ItemRef>> syncItems(int page, std::optional<QString> itemType, std::optional<QString> search,
                                          std::optional<QString> categoryPk);
    /// The number of pages of the query, at least 1.
    QCoro::Task<int> totalPagesFor(std::optional<QString> search, std::optional<QString> categoryPk);
    /// The category chosen in the library (none: all); a change drops the memo.
    void setSelectedCategory(const std::optional<QString>& categoryPk);
    const std::optional<QString>& selectedCategory() const { return m_selectedCategory; }
    /// The search text of the latest syncItems call.
    const std::optional<QString>& searchText() const { return m_searchText; }
    /// Forgets the memoised filtered list (after a sync or a product save).
    void invalidateItemCache();
    /// Publishes the first page of the current search and category to the sale state: at once
    /// unless a category is chosen, then once its items are found.
    void syncFirstPage();

    /// Refreshes one item after a quantity command: refuses a raise when the stored stock
    /// is exactly 0 (error toast "Үлдэгдэл хүрэлцэхгүй"); otherwise, after the refreshes
    /// asked for before it, mirrors the cart and re-reads the item (updateItem).
    QCoro::Task<> updateQuantityDirect(QString itemKey, bool up = false);
    /// Re-reads the item from the store into the sale item state and the current page.
    void updateItem(const ItemModel& item);

    /// The charge: opens the payment dialog for the selected cart, full screen when
    /// `isMobile`. Ignored while an accepted charge is less than 250 ms old or any dialog is
    /// open; without a selected cart nothing opens. `origin` is the control that asked: the
    /// dialog that hosts it (the checkout page shown full screen on mobile screens) does not
    /// count as open as long as no other dialog is over it.
    void makePayment(bool isMobile, const QWidget* origin = nullptr);
    /// Whether an open dialog refuses a charge asked for from `origin` (see makePayment).
    static bool dialogBlocksCharge(const QWidget* origin);
    bool isPaymentBusy() const { return m_paymentBusy; }

    /// Hands `cart` (else the selected cart) to the customer display.
    void notifyToTemplate(const CartRef& cart = nullptr);

    /// F1: one unit less of the last line's item.
    void removeLastItem();
    /// F2: the line editor of the last line, titled "<name> <unit price>".
    void editLastItem();
    /// F3: a new empty cart, selected.
    void addCart();
    /// F5: the information toast "Баримтын буцаалт\nТун удахгүй".
    void receiptReverse();
    /// F6: through the sale home's tab state, the library's navigator returns to the tab
    /// strip and its search field gets the cursor.
    void requestFocusSearchItem();

    SaleServiceScreens& screens() { return m_screens; }

    /// Orders items by name descending for the stored-items fallback; items of equal name
    /// (an absent name counts as the empty text) by pk ascending, so the order is total.
    static bool nameDescending(const ItemRef& a, const ItemRef& b);

private:
    ProductCacheService* index();
    ProductCacheService* readyIndex();
    ProductService* products();
    StorageService* storage() const;
    CartBHService* cart() const;
    void ensureCacheService();
    bool canUseFastPath(const std::optional<QString>& itemType, const std::optional<QString>& search,
                        const std::optional<QString>& categoryPk);

    void resetPaymentState();
    void openLineEditor(const CartItemModel& line, const QString& title, SaleDialogKind kind);
    void searchByBarcode(const QString& barcode);

    ProviderScope& m_scope;
    Services m_services;
    QPointer<QWidget> m_context;
    SaleServiceScreens m_screens;

    std::optional<QString> m_searchText;
    std::optional<QString> m_selectedCategory;

    /// A filtered list: positions of the index (kept unread: its pages read only their own
    /// items), or the read items of the fallback without an index.
    struct Memo {
        std::optional<QString> search;
        std::optional<QString> category;
        std::optional<QString> itemType;
        QList<ItemRef> items;
        FoundItems found;
        /// The index's revision the memo was made from (0 without an index).
        quint64 revision = 0;
        bool answers(const std::optional<QString>& search, const std::optional<QString>& categoryPk,
                     const std::optional<QString>& itemType, quint64 revision) const;
        qsizetype size() const;
        QList<ItemRef> page(int index) const;
    };
    /// The memo of the query, made unless it is made already.
    QCoro::Task<Memo> filteredItems(std::optional<QString> itemType, std::optional<QString> search,
                                    std::optional<QString> categoryPk);
    std::optional<Memo> m_memo;
    bool m_cacheInitStarted = false;

    QObject m_timerOwner;
    std::optional<DateTime> m_lastPaymentRequest;
    bool m_paymentBusy = false;
    /// Serialises updateQuantityDirect: the refreshes apply in call order.
    AsyncMutex m_quantityUpdates;
    Lifetime m_lifetime;
    /// Lets go of a memo made from an older index as soon as the index changes: the memo's
    /// found items hold the index they were found in, which is thus freed (in the background,
    /// by the index) rather than kept until the next query. Last: stops listening first.
    Subscription m_indexWatch;
};

} // namespace zarv
