/*
 * Builds and reads the common answer value of the terminal operations. The factories fill the
 * fields, and isSuccess() judges by the status text alone.
 */
#include "backend/payment_connectors/terminal_link/connect_response.h"

namespace zarv::qir_connect {

bool ConnectResponse::isSuccess() const
{
    return status.toLower() == QLatin1String("ok");
}

Json ConnectResponse::toJson() const
{
    Json out = Json::object();
    out["status_code"] = status.toStdString();
    // A default-constructed Json is null, so an absent value keeps its key in the output.
    out["ret"] = ret.value_or(Json());
    out["msg"] = msg ? Json(msg->toStdString()) : Json();
    return out;
}

ConnectResponse ConnectResponse::success(std::optional<Json> data)
{
    ConnectResponse out;
    out.status = QStringLiteral("ok");
    out.ret = std::move(data);
    return out;
}

ConnectResponse ConnectResponse::error(std::optional<QString> message, QString code, std::optional<Json> data, Delivery delivery)
{
    ConnectResponse out;
    // The code becomes the status itself, so it must not be "ok" in any letter case, or
    // isSuccess() would take the failure for a success.
    out.status = std::move(code);
    out.ret = std::move(data);
    out.msg = std::move(message);
    out.delivery = delivery;
    return out;
}

QString deviceTimeoutMessage()
{
    return QStringLiteral("Карт уншигч төхөөрөмжтэй холбогдоход алдаа гарлаа\nТа төхөөрөмжийн холболтоо шалгана уу");
}

} // namespace zarv::qir_connect
