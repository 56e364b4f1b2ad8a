#pragma once

#include "features/loans/domain/loan_instrument_service.h"

#include <QList>
#include <QPushButton>
#include <QWidget>

#include <functional>

class QLabel;

namespace zarv {

class QirDynamicButton;

/// The payment-method chooser of the loan close screens: the amount beside "Бэлнээр төлөх"
/// (the till's icon) and beside "Картаар төлөх" (the card's), each with the forward arrow,
/// then a grid of the other methods: Pass when it is switched on (its image, or the QR icon
/// where the image cannot be loaded), then always "Данс" (a bank's building). Nothing
/// reacts while it is disabled.
class LoanPaymentOptions : public QWidget {
    Q_OBJECT
public:
    using OnMethodSelected = std::function<void(LoanPaymentMethod)>;

    LoanPaymentOptions(double amount, OnMethodSelected onMethodSelected, bool usePass, QWidget* parent = nullptr);

    void setAmount(double amount);
    void setEnabledOptions(bool enabled);
    void setUsePass(bool usePass);

    /// The methods of the grid, in order.
    QList<LoanPaymentMethod> gridMethods() const { return m_gridMethods; }
    QPushButton* buttonFor(LoanPaymentMethod method) const;

private:
    void rebuildGrid();
    void choose(LoanPaymentMethod method);

    OnMethodSelected m_onMethodSelected;
    bool m_enabled = true;
    bool m_usePass = false;
    QLabel* m_cashAmount = nullptr;
    QLabel* m_cardAmount = nullptr;
    QirDynamicButton* m_cash = nullptr;
    QirDynamicButton* m_card = nullptr;
    QWidget* m_grid = nullptr;
    QList<LoanPaymentMethod> m_gridMethods;
    QList<QPushButton*> m_gridButtons;
};

} // namespace zarv
