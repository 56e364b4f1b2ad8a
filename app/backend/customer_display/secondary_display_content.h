#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <chrono>

class QLabel;
class QVBoxLayout;

namespace zarv {

class ClockTimer;

/// What the customer sees: the only screen of the customer window. It runs its start
/// sequence on the process clock (splash; at 3 s the promotional page unless another state
/// arrived; from 5 s the images turn every slide interval), and shows the states the main
/// window sends: splash, promotional, cart, the QR to scan, or the amount to pay. Any other
/// content type shows a fallback page.
class SecondaryDisplayContent : public QWidget {
    Q_OBJECT
public:
    /// The start sequence's steps, from the screen's creation.
    static constexpr std::chrono::milliseconds kSplashRepeat{500};
    static constexpr std::chrono::milliseconds kFirstPromotion{3000};
    static constexpr std::chrono::milliseconds kSecondPromotion{3500};
    static constexpr std::chrono::milliseconds kRotationDelay{2000};

    explicit SecondaryDisplayContent(QWidget* parent = nullptr);
    ~SecondaryDisplayContent() override;

    /// A method call of the main window: "updateState" with a map is applied at once and
    /// drawn from the event loop, so that calls that arrive together are drawn once (a cart
    /// that changes faster than it draws never falls behind); true for "updateState", false
    /// for any other method.
    bool handleMethodCall(const QString& method, const nlohmann::ordered_json& arguments);
    enum class Redraw { now, fromEventLoop };
    /// Applies a display state map and redraws. A value that is not a map, or a mode this
    /// screen does not know, changes nothing (the mode is logged); a field of the wrong kind
    /// reads as its default.
    void updateState(const nlohmann::ordered_json& arguments, Redraw redraw = Redraw::now);

    // What is shown.
    QString contentType() const { return m_contentType; }
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    const nlohmann::ordered_json& cartItems() const { return m_cartItems; }
    double totalAmount() const { return m_totalAmount; }
    QString paymentNumber() const { return m_paymentNumber; }
    double paymentAmount() const { return m_paymentAmount; }
    QString qrData() const { return m_qrData; }
    QString qrTitle() const { return m_qrTitle; }
    QStringList promotionImages() const { return m_promotionImages; }
    int currentImageIndex() const { return m_currentImageIndex; }
    std::chrono::milliseconds slideInterval() const { return m_slideInterval; }
    bool isRotating() const;
    /// The page widget now shown.
    QWidget* page() const { return m_page; }

    /// The amount of the payment page: rounded half away from zero to a whole number, digits
    /// grouped by three with ",", then "₮" (1234567.6 → "1,234,568₮").
    static QString paymentAmountText(double amount);
    /// "₮" and the amount rounded to a whole number ("₮1500").
    static QString cartAmountText(double amount);
    /// The quantity as it arrived: a real keeps its decimal part (2.0 → "2.0"), an integer
    /// has none; anything else (or none) is "0".
    static QString quantityText(const nlohmann::ordered_json& quantity);

private:
    void startSequence();
    void showPromotionalFromSplash();
    void startRotation();
    void nextImage();
    void rebuild();
    void rebuildIfPending();
    QWidget* buildSplash();
    QWidget* buildPromotional();
    QWidget* buildCart();
    QWidget* buildPayment();
    QWidget* buildQr();
    QWidget* buildFallback();

    QString m_contentType = QStringLiteral("splash");
    QString m_title = QStringLiteral("ZarvPOS");
    QString m_subtitle = QStringLiteral("Customer Display");
    nlohmann::ordered_json m_cartItems = nlohmann::ordered_json::array();
    double m_totalAmount = 0.0;
    QString m_paymentNumber{};
    double m_paymentAmount = 0.0;
    QString m_qrData{};
    QString m_qrTitle{};
    QStringList m_promotionImages{QStringLiteral("assets/images/img1.png"), QStringLiteral("assets/images/img2.png"),
                                  QStringLiteral("assets/images/img3.png"), QStringLiteral("assets/images/img4.png")};
    int m_currentImageIndex = 0;
    std::chrono::milliseconds m_slideInterval{8000};
    bool m_stateReceived = false;
    bool m_redrawPending = false;

    QPointer<ClockTimer> m_contentTimer;
    QPointer<ClockTimer> m_sliderTimer;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_page;
};

} // namespace zarv
