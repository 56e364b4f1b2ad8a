#include "backend/domain/contract_confirm_service.h"

#include "backend/domain/domain_toasts.h"
#include "backend/domain/pos_service.h"
#include "backend/network/api_service.h"
#include "foundation/responses/generic_response.h"
#include "foundation/runtime/service_locator.h"

namespace zarv {

namespace {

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

QCoro::Task<bool> ContractConfirmService::submitContract(nlohmann::ordered_json acceptance)
{
    auto sending = m_api->acceptContract(std::move(acceptance));
    const GenericResponse reply = co_await sending;
    if (!reply.success) {
        DomainToasts::error(reply.messageOr(QString()));
        co_return false;
    }
    DomainToasts::success(acceptedMessage());
    co_return true;
}

} // namespace zarv
