/*
 * Turns a print job into a picture and checks it in two independent ways. landedPagePng fetches
 * the PDF that landed for a job and has pdftoppm render it; the PNG path it returns feeds both
 * checks. pageShows has tesseract read the picture, then folds the read text and the expected
 * texts to one form before searching. pageCarriesLayout ignores letters: it draws the widget
 * again, finds the offset where that drawing best fits the page, and compares ink band by band
 * without scaling, so the page must be rendered at the drawing's dot density. Where an external
 * tool fails, the helper records a test failure and returns an empty string.
 */
#include "support/printed_page.h"

#include "backend/printing/print_page.h"
#include "private_cupsd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <vector>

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
        // The two strings pair up by index, so a letter added to one needs its partner at the same
        // position in the other.
        for (qsizetype i = 0; i < latin.size(); ++i)
            map.insert(latin.at(i), cyrillic.at(i));
        return map;
    }();
    return table;
}

/// Lower-case letters the reader takes for one another, and the one both are read as: "о"
/// and "0", "й" and "и", "ё" and "е".
const QHash<QChar, QChar>& readerFolds()
{
    // The keys are lower case only, because comparableText looks a letter up here after lowering
    // it.
    static const QHash<QChar, QChar> table{{QChar(0x043E), QLatin1Char('0')}, {QChar(0x0439), QChar(0x0438)},
                                           {QChar(0x0451), QChar(0x0435)}};
    return table;
}

constexpr int kReadTimeoutMs = 120000;

/// A black-and-white picture as rows of ink flags.
struct InkMap {
    int width = 0;
    int height = 0;
    // Row by row, one byte per pixel: 1 for ink, 0 for paper.
    std::vector<uint8_t> ink;

    explicit InkMap(const QImage& image)
    {
        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        width = grey.width();
        height = grey.height();
        ink.resize(std::size_t(width) * std::size_t(height));
        for (int y = 0; y < height; ++y) {
            // Rows are fetched one at a time because QImage may pad the end of a scan line.
            const uchar* row = grey.constScanLine(y);
            // Grey 127 still counts as ink, 128 is already paper.
            for (int x = 0; x < width; ++x)
                ink[std::size_t(y) * width + x] = row[x] < 128 ? 1 : 0;
        }
    }
    // A position outside the picture reads as paper, which lets grown and covered probe past the
    // edges without checks of their own.
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && ink[std::size_t(y) * width + x]; }
    /// The map with every pixel inked that has ink within `reach` pixels.
    InkMap grown(int reach) const
    {
        // Reads come from this map and writes go to the copy; growing in place would let fresh ink
        // spread further. With a reach of 2 a single dot becomes a 5 by 5 square.
        InkMap out = *this;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                bool near = false;
                for (int dy = -reach; dy <= reach && !near; ++dy)
                    for (int dx = -reach; dx <= reach && !near; ++dx)
                        near = at(x + dx, y + dy);
                out.ink[std::size_t(y) * width + x] = near ? 1 : 0;
            }
        return out;
    }
};

/// The share of `reference`'s ink in rows [top, bottom] that `page` (grown) covers when the
/// reference's (0, 0) lies at the page's (dx, dy); `step` samples every step-th row and column.
double covered(const InkMap& reference, const InkMap& page, int dx, int dy, int top, int bottom, int step = 1)
{
    qint64 ink = 0;
    qint64 hit = 0;
    for (int y = top; y <= bottom; y += step)
        for (int x = 0; x < reference.width; x += step)
            if (reference.at(x, y)) {
                ++ink;
                hit += page.at(x + dx, y + dy) ? 1 : 0;
            }
    // Rows without ink count as fully covered, which also avoids dividing by zero. Ink that only
    // the page has is never counted: 190 hits out of 200 reference pixels give 0.95 whatever else
    // is printed there.
    return ink == 0 ? 1.0 : double(hit) / double(ink);
}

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
    // Closing flushes the buffered bytes, so that pdftoppm reads a complete PDF.
    file.close();
    // No extension here: with -singlefile pdftoppm appends ".png" itself and adds no page number.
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
        // QFile::copy does not overwrite, so the picture of an earlier run has to go first.
        QFile::remove(to);
        QFile::copy(from, to);
    }
    // This is the path in the scratch directory, not the copy, so it is valid only while that
    // directory exists.
    return png;
}

QString readPrintedText(const QString& pngPath)
{
    QProcess reader;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // One thread: the reader's own threads spin and crawl on a loaded machine.
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    reader.setProcessEnvironment(environment);
    // Page segmentation mode 6 treats the page as one uniform block of text; "stdout" sends the
    // result to the pipe instead of a file.
    reader.start(QStringLiteral("tesseract"), {pngPath, QStringLiteral("stdout"), QStringLiteral("-l"),
                                               QStringLiteral("mon+eng"), QStringLiteral("--psm"), QStringLiteral("6")});
    if (!reader.waitForStarted()) {
        ADD_FAILURE() << "the text reader tesseract does not start (scripts/install-deps installs it)";
        return {};
    }
    if (!reader.waitForFinished(kReadTimeoutMs)) {
        reader.kill();
        // Waits for the killed process to end before its QProcess is destroyed.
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
    // Besides folding compatibility forms, this composes letters: "и" followed by a combining
    // breve becomes the single "й" that readerFolds has as a key.
    const QString normalized = text.normalized(QString::NormalizationForm_KC);
    QString comparable;
    comparable.reserve(normalized.size());
    for (QChar c : normalized) {
        // Line breaks go as well, so a text that wraps on the page still matches.
        if (c.isSpace())
            continue;
        if (c == QLatin1Char(','))
            c = QLatin1Char('.');
        // The lookalike step must come before lowering: Latin "H" maps to Cyrillic "Н" and then
        // "н", while a lowered "h" has no entry. Latin "TOP 5" ends up as "т0р5".
        c = lookalikes().value(c, c).toLower();
        comparable.append(readerFolds().value(c, c));
    }
    return comparable;
}

QStringList textsMissing(const QString& readText, const QStringList& expected)
{
    // The search is for a substring of the whole page with its spaces removed, so "5.00" is also
    // found inside "285.00".
    const QString read = comparableText(readText);
    QStringList missing;
    for (const QString& text : expected)
        if (!read.contains(comparableText(text)))
            missing.append(text);
    return missing;
}

::testing::AssertionResult pageShows(const QString& pngPath, const QStringList& expected)
{
    // landedPagePng answers an empty path after a failure, and there is then nothing to read.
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

namespace zarv::test {

::testing::AssertionResult pageCarriesLayout(const QString& pngPath, QWidget& layout, zarvpos_printer::PaperSize paper)
{
    const QImage landed(pngPath);
    if (landed.isNull())
        return ::testing::AssertionFailure() << "no page at " << pngPath.toStdString();
    const QImage drawn = layout.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const InkMap reference(PrintPicture::buildPdfPage(drawn, paper).picture);
    // Only the page is grown, so a dot printed up to two dots off still counts while the reference
    // keeps its true amount of ink.
    const InkMap page = InkMap(landed).grown(2);

    // Where the print server put the picture on the paper: a coarse search, then a fine one.
    int bestX = 0;
    int bestY = 0;
    // Below any possible share, so the first offset tried is taken even when it covers nothing.
    double best = -1;
    const auto search = [&](int fromX, int toX, int fromY, int toY, int step, int sample) {
        for (int dy = fromY; dy <= toY; dy += step)
            for (int dx = fromX; dx <= toX; dx += step)
                if (const double share = covered(reference, page, dx, dy, 0, reference.height - 1, sample); share > best) {
                    best = share;
                    bestX = dx;
                    bestY = dy;
                }
    };
    // The sideways range follows the difference in width, with at least 8 dots each way: a page
    // 640 wide and a reference 576 wide give 72.
    const int slackX = std::max(8, page.width - reference.width + 8);
    // Tries every second offset and samples every third row and column, about a ninth of the
    // pixels, to keep the wide search cheap.
    search(-slackX, slackX, -16, 16, 2, 3);
    const int coarseX = bestX;
    const int coarseY = bestY;
    // Goes over the offsets within two dots of the coarse result, including the odd steps skipped
    // before, now on every pixel.
    search(coarseX - 2, coarseX + 2, coarseY - 2, coarseY + 2, 1, 1);

    // The bands of rows with ink, each held to the page on its own.
    QStringList missing;
    int bands = 0;
    // The loop header does not advance y: a blank row moves it by one, a band moves it past its
    // last row.
    for (int y = 0; y < reference.height;) {
        const auto rowHasInk = [&](int row) {
            for (int x = 0; x < reference.width; ++x)
                if (reference.at(x, row))
                    return true;
            return false;
        };
        if (!rowHasInk(y)) {
            ++y;
            continue;
        }
        const int top = y;
        while (y < reference.height && rowHasInk(y))
            ++y;
        // y now stands on the first row after the band. With ink in rows 10 to 33 it stops at 34,
        // so the bottom is 33.
        const int bottom = y - 1;
        ++bands;
        // Bands share the one offset but are judged separately, since a single lost line would
        // barely lower the share of a whole page. A band with 880 of 1000 ink pixels met scores
        // 0.88 and is reported as 88 %; exactly 0.9 passes.
        if (const double share = covered(reference, page, bestX, bestY, top, bottom); share < 0.9)
            missing.append(QStringLiteral("rows %1–%2 (%3 % of its ink on the page)").arg(top).arg(bottom).arg(qRound(share * 100)));
    }
    // Without this check a blank layout would pass, having no band that could be missing.
    if (bands == 0)
        return ::testing::AssertionFailure() << "the layout draws nothing";
    if (missing.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << pngPath.toStdString() << " lacks " << missing.size() << " of the layout's "
                                         << bands << " bands of ink (laid over the page at " << bestX << ", " << bestY
                                         << "): " << missing.join(QStringLiteral("; ")).toStdString();
}

} // namespace zarv::test
