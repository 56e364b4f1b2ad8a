#pragma once

#include "features/payments/presentation/payment_pages.h"
#include "features/printing/printing_feature.h"
#include "foundation/records/sale/transaction_sync_model.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace zarv {

class ProviderScope;

/// The page of the payment dialog in state `complete`: prints the finished sale without any
/// action of the cashier, then closes the dialog and the restaurant table page and clears
/// the paid cart. The cashier sees "Баримт хэвлэж байна ..."; the receipt is laid out inside
/// the page in a box of no height, rendered for printing, never seen.
///
/// The paid cart is cleared (its stock lowered) once the print ended, printed or not, and
/// also when the page went away meanwhile: the sale is stored already. A receipt that did
/// not print opens the reprint dialog (ReceiptReprintPanel).
class PaymentComplete : public QWidget {
    Q_OBJECT
public:
    PaymentComplete(const PaymentPageContext& context, QWidget* parent = nullptr);
    ~PaymentComplete() override;

    bool printStarted() const { return m_printStarted; }
    PrintBillWidget* receipt() const { return m_receipt; }
    /// The layout called back ready: printing starts, once however often it is called.
    void receiptReady(QPointer<QWidget> key);

private:
    void afterFirstFrame();

    ProviderScope& m_scope;
    QPointer<QWidget> m_dialog;
    QWidget* m_printBox;
    QPointer<PrintBillWidget> m_receipt;
    QList<TransactionSyncModel> m_records;
    bool m_previewBuilt = false;
    bool m_receiptReady = false;
    bool m_printStarted = false;
};

/// The dialog after a receipt that did not print: "Баримт хэвлэхэд алдаа гарлаа.
/// Принтерийн холболтыг шалгана уу." with "Баримт дахин хэвлэх" (prints the receipt, then the
/// copies and the drawer as after a first print) and "Хаах".
class ReceiptReprintPanel : public QWidget {
    Q_OBJECT
public:
    ReceiptReprintPanel(ProviderScope& scope, QList<TransactionSyncModel> records, QWidget* parent = nullptr);
    /// "Баримт дахин хэвлэх"; nothing while a print runs or before the receipt is laid out.
    void reprint();
    bool isPrinting() const { return m_printing; }
    bool isReady() const { return m_ready; }
    static QString message();

private:
    void refresh();

    ProviderScope& m_scope;
    QList<TransactionSyncModel> m_records;
    QPointer<PrintBillWidget> m_receipt;
    QWidget* m_reprint;
    bool m_ready = false;
    bool m_printing = false;
};

/// Opens the reprint dialog over the main window.
void showReceiptReprintDialog(ProviderScope& scope, QList<TransactionSyncModel> records);

/// The completion page of the payment dialog (PaymentPages::registerCompletePage): the cart
/// sale's page, or in invoice mode the invoice payments' page when registered.
QWidget* createPaymentCompletePage(const PaymentPageContext& context, QWidget* parent);

} // namespace zarv
