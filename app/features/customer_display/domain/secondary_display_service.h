#pragma once

#include "backend/customer_display/display_state.h"
#include "features/cart/cart_feature.h"
#include "foundation/notifiers/lifetime.h"

#include <QPointer>
#include <QStringList>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace zarv {

class ClockTimer;
class ZarvposSecondaryDisplay;

/// The process-wide service through which every subsystem feeds the customer display: it
/// decides what the display shows and when (the splash, the promotional images, the cart,
/// the QR to scan, the amount of an appointment payment). It reaches the display only
/// through ZarvposSecondaryDisplay.
///
/// Nothing here fails towards a caller: until initialize() ran every operation does nothing,
/// and errors of the display are dropped. A service that found no second screen stays
/// initialised and quiet until dispose(); one whose customer window has gone (its process
/// ended) is not connected, sends nothing, and opens a new window at the next initialize().
/// UI thread only.
class SecondaryDisplayService {
public:
    static constexpr std::chrono::milliseconds kPromotionInterval{8000};
    /// From the splash to the promotional images after initialize().
    static constexpr std::chrono::milliseconds kSplashToPromotional{3000};

    /// Over `display` (the process's facade when not given).
    explicit SecondaryDisplayService(ZarvposSecondaryDisplay* display = nullptr);
    ~SecondaryDisplayService();
    SecondaryDisplayService(const SecondaryDisplayService&) = delete;
    SecondaryDisplayService& operator=(const SecondaryDisplayService&) = delete;

    /// Opens the display: with a customer window, the splash and 3 s later the default
    /// promotional images. Nothing while it is connected or opening, nor once it found no
    /// second screen (until dispose()); a window that has gone is started again.
    QCoro::Task<> initialize();
    /// The splash with the subtitle "Customer Display".
    QCoro::Task<> showSplash();
    /// `images` (else the defaults of defaultPromotionImages) turning every 8 s.
    QCoro::Task<> showPromotional(std::optional<QStringList> images = std::nullopt);
    QCoro::Task<> updateCart(CartData cartData);
    /// The QR `qrData` titled `title`; true when the display took it.
    QCoro::Task<bool> showQRCode(QString qrData, QString title);
    /// "Төлбөр төлөх" with `amount` and the memo `paymentNumber`.
    QCoro::Task<> showAppointmentPayment(QString paymentNumber, double amount);
    /// A cart whose quantities add up to 0 shows the promotional images; a cart carrying a
    /// payment QR shows the QR titled "Scan to Pay"; any other its lines.
    QCoro::Task<> sendDataToSecondDisplay(CartState cart);
    /// Initialised and a customer window is available.
    bool isConnected() const;
    /// Calls `lost` each time the customer window goes away (its process ended or failed),
    /// while `context` lives. Nothing is connected while no display was opened.
    QMetaObject::Connection onWindowLost(QObject* context, std::function<void()> lost);
    /// Not initialised any more; the window closes without being waited for.
    void dispose();
    bool isInitialized() const { return m_isInitialized; }

    /// The five appointment images when the POS activity is "APPOINTMENT", else
    /// ["assets/images/promo.png"].
    static QStringList defaultPromotionImages();
    static QStringList appointmentImages();

private:
    /// Awaits a facade operation and drops its errors; true when it ran to its end.
    static QCoro::Task<bool> guarded(QCoro::Task<> operation);

    ZarvposSecondaryDisplay& m_display;
    bool m_isInitialized = false;
    bool m_initializing = false;
    /// The last start found no window: its warning is not repeated.
    bool m_warnedUnavailable = false;
    /// A customer window was open once since the service started.
    bool m_hadWindow = false;
    QPointer<ClockTimer> m_promotionStep;
    Lifetime m_lifetime; ///< the display's start may end after the service is gone
};

} // namespace zarv
