#pragma once

#include "backend/domain/erp_partner.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/records/sale/customer.h"
#include "utilities/result.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class ApiService;

/// The one way the appointment screens read pages of ERP partners.
class AppointmentCustomerRepositoryV2 {
public:
    virtual ~AppointmentCustomerRepositoryV2() = default;

    /// One page of the partners of `companyId` from `offset`, at most `limit` of them; those
    /// matching `search` when it is not blank; only companies or only persons when
    /// `isCompany` is given. Fails with the text to show the cashier.
    virtual QCoro::Task<Result<CustomerPageResult, QString>> getCustomers(qint64 companyId, qint64 limit, qint64 offset,
                                                                         std::optional<QString> search = std::nullopt,
                                                                         std::optional<bool> isCompany = std::nullopt) = 0;
};

/// Reads the pages through ApiService::odooPartnerList and turns every partner into a
/// Customer. Keeps no cache and no state between calls.
class AppointmentCustomerRepositoryV2Impl : public AppointmentCustomerRepositoryV2 {
public:
    /// The failure text when the backend gives none of its own.
    static QString readFailed() { return QStringLiteral("Харилцагчийн мэдээлэл уншихад алдаа гарлаа"); }

    /// Takes the service locator's ApiService unless given.
    explicit AppointmentCustomerRepositoryV2Impl(std::shared_ptr<ApiService> api = nullptr);

    QCoro::Task<Result<CustomerPageResult, QString>> getCustomers(qint64 companyId, qint64 limit, qint64 offset,
                                                                 std::optional<QString> search = std::nullopt,
                                                                 std::optional<bool> isCompany = std::nullopt) override;

    /// A partner map of the list as a Customer: the six fields and the 36 keys of
    /// `additionalData`, in their fixed order. Malformed values never fail: texts are taken
    /// from any value's text form, integers that do not parse are left out (ranks and
    /// popularity become 0).
    static Customer mapPartnerToCustomer(const nlohmann::ordered_json& partner);
    /// A page of a list reply's payload ("partners", "total", "limit"); an empty page of
    /// `requestedLimit` when "partners" is not a list.
    static CustomerPageResult readPage(const nlohmann::ordered_json& payload, qint64 requestedLimit);

private:
    std::shared_ptr<ApiService> m_api;
};

/// The partner list the appointment code reads (ErpPartnerDirectory), answered by the customer
/// repository: each Customer becomes an ErpPartner with its id, name, telephone and the
/// repository's additional data. A refused or unanswered page is logged and gives none.
class CustomerPartnerDirectory : public ErpPartnerDirectory {
public:
    /// Reads through `repository`, or a repository over the service locator's ApiService.
    explicit CustomerPartnerDirectory(std::shared_ptr<AppointmentCustomerRepositoryV2> repository = nullptr);

    QCoro::Task<std::optional<ErpPartnerPage>> getCustomers(qint64 companyId, qint64 limit, qint64 offset, QString search,
                                                            ErpPartnerKind kind) override;

private:
    std::shared_ptr<AppointmentCustomerRepositoryV2> m_repository;
};

/// The repository of the customer screens, one for the life of the scope.
extern const NotifierProvider<AppointmentCustomerRepositoryV2> appointmentCustomerRepositoryV2Provider;

} // namespace zarv
