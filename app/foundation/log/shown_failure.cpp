/*
 * Chooses the sentence a cashier reads after a failure. The failure's own text is logged with its
 * context first, whatever is shown; readsAsMongolian then picks between that text and the caller's
 * sentence.
 */
#include "foundation/log/shown_failure.h"

#include "foundation/log/log_service.h"
#include "utilities/background_worker.h"

namespace zarv {

bool readsAsMongolian(const QString& text)
{
    bool cyrillic = false;
    for (const QChar c : text) {
        // One Latin letter decides at once. Digits and punctuation count for neither side, so
        // "12:30" and an empty text give false.
        if (c.script() == QChar::Script_Latin)
            return false;
        cyrillic = cyrillic || c.script() == QChar::Script_Cyrillic;
    }
    return cyrillic;
}

QString shownFailure(const std::exception_ptr& error, const QString& context, const QString& shown)
{
    // A null error leaves this empty, so `shown` is returned.
    const QString own = error ? detail::exceptionText(error).trimmed() : QString();
    logError(context + QStringLiteral(": ") + (error ? own : QStringLiteral("no exception")));
    return readsAsMongolian(own) ? own : shown;
}

QString shownFailure(const QString& context, const QString& shown)
{
    // Outside a catch block this is null, and "no exception" is logged.
    return shownFailure(std::current_exception(), context, shown);
}

QString shownFailure(const QString& context, const QString& outsideText, const QString& shown)
{
    const QString own = outsideText.trimmed();
    logError(context + QStringLiteral(": ") + (own.isEmpty() ? QStringLiteral("no text") : own));
    return readsAsMongolian(own) ? own : shown;
}

QString failedSentence()
{
    return QStringLiteral("Алдаа гарлаа. Дахин оролдоно уу.");
}

QString networkFailedSentence()
{
    return QStringLiteral("Сүлжээний алдаа гарлаа. Дахин оролдоно уу.");
}

} // namespace zarv
