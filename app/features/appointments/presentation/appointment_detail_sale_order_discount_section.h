#pragma once

#include "features/appointments/domain/sale_order_helpers.h"
#include "features/appointments/presentation/appointment_detail_sections.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QGraphicsOpacityEffect;

namespace zarv {

class AppointmentRepository;
class BusySpinner;
class ProviderScope;
class QirInputField;
class TextController;

/// The discount card of the appointment detail panel: it lowers the order's price by a
/// general discount (a percent or the same as an amount, kept in step), by an amount under
/// a coupon code, or by a gift card that the back-office previews first and then writes into
/// the order. Both discounts are taken only with a manager's authorisation. After a
/// successful apply it awaits the panel's refresh-and-close. While locked (the service has
/// started) every control is inactive and the card is drawn at 55 % opacity with a note.
class AppointmentDetailSaleOrderDiscountSection : public QWidget {
    Q_OBJECT
public:
    /// The tabs of the mode selector, in their order.
    enum class Mode { general, coupon, giftCard };

    AppointmentDetailSaleOrderDiscountSection(ProviderScope& scope, AppointmentDiscountSectionInputs inputs, QWidget* parent = nullptr);
    ~AppointmentDetailSaleOrderDiscountSection() override;

    /// The order as the panel has it now (a later version of the same order).
    void setAppointment(const AppointmentRecord& appointment);
    void setLocked(bool locked);

    Mode mode() const { return m_mode; }
    /// A tap on a tab: ignored while locked. The coupon tab empties the percent, the gift-card
    /// tab the percent and the amount.
    void selectMode(Mode mode);

    /// "Хөнгөлөлт бодох": checks the amount, asks the manager, takes the amount off the order.
    QCoro::Task<> applyDiscount();
    /// "Шалгах": previews the typed gift card on the order's saved lines.
    QCoro::Task<> previewGiftCard();
    /// "Ашиглах": writes the previewed gift card into the order.
    QCoro::Task<> applyGiftCard();

private:
    /// What an apply came to: its success text, or the refusal's.
    struct ApplyOutcome {
        bool ok = false;
        QString text;
    };
    /// Runs `request` with the flag `busy` set: a refusal is an error toast; a success is its
    /// toast, then `onSuccess`, then the refresh-and-close.
    QCoro::Task<> runApply(bool AppointmentDetailSaleOrderDiscountSection::*busy, std::function<QCoro::Task<ApplyOutcome>()> request,
                           std::function<void()> onSuccess);
    QWidget* buildGeneralFields();
    QWidget* buildCouponFields();
    QWidget* buildGiftCardBlock();
    QFrame* buildSegments();
    QirInputField* numberField(TextController* text, const QString& hint, int decimals, std::function<void(const QString&)> onChanged);

    void onAmountChanged(const QString& text);
    void onPercentChanged(const QString& text);
    void onGiftCodeChanged();
    /// The amount field as a positive number; none otherwise.
    std::optional<double> valueForRequest() const;
    double total() const { return m_inputs.appointment.totalAmountValue; }
    void clearGiftPreview();
    void render();

    std::shared_ptr<AppointmentRepository> m_repository;
    AppointmentDiscountSectionInputs m_inputs;
    Mode m_mode = Mode::general;
    bool m_applyingDiscount = false;
    bool m_syncingFromAmount = false;
    bool m_syncingFromPercent = false;
    bool m_checkingGiftCard = false;
    bool m_applyingGiftCard = false;
    std::optional<GiftCardPreviewResult> m_giftPreview;
    std::optional<QString> m_giftMessage;
    double m_previewDiscount = 0;
    std::optional<QString> m_previewedCode;

    TextController* m_percentText;
    TextController* m_amountText;
    TextController* m_couponText;
    TextController* m_giftCodeText;

    QFrame* m_card = nullptr;
    QGraphicsOpacityEffect* m_dim = nullptr;
    QLabel* m_totalValue = nullptr;
    QList<QPushButton*> m_segments;
    QWidget* m_generalFields = nullptr;
    QirInputField* m_percentField = nullptr;
    QirInputField* m_amountField = nullptr;
    QLabel* m_zeroTotalNote = nullptr;
    QWidget* m_couponFields = nullptr;
    QirInputField* m_couponField = nullptr;
    QirInputField* m_couponAmountField = nullptr;
    QWidget* m_giftBlock = nullptr;
    QirInputField* m_giftCodeField = nullptr;
    QPushButton* m_giftCheckButton = nullptr;
    QLabel* m_giftMessageLabel = nullptr;
    QWidget* m_giftPreviewRows = nullptr;
    QWidget* m_giftDiscountRow = nullptr;
    QLabel* m_giftDiscountValue = nullptr;
    QWidget* m_giftRewardRows = nullptr;
    QLabel* m_giftUndiscountedValue = nullptr;
    QLabel* m_giftRewardValue = nullptr;
    QLabel* m_giftTotalValue = nullptr;
    QPushButton* m_applyButton = nullptr;
    QPushButton* m_giftApplyButton = nullptr;
    QLabel* m_payableValue = nullptr;
    QLabel* m_lockNote = nullptr;
};

} // namespace zarv
