/*
 * Fetches the gift-card programmes and cards through the API service and turns each reply into a
 * typed list or an error text. A read looks up the stored branch code, awaits the request, then
 * passes the reply through extractPayload to readList, which picks the named array out of it.
 * Nothing is kept between reads except the two services, so the calls may come in any order.
 */
#include "features/gift_cards/data/gift_card_repository.h"

#include "backend/network/api_service.h"
#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "foundation/runtime/service_locator.h"

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

/// The elements of the payload's `key` list, each read with `R::fromJson`.
template<typename R>
Result<QList<R>, QString> readList(const Json& payload, const char* key)
{
    QList<R> out;
    const auto it = payload.find(key);
    if (it == payload.end() || !it->is_array())
        return out;
    for (const Json& element : *it) {
        // Checked before fromJson sees the element. One unreadable element fails the whole read,
        // and the elements already converted are dropped with it.
        if (!element.is_object())
            return failure(QStringLiteral("\"%1\" holds an element that is not an object").arg(QLatin1String(key)));
        auto read = R::fromJson(element);
        if (!read.ok())
            return failure(QStringLiteral("\"%1\": %2").arg(QLatin1String(key), read.error().message));
        out.append(std::move(read).value());
    }
    return out;
}

} // namespace

GiftCardRepository::GiftCardRepository(std::shared_ptr<ApiService> api, std::shared_ptr<StorageService> storage)
    : m_api(getIt.require<ApiService>(std::move(api)))
    , m_storage(getIt.require<StorageService>(std::move(storage)))
{
}

QCoro::Task<GiftCardRepository::ListResult<GiftCardProgram>> GiftCardRepository::getPrograms(qint64 companyId) const
{
    if (!m_api)
        co_return failure(QStringLiteral("no ApiService"));
    const GenericResponse reply = co_await m_api->loyaltyGiftCardProgramsList(storedBranchCode(), companyId);
    co_return readList<GiftCardProgram>(extractPayload(reply), "programs");
}

QCoro::Task<GiftCardRepository::ListResult<GiftCardRecord>> GiftCardRepository::getGiftCards(qint64 companyId, qint64 programId) const
{
    if (!m_api)
        co_return failure(QStringLiteral("no ApiService"));
    const GenericResponse reply = co_await m_api->loyaltyGiftCardsList(storedBranchCode(), companyId, programId);
    co_return readList<GiftCardRecord>(extractPayload(reply), "cards");
}

Json GiftCardRepository::extractPayload(const GenericResponse& reply)
{
    if (reply.ret.is_object() && !reply.ret.empty())
        return reply.ret;
    // The last argument turns exceptions off: text that is not JSON gives a discarded value, which
    // is not an object and so ends as the empty object below.
    const Json body = Json::parse(reply.body.toStdString(), nullptr, false);
    if (!body.is_object())
        return Json::object();
    // A body of {"ret": {"cards": []}} gives {"cards": []}; a body of {"cards": []} is returned as
    // it is.
    if (const auto ret = body.find("ret"); ret != body.end() && ret->is_object())
        return *ret;
    return body;
}

// Read from the box at each request rather than kept, so a code stored later goes out with the
// next read. No store, a closed box and a missing or null value all give none.
std::optional<QString> GiftCardRepository::storedBranchCode() const
{
    if (!m_storage)
        return std::nullopt;
    const std::shared_ptr<SettingsBox> box = m_storage->configBox();
    if (!box || !box->isOpen())
        return std::nullopt;
    const std::optional<Value> stored = box->get(BoxKey(SettingsKey::brcCode));
    if (!stored || stored->isNull())
        return std::nullopt;
    return stored->kind() == ValueKind::text ? stored->toText() : stored->toString();
}

} // namespace zarv
