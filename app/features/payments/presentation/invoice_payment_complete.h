#pragma once

#include <QPointer>
#include <QWidget>

namespace zarv {

class ProviderScope;

/// The receipt of an invoice payment: title, company, invoice, time, the balance before the
/// payment when only part of it was paid, and the paid amount. 500 wide, white.
class InvoicePaymentReceipt : public QWidget {
    Q_OBJECT
public:
    InvoicePaymentReceipt(ProviderScope& scope, QWidget* parent = nullptr);
    /// The row texts, label and value joined by a space (tests, the printed form).
    QStringList rowTexts() const;
};

/// The completion page of an invoice payment: lays the receipt out, prints it once on the
/// next frame, shows "Баримт хэвлэгдлээ" or "Баримт хэвлэхэд алдаа гарлаа.", closes the dialog
/// and resets the payment state with its invoice fields.
class InvoicePaymentComplete : public QWidget {
    Q_OBJECT
public:
    InvoicePaymentComplete(ProviderScope& scope, QWidget* dialog, QWidget* parent = nullptr);
    InvoicePaymentReceipt* receipt() const { return m_receipt; }

private:
    void handleInvoicePrint();

    ProviderScope& m_scope;
    QPointer<QWidget> m_dialog;
    InvoicePaymentReceipt* m_receipt = nullptr;
    bool m_printStarted = false;
};

} // namespace zarv
