#pragma once

#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace zarv {

/// What the signed-in home calls in subsystems that it does not own: the customer display,
/// the sale service, the cart and the payment state holder. Each owner sets its entries
/// when it registers. An entry that is unset is skipped (with a log line), except where
/// its comment says what the home does instead.
struct HomeHooks {
    // Customer display (SecondaryDisplayService).
    /// SecondaryDisplayService::initialize: opens the display once per process.
    std::function<QCoro::Task<>()> initializeSecondaryDisplay{};
    /// SecondaryDisplayService::showPromotional with no images (the service's defaults).
    std::function<QCoro::Task<>()> showPromotional{};

    // Sale service.
    /// SaleService::initSale with the desktop shell, after the shell's first frame.
    std::function<void(QWidget* shell)> initSale{};
    /// F1: removes the last line of the selected cart.
    std::function<void()> removeLastItem{};
    /// F2: opens the edit dialog of the last line of the selected cart.
    std::function<void()> editLastItem{};
    /// F3: opens a new cart.
    std::function<void()> addCart{};
    /// F5. Unset: the information toast "Баримтын буцаалт\nТун удахгүй".
    std::function<void()> receiptReverse{};
    /// F6, after the sale tab is selected: focuses the product search field.
    std::function<void()> requestFocusSearchItem{};

    // Restaurant.
    /// RestaurantUiNotifier::setCurrentTable: makes the table with this key the current
    /// table and opens or creates its cart.
    std::function<void(const QString& tableKey)> setCurrentRestaurantTable{};

    // Cart.
    /// The total of the selected cart; nothing when no cart is selected. Unset: no cart.
    std::function<std::optional<double>()> selectedCartTotal{};
    /// The bill number of the selected cart; nothing when none is selected. Unset: none.
    std::function<std::optional<QString>()> selectedBillNo{};

    // Payment state holder (PaymentNotifier).
    /// F12: PaymentNotifier::requestNextState with the shell. Unset: the amount check alone
    /// (the warning toast "Үнийн дүн зөвшөөрөгдөөгүй байна" without a cart total above 0).
    std::function<void(QWidget* shell)> requestNextPaymentState{};
    /// F11: PaymentNotifier::changeToAANReceipt. Unset: the same amount check.
    std::function<void()> changeToAANReceipt{};
    /// After the shell's first frame: shows what an earlier run left open (a card charge
    /// without a recorded sale, a payment taken but not registered), not waited for.
    std::function<void()> resumeOpenPayments{};
};

/// The process-wide hooks.
HomeHooks& homeHooks();

/// The warning of the payment amount check.
QString paymentAmountNotAllowedMessage();

} // namespace zarv
