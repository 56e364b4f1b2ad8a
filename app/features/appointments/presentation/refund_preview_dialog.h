#pragma once

#include "features/appointments/domain/appointment_records.h"

#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zarv {

class BusySpinner;

/// The refund request of a paid appointment order: the back-office's preview (paid amount,
/// the penalty when one applies, what is refunded), the reason and the refund details, and
/// the request, sent once at a time.
class RefundPreviewDialog : public QWidget {
    Q_OBJECT
public:
    /// Sends the reason and the remark (both trimmed, either may be empty); whether the
    /// back-office accepted the request.
    using Submit = std::function<QCoro::Task<bool>(QString reason, QString remark)>;

    RefundPreviewDialog(RefundPreview preview, Submit submit, QWidget* parent = nullptr);

    static double penaltyAmount(const RefundPreview& preview);
    static double refundAmount(const RefundPreview& preview);
    /// The banner's sentence.
    static QString bannerText(const RefundPreview& preview);

    QLabel* banner() const { return m_banner; }
    /// The amounts shown, in order: paid, the penalty (only when it applies), the refund.
    QStringList amountTexts() const;
    QLineEdit* reasonField() const { return m_reason; }
    QPlainTextEdit* remarkField() const { return m_remark; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* sendButton() const { return m_send; }
    bool isSubmitting() const { return m_submitting; }

    QCoro::Task<> submit();

private:
    void render();

    RefundPreview m_preview;
    Submit m_submit;
    bool m_submitting = false;
    QLabel* m_banner;
    QList<QLabel*> m_amounts;
    QLineEdit* m_reason;
    QPlainTextEdit* m_remark;
    QPushButton* m_close;
    QPushButton* m_send;
    BusySpinner* m_sendSpinner = nullptr;
};

} // namespace zarv
