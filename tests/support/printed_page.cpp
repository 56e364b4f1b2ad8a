#include "support/printed_page.h"

#include "private_cupsd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace zarv::test {

namespace {

/// Where a test leaves pictures for a human look.
QString testOutputDir(const QString& folder)
{
    QString root = qEnvironmentVariable("ZARV_TEST_OUTPUT");
    if (root.isEmpty())
        root = QCoreApplication::applicationDirPath() + QStringLiteral("/test-output");
    const QString dir = root + QLatin1Char('/') + folder;
    QDir().mkpath(dir);
    return dir;
}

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

QString landedPagePng(tools::PrivateCupsd& cups, int jobId, const QTemporaryDir& scratch, const QString& folder,
                      const QString& name, int dpi)
{
    const std::optional<QByteArray> pdf = cups.takeLandedPdf(jobId);
    if (!pdf) {
        ADD_FAILURE() << "cups-pdf wrote nothing for job " << jobId;
        return {};
    }
    const QString landed = scratch.filePath(name + QStringLiteral(".pdf"));
    QFile file(landed);
    if (!file.open(QIODevice::WriteOnly) || file.write(*pdf) != pdf->size()) {
        ADD_FAILURE() << "the landed page could not be written to " << landed.toStdString();
        return {};
    }
    file.close();
    const QString page = scratch.filePath(name);
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                              QStringLiteral("-singlefile"), landed, page});
    if (!render.waitForFinished(60000) || render.exitCode() != 0) {
        ADD_FAILURE() << "pdftoppm did not render " << landed.toStdString() << ": "
                      << render.readAllStandardError().toStdString();
        return {};
    }
    const QString png = page + QStringLiteral(".png");
    const QString copy = testOutputDir(folder) + QLatin1Char('/') + name;
    for (const auto& [from, to] : {std::pair{png, copy + QStringLiteral(".png")}, std::pair{landed, copy + QStringLiteral(".pdf")}}) {
        QFile::remove(to);
        QFile::copy(from, to);
    }
    return png;
}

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
