#pragma once

#include "features/appointments/domain/appointment_records.h"
#include "utilities/date_time.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zarv {

struct GenericResponse;

// The national e-receipt (VAT receipt) of an appointment order, built on the terminal from
// the order's lines, taxes, credit notes and reward lines. Every amount of the payload is
// rounded with roundFixedDecimals(…, 2) (utilities/money.h); the lines need not add up to
// the totals.

/// Who the receipt is for.
enum class VatpsCustomer { person, organisation };

/// The VAT and city-tax amounts of one order line, both rounded.
struct VatpsLineTaxes {
    double vat = 0;
    double cityTax = 0;

    bool operator==(const VatpsLineTaxes&) const = default;
};

/// What one receipt carries besides the order.
struct VatpsReceiptRequest {
    VatpsCustomer customer = VatpsCustomer::person;
    /// The organisation's register number (trimmed when sent); ignored for a person.
    QString vatpsCustomerNo{};
    /// The total the receipt carries instead of the order's own (a split's part).
    std::optional<double> totalOverride{};
};

/// The terminal's side of a receipt: rates, names and the time it is issued.
struct VatpsTerminal {
    qint64 companyId = 1;
    /// Percent.
    double vatRate = 10;
    double cityTaxRate = 2;
    QString terminalName = QStringLiteral("POS01");
    QString branchCode{};
    /// The receipt's date-time when the order has none.
    DateTime now{};

    /// From the POS information (10 %, 2 % and "POS01" without one, "POS01" for a POS
    /// without a serial), the stored branch code, the appointment company and the process
    /// clock.
    static VatpsTerminal current();
};

/// The (VAT, city tax) of `line`: a line with both taxes (by name, or unnamed with two tax
/// ids and a tax amount) is split by its own percent rates, falling back to the defaults;
/// otherwise the whole tax amount is VAT, or city tax for a line with city tax only.
VatpsLineTaxes splitVatpsLineNuatAndNhat(const OrderLineRecord& line, double defaultCityTaxRate, double defaultVatRate);

/// The e-receipt request of `order` with its 24 keys in the back-office's order; none when
/// the order has nothing positive to receipt (no positive line and no posted net amount).
std::optional<nlohmann::ordered_json> buildVatpsPayload(const AppointmentRecord& order, const VatpsReceiptRequest& request,
                                                        const VatpsTerminal& terminal);

/// The total the single receipt of `order` registers (after its credit notes; its discount
/// and gift-card lines are paid parts of it), rounded; 0 when there is nothing to receipt. A
/// split shares exactly this total between its two receipts.
double vatpsReceiptTotal(const AppointmentRecord& order, const VatpsTerminal& terminal);

/// How the back-office answered an e-receipt request: none on success, else the text the
/// cashier is shown ("error_message_mn", "error", the envelope's message, a fallback).
std::optional<QString> vatpsRefusalText(const GenericResponse& reply);

} // namespace zarv
