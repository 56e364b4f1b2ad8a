/*
 * Filters the toolkit's messages and copies the errors among them into the application log, and
 * turns exceptions into text for the start-up guard. Once install has run, a message passes
 * through messageHook: ignored errors end there, the rest go to the handler that was active
 * before, and errors are then logged with the place whereOf builds. The logUncaught overloads meet
 * in the text version, the exception one going through describe first.
 */
#include "shell/entry/error_hooks.h"

#include "foundation/log/log_service.h"

#include <QtGlobal>

#include <atomic>

namespace zarv::ErrorHooks {

namespace {

QtMessageHandler previousHandler = nullptr;
std::atomic_bool installed{false};
// Set while this thread is logging from the hook. A toolkit error raised by the logging itself is
// then still printed but not logged again, which would recurse without end; other threads keep
// logging.
thread_local bool insideHook = false;

QString whereOf(const QMessageLogContext& context)
{
    QString where;
    if (context.file)
        where = QString::fromUtf8(context.file) + QLatin1Char(':') + QString::number(context.line);
    if (context.function)
        where += (where.isEmpty() ? QString() : QStringLiteral(" in ")) + QString::fromUtf8(context.function);
    if (context.category && qstrcmp(context.category, "default") != 0)
        where += (where.isEmpty() ? QString() : QStringLiteral(" ")) + QLatin1Char('[') + QString::fromUtf8(context.category) + QLatin1Char(']');
    return where.isEmpty() ? QStringLiteral("(no location)") : where;
}

void messageHook(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const bool isError = type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
    if (isError && isIgnoredUiError(message))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
    if (!isError || insideHook)
        return;
    insideHook = true;
    logError(QStringLiteral("Ravelin Error: ") + message);
    logError(QStringLiteral("Stack Trace: ") + whereOf(context));
    insideHook = false;
}

} // namespace

bool isIgnoredUiError(const QString& text)
{
    if (text.contains(QLatin1String("!debugNeedsLayout")) || text.contains(QLatin1String("RenderFractionalTranslation"))
        || text.contains(QLatin1String("A RenderFlex overflowed")))
        return true;
    return text.contains(QLatin1String("Attempted to send a key down event")) && text.contains(QLatin1String("keysPressed"))
        && text.contains(QLatin1String("RawKeyDownEvent")) && text.contains(QLatin1String("Num Lock"));
}

void install()
{
    // exchange returns the old value, so one call gets past this line. A second installation would
    // receive messageHook as its own previous handler, and each message would then call the hook
    // endlessly.
    if (installed.exchange(true))
        return;
    previousHandler = qInstallMessageHandler(&messageHook);
}

void logUncaught(const QString& error, const QString& where)
{
    logError(QStringLiteral("[Main] 💥 Uncaught startup error: ") + error);
    logError(QStringLiteral("[Main] Stack trace: ") + where);
}

void logUncaught(std::exception_ptr error, const QString& where)
{
    logUncaught(describe(error), where);
}

QString describe(std::exception_ptr error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so the empty case is answered before
    // the try block.
    if (!error)
        return QStringLiteral("(no error)");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("an exception that is not a std::exception");
    }
}

} // namespace zarv::ErrorHooks
