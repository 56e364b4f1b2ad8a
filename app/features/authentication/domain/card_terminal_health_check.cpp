/*
 * Asks the companion e-POS program for its health-check answer, keeps an accepted one in the store
 * and in the notifier's state, and turns that state into a terminal link for the back office. A
 * check first asks whether the companion is installed, and only then requests the answer, which
 * must parse, name a terminal and be stored before the state takes it. Failures become the state's
 * error text and leave the last accepted answer in place. The link is built from that kept answer
 * and sent detached from the caller.
 */
#include "features/authentication/domain/card_terminal_health_check.h"

#include "backend/network/api_service.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"

#include <exception>

namespace zarv {

namespace {

/// Sends the link, holding the REST facade until it is sent; the reply is logged by the HTTP
/// pipeline and not examined here.
QCoro::Task<> sendLink(std::shared_ptr<ApiService> api, UlvamarkTerminalLinkDto link)
{
    // `api` and `link` are taken by value, so they live in the coroutine's frame until the request
    // ends, even though the caller has long returned.
    auto sending = api->insertUlvamarkTerminalLink(std::move(link));
    co_await sending;
}

} // namespace

EPosSdkState EPosSdkState::copyWith(std::optional<EposHealthCheckResponse> nextResponse, std::optional<bool> nextHasEpos,
                                    std::optional<bool> nextIsProcessing, std::optional<QString> nextLastError) const
{
    // None means "keep", so no field can be emptied through this method. A given false still
    // counts as given, which is how setProcessing(false) lowers the flag.
    EPosSdkState next = *this;
    if (nextResponse)
        next.healthCheckResponse = std::move(nextResponse);
    if (nextHasEpos)
        next.hasEpos = *nextHasEpos;
    if (nextIsProcessing)
        next.isProcessing = *nextIsProcessing;
    if (nextLastError)
        next.lastError = std::move(nextLastError);
    return next;
}

EposCompanion platformEposCompanion()
{
    EposCompanion companion;
    companion.isInstalled = []() -> QCoro::Task<bool> { co_return false; };
    companion.healthCheck = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    return companion;
}

QCoro::Task<bool> isEposInstalled(const EposCompanion& companion)
{
    // A companion without this function counts as not installed; calling an empty std::function
    // would throw.
    if (!companion.isInstalled)
        co_return false;
    auto asking = companion.isInstalled();
    const bool installed = co_await asking;
    co_return installed;
}

QString EPosSdkNotifier::emptyTerminalMessage()
{
    return QStringLiteral("Health Check Error: Terminal ID is empty");
}

QString EPosSdkNotifier::failurePrefix()
{
    return QStringLiteral("Failed to get info from epos with healthcheck: ");
}

EPosSdkNotifier::EPosSdkNotifier(std::optional<EposCompanion> companion, std::shared_ptr<StorageService> storage)
    : Notifier(EPosSdkState{})
    , m_companion(companion ? std::move(*companion) : platformEposCompanion())
    , m_storage(getIt.require<StorageService>(std::move(storage)))
{
}

void EPosSdkNotifier::setProcessing(bool processing)
{
    setState(state().copyWith(std::nullopt, std::nullopt, processing));
}

void EPosSdkNotifier::setError(const QString& error)
{
    setState(state().copyWith(std::nullopt, std::nullopt, std::nullopt, error));
}

std::optional<QString> EPosSdkNotifier::accept(const QString& answer)
{
    // The checks run from text to record to store, and each failure returns its text without
    // touching the state.
    auto read = EposHealthCheckResponse::fromRawJson(answer.toUtf8());
    if (!read)
        return failurePrefix() + read.error().message;
    EposHealthCheckResponse response = std::move(read).value();
    if (!response.hasTerminal())
        return emptyTerminalMessage();
    const auto box = m_storage ? m_storage->healthCheckBox() : nullptr;
    if (!box)
        return failurePrefix() + QStringLiteral("the health-check box is not open");
    // The answer is stored before the state takes it, so `healthCheckResponse` does not show an
    // answer that the box refused.
    if (auto stored = box->add(response); !stored)
        return failurePrefix() + stored.error().message;
    setState(state().copyWith(std::move(response)));
    return std::nullopt;
}

QCoro::Task<std::optional<EposHealthCheckResponse>> EPosSdkNotifier::startHealthCheck()
{
    // The notifier can be destroyed while a companion call is pending. After each wait `alive` is
    // tested before any member is used, and a dead notifier returns none without lowering the
    // flag.
    const Alive alive(this);
    setProcessing(true);
    try {
        auto probing = isEposInstalled(m_companion);
        const bool installed = co_await probing;
        if (!alive)
            co_return {};
        setState(state().copyWith(std::nullopt, installed));
        if (installed && m_companion.healthCheck) {
            auto asking = m_companion.healthCheck();
            const std::optional<QString> answer = co_await asking;
            if (!alive)
                co_return {};
            // No answer is not an error: the state keeps its previous answer and its previous
            // error text.
            if (answer) {
                if (const std::optional<QString> refused = accept(*answer))
                    setError(*refused);
            }
        }
    } catch (const std::exception& e) {
        // A thrown failure is turned into the error text here, and control then falls through to
        // lower the processing flag.
        setError(failurePrefix() + QString::fromUtf8(e.what()));
    }
    setProcessing(false);
    // This is the last accepted answer, not necessarily this run's. If one check accepted terminal
    // "T1" and the next names no terminal, "T1" is returned again and only `lastError` tells of
    // the failure.
    co_return state().healthCheckResponse;
}

std::optional<UlvamarkTerminalLinkDto> terminalLinkFor(const EPosSdkState& state)
{
    const std::optional<EposHealthCheckResponse>& answer = state.healthCheckResponse;
    if (!answer || !answer->terminalId || !answer->merchantName || !answer->merchantId)
        return std::nullopt;
    UlvamarkTerminalLinkDto link;
    link.terminalId = *answer->terminalId;
    // The link's terminal name is filled from the answer's merchant name.
    link.terminalName = *answer->merchantName;
    link.merchantId = *answer->merchantId;
    return link;
}

bool insertUlvamarkTerminalLink(const EPosSdkState& state, std::shared_ptr<ApiService> api)
{
    std::optional<UlvamarkTerminalLinkDto> link = terminalLinkFor(state);
    if (!link || !api)
        return false;
    startDetached(sendLink(std::move(api), std::move(*link)), QStringLiteral("[EPos] the terminal link"));
    return true;
}

const NotifierProvider<EPosSdkNotifier> eposSdkNotifierProvider(
    [](ProviderScope&) { return std::make_shared<EPosSdkNotifier>(); });

} // namespace zarv
