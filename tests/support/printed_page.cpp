#include "support/printed_page.h"

#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>

namespace zarv::test {

namespace {

/// Latin letters and the Cyrillic letters they look like on a page.
const QHash<QChar, QChar>& lookalikes()
{
    static const QHash<QChar, QChar> table = [] {
        QHash<QChar, QChar> map;
        const QString latin = QStringLiteral("ABCEHKMOPTXYaceopxyk");
        const QString cyrillic = QStringLiteral("АВСЕНКМОРТХУасеорхук");
        for (qsizetype i = 0; i < latin.size(); ++i)
            map.insert(latin.at(i), cyrillic.at(i));
        return map;
    }();
    return table;
}

constexpr int kReadTimeoutMs = 120000;

} // namespace

QString readPrintedText(const QString& pngPath)
{
    QProcess reader;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // One thread: the reader's own threads spin and crawl on a loaded machine.
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    reader.setProcessEnvironment(environment);
    reader.start(QStringLiteral("tesseract"), {pngPath, QStringLiteral("stdout"), QStringLiteral("-l"),
                                               QStringLiteral("mon+eng"), QStringLiteral("--psm"), QStringLiteral("4")});
    if (!reader.waitForStarted()) {
        ADD_FAILURE() << "the text reader tesseract does not start (scripts/install-deps installs it)";
        return {};
    }
    if (!reader.waitForFinished(kReadTimeoutMs)) {
        reader.kill();
        reader.waitForFinished();
        ADD_FAILURE() << "tesseract did not read " << pngPath.toStdString() << " in time";
        return {};
    }
    if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
        ADD_FAILURE() << "tesseract failed on " << pngPath.toStdString() << ": "
                      << reader.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
}

QString comparableText(const QString& text)
{
    const QString normalized = text.normalized(QString::NormalizationForm_KC);
    QString comparable;
    comparable.reserve(normalized.size());
    for (QChar c : normalized) {
        if (c.isSpace())
            continue;
        if (c == QLatin1Char(','))
            c = QLatin1Char('.');
        c = lookalikes().value(c, c);
        comparable.append(c.toLower());
    }
    return comparable;
}

QStringList textsMissing(const QString& readText, const QStringList& expected)
{
    const QString read = comparableText(readText);
    QStringList missing;
    for (const QString& text : expected)
        if (!read.contains(comparableText(text)))
            missing.append(text);
    return missing;
}

::testing::AssertionResult pageShows(const QString& pngPath, const QStringList& expected)
{
    if (pngPath.isEmpty())
        return ::testing::AssertionFailure() << "no page was rendered";
    const QString read = readPrintedText(pngPath);
    const QStringList missing = textsMissing(read, expected);
    if (missing.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << pngPath.toStdString() << " does not show \""
                                         << missing.join(QStringLiteral("\", \"")).toStdString() << "\"; the page reads:\n"
                                         << read.toStdString();
}

} // namespace zarv::test
