/*
 * Interprets the state reasons a printer reports and holds the platform-independent part of
 * SystemPrinting. A reason is first stripped of its severity suffix, then matched against known
 * keywords: stoppingPrinterReason picks the one that blocks printing, and the other two functions
 * classify or word that pick. They expect the reason as reported, suffix included.
 */
#include "backend/printer/system_printing.h"

namespace zarv::zarvpos_printer {

namespace {

/// A reason keyword without its severity suffix.
QString reasonKeyword(const QString& reason)
{
    // At most one suffix is removed: "media-empty-error" becomes "media-empty", and a reason
    // without a suffix comes back unchanged.
    for (const QLatin1StringView suffix : {QLatin1StringView("-error"), QLatin1StringView("-warning"), QLatin1StringView("-report")})
        if (reason.endsWith(suffix))
            return reason.chopped(suffix.size());
    return reason;
}

bool isPaperKeyword(const QString& keyword)
{
    return keyword == QLatin1String("media-empty") || keyword == QLatin1String("media-needed") ||
           keyword == QLatin1String("media-jam");
}

} // namespace

QString stoppingPrinterReason(const QStringList& reasons)
{
    static const QStringList stopping{QStringLiteral("offline"),   QStringLiteral("media-empty"), QStringLiteral("media-needed"),
                                      QStringLiteral("media-jam"), QStringLiteral("door-open"),   QStringLiteral("cover-open"),
                                      QStringLiteral("paused"),    QStringLiteral("stopped"),     QStringLiteral("shutdown")};
    for (const QString& reason : reasons) {
        // Two ways to stop: the "-error" suffix on whatever keyword, or a listed keyword at any
        // severity. So "media-empty-report" stops a job, while "toner-low-warning" does not, as
        // "toner-low" is not listed. The printer's own order decides which is returned, and its
        // suffix is kept.
        if (reason.endsWith(QLatin1String("-error")) || stopping.contains(reasonKeyword(reason)))
            return reason;
    }
    return {};
}

bool isPaperOutReason(const QString& reason)
{
    return isPaperKeyword(reasonKeyword(reason));
}

QString printerReasonText(const QString& reason)
{
    const QString keyword = reasonKeyword(reason);
    QString sentence;
    // The last branch catches the "-error" reasons whose keyword has no sentence of its own, so
    // the text is never empty.
    if (isPaperKeyword(keyword))
        sentence = QStringLiteral("Принтер цаас дууссан эсвэл гацсан байна.");
    else if (keyword == QLatin1String("offline") || keyword == QLatin1String("shutdown"))
        sentence = QStringLiteral("Принтер холбогдоогүй байна.");
    else if (keyword == QLatin1String("door-open") || keyword == QLatin1String("cover-open"))
        sentence = QStringLiteral("Принтерийн таг нээлттэй байна.");
    else if (keyword == QLatin1String("paused") || keyword == QLatin1String("stopped"))
        sentence = QStringLiteral("Принтер зогссон байна.");
    else
        sentence = QStringLiteral("Принтерт алдаа гарлаа.");
    return sentence + QStringLiteral(" (") + reason + QLatin1Char(')');
}

std::shared_ptr<SystemPrinting> SystemPrinting::platform()
{
    // A function-local static is created once even when several threads arrive together; all
    // callers share the one object.
    static const std::shared_ptr<SystemPrinting> printing = createPlatformSystemPrinting();
    return printing;
}

// Built on listPrinters, so a platform whose listPrinters itself calls listPrinterDetails must
// override both, or the two would call each other without end.
QCoro::Task<QList<SystemPrinterInfo>> SystemPrinting::listPrinterDetails()
{
    auto listing = listPrinters();
    const QList<SystemPrinter> printers = co_await listing;
    QList<SystemPrinterInfo> details;
    for (const SystemPrinter& printer : printers)
        details.append(SystemPrinterInfo{printer.name, QString(), true});
    co_return details;
}

} // namespace zarv::zarvpos_printer
