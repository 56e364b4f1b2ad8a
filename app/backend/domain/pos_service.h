#pragma once

#include "foundation/notifiers/lifetime.h"
#include "foundation/records/system/info_model.h"
#include "foundation/responses/generic_response.h"
#include "foundation/store/store_error.h"

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace zarv {

class ApiService;
class StorageService;

/// Keeps the POS terminal record current: fetches it from the back-office, keeps it as the
/// single record of the "pos_info" box together with the registration code under
/// "PRC_CODE" (which feeds the "prc" request header), and hands it to the sale template.
/// `posInfo` is the one place where every subsystem reads the POS record.
///
/// A process-wide singleton of the service locator's business group. UI thread only; no
/// operation throws.
class PosService {
public:
    /// The "POS мэдээлэл татахад алдаа гарлаа" toast of a failed validation without a message.
    static QString fetchFailedMessage();

    /// Where the sale template takes the POS record (its core controller's setter).
    using TemplateReceiver = std::function<void(const InfoModel&)>;

    /// Takes the REST facade and the store from the service locator unless given.
    explicit PosService(std::shared_ptr<ApiService> api = nullptr, std::shared_ptr<StorageService> storage = nullptr);
    PosService(const PosService&) = delete;
    PosService& operator=(const PosService&) = delete;

    /// The record at position 0 of "pos_info"; nothing when the box is closed or empty.
    std::optional<InfoModel> posInfo() const;

    /// Fetches the record. Only a successful reply is read: its payload becomes the stored
    /// record and its registration code is written to "PRC_CODE". A failed reply comes back
    /// as it is and stores nothing; a successful reply whose payload is not a POS record,
    /// names no terminal (no "pk" or no "prc"), or is a record the store refuses, comes back
    /// as a failure (msg.code "505", no body) and leaves the stored record and code as they
    /// were.
    QCoro::Task<GenericResponse> fetchPosInfo();

    /// Makes `info` the only record of "pos_info", at position 0: it is put under key 0
    /// (replacing in place), then every other key is removed. The box is never empty in
    /// between. Fails when the box is closed or a write fails.
    StoreStatus setPosInfo(const InfoModel& info);

    /// fetchPosInfo, then true on success; on failure an error toast with the reply's
    /// message body (fetchFailedMessage() when it has none) and false.
    QCoro::Task<bool> validatePosInfo();

    /// Hands the stored record to the sale template's receiver and returns it; with no
    /// stored record it does nothing and returns nothing.
    std::optional<InfoModel> setTemplatePosInfo();
    /// Installs (or, with an empty function, removes) the sale template's receiver.
    void setTemplateReceiver(TemplateReceiver receiver) { m_templateReceiver = std::move(receiver); }

private:
    std::shared_ptr<ApiService> m_api;
    std::shared_ptr<StorageService> m_storage;
    TemplateReceiver m_templateReceiver;
    Lifetime m_lifetime; ///< a download may end after the service is gone
};

} // namespace zarv
