/*
 * Looks up the partner that stands for the fixed reference and returns its numeric id. The
 * directory's search only narrows the candidates; isNamed then decides by comparing whole names,
 * and the first match with a usable id wins. A missing directory and an unanswered request are
 * logged, while a search without a match ends in none silently.
 */
#include "backend/domain/default_payment_customer.h"

#include "backend/domain/appointment_company.h"
#include "backend/domain/erp_partner.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"

#include <initializer_list>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

QString partnerText(const Json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// `target` must arrive trimmed and in lower case, since only the partner's names are normalized
// here. " TEZO000 " matches the target "tezo000", but "Tezo0001" does not, although a search may
// well return it.
bool isNamed(const ErpPartner& partner, const QString& target)
{
    QStringList names{partner.name, partnerText(partner.additionalData, "displayName")};
    if (const auto original = partner.additionalData.find("original_partner");
        original != partner.additionalData.end() && original->is_object()) {
        names.append(partnerText(*original, "name"));
        names.append(partnerText(*original, "display_name"));
    }
    for (const QString& name : names)
        if (name.trimmed().toLower() == target)
            return true;
    return false;
}

} // namespace

QCoro::Task<std::optional<qint64>> resolveDefaultPaymentCustomerId(std::shared_ptr<ErpPartnerDirectory> directory)
{
    const QString reference = QString::fromLatin1(kDefaultPaymentCustomerRef);
    const QString target = reference.trimmed().toLower();
    if (target.isEmpty())
        co_return std::nullopt;
    if (!directory)
        directory = getIt.find<ErpPartnerDirectory>();
    if (!directory) {
        logWarning(QStringLiteral("resolveDefaultPaymentCustomerId failed: no ERP partner list is registered"));
        co_return std::nullopt;
    }
    auto asking = directory->getCustomers(resolveAppointmentCompanyId(), 100, 0, reference, ErpPartnerKind::companies);
    const std::optional<ErpPartnerPage> page = co_await std::move(asking);
    if (!page) {
        logWarning(QStringLiteral("resolveDefaultPaymentCustomerId failed: the partner list did not answer"));
        co_return std::nullopt;
    }
    for (const ErpPartner& partner : page->partners) {
        if (!isNamed(partner, target))
            continue;
        bool ok = false;
        // `ok` is false for empty, non-numeric or overflowing text. Such a partner, or one with id
        // 0, is passed over and the next match gets its turn.
        const qint64 id = partner.id.trimmed().toLongLong(&ok);
        if (ok && id > 0)
            co_return id;
    }
    co_return std::nullopt;
}

} // namespace zarv
