/*
 * Starts coroutine tasks detached, with their failures logged, or races them against a time limit.
 */
#include "foundation/runtime/task_runner.h"

#include "foundation/log/log_service.h"

namespace zarv {

namespace {

// The parameters are taken by value because the coroutine can outlive the caller's own strings.
QCoro::Task<> guardDetached(QCoro::Task<> task, QString what)
{
    try {
        co_await task;
    } catch (const std::exception& e) {
        logError(what + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        logError(what + QStringLiteral(" failed: unknown error"));
    }
}

} // namespace

namespace detail {

void StopAndDeleteLater::operator()(ClockTimer* timer) const
{
    timer->stop();
    timer->deleteLater();
}

} // namespace detail

void startDetached(QCoro::Task<> task, const QString& what)
{
    guardDetached(std::move(task), what);
}

QCoro::Task<bool> withTimeout(QCoro::Task<> task, std::chrono::milliseconds limit)
{
    auto race = std::make_shared<detail::TimedRace<void>>();
    co_await detail::runRace(std::move(task), limit, race);
    // Only a failure that beat the limit is stored, so a late one is not rethrown here.
    if (race->failure)
        std::rethrow_exception(race->failure);
    co_return race->inTime;
}

} // namespace zarv
