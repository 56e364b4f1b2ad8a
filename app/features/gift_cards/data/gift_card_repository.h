#pragma once

#include "features/gift_cards/domain/gift_card_records.h"
#include "foundation/responses/generic_response.h"
#include "utilities/result.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <memory>

namespace zarv {

class ApiService;
class StorageService;

/// Reads the gift-card programmes and their cards from the ERP side. Both reads send the
/// stored branch code as "brc" when one is stored. A reply that failed normally holds no
/// list and gives an empty one (the success flag is not read); an element of the list that
/// is not an object fails the read with a developer's error text.
class GiftCardRepository {
public:
    template<typename T>
    using ListResult = Result<QList<T>, QString>;

    /// Takes the REST facade and the store from the service locator unless given.
    explicit GiftCardRepository(std::shared_ptr<ApiService> api = nullptr, std::shared_ptr<StorageService> storage = nullptr);

    QCoro::Task<ListResult<GiftCardProgram>> getPrograms(qint64 companyId) const;
    QCoro::Task<ListResult<GiftCardRecord>> getGiftCards(qint64 companyId, qint64 programId) const;

    /// The reply's `ret` when it is not empty; otherwise the body parsed as JSON: its "ret"
    /// when that is an object, else the whole body object; an empty object when the body is
    /// not an object.
    static nlohmann::ordered_json extractPayload(const GenericResponse& reply);

private:
    std::optional<QString> storedBranchCode() const;

    std::shared_ptr<ApiService> m_api;
    std::shared_ptr<StorageService> m_storage;
};

} // namespace zarv
