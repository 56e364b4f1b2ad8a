#pragma once

#include "features/cart/domain/cart_bh.h"
#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace zarv {

class ApiService;
class ClockTimer;
class PosService;
class StorageService;

/// Whether a server discount calculation is running: the checkout's progress ring beside the
/// total, and the charge block of a POS linked to the ERP. False at start.
class IsCalculatingDiscount : public Notifier<bool> {
public:
    IsCalculatingDiscount() : Notifier(false) {}
    void set(bool calculating) { setState(calculating); }
};

/// The server discount and promotion pricing of the open carts. The back-office prices; the
/// cart sends its ordinary lines and applies the answer: discounted unit prices and line
/// totals, per-unit taxes, reward lines at price 0, the purchased line capped by the stored
/// stock, and the cart's total, VAT, city tax and discount.
///
/// A change of the selected cart (a line added, taken off or dropped, a customer set, the
/// line edit dialog saved) restarts an 800 ms timer on the process clock; when it fires the
/// cart as it then stands is priced. One calculation runs at a time; a calculation asked for
/// while one runs is run when it ends. A reply is applied only to the revision of the cart
/// it was asked for (see CartState::revision): a cart edited while the request was out keeps
/// its edits, the reply is dropped and the cart is priced again. Failures leave the cart as
/// it was and show nothing; their trace goes to the console.
///
/// One per session scope, over that scope's cart notifier. UI thread only.
class CartDiscount : public QObject {
public:
    /// What the calculation works with; the service locator's when not given.
    struct Services {
        std::shared_ptr<StorageService> storage;
        std::shared_ptr<PosService> pos;
        std::shared_ptr<ApiService> api;
    };

    static constexpr std::chrono::milliseconds debounce{800};

    CartDiscount(CartBH& carts, IsCalculatingDiscount& calculating, Services services = {});
    ~CartDiscount() override;

    /// Restarts the timer for the selected cart. With no cart selected, or an empty one, it
    /// does nothing, and a pending timer keeps running.
    void triggerDiscountCalculation();
    /// The same as triggerDiscountCalculation: the line edit dialog's entry.
    void checkDiscount() { triggerDiscountCalculation(); }

    /// One calculation for the listed cart `cartId` as it stands now; completes when the
    /// reply is applied or dropped. While another one runs it only remembers the cart, which
    /// is priced when the running one ends.
    QCoro::Task<> calculateDiscounts(QString cartId);

    /// Whether a calculation is running.
    bool isCalculating() const { return m_calculating; }
    /// Whether the timer is running.
    bool isPending() const;

private:
    /// The work of one calculation; the id of a cart to price again when its reply was
    /// computed for an older revision.
    QCoro::Task<std::optional<QString>> calculateOnce(QString cartId);
    void setCalculating(bool calculating);
    void onTimeout();
    void remember(const QString& cartId);
    void runRemembered();
    CartRef listedCart(const QString& cartId) const;

    CartBH& m_carts;
    IsCalculatingDiscount& m_calculatingState;
    Services m_services;
    ClockTimer* m_timer = nullptr;
    /// The cart the pending timer was started for.
    QString m_timerCart;
    bool m_calculating = false;
    /// Carts to price once the running calculation ends, in the order they were asked for.
    QList<QString> m_again;
};

extern const NotifierProvider<IsCalculatingDiscount> isCalculatingDiscountProvider;
/// The discount calculation of a scope, over that scope's cart notifier and busy flag.
extern const NotifierProvider<CartDiscount> cartDiscountProvider;

} // namespace zarv
