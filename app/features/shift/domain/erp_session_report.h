#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zarv::ErpSessionReport {

struct PaymentRow {
    double amount = 0.0;
    int count = 0;
    QString label{};
};

struct ProductRow {
    QString name{};
    double qty = 0.0;
    double total = 0.0;
    double untaxed = 0.0;
};

/// The ERP's payments over the sessions of a shift.
struct Report {
    double totalPaid = 0.0;
    int transactions = 0;
    int sessions = 0;
    /// Merged by kind: the known kinds in their fixed order, then the others as first met.
    QList<PaymentRow> payments{};
    /// One list per session, in session order, unmerged.
    QList<QList<PaymentRow>> perSession{};
};

Report build(const nlohmann::ordered_json& sessionPayments);

/// The label of a payment method by its kind.
QString paymentMethodLabel(const nlohmann::ordered_json& method);

/// Products of every session merged by id (else code, else name), highest untaxed amount
/// first; empty without a revenue reply or products.
QList<ProductRow> revenue(const std::optional<nlohmann::ordered_json>& sessionRevenue);

} // namespace zarv::ErpSessionReport
