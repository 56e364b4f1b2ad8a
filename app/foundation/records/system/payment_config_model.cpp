/*
 * Settles which Pass mode applies, keeps the mode text and its numeric type in step, and wraps the
 * terminal-link record for sending.
 */
#include "foundation/records/system/payment_config_model.h"

namespace zarv {

QString PaymentConfigModel::effectivePassValue() const
{
    // An absent passValue compares unequal to both texts, so the dereference below is reached only
    // with a value present.
    if (passValue == QLatin1String("CPM") || passValue == QLatin1String("MPM_1"))
        return *passValue;
    return QStringLiteral("MPM_2");
}

PaymentConfigModel PaymentConfigModel::withPassMode(const QString& mode) const
{
    PaymentConfigModel copy = *this;
    // Stored as given, even when unknown; effectivePassValue then answers "MPM_2" while
    // passMpmType stays absent.
    copy.passValue = mode;
    if (mode == QLatin1String("MPM_1"))
        copy.passMpmType = 1;
    else if (mode == QLatin1String("MPM_2"))
        copy.passMpmType = 2;
    else
        copy.passMpmType = std::nullopt;
    return copy;
}

nlohmann::ordered_json UlvamarkTerminalLinkDto::requestBody() const
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["hdr"] = toJson();
    return body;
}

ZARV_RECORD_DEFINITIONS(TerminalModel)
ZARV_RECORD_DEFINITIONS(PaymentConfigModel)
ZARV_RECORD_DEFINITIONS(UlvamarkTerminalLinkDto)

} // namespace zarv
