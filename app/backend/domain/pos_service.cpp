/*
 * Keeps the terminal's POS information: fetches it, checks it, stores it as the one record of its
 * box and hands it to readers and the template receiver. fetchPosInfo reports success only after
 * the record is stored, so a caller may follow it with posInfo() and get the new data. A reply
 * that cannot be kept is turned into a failure, which lets validatePosInfo treat it like a failed
 * download.
 */
#include "backend/domain/pos_service.h"

#include "backend/domain/domain_toasts.h"
#include "backend/network/api_service.h"
#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"

namespace zarv {

namespace {

/// The reply of a fetch whose record could not be kept: a failure without a body, so that
/// callers show their own text; `reason` goes to the log.
GenericResponse unusableReply(GenericResponse reply, const QString& reason)
{
    logError(QStringLiteral("[PosService] POS information not kept: ") + reason);
    reply.success = false;
    Msg msg;
    msg.code = QStringLiteral("505");
    msg.message = reason;
    reply.msg = msg;
    return reply;
}

} // namespace

QString PosService::fetchFailedMessage()
{
    return QStringLiteral("POS мэдээлэл татахад алдаа гарлаа");
}

PosService::PosService(std::shared_ptr<ApiService> api, std::shared_ptr<StorageService> storage)
    : m_api(getIt.require<ApiService>(std::move(api)))
    , m_storage(getIt.require<StorageService>(std::move(storage)))
{
}

// Reads by position, not by key. This fits setPosInfo, which leaves key 0 as the only record, so
// the first value is the current one.
std::optional<InfoModel> PosService::posInfo() const
{
    const auto box = m_storage ? m_storage->infoBox() : nullptr;
    if (!box || !box->isOpen())
        return std::nullopt;
    return box->valueAt(0);
}

QCoro::Task<GenericResponse> PosService::fetchPosInfo()
{
    // Set up before the request because the service may be gone when the reply comes. In that case
    // the reply is returned as it is and no member is touched.
    const Alive alive(m_lifetime);
    auto fetching = m_api->fetchInfos();
    GenericResponse reply = co_await fetching;
    if (!alive || !reply.success)
        co_return reply;

    Result<InfoModel, JsonReadError> read = InfoModel::fromJson(reply.ret);
    if (!read)
        co_return unusableReply(std::move(reply), read.error().message);
    const InfoModel info = std::move(read).value();
    // A record can parse and still lack its terminal codes. It is turned down before setPosInfo,
    // so it cannot replace a usable stored one; a code of blanks only counts as missing.
    if (info.pk.trimmed().isEmpty() || info.prc.trimmed().isEmpty())
        co_return unusableReply(std::move(reply),
                                QStringLiteral("the reply names no terminal (\"pk\" or \"prc\" is missing)"));
    if (StoreStatus stored = setPosInfo(info); !stored)
        co_return unusableReply(std::move(reply), stored.error().message);

    // The terminal's prc is also kept by itself in the configuration box. This comes after the
    // record is stored, so a rejected reply leaves both places unchanged.
    const Value prc(info.prc);
    auto writing = HiveManager::setKeyValue(m_storage->configBox(), BoxKey(SettingsKey::prcCode), prc);
    co_await writing;
    co_return reply;
}

StoreStatus PosService::setPosInfo(const InfoModel& info)
{
    const auto box = m_storage ? m_storage->infoBox() : nullptr;
    if (!box)
        return failure(StoreError{StoreErrorKind::boxClosed, QStringLiteral("pos_info: the store is not open"), std::nullopt});
    // The new record goes in before the others are removed, so a failed put returns with the old
    // ones still there. With keys 0, 3 and 7 in the box, 0 is overwritten and then 3 and 7 go.
    if (StoreStatus stored = box->put(BoxKey(0), info); !stored)
        return stored;
    QList<BoxKey> others = box->keys();
    others.removeAll(BoxKey(0));
    return box->removeMany(others);
}

QCoro::Task<bool> PosService::validatePosInfo()
{
    auto fetching = fetchPosInfo();
    const GenericResponse reply = co_await fetching;
    co_return DomainToasts::handleApiResponse(reply, fetchFailedMessage());
}

std::optional<InfoModel> PosService::setTemplatePosInfo()
{
    std::optional<InfoModel> info = posInfo();
    // The receiver is optional; the record is returned whether or not one is set.
    if (info && m_templateReceiver)
        m_templateReceiver(*info);
    return info;
}

} // namespace zarv
