#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <qcorotask.h>

#include <functional>
#include <stdexcept>

namespace zarv::zarvpos_printer {

/// The platform side of a channel failed: its error code and message.
class PlatformException : public std::runtime_error {
public:
    PlatformException(QString code, QString message);
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }

private:
    QString m_code;
    QString m_message;
};

/// No native code answers the channel.
class MissingPluginException : public std::runtime_error {
public:
    explicit MissingPluginException(const QString& what);
};

/// A named message channel to native code: a method name with an argument map, answered by
/// the handler that native code registered for the channel's name. Where nothing registered
/// one, every call fails with MissingPluginException. UI thread only.
class MethodChannel {
public:
    using Handler = std::function<QCoro::Task<QVariant>(QString method, QVariantMap arguments)>;

    explicit MethodChannel(QString name) : m_name(std::move(name)) {}
    const QString& name() const { return m_name; }

    /// The handler's answer; its PlatformException passes through.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariantMap arguments = {}) const;

    /// Installs `handler` as the native side of the channel `name`; an empty one removes it.
    static void setHandler(const QString& name, Handler handler);

private:
    QString m_name;
};

} // namespace zarv::zarvpos_printer
