/*
 * Fetches the legal documents for the company of the stored POS record and submits their
 * acceptance. Both document requests go through fetchDocument and are read by documentOf. A
 * submission is settled by settleWrite, which can fall back on acceptanceHeld to learn from
 * freshly fetched POS information whether the acceptance arrived. The POS record is thus both the
 * input of the requests and the place where an acceptance is remembered.
 */
#include "backend/domain/contract_confirm_service.h"

#include "backend/domain/domain_toasts.h"
#include "backend/domain/pos_service.h"
#include "backend/network/api_service.h"
#include "backend/network/backoffice_writes.h"
#include "backend/network/read_back_write.h"
#include "foundation/log/log_service.h"
#include "foundation/responses/generic_response.h"
#include "foundation/runtime/service_locator.h"

namespace zarv {

namespace {

// Absent for a map that is not an object, a missing key or a value of another type, so the
// conversion below cannot raise a JSON type error.
std::optional<QString> textAt(const nlohmann::ordered_json& map, const char* key)
{
    if (!map.is_object())
        return std::nullopt;
    const auto found = map.find(key);
    if (found == map.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

} // namespace

QString ContractConfirmService::acceptedMessage()
{
    return QStringLiteral("Гэрээ амжилттай баталгаажсан");
}

ContractConfirmService::ContractConfirmService(std::shared_ptr<ApiService> api, std::shared_ptr<PosService> pos)
    : m_api(getIt.require<ApiService>(std::move(api)))
    , m_pos(getIt.require<PosService>(std::move(pos)))
{
}

ContractDocument ContractConfirmService::documentOf(const GenericResponse& reply)
{
    if (!reply.success)
        return {};
    return ContractDocument{.html = textAt(reply.ret, "terms_html"), .documentId = textAt(reply.ret, "document_id")};
}

QCoro::Task<ContractDocument> ContractConfirmService::getTerms()
{
    return fetchDocument(Document::terms);
}

QCoro::Task<ContractDocument> ContractConfirmService::getContract()
{
    return fetchDocument(Document::contract);
}

QCoro::Task<ContractDocument> ContractConfirmService::fetchDocument(Document document)
{
    std::optional<InfoModel> info;
    if (m_pos)
        info = m_pos->posInfo();
    if (!info)
        co_return ContractDocument{};
    if (document == Document::terms) {
        auto fetching = m_api->getCompanyTermsHtml(*info);
        const GenericResponse reply = co_await fetching;
        co_return documentOf(reply);
    }
    auto fetching = m_api->getCompanyContractHtml(*info);
    const GenericResponse reply = co_await fetching;
    co_return documentOf(reply);
}

// A successful fetchPosInfo has already stored the new record, so posInfo() then gives the fresh
// flags. After a failed fetch the stored record is deliberately not consulted: it dates from
// before the submission and would answer false where the truth is not known.
QCoro::Task<std::optional<bool>> ContractConfirmService::acceptanceHeld(QString documentKind)
{
    // The local copy keeps the POS service alive while the coroutine is suspended.
    const std::shared_ptr<PosService> pos = m_pos;
    auto fetching = pos->fetchPosInfo();
    const GenericResponse fetched = co_await fetching;
    const std::optional<InfoModel> info = fetched.success ? pos->posInfo() : std::nullopt;
    if (!info)
        co_return std::nullopt;
    // A kind other than "contract", the empty one included, is judged by the terms flag.
    // submitContract marks the record by the same rule, so the two must change together.
    co_return documentKind == QLatin1String("contract") ? info->isContractConfirmed : info->isTermConfirmed;
}

QCoro::Task<bool> ContractConfirmService::submitContract(nlohmann::ordered_json acceptance)
{
    // contains comes first because operator[] on this mutable object would insert a null "hdr" and
    // so alter the body that is sent.
    const nlohmann::ordered_json* hdr = acceptance.is_object() && acceptance.contains("hdr") ? &acceptance["hdr"] : nullptr;
    const QString kind = hdr ? textAt(*hdr, "document_type").value_or(QString()) : QString();
    // No usable answer: the POS information, read again, shows whether the back-office holds
    // the acceptance.
    const std::shared_ptr<ApiService> api = m_api;
    // The sender refers to `acceptance` in this coroutine's frame, so the body stays valid for as
    // long as the await below lasts.
    auto settling = settleWrite(
        QStringLiteral("acceptContract ") + kind, [api, &acceptance] { return api->acceptContract(acceptance); },
        [this, kind] { return acceptanceHeld(kind); });
    const SettledWrite settled = co_await settling;
    if (settled.outcome == WriteOutcome::unknown) {
        DomainToasts::error(writeOutcomeNotKnownText());
        co_return false;
    }
    // The read-back has gone through fetchPosInfo, which stored the confirmed record, so nothing
    // is left to mark here.
    if (settled.foundDone) {
        DomainToasts::success(writeFoundDoneText());
        co_return true;
    }
    if (settled.outcome == WriteOutcome::refused) {
        DomainToasts::error(settled.reply.messageOr(QString()));
        co_return false;
    }
    // The stored POS information follows, so that the document is not offered again.
    if (std::optional<InfoModel> info = m_pos->posInfo()) {
        (kind == QLatin1String("contract") ? info->isContractConfirmed : info->isTermConfirmed) = true;
        // A failed store loses only the local mark. The back-office has accepted the document, so
        // the result stays true and the failure is just logged.
        if (const StoreStatus stored = m_pos->setPosInfo(*info); !stored)
            logWarning(QStringLiteral("[ContractConfirm] the accepted document is not marked in the store: ") + stored.error().message);
    }
    DomainToasts::success(acceptedMessage());
    co_return true;
}

} // namespace zarv
