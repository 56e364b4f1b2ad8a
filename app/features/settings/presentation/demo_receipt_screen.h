#pragma once

#include "backend/printer/receipt.h"

#include <QWidget>

#include <functional>

namespace zarv {

/// The sample shop receipt of the printer settings' test print: business header, eight
/// product lines, totals, card payment, the e-receipt block and the thank-you line. It is
/// laid out out of sight and captured; once it has been laid out and shown it calls its
/// ready callback, once per view.
class DemoReceiptScreen : public QWidget {
    Q_OBJECT
public:
    /// `onReady` must be given.
    explicit DemoReceiptScreen(std::function<void()> onReady, QWidget* parent = nullptr);

    /// The sample receipt at the clock's current time: the bill number "DR" followed by the
    /// milliseconds since the epoch, the e-receipt id "BL" followed by the same number.
    static zarvpos_printer::Receipt sampleReceipt();

    const zarvpos_printer::Receipt& receipt() const { return m_receipt; }
    /// "Баримт №: " and the first 12 characters of the bill number, then "...".
    QString billNumberLine() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    zarvpos_printer::Receipt m_receipt;
    std::function<void()> m_onReady;
    bool m_readyScheduled = false;
};

} // namespace zarv
