#pragma once

#include "foundation/store/text_map.h"

#include <QByteArray>
#include <QString>

#include <chrono>

namespace zarv {

/// The method a caller asks for. A request with a body is sent as POST unless it is a PUT.
enum class ReqMethod { get, post, delete_, put };

/// "ReqMethod.get": the text form of log lines.
QString toString(ReqMethod method);
/// "GET", "POST", "DELETE", "PUT".
QByteArray httpVerb(ReqMethod method);
/// The default time-out of one exchange: 30 s for GET and DELETE, 45 s for POST and PUT.
std::chrono::milliseconds defaultTimeout(ReqMethod method);

/// Which header set a request carries (see HttpService::fillHeaders).
enum class HeaderType {
    /// The identity of the device and the credentials of the terminal (the default).
    user,
    /// The credentials of the terminal only.
    token,
    /// No header at all.
    none,
    /// No header at all (public paths).
    noHeader,
    /// The caller's map is the whole header set.
    customHeader,
    /// The user set, completed with the caller's entries of names the set does not have.
    additionalHeader,
    /// The identity of the device without any credential (device pairing).
    initial,
};

/// Request headers in the order they are sent; names as written.
using HeaderMap = TextMap<QString>;

} // namespace zarv
