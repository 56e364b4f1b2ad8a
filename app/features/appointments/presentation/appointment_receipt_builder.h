#pragma once

#include "features/appointments/domain/appointment_records.h"
#include "foundation/records/system/info_model.h"

#include <QString>

#include <optional>

class QWidget;

namespace zarv {

/// What one appointment e-receipt prints besides the order: the values the e-receipt system
/// registered (each as the reply's text, empty when absent), the organisation's name for an
/// organisation receipt and the POS information at print time.
struct AppointmentReceiptInputs {
    QString billDate{};
    QString billId{};
    /// None (or empty) for a person receipt.
    std::optional<QString> customerName{};
    std::optional<InfoModel> posInfo{};
    QString lottery{};
    QString qrData{};
    QString total{};
    QString cityTax{};
    QString amountWithoutVat{};
    QString vat{};
    /// The lines as the e-receipt system registered them, when they are not the order's own
    /// (a half of a split receipt): each prints at its registered total.
    std::optional<QList<OrderLineRecord>> registeredLines{};
};

/// Lays out the customer's e-receipt of an appointment order: seller identity, receipt
/// number and date, the order lines with their discounts, the registered amounts (the
/// order's own where the reply lacks one or it does not read as a number), the QR code,
/// the lottery number and the POS's footer texts. It only lays out: the caller renders the
/// view off screen and prints it.
class AppointmentReceiptBuilder {
public:
    static constexpr int kWidth = 600;
    static constexpr int kQrSide = 200;

    /// A white view 600 wide, as tall as its rows; owned by `parent` when one is given.
    static QWidget* build(const AppointmentRecord& order, const AppointmentReceiptInputs& inputs, QWidget* parent = nullptr);
};

} // namespace zarv
