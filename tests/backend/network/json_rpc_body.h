#pragma once

#include <QString>

namespace zarv::test {

/// The JSON-RPC body the ERP relay sends around `params`, with request id `id`.
inline QString rpc(const QString& params, int id = 1)
{
    return QStringLiteral(R"({"jsonrpc":"2.0","method":"call","params":)") + params + QStringLiteral(R"(,"id":)")
        + QString::number(id) + QLatin1Char('}');
}

} // namespace zarv::test
