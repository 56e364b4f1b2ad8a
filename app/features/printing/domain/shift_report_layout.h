#pragma once

#include "features/printing/domain/print_rows.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zarv {

/// The shift-close report is always 520 px wide.
inline constexpr double kShiftReportWidth = 520;

/// What the shift-close report shows besides the shift data.
struct ShiftReportContext {
    QString shopName{};
    /// The signed-in user who prints it.
    QString userName{};
    /// The print time, as "yyyy-MM-dd HH:mm:ss".
    QString printedAt{};
    /// The shift number, its start and (for a closed shift) its end.
    QString index{};
    QString startShiftDate{};
    std::optional<QString> endShiftDate{};
    double ebarimtTotal = 0;
    int ebarimtCount = 0;
    double noReceiptTotal = 0;
    int noReceiptCount = 0;
};

/// The sums over the sellers of a shift, in their order.
struct ShiftTotals {
    double paid = 0;
    double cash = 0;
    double card = 0;
    double qpay = 0;
    double loan = 0;
    double returned = 0;
    double discount = 0;
    qint64 billCount = 0;
    /// Per bank name ("Unknown" for none), in the order of first appearance.
    QList<std::pair<QString, double>> banks{};
};
ShiftTotals shiftTotals(const nlohmann::ordered_json& data);

/// The report of `data` (one entry per seller, keyed by the seller's name): the summary, or
/// with `isDetailed` one section per seller.
PrintBlock shiftReportBlock(const nlohmann::ordered_json& data, bool isDetailed, const ShiftReportContext& context);

} // namespace zarv
