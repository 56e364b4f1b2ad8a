/*
 * Writes masked console lines and condenses replies into short summaries for them. Both printing
 * functions use qDebug(), so the prefix is what tells an error from a debug line.
 */
#include "backend/payment_connectors/terminal_link/log_utils.h"

#include "utilities/secret_mask.h"

#include <QDebug>
#include <QStringList>

namespace zarv::qir_connect::LogUtils {

void e(const QString& message)
{
    qDebug().noquote() << maskSecrets(QStringLiteral("[ERROR] ") + message);
}

void d(const QString& message)
{
    qDebug().noquote() << maskSecrets(QStringLiteral("[DEBUG] ") + message);
}

QString replySummary(const nlohmann::ordered_json& reply)
{
    if (!reply.is_object())
        return QStringLiteral("{%1}").arg(QString::fromLatin1(reply.type_name()));
    // A list of allowed keys: a field missing here is left out of the log, so card data must not
    // be added.
    static const char* const kept[] = {"status", "status_code", "response_code", "responseCode", "code",
                                       "trace_no", "rrn", "terminal_id", "pong"};
    QStringList parts;
    const auto take = [&parts](const nlohmann::ordered_json& object) {
        for (const char* key : kept) {
            // Objects, arrays and nulls under a kept key are skipped.
            auto it = object.find(key);
            if (it != object.end() && (it->is_string() || it->is_boolean() || it->is_number()))
                parts << QLatin1String(key) + QStringLiteral(": ")
                        + (it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump()));
        }
    };
    take(reply);
    // {"status": true, "response": {"response_code": "000", "response_msg": "x"}} gives "{status:
    // true, response_code: 000}". A key present on both levels is printed twice.
    for (const char* inner : {"response", "ret", "msg"}) {
        auto it = reply.find(inner);
        if (it != reply.end() && it->is_object())
            take(*it);
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace zarv::qir_connect::LogUtils
