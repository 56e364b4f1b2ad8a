#pragma once

#include "backend/payment_connectors/android_bridge/fl_droid_channel.h"
#include "utilities/clock.h"

#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace zarv::test {

/// A terminal application on the other side of the Android bridge channel, for tests
/// only: it answers each method as scripted (by the method's suffix after the application
/// id, ".SALE", ".PING", …) and records every call.
class ScriptedFlDroidChannel final : public fl_droid_connection::FlDroidChannel {
public:
    struct Call {
        QString method;
        std::optional<QString> argument;
    };
    enum class Kind { text, nothing, failure, never };
    struct Script {
        Kind kind = Kind::nothing;
        QString text{};
    };

    /// `suffix` answers `text` from now on.
    void answer(const QString& suffix, const QString& text) { m_scripts.insert(suffix, {Kind::text, text}); }
    /// `suffix` answers nothing at all.
    void answerNothing(const QString& suffix) { m_scripts.insert(suffix, {Kind::nothing, QString()}); }
    /// The call of `suffix` fails with `error`.
    void fail(const QString& suffix, const QString& error) { m_scripts.insert(suffix, {Kind::failure, error}); }
    /// The call of `suffix` never comes back (within a day of the process clock).
    void neverAnswer(const QString& suffix) { m_scripts.insert(suffix, {Kind::never, QString()}); }
    void setInstalled(bool installed) { m_installed = installed; }

    QList<Call> calls() const { return m_calls; }
    /// The application ids that the installed-application query asked about.
    QStringList installQueries() const { return m_installQueries; }

    QCoro::Task<fl_droid_connection::ChannelAnswer> invokeMethod(QString method, std::optional<QString> argument) override
    {
        m_calls.append({method, argument});
        Script script;
        for (auto it = m_scripts.cbegin(); it != m_scripts.cend(); ++it)
            if (method.endsWith(it.key()))
                script = it.value();
        switch (script.kind) {
        case Kind::text: co_return std::optional<QString>(script.text);
        case Kind::nothing: co_return std::optional<QString>();
        case Kind::failure: co_return failure(script.text);
        case Kind::never: break;
        }
        co_await sleepFor(std::chrono::hours(24));
        co_return std::optional<QString>();
    }

    QCoro::Task<bool> isApplicationInstalled(QString appId) override
    {
        m_installQueries.append(appId);
        co_return m_installed;
    }

private:
    QHash<QString, Script> m_scripts;
    QList<Call> m_calls;
    QStringList m_installQueries;
    bool m_installed = false;
};

} // namespace zarv::test
