#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

class QWidget;

namespace zarv {

/// What the report views read of the shift report screen.
struct ShiftReportViewInputs {
    /// The report (its "data" holds the per-user map, or the report is that map).
    nlohmann::ordered_json report = nlohmann::ordered_json::object();
    QString selectedDate{};
    std::optional<QString> selectedShiftKey{};
    /// The e-receipt cards are left out on an ERP-linked POS.
    bool erpLinked = false;
};

/// The shift report view: the heading, the summary cards of the whole shift and one item
/// table per user with sale lines.
QWidget* buildShiftReportView(const ShiftReportViewInputs& inputs, QWidget* parent = nullptr);

/// The ERP session report view: totals cards, payments by type, the revenue by product when
/// it came, and the payments of every session.
QWidget* buildErpSessionReportView(const nlohmann::ordered_json& sessionPayments,
                                   const std::optional<nlohmann::ordered_json>& sessionRevenue, const QString& selectedDate,
                                   QWidget* parent = nullptr);

} // namespace zarv
