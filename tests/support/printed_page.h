#pragma once

// A printed page read as a person reads it. The pages the program prints are pictures (the
// layout captured, thresholded and wrapped in a PDF), so pdftotext finds nothing on them:
// their text is read back from the rendered page by an OCR reader (tesseract, Mongolian and
// English), and the texts a test expects are looked for in what it read.
//
//   const QString png = landedPagePng(cups, jobId, out, "printing", "receipt_80mm");
//   EXPECT_TRUE(pageShows(png, {"БОРЛУУЛАЛТЫН ГҮЙЛГЭЭ", "Төлөх дүн", "3,285.00"}));

#include "backend/printer/printer_enums.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class QTemporaryDir;
class QWidget;

namespace zarv::tools {
class PrivateCupsd;
}

namespace zarv::test {

/// The page cups-pdf wrote for job `jobId` of `cups`, rendered with pdftoppm at `dpi` (the
/// thermal printer's own 203 dpi: one pixel to one printed dot) as a PNG in `scratch`, and
/// copied with its PDF to test-output/<folder>/<name>.png for a human look; the PNG's path,
/// or "" (with a failure) when nothing landed.
QString landedPagePng(tools::PrivateCupsd& cups, int jobId, const QTemporaryDir& scratch, const QString& folder,
                      const QString& name, int dpi = 203);

/// The text the reader takes from the page picture at `pngPath` (a rendered page, at the
/// printer's 203 dpi or finer), line by line; "" when it read nothing. Fails the running
/// test, and answers "", when the reader is not installed (scripts/install-deps) or fails.
QString readPrintedText(const QString& pngPath);

/// `text` in the form the page check compares: the letters a reader confuses across
/// alphabets taken as one (Latin "A", "O", "x" … as the Cyrillic letters they look like),
/// lower case, "о" as "0", "й" as "и", "ё" as "е", without spaces, and "," taken as ".". Only
/// for comparing: both sides of a comparison go through it.
QString comparableText(const QString& text);

/// Of `expected`, the texts that `readText` (what readPrintedText answered) does not hold,
/// compared as comparableText.
QStringList textsMissing(const QString& readText, const QStringList& expected);

/// Success when the page at `pngPath` shows each of `expected`; the failure names the texts
/// that are missing and quotes what the reader read.
::testing::AssertionResult pageShows(const QString& pngPath, const QStringList& expected);

/// Success when the page at `pngPath` (rendered at 203 dpi) carries everything `layout`
/// draws: the layout as the screen draws it (QWidget::grab), put through the print's own
/// clean-up for `paper` (PrintPicture::buildPdfPage: trimmed, brought to 8 dots per mm,
/// black and white), is laid over the page where the two agree best, and each band of its
/// rows with ink (a line of text, a rule, a code) must find ink on the page within two dots
/// of nine tenths of its own. The OCR reader misreads a letter here and there; this check
/// misses no line. The failure names the bands the page lacks.
::testing::AssertionResult pageCarriesLayout(const QString& pngPath, QWidget& layout, zarvpos_printer::PaperSize paper);

} // namespace zarv::test
