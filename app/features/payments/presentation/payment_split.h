#pragma once

#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace zarv {

class DialogRoute;
class QirInputField;

/// One slot of the split page's button row: a main-style button 80 high with a gap of 10 at
/// its right.
class SplitOptionText : public QWidget {
    Q_OBJECT
public:
    SplitOptionText(const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
    QPushButton* button() const { return m_button; }

private:
    QPushButton* m_button;
};

/// The split view of the hotel and service activities: the selected cart's total in 1, 2 or
/// 4 equal shares, shown in the amount field. It records no payment and changes neither the
/// cart nor the payment state.
class PaymentSplit : public QWidget {
    Q_OBJECT
public:
    explicit PaymentSplit(QWidget* parent = nullptr);

    /// Opens it in the half-screen dialog titled "Хувааж төлөх"; null without a dialog service.
    static DialogRoute* show();
    /// `total` (none counts as 0) divided by `parts`, in the shortest decimal form that reads
    /// back as the same number with at least one decimal digit, then "₮": 10001 in 2 gives
    /// "5000.5₮", 10000 in 4 "2500.0₮".
    static QString shareText(std::optional<double> total, int parts);

    QirInputField* amountField() const { return m_amount; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QVBoxLayout* m_column;
    QirInputField* m_amount;
};

} // namespace zarv
