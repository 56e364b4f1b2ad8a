#include "features/customer_registry/domain/customer_form.h"

#include "backend/domain/domain_toasts.h"
#include "backend/domain/pos_service.h"
#include "features/sale/sale_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/controls/permission_widget.h"

namespace zarv {

using Json = nlohmann::ordered_json;

QString customerScreenStateText(CustomerScreenState state)
{
    switch (state) {
    case CustomerScreenState::idle: return QStringLiteral("CustomerScreenState.idle");
    case CustomerScreenState::loading: return QStringLiteral("CustomerScreenState.loading");
    case CustomerScreenState::finished: return QStringLiteral("CustomerScreenState.finished");
    }
    return QStringLiteral("CustomerScreenState.idle");
}

Json customerSaveBody(const CustomerFormValues& values)
{
    Json body = Json::object();
    body["is_person"] = values.isPerson;
    body["is_taxable"] = values.isTaxable;
    body["name"] = values.name.toStdString();
    body["is_active"] = true;
    body["is_customer"] = values.isCustomer;
    body["is_supplier"] = !values.isCustomer;
    body["phone"] = values.phone.toStdString();
    body["email"] = values.email.isEmpty() ? Json(nullptr) : Json(values.email.toStdString());
    body["register_no"] = values.registerNo.toStdString();
    body["code"] = values.code.toStdString();
    body["notes"] = values.notes.toStdString();
    if (values.isPerson)
        body["last_name"] = values.lastName.toStdString();
    return body;
}

QList<PosCustomerModel> filterCustomers(const QList<PosCustomerModel>& all, const QString& text)
{
    QList<PosCustomerModel> found;
    if (text.isEmpty())
        return found;
    const QString needle = text.toLower();
    const auto matches = [&needle](const std::optional<QString>& field) {
        return field && field->toLower().contains(needle);
    };
    for (const PosCustomerModel& customer : all)
        if (matches(customer.name) || matches(customer.lastName) || matches(customer.phone))
            found.append(customer);
    return found;
}

QString formatCustomerName(const std::optional<PosCustomerModel>& customer)
{
    return customer ? ItemDisplayText::customerDisplayName(*customer) : QString();
}

bool isErpLinked()
{
    const auto pos = getIt.find<PosService>();
    if (!pos)
        return false;
    const std::optional<InfoModel> info = pos->posInfo();
    return info && info->isOdooEnabled.value_or(false);
}

QString erpLinkedMessage()
{
    return QStringLiteral("Энэ үйлдэлийг хийх боломжгүй байна. (Odoo ERP холбогдсон байна)");
}

bool mayChangeRegistry(ProviderScope& scope)
{
    if (isErpLinked()) {
        logWarning(QStringLiteral("[CustomerRegistry] refused: the ERP link is on"));
        DomainToasts::error(erpLinkedMessage());
        return false;
    }
    return PermissionWidget::managerOrRefuse(scope);
}

} // namespace zarv
