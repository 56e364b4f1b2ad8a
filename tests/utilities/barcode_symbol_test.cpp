/*
 * Checks the way from a text to a drawn symbol: encoding it into a grid of modules, fitting the
 * grid to a box and painting it. The painting test takes the rectangle from symbolRect to predict
 * the colour of each pixel along one row, so layout and drawing have to agree.
 */
#include "utilities/barcode_symbol.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace zarv;

TEST(BarcodeSymbol, EncodesWhatItCanAndRefusesTheRest)
{
    const std::optional<SymbolModules> qr = qrModules(QStringLiteral("https://ebarimt.mn/?q=Өргөө"));
    ASSERT_TRUE(qr);
    EXPECT_EQ(qr->columns, qr->rows);
    // 21 modules is the side of the smallest QR symbol.
    EXPECT_GE(qr->columns, 21);
    EXPECT_TRUE(qr->isDark(0, 0)) << "a finder pattern in the corner";

    const std::optional<SymbolModules> bars = code128Modules(QStringLiteral("K100125030742"));
    ASSERT_TRUE(bars);
    EXPECT_EQ(bars->rows, 1);
    // Start B (11 modules), "K", Code C, six digit pairs, check, stop (13): 123 modules.
    EXPECT_EQ(bars->columns, 123);
    EXPECT_TRUE(bars->isDark(0, 0));
    EXPECT_TRUE(bars->isDark(bars->columns - 1, 0));

    EXPECT_FALSE(qrModules(QString()));
    EXPECT_FALSE(code128Modules(QString()));
    EXPECT_FALSE(code128Modules(QStringLiteral("Өндөг"))) << "Code 128 holds Latin-1 only";
}

TEST(BarcodeSymbol, ModulesAreWholeFinalPixelsCentredInTheirBox)
{
    const SymbolModules bars = *code128Modules(QStringLiteral("K100125030742"));
    // 316.8 px for 123 modules: 2 px each, 246 px, centred on the pixel grid.
    QRectF rect = symbolRect(bars, QRectF(0, 10, 316.8, 38.72));
    EXPECT_EQ(rect.width(), 246);
    // (316.8 - 246) / 2 is 35.4, so the left edge snaps down to 35.
    EXPECT_EQ(rect.left(), std::floor((316.8 - 246) / 2));
    EXPECT_EQ(rect.top(), 10);
    EXPECT_EQ(rect.height(), 38);

    // A label printed at 352/576 of its size: modules of one printed pixel.
    const double scale = 352.0 / 576;
    // The box is about 161 printed pixels wide, which leaves one whole pixel for each of the 123
    // modules; the result is in unscaled units, hence the multiplications below.
    rect = symbolRect(bars, QRectF(0, 0, 263.5, 101.5), scale);
    EXPECT_NEAR(rect.width() * scale, 123, 1e-9);
    EXPECT_NEAR(rect.left() * scale, std::round(rect.left() * scale), 1e-9);

    // Too many modules for the box: one pixel each, wider than the box, still centred.
    rect = symbolRect(bars, QRectF(100, 0, 100, 20));
    EXPECT_EQ(rect.width(), 123);
    // The exact left edge would be 88.5; the tolerance leaves room for snapping it to a whole
    // pixel.
    EXPECT_NEAR(rect.center().x(), 150, 1);

    const SymbolModules qr = *qrModules(QStringLiteral("abc"));
    rect = symbolRect(qr, QRectF(0, 0, 281.6, 281.6));
    EXPECT_EQ(rect.width(), rect.height());
    EXPECT_EQ(int(rect.width()) % qr.columns, 0);
    EXPECT_LE(rect.width(), 281.6);
}

TEST(BarcodeSymbol, PaintsSharpBlackModules)
{
    const SymbolModules bars = *code128Modules(QStringLiteral("K100125030742"));
    QImage image(300, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // Antialiasing would turn an edge between two pixels grey, so with it on, pure black and
        // white show that the modules lie on pixel boundaries.
        painter.setRenderHint(QPainter::Antialiasing);
        paintSymbol(painter, bars, QRectF(0, 0, 300, 40));
    }
    const QRectF rect = symbolRect(bars, QRectF(0, 0, 300, 40));
    for (int x = 0; x < image.width(); ++x) {
        const QRgb pixel = image.pixel(x, 20);
        EXPECT_TRUE(pixel == qRgb(0, 0, 0) || pixel == qRgb(255, 255, 255)) << x;
        const int module = int((x - rect.left()) / (rect.width() / bars.columns));
        const bool inside = x >= rect.left() && x < rect.right();
        // Outside the symbol the module index can be out of range, so inside is tested before
        // isDark is asked.
        EXPECT_EQ(pixel == qRgb(0, 0, 0), inside && bars.isDark(module, 0)) << x;
    }
}
