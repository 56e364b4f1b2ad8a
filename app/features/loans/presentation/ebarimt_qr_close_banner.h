#pragma once

#include "foundation/notifiers/subscription.h"

#include <QWidget>

class QPushButton;

namespace zarv {

class EbarimtQrDisplayNotifier;
class OverlayLayer;

/// The floating notice over every page while an e-receipt QR is on the customer display: 16
/// from the window's bottom-right corner, "И-Баримтын QR", "Хоёрдогч дэлгэцэд харагдаж
/// байна" and "QR хаах", which takes the QR off the display. Hidden (and taking no space)
/// otherwise. Lives on the window's overlay layer.
class EbarimtQrCloseBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 16;

    EbarimtQrCloseBanner(OverlayLayer& layer, EbarimtQrDisplayNotifier& notifier);

    QPushButton* closeButton() const { return m_close; }
    /// Places the banner in its corner of the window.
    void place();

private:
    EbarimtQrDisplayNotifier& m_notifier;
    QPushButton* m_close = nullptr;
    Subscription m_watch;
};

} // namespace zarv
