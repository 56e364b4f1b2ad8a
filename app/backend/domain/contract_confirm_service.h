#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class ApiService;
class PosService;
struct GenericResponse;

/// A legal document of the sign-up's contract step: its HTML and the back-office's
/// document id, each absent when the reply lacks it (or it is not a text).
struct ContractDocument {
    std::optional<QString> html{};
    std::optional<QString> documentId{};

    bool operator==(const ContractDocument&) const = default;
};

/// The contract acceptance step of sign-up: fetches the terms of service and the contract
/// of the company of the stored POS record, and submits the acceptance. A singleton of the
/// service locator's UI group. UI thread only; no operation throws.
class ContractConfirmService {
public:
    /// "Гэрээ амжилттай баталгаажсан"
    static QString acceptedMessage();

    /// Takes the REST facade and the POS service from the service locator unless given.
    explicit ContractConfirmService(std::shared_ptr<ApiService> api = nullptr, std::shared_ptr<PosService> pos = nullptr);
    ContractConfirmService(const ContractConfirmService&) = delete;
    ContractConfirmService& operator=(const ContractConfirmService&) = delete;

    /// The terms of service: the payload's "terms_html" and "document_id". Both absent on a
    /// failed reply, and without a request when no POS record is stored.
    QCoro::Task<ContractDocument> getTerms();
    /// The contract, read the same way (its HTML is under "terms_html" too).
    QCoro::Task<ContractDocument> getContract();
    /// Sends the acceptance fields; a success toast acceptedMessage() on success, else an
    /// error toast with the reply's message. True on success. A reply that did not come is
    /// settled by reading the POS information again: the document ("hdr" "document_type")
    /// shown confirmed is accepted (writeFoundDoneText()); when it cannot be read, the next
    /// acceptance of that document reads it before it sends.
    QCoro::Task<bool> submitContract(nlohmann::ordered_json acceptance);

    /// The document of a reply (both absent for a failed one).
    static ContractDocument documentOf(const GenericResponse& reply);

private:
    enum class Document { terms, contract };
    QCoro::Task<ContractDocument> fetchDocument(Document document);
    /// Whether the POS information, read again, shows the document of `documentKind`
    /// confirmed; none when it could not be read.
    QCoro::Task<std::optional<bool>> acceptanceHeld(QString documentKind);

    std::shared_ptr<ApiService> m_api;
    std::shared_ptr<PosService> m_pos;
};

} // namespace zarv
