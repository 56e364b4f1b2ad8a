#pragma once

#include "backend/customer_display/desktop_adapter.h"
#include "backend/customer_display/display_state.h"
#include "foundation/notifiers/lifetime.h"

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zarv {

class MultiWindowService;
class ScreenInfo;

/// The one entry of the customer-display package: behind it a platform adapter opens the
/// customer window on a second screen and sends it display states. The application's
/// customer-display service and the settings' test screen are its users.
///
/// Guarded operations (all but initialize, isAvailable and dispose) throw std::logic_error
/// "ZarvposSecondaryDisplay not initialized. Call initialize() first." when no adapter has
/// finished initialising; an adapter that found no second screen counts as initialised, and
/// its sends then do nothing. Each forwarding operation prints a console line first. UI
/// thread only.
class ZarvposSecondaryDisplay {
public:
    using AdapterFactory = std::function<std::shared_ptr<SecondaryDisplayAdapter>()>;

    /// A facade whose adapters come from `createAdapter`.
    explicit ZarvposSecondaryDisplay(AdapterFactory createAdapter);
    ZarvposSecondaryDisplay(const ZarvposSecondaryDisplay&) = delete;
    ZarvposSecondaryDisplay& operator=(const ZarvposSecondaryDisplay&) = delete;

    /// The process's facade: desktop adapters over this program's own child windows and the
    /// window system's screens. Created on first use; it lives as long as the process.
    static ZarvposSecondaryDisplay& instance();
    /// Desktop adapters over `windows` and `screens`, which every adapter shares (a window
    /// left open by an earlier adapter is found by the next one).
    static AdapterFactory desktopAdapters(std::shared_ptr<MultiWindowService> windows,
                                          std::shared_ptr<const ScreenInfo> screens);

    /// Whether a customer window is available; see the adapter's initialize.
    QCoro::Task<bool> initialize();
    /// The adapter's availability; false without an adapter. Not guarded.
    bool isAvailable() const;

    /// Listens to the states sent successfully, while `context` lives. Guarded.
    QMetaObject::Connection onStateChanged(QObject* context, std::function<void(const DisplayState&)> listener);
    /// Listens to the creation of a new customer window, while `context` lives. Guarded.
    QMetaObject::Connection onDisplayChanged(QObject* context, std::function<void(bool)> listener);

    QCoro::Task<QList<DisplayInfo>> getDisplays();
    /// Title "ZarvPOS".
    QCoro::Task<> showSplash(QString subtitle);
    QCoro::Task<> showPromotional(QStringList images, std::chrono::milliseconds interval);
    QCoro::Task<> updateCart(CartData cartData);
    QCoro::Task<> showQR(QString qrData, std::optional<QString> title = std::nullopt);
    QCoro::Task<> showPayment(QString paymentNumber, double amount);
    QCoro::Task<> hide();
    QCoro::Task<> show();
    /// Disposes the adapter (its window closes) and drops it.
    QCoro::Task<> dispose();

    /// The message of the guard.
    static QString notInitializedMessage();

private:
    std::shared_ptr<SecondaryDisplayAdapter> ensureInitialized() const;

    AdapterFactory m_createAdapter;
    std::shared_ptr<SecondaryDisplayAdapter> m_adapter;
    Lifetime m_lifetime; ///< an adapter's dispose may end after the facade is gone
};

} // namespace zarv
