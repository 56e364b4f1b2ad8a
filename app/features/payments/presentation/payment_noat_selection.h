#pragma once

#include "kit/dialogs/dialog_handler.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace zarv {

class ProviderScope;

/// The first page of the payment dialog when the e-receipt question is switched on: the
/// amount to pay and "Баримт хэвлэх үү?". "Тийм" and "Үгүй" record the answer as the
/// payment's `sendToGate` and move on to the payment types.
class PaymentNoatSelection : public QWidget {
    Q_OBJECT
public:
    /// `onClose`: the dialog's close guard when its opener gave one; empty: the close button
    /// closes the dialog at once.
    PaymentNoatSelection(ProviderScope& scope, DialogHandler::CloseGuard onClose, QWidget* parent = nullptr);

    QLabel* amountLabel() const { return m_amount; }
    QToolButton* closeButton() const { return m_close; }

private:
    void answer(bool print);
    void close();

    ProviderScope& m_scope;
    DialogHandler::CloseGuard m_onClose;
    QLabel* m_amount;
    QToolButton* m_close;
};

} // namespace zarv
