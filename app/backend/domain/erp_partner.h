#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <optional>

namespace zarv {

/// What the appointment code reads of an ERP partner (a customer or a company of the
/// merchant's ERP): its id as text (empty when it has none), its name, its telephone and
/// the rest of its fields under their own keys ("id", "odooUserId", "code", "displayName",
/// "original_partner", …).
struct ErpPartner {
    QString id{};
    QString name{};
    std::optional<QString> phone{};
    nlohmann::ordered_json additionalData = nlohmann::ordered_json::object();

    bool operator==(const ErpPartner&) const = default;
};

/// Which partners a partner list holds.
enum class ErpPartnerKind { all, companies, persons };

/// One page of ERP partners: the page, the number of matches, the page size in force.
struct ErpPartnerPage {
    QList<ErpPartner> partners{};
    qint64 total = 0;
    qint64 limit = 0;
};

/// The ERP partner list as the appointment code asks it. Registered in the service locator
/// by the feature that reads partners from the back-office.
class ErpPartnerDirectory {
public:
    virtual ~ErpPartnerDirectory() = default;
    /// A page of the partners of `companyId` matching `search`; none when the back-office
    /// refused or did not answer (the reason is logged by the implementation).
    virtual QCoro::Task<std::optional<ErpPartnerPage>> getCustomers(qint64 companyId, qint64 limit, qint64 offset, QString search,
                                                                    ErpPartnerKind kind) = 0;
};

} // namespace zarv
