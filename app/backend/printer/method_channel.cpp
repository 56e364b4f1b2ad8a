/*
 * Routes method calls to handlers held in one process-wide table keyed by channel name. Channel
 * objects with the same name share a handler, and it is looked up at each call, so one installed
 * after the object was made still takes effect.
 */
#include "backend/printer/method_channel.h"

#include <QHash>

namespace zarv::zarvpos_printer {

namespace {

QHash<QString, MethodChannel::Handler>& channelHandlers()
{
    static QHash<QString, MethodChannel::Handler> handlers;
    return handlers;
}

} // namespace

// The base class is initialised before the members, so its text is composed while code and message
// still hold their values.
PlatformException::PlatformException(QString code, QString message)
    : std::runtime_error(("PlatformException(" + code + ", " + message + ")").toStdString())
    , m_code(std::move(code))
    , m_message(std::move(message))
{}

MissingPluginException::MissingPluginException(const QString& what) : std::runtime_error(what.toStdString()) {}

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariantMap arguments) const
{
    const auto it = channelHandlers().constFind(m_name);
    if (it == channelHandlers().constEnd() || !*it)
        throw MissingPluginException(QStringLiteral("No implementation found for method %1 on channel %2").arg(method, m_name));
    const Handler handler = *it; // a handler may replace itself while it runs
    co_return co_await handler(std::move(method), std::move(arguments));
}

void MethodChannel::setHandler(const QString& name, Handler handler)
{
    if (handler)
        channelHandlers().insert(name, std::move(handler));
    else
        channelHandlers().remove(name);
}

} // namespace zarv::zarvpos_printer
