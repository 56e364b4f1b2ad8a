#pragma once

#include "foundation/records/sale/customer.h"
#include "kit/dialogs/dialog_frame.h"

#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace zarv {

/// The read-only detail of one ERP customer: a header with the display name, the kind tag
/// and the phone; a strip of three facts; the personal (or company) card beside the address
/// card. Its close button "Хаах" closes the dialog around it.
class CustomerDetailContent : public QWidget {
    Q_OBJECT
public:
    CustomerDetailContent(Customer customer, QString displayName, QWidget* parent = nullptr);

    /// The value shown for a label, in the strip or a card ("Регистр" → "******2233");
    /// the first match, empty when no row has that label.
    QString valueOf(const QString& label) const;
    QString kindTag() const;

    /// "male" → "Эрэгтэй", "female" → "Эмэгтэй", "other" → "Бусад", else "-".
    static QString genderLabel(const Customer& customer);
    /// "companyRegistry" when not empty, else "registerNo", masked.
    static QString registerNo(const Customer& customer);
    /// Street, second street, city, state and country, the non-empty ones joined by ", ";
    /// "-" when all are empty.
    static QString fullAddress(const Customer& customer);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Customer m_customer;
    QLabel* m_kind = nullptr;
};

/// The frame of the detail dialog: no background of its own, 80 from the window's sides and
/// 40 from its top and bottom, at most 720 × 700.
class CustomerDetailDialogFrame : public DialogFrame {
    Q_OBJECT
public:
    explicit CustomerDetailDialogFrame(QWidget* content, QWidget* parent = nullptr);
    QRect placement(const QSize& window) const override;
    bool closeByKey() override;
};

} // namespace zarv
