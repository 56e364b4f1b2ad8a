#pragma once

#include "foundation/records/record.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zarv {

/// An ERP partner as the appointment screens see it (the customer tab, the create-order
/// dialog, the partner picker). Built from a partner of the backend's list by
/// AppointmentCustomerRepositoryV2 and from its own form by the customer dialog; never
/// stored. Every partner field beyond the six named ones sits in `additionalData` under
/// the keys the builders give it ("lastName", "isPerson", "registerNo", …).
///
/// Equality is by every field; `additionalData` compares deeply and key by key in its
/// order. The debug text begins "Customer(id: ".
struct Customer {
    /// The partner id written as a decimal number; empty when the partner has none.
    QString id{};
    QString name{};
    std::optional<QString> phone{};
    std::optional<QString> email{};
    std::optional<QString> address{};
    /// "active" or "inactive".
    QString status = QStringLiteral("active");
    /// A JSON object, in the builder's key order.
    nlohmann::ordered_json additionalData = nlohmann::ordered_json::object();

    ZARV_RECORD_BASE(Customer)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(id, notStored, notInJson),
            ZARV_FIELD(name, notStored, notInJson),
            ZARV_FIELD(phone, notStored, notInJson),
            ZARV_FIELD(email, notStored, notInJson),
            ZARV_FIELD(address, notStored, notInJson),
            ZARV_FIELD(status, notStored, notInJson),
            ZARV_FIELD(additionalData, notStored, notInJson),
        };
    }

    QString toString() const;
    bool operator==(const Customer& other) const;
    size_t recordHash(size_t seed) const;
    friend size_t qHash(const Customer& customer, size_t seed = 0) { return customer.recordHash(seed); }
};

/// One page of ERP partners.
struct CustomerPageResult {
    /// In the backend's order.
    QList<Customer> customers{};
    /// The partners matching the request on the backend.
    qint64 total = 0;
    /// The backend's page size when it reports one, else the size asked for.
    qint64 limit = 0;

    ZARV_RECORD_BASE(CustomerPageResult)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(customers, notStored, notInJson),
            ZARV_FIELD(total, notStored, notInJson),
            ZARV_FIELD(limit, notStored, notInJson),
        };
    }

    QString toString() const;
    bool operator==(const CustomerPageResult& other) const;
};

} // namespace zarv
