// The printed receipt does not depend on the application's font: the theme's font carries a
// letter spacing that the receipt's texts must not inherit, or the right-aligned ones (the
// bill number, the taxpayer number, every amount's "₮", the column header "Нийт үнэ") would
// be drawn wider than they were laid out and cut off at the right edge of the picture.
#include "layout_fixture.h"

#include "backend/printing/print_page.h"
#include "features/printing/domain/receipt_layout.h"
#include "kit/theme/theme_data.h"
#include "kit/theme/theme_settings.h"

#include "support/screenshot.h"

#include <QApplication>
#include <QImage>

using namespace zarv;
using namespace zarv::test;
using zarvpos_printer::PaperSize;

namespace {

/// The application font for as long as it lives.
class ScopedAppFont {
public:
    explicit ScopedAppFont(const QFont& font) : m_saved(QApplication::font()) { QApplication::setFont(font); }
    ~ScopedAppFont() { QApplication::setFont(m_saved); }
    ScopedAppFont(const ScopedAppFont&) = delete;
    ScopedAppFont& operator=(const ScopedAppFont&) = delete;

private:
    QFont m_saved;
};

/// The rightmost column with a black pixel in rows [top, bottom), or -1.
int rightmostInk(const QImage& image, int top, int bottom)
{
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
            if (qGray(image.pixel(x, y)) < 128)
                return x;
    return -1;
}

} // namespace

class ReceiptRightEdgeTest : public LayoutFixture {
protected:
    /// The black-and-white picture the printer facade puts on the page of `sale`'s receipt.
    QImage printedPicture(const TransactionSyncModel& sale, PaperSize paper, const QString& screenshot)
    {
        auto widget = receipt({sale});
        settle(*widget);
        const QImage captured = runTaskOrThrow(PrinterServiceWrapper::capture(widget.get(), 3));
        saveScreenshot(*widget, screenshot);
        return PrintPicture::buildPdfPage(captured, paper).picture;
    }
};

TEST_F(ReceiptRightEdgeTest, RightAlignedTextsEndWholeAtTheRightEdgeUnderTheThemesFont)
{
    useWrapper();
    const QFont themeFont = themeDataFrom(ThemeSettings::builtInLight()).font();
    ASSERT_NE(themeFont.letterSpacing(), 0) << "the case needs an application font with a letter spacing";

    TransactionSyncModel sale = cashSale();
    sale.billNo = QStringLiteral("1234567890");
    for (const PaperSize paper : {PaperSize::mm80, PaperSize::mm48}) {
        SCOPED_TRACE(zarvpos_printer::enumText(paper).toStdString());
        usePapers(paper);
        const QString name = QStringLiteral("printing_receipt_right_edge_") +
                             zarvpos_printer::enumText(paper).section(QLatin1Char('.'), -1);
        // Drawn once before: a process's first drawing of these glyphs may differ from later
        // ones by the odd edge pixel.
        printedPicture(sale, paper, name + QStringLiteral("_plain"));
        const QImage plain = printedPicture(sale, paper, name + QStringLiteral("_plain"));
        QImage themed;
        {
            ScopedAppFont app(themeFont);
            themed = printedPicture(sale, paper, name + QStringLiteral("_themed"));
        }
        ASSERT_EQ(themed.size(), plain.size()) << "cut texts change what the margin trim keeps";
        const int width = plain.width();
        EXPECT_TRUE(themed == plain) << "the printed picture depends on the application font";

        // The picture is the layout dot for dot: the right-aligned amounts' "₮" ends in the
        // last few columns before the receipt's side margin, which stays blank.
        const int margin = int(kReceiptSideMargin);
        const int rightmost = rightmostInk(plain, 0, plain.height());
        EXPECT_GE(rightmost, width - margin - 3);
        EXPECT_LT(rightmost, width - margin);
    }
}
