/*
 * Maps each request method to its log text, its HTTP verb and its default time-out. The switches
 * have no default label, so a compiler that warns about unhandled enumerators points here when
 * ReqMethod grows; the returns after them only serve values outside the enum.
 */
#include "backend/network/http_types.h"

namespace zarv {

using namespace std::chrono_literals;

QString toString(ReqMethod method)
{
    switch (method) {
    case ReqMethod::get: return QStringLiteral("ReqMethod.get");
    case ReqMethod::post: return QStringLiteral("ReqMethod.post");
    case ReqMethod::delete_: return QStringLiteral("ReqMethod.delete");
    case ReqMethod::put: return QStringLiteral("ReqMethod.put");
    }
    return QString();
}

QByteArray httpVerb(ReqMethod method)
{
    switch (method) {
    case ReqMethod::get: return QByteArrayLiteral("GET");
    case ReqMethod::post: return QByteArrayLiteral("POST");
    case ReqMethod::delete_: return QByteArrayLiteral("DELETE");
    case ReqMethod::put: return QByteArrayLiteral("PUT");
    }
    return QByteArray();
}

std::chrono::milliseconds defaultTimeout(ReqMethod method)
{
    // The literals convert to milliseconds without loss: 45s returns 45000 ms.
    switch (method) {
    case ReqMethod::get:
    case ReqMethod::delete_: return 30s;
    case ReqMethod::post:
    case ReqMethod::put: return 45s;
    }
    return 30s;
}

} // namespace zarv
