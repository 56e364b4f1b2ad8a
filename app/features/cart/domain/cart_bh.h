#pragma once

#include "features/cart/domain/cart_pricing.h"
#include "features/cart/domain/cart_revisions.h"
#include "features/cart/domain/cart_state.h"
#include "features/cart/domain/cart_stock_figures.h"
#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/records/catalogue/item_model.h"
#include "foundation/records/system/bank_list_model.h"
#include "foundation/store/value.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zarv {

class PosService;
class StorageService;
class UserPrompts;

/// The published list of open carts, in the order they were opened. Each publication is a new
/// list holding the same cart objects (changed in place before it); it has no equality, so
/// every publication reaches the listeners.
struct OpenCarts {
    QList<CartRef> carts{};
};

/// The id of the cart the cashier works on, or none. It lives for the process and may name a
/// cart that is no longer listed. A selection by itself recomputes nothing.
class CartBhSelected : public Notifier<std::optional<QString>> {
public:
    CartBhSelected() : Notifier(std::nullopt) {}
    /// Selects the cart's id, or nothing for a null cart.
    void select(const CartRef& cart) { setState(cart ? std::optional<QString>(cart->id) : std::nullopt); }
    /// Selects an id as it is, whether or not a cart has it.
    void selectId(const std::optional<QString>& id) { setState(id); }
};

/// The last published total of the selected cart (the charge button's amount); 0 at start.
class CartBhTotalAmt : public Notifier<double> {
public:
    CartBhTotalAmt() : Notifier(0.0) {}
    void publish(double total) { setState(total); }
};

/// The cart notifier: owns the open carts, opens carts with their bill numbers, edits the lines
/// of the selected cart (stock check, wholesale rule, tax split), recomputes and publishes the
/// selected cart's total, and keeps the per-item stock figures. Other subsystems reach it
/// through CartBHService.
///
/// Every operation that changes carts changes them in place and ends by publishing a new list
/// of the same carts. The per-item quantities of every open cart are counted once per
/// publication; the stock figures of the items whose quantity changed are recomputed then.
/// Lives for the process (the session's scope): unpaid carts are never dropped behind the
/// cashier's back. UI thread only; nothing here throws.
class CartBH : public Notifier<OpenCarts> {
public:
    /// What the notifier works with; the service locator's when not given. The toasts need no
    /// window: without registered prompts nothing shows.
    struct Services {
        std::shared_ptr<StorageService> storage;
        std::shared_ptr<PosService> pos;
        std::shared_ptr<UserPrompts> prompts;
    };

    CartBH(CartBhSelected& selected, CartBhTotalAmt& totalAmt, Services services = {});
    ~CartBH() override;

    /// The latest published list.
    const QList<CartRef>& carts() const { return state().carts; }

    // ---- Open carts and selection ------------------------------------------------------

    /// The first listed cart whose id is the selected id; null when none is selected or no
    /// listed cart has it.
    CartRef selectedCart() const;
    /// Opens a new cart (without table), lists it last and selects it. The published total
    /// is not recomputed.
    void addCart();
    /// Removes that very cart (a copy of it is not listed: the list stays as it was), selects
    /// the last remaining cart (none when no cart is left), recomputes the total, refreshes the
    /// stock figures of its items and has the customer display show the selection.
    void removeCart(const CartRef& cart);
    /// Empties the lines of every listed cart with the cart's id, recomputes the total,
    /// publishes and refreshes the stock figures of the items it held.
    void clearItems(const CartRef& cart);
    /// The lines of the first listed cart with the cart's id; empty when none is listed.
    QList<CartItemModel> getItems(const CartState& cart) const;
    /// Recomputes the selected cart's total, writes it into the cart, publishes it on the
    /// total notifier and hands the cart (or, when the selected id names no listed cart,
    /// nothing) to the customer display. With no selection it does nothing.
    void calcTotalAmt();

    // ---- Line edits of the selected cart -----------------------------------------------

    /// One unit more of `item`: opens a cart when none is usable; refuses a product whose
    /// stored stock minus what the selected cart holds is used up (error toast "'<name>'
    /// үлдэгдэл хүрэлцэхгүй "); raises the matching line by one or appends a draft line at
    /// the item's price; splits the taxes; starts the discount calculation (also after a
    /// refusal). An item without id changes nothing.
    void addItem(const std::shared_ptr<ItemModel>& item);
    /// One unit less on the matching line; a line at quantity 1 or below goes.
    void removeItem(const ItemModel& item);
    /// Drops the matching line.
    void clearItem(const ItemModel& item);
    /// Sets the matching line's quantity, with the wholesale rule and the tax split. A product
    /// line above its stored stock is refused (error toast "Үлдэгдэл хүрэлцэхгүй"); the
    /// stock itself is accepted. Starts no discount calculation.
    void changeItem(const ItemModel& item, double quantity);
    /// Sets the matching line's price and nothing else (no tax split, no discount start).
    void changeItemPrice(const ItemModel& item, double price);
    /// Sets the price of the matching line of `itemId`, with a new tax split.
    void setPriceByItem(const QString& itemId, double price);

    /// Whether a line status marks a line already sent ("status_done" or "done"): such lines
    /// are never merged into or edited.
    static bool isDoneItemStatus(const QString& status);

    /// Schedules the server discount calculation for the selected cart (its 800 ms timer
    /// restarts), whether or not anything changed: the line edit dialog calls it on save.
    void checkDiscount() const { triggerDiscountCalculation(); }

    // ---- Payment amounts, customer and metadata (cart_payments.cpp) -----------------------
    //
    // Every operation but setDueDate, setBankData, setCartDate and setDraftItemsToDone works
    // on the selected cart by copy: without a selected id it does nothing at all; when no
    // listed cart has the id the list is published unchanged; otherwise a copy with the new
    // fields takes the cart's place and the list is published. The payment amounts end with
    // a recomputation of the total (calcTotalAmt).

    /// Sets the cash amount; the paid amount becomes it plus the bank, QR and loan amounts.
    void setCashPaymentAmount(double amount);
    /// Sets the bank (card or transfer) amount; the paid amount becomes cash + it + QR + loan.
    void setBankPaymentAmount(double amount);
    /// The card amount of the bank-transfer flow: the same field and effect as
    /// setBankPaymentAmount.
    void setCardPaymentAmount(double amount);
    /// Sets the loan amount; the paid amount becomes cash + bank + QR + it.
    void setLoanPaymentAmount(double amount);
    /// Clears the QR amount; the paid amount becomes cash + bank + loan.
    void setQpayPaymentAmount();
    /// Sets the cash, bank, loan, QR and paid amounts to 0.
    void resetPayments();
    /// Sets (or, with none, clears) the customer and its id, then starts the discount
    /// calculation, also when the selected cart is not listed.
    void setCustomer(const std::optional<PosCustomerModel>& customer);
    /// Sets the loan due date of the selected cart in place and publishes the list (also when
    /// nothing was set). No recomputation.
    void setDueDate(const DateTime& date);
    /// Replaces the selected cart's metadata, in place, by the bank's JSON form, with
    /// "isPass" true for bank number "90" and false for "80"; publishes the list (also when
    /// nothing was set). No recomputation.
    void setBankData(const BankListModel& bank);
    /// Sets the QR code and the metadata entry "qrCode" (the other entries stay). No
    /// recomputation.
    void setQrCode(const QString& code);
    /// Merges `entries` into the metadata of the selected cart: a given key replaces the
    /// cart's entry, no key is ever removed. No recomputation.
    void updateMetaData(const nlohmann::ordered_json& entries);
    /// Puts `cart` (as a new cart object) in the place of the first listed cart with its id
    /// and publishes; with no such cart the list is published unchanged. The selection plays
    /// no part; no recomputation.
    void setCartDate(const CartState& cart);
    /// Puts a copy of `cart` with `lines`, their totals (total, VAT, city tax) and
    /// `lastUpdated` = `now` in the place of the listed cart with its id (see setCartDate),
    /// then recomputes the selected cart's total.
    void setCartLines(const CartState& cart, const QList<CartItemModel>& lines, const DateTime& now);
    /// Marks every line of the cart `cartId` that is not done as sent ("status_done"). When a
    /// line changed the cart is replaced by a copy (lastUpdated now), the list is published
    /// and the total recomputed, and the result is true; otherwise nothing is published and
    /// the result is false.
    bool setDraftItemsToDone(const QString& cartId);

    // ---- Stock in carts ----------------------------------------------------------------

    /// The stored stock of the item: 0 without id, without stored record or without stock.
    Number getTotalQty(const std::optional<QString>& itemId) const;
    /// The quantity of the item in the listed cart with that id (reward lines aside); 0 (an
    /// integer) when the cart holds none. A cart id not listed counts as the empty cart.
    Number getStackForCart(const QString& cartId, const QString& itemId) const;
    /// The quantity of the item in every open cart (reward lines aside, sent lines included)
    /// as of the latest publication; 0 (an integer) when no cart holds it.
    Number getStack(const QString& itemId) const;
    /// The remaining stock: 0 without stored record or with a stored stock of 0 (whatever the
    /// carts hold), otherwise stored stock − getStack. May be negative.
    Number getStock(const QString& itemId) const;

    /// The stock figure of a catalogue record (see CartBhItemStockFamily::forItem).
    Notifier<QString>& itemStock(const ItemModel& item);
    /// The stock figure of an item id (see CartBhItemStockFamily::forPk).
    Notifier<QString>& itemStockByPk(const QString& itemId);
    /// Recomputes the stock figure of the item, when it has one.
    void refreshItemStock(const QString& itemId);
    /// How many item figures exist.
    std::size_t stockFigureCount() const { return m_stock.size(); }
    /// Builds the cart list anew (empty, or the restored table carts in the activities that
    /// hold them; every other open cart is dropped) and recomputes every stock figure. The
    /// sign-in calls it.
    void invalidateAllStockProviders();

    // ---- Table carts -------------------------------------------------------------------

    /// The first listed cart of the table; null for an empty id or a table without a cart.
    CartRef getCartByTableId(const QString& tableId) const;
    /// Whether the table's cart has at least one line.
    bool hasCartItemsForTable(const QString& tableId) const;
    /// The table's cart, selected: the listed one; else, in the activities that hold their
    /// table carts, the one held in the store, rebuilt, listed last and its total recomputed; else a new
    /// cart "cart_<n>" for the table, listed last. Never null.
    CartRef getOrCreateCartForTable(const QString& tableId);
    /// Moves the cart of table `from` to table `to` (id, table id and current table become
    /// `to`; lines, bill number, customer and amounts travel) in the source cart's place, drops
    /// the target table's empty cart, selects the moved cart and recomputes its total. Null,
    /// changing nothing, when `from` has no cart or `to`'s cart has lines. Onto itself: the
    /// table's cart, unchanged.
    CartRef moveCartToTable(const QString& from, const QString& to);
    /// Joins the lines of table `from`'s cart into table `to`'s cart (see mergeItems), which
    /// keeps its own other fields and place; the source cart goes. The payments already taken
    /// on the source (cash, bank, loan, QR and paid amounts) are added to the target's. Selects
    /// the merged cart, recomputes its total and starts the discount calculation, so the
    /// back-office prices the joined lines anew. Without a target cart it is moveCartToTable;
    /// null, changing nothing, when `from` has no cart. Onto itself: the table's cart,
    /// unchanged.
    CartRef mergeCartToTable(const QString& from, const QString& to);

    /// The open carts and the selected id as they are at one moment.
    struct Snapshot {
        QList<CartRef> carts;
        std::optional<QString> selectedId;
    };
    Snapshot snapshot() const { return {carts(), m_selected.state()}; }
    /// Puts the carts and the selection of `snapshot` back (a change that could not be kept,
    /// such as a move whose store write failed), publishes and recomputes the total.
    void putBack(const Snapshot& snapshot);

private:
    QList<CartRef> build() const;
    /// Whether the POS activity keeps its table carts in the held-cart box (see
    /// CartPricing::keepsHeldTableCarts).
    bool keepsHeldTableCarts() const;
    /// The service cart held in the store under `tableId`, rebuilt; null outside the
    /// activities that hold their table carts, with the box closed, or without a readable
    /// record of a service cart under the key.
    CartRef loadServiceCartFromStorage(const QString& tableId) const;
    /// Every held service cart with a table id, rebuilt, in key order; a record that cannot
    /// be read is skipped with a console line.
    QList<CartRef> restoreServiceCartsFromStorage() const;
    /// `target` with each `source` line added: into the first line of the same item id,
    /// exact price, status and promotion flag (absent counts false), by quantity, as any
    /// quantity change (the server's discount results cleared, the taxes split anew); else
    /// appended.
    QList<CartItemModel> mergeItems(QList<CartItemModel> target, const QList<CartItemModel>& source) const;
    CartRef newCart(const std::optional<QString>& tableId);
    qint64 loadLastBillNo();
    /// Publishes `carts` and recomputes the figures of the items whose quantity changed.
    void publish(QList<CartRef> carts);
    /// Publishes the current list again.
    void republish() { publish(carts()); }
    /// The index of the matching line of `itemId` in `cart`: the first line of that item that
    /// is neither a reward line nor sent; -1 when there is none.
    static qsizetype matchingLine(const CartState& cart, const std::optional<QString>& itemId);
    void notifyCustomerDisplay(const CartRef& cart) const;
    void triggerDiscountCalculation() const;
    /// The copy update of the selected cart behind the payment operations (see above):
    /// `change` edits the copy; `closing` runs after the publication unless no cart is
    /// selected.
    void updateSelectedByCopy(const std::function<void(CartState&)>& change, const std::function<void()>& closing);
    void showError(const QString& message) const;
    void splitTaxes(CartItemModel& line) const;
    /// Puts a copy of `cart` with `line` at `index` (and `lastUpdated`, when given) in the
    /// cart's place, publishes the list and recomputes the total.
    void replaceByCopy(const CartRef& cart, qsizetype index, CartItemModel line, std::optional<DateTime> lastUpdated);

    CartBhSelected& m_selected;
    CartBhTotalAmt& m_totalAmt;
    Services m_services;
    /// Quantity of each item id over every listed cart, reward lines aside, as of the latest
    /// publication. An item that no line holds has no entry.
    QHash<QString, double> m_quantities;
    CartBhItemStockFamily m_stock;
    /// The revisions of the listed carts, raised at each publication that changes a cart.
    CartRevisions m_revisions;
};

extern const NotifierProvider<CartBhSelected> cartBhSelectedProvider;
extern const NotifierProvider<CartBhTotalAmt> cartBhTotalAmtProvider;
/// The cart notifier of a scope, over that scope's selection and total notifiers.
extern const NotifierProvider<CartBH> cartBHProvider;

} // namespace zarv
