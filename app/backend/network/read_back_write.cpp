/*
 * Sends a change and, when the reply leaves its fate open, asks the back-office whether it holds
 * the change. settleKeptWrite does the sending and reading and keeps nothing between calls.
 * settleWrite wraps it with a process-wide set of keys: an unknown outcome adds the key, which
 * makes the next call read first, and a known outcome removes it.
 */
#include "backend/network/read_back_write.h"

#include "foundation/log/log_service.h"

#include <QSet>

namespace zarv {

namespace {

/// The changes whose reply was lost and whose read failed, by key.
QSet<QString>& unsettledWrites()
{
    static QSet<QString> keys;
    return keys;
}

} // namespace

bool writeUnsettled(const QString& key)
{
    return unsettledWrites().contains(key);
}

QCoro::Task<SettledWrite> settleKeptWrite(QString key, bool readFirst, std::function<QCoro::Task<GenericResponse>()> send,
                                          std::function<QCoro::Task<std::optional<bool>>()> lookup,
                                          WriteOutcome (*outcomeOf)(const GenericResponse&))
{
    if (readFirst) {
        auto reading = lookup();
        const std::optional<bool> found = co_await reading;
        // A failed read sends nothing, since the earlier send may have taken effect. The default
        // result is unknown, so settleWrite keeps the key.
        if (!found) {
            logWarning(QStringLiteral("[Writes] still not known whether the back-office holds %1").arg(key));
            co_return SettledWrite{};
        }
        if (*found)
            co_return SettledWrite{.outcome = WriteOutcome::done, .foundDone = true};
    }

    auto sending = send();
    GenericResponse reply = co_await sending;
    const WriteOutcome outcome = outcomeOf(reply);
    if (outcome != WriteOutcome::unknown)
        co_return SettledWrite{.outcome = outcome, .reply = std::move(reply)};

    logWarning(QStringLiteral("[Writes] no answer to %1; the back-office is read again").arg(key));
    auto reading = lookup();
    const std::optional<bool> found = co_await reading;
    if (!found) {
        logWarning(QStringLiteral("[Writes] not known whether the back-office holds %1").arg(key));
        co_return SettledWrite{.reply = std::move(reply)};
    }
    if (*found)
        co_return SettledWrite{.outcome = WriteOutcome::done, .foundDone = true, .reply = std::move(reply)};
    // The read worked and did not find the change, so it counts as refused and may be sent again;
    // the reply passed on is the one that settled nothing.
    co_return SettledWrite{.outcome = WriteOutcome::refused, .reply = std::move(reply)};
}

QCoro::Task<SettledWrite> settleWrite(QString key, std::function<QCoro::Task<GenericResponse>()> send,
                                      std::function<QCoro::Task<std::optional<bool>>()> lookup,
                                      WriteOutcome (*outcomeOf)(const GenericResponse&))
{
    // The key is copied, not moved, because it is needed after the wait to update the set.
    auto settling = settleKeptWrite(key, unsettledWrites().contains(key), std::move(send), std::move(lookup), outcomeOf);
    SettledWrite settled = co_await settling;
    if (settled.outcome == WriteOutcome::unknown)
        unsettledWrites().insert(key);
    else
        unsettledWrites().remove(key);
    co_return settled;
}

} // namespace zarv
