// The print layouts through the whole print path on a private cupsd: the page cups-pdf
// wrote is rendered with pdftoppm as a thermal printer would print it (8 dots per mm) and
// read back with zbarimg, so that the receipt's QR code and return barcode and the labels'
// barcodes are known to scan on narrow and wide paper, and with the text reader, so that
// every line of the layout is known to be on the paper.
#include "layout_fixture.h"

#include "backend/printing/print_page.h"

#include "features/payments/presentation/sale_receipt_print.h"
#include "features/printing/presentation/print_shift_bill.h"
#include "features/printing/presentation/restaurant_bill.h"

#include <QImage>

#include <algorithm>
#include <cstdlib>

using namespace zarv;
using namespace zarv::test;
using zarvpos_printer::PaperSize;

namespace {

class LayoutsOnCupsTest : public LayoutFixture {
protected:
    void SetUp() override
    {
        ZARV_START_PRIVATE_CUPSD(cups);
        LayoutFixture::SetUp();
        useWrapper(std::make_shared<zarvpos_printer::ZarvposPrinter>(zarvpos_printer::createPlatformSystemPrinting()));
    }

    /// Prints `layout`, renders the page that landed and returns what zbarimg read from it:
    /// symbol type → data ("QR-Code", "CODE-128").
    QMultiMap<QString, QString> printAndScan(QWidget& layout, const QString& name, bool labelPrint)
    {
        const QString page = printAndRender(layout, name, labelPrint);
        return page.isEmpty() ? QMultiMap<QString, QString>{} : scan(page);
    }

    /// What zbarimg reads from the page picture at `page`: symbol type → data.
    static QMultiMap<QString, QString> scan(const QString& page)
    {
        QMultiMap<QString, QString> decoded;
        const QString text = runTool(QStringLiteral("zbarimg"), {QStringLiteral("-q"), page}, false);
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon > 0)
                decoded.insert(line.left(colon), line.mid(colon + 1));
        }
        return decoded;
    }

    /// Prints `layout` and renders the page that landed at the printer's own 8 dots per mm
    /// (203 dpi, one pixel to one printed dot): the PNG's path, "" when nothing landed.
    QString printAndRender(QWidget& layout, const QString& name, bool labelPrint)
    {
        EXPECT_TRUE(runTaskOrThrow(wrapper->printImage(&layout, std::nullopt, false, labelPrint))) << logDump();
        const QList<tools::PrivateCupsd::Job> jobs = cups.jobs();
        if (jobs.isEmpty()) {
            ADD_FAILURE() << "no job";
            return {};
        }
        return landedPagePng(cups, jobs.last().id, out, QStringLiteral("printing"), name);
    }

    tools::PrivateCupsd cups;
};

/// "48mm" for mm48.
QString paperName(PaperSize paper)
{
    return zarvpos_printer::enumName(paper).mid(2) + QStringLiteral("mm");
}

/// The box around every dark dot of a grey page.
QRect inkBox(const QImage& page)
{
    QRect ink;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.constScanLine(y)[x] < 128)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

} // namespace

TEST_F(LayoutsOnCupsTest, TheReceiptsQrCodeAndReturnBarcodeScanOn48And80mmPaper)
{
    // An e-receipt QR text as long as the tax office's.
    const QString qr = QStringLiteral("0311302750893451238456182746510923874561029384756102938475610293847561029384756"
                                      "1029384756102938475610293847560192837465");
    for (const PaperSize paper : {PaperSize::mm48, PaperSize::mm80}) {
        SCOPED_TRACE(paperName(paper).toStdString());
        usePapers(paper, PaperSize::mm72, cups.queueName());
        TransactionSyncModel sale = cashSale();
        sale.ebarimt = ebarimt(qr);
        sale.returnCode = QStringLiteral("  K100125030742 "); // a letter, the branch code, the date, the bill number
        auto widget = receipt({sale});
        ASSERT_TRUE(QTest::qWaitFor([&] { return ready == 1; }, 5000));
        const QMultiMap<QString, QString> decoded = printAndScan(*widget, QStringLiteral("receipt_") + paperName(paper), false);
        EXPECT_EQ(decoded.values(QStringLiteral("QR-Code")), QStringList{qr});
        EXPECT_EQ(decoded.values(QStringLiteral("CODE-128")), QStringList{QStringLiteral("K100125030742")});
    }
}

TEST_F(LayoutsOnCupsTest, TheReceiptKeepsItsSideMarginsAndBottomSpaceOnThePrintedPage)
{
    for (const PaperSize paper : {PaperSize::mm80, PaperSize::mm48}) {
        SCOPED_TRACE(paperName(paper).toStdString());
        usePapers(paper, PaperSize::mm72, cups.queueName());
        // The right-aligned texts at their widest: a long bill number, a long taxpayer number
        // and seven-digit amounts.
        TransactionSyncModel sale = cashSale();
        sale.billNo = QStringLiteral("1234567890123");
        sale.ebarimt = ebarimt(QStringLiteral("0311302750893451238456"));
        sale.ebarimt->tin = QStringLiteral("1234567890");
        sale.lines = QList<LinesModel>{saleLine(QStringLiteral("Талх"), 3, 1999999.5, 5999998.5)};
        sale.total = 5999998.5;
        auto widget = receipt({sale});
        ASSERT_TRUE(QTest::qWaitFor([&] { return ready == 1; }, 5000));
        const QString path = printAndRender(*widget, QStringLiteral("receipt_margins_") + paperName(paper), false);
        ASSERT_FALSE(path.isEmpty());
        const QImage page = QImage(path).convertToFormat(QImage::Format_Grayscale8);
        ASSERT_FALSE(page.isNull());

        int left = page.width();
        int right = -1;
        int bottom = -1;
        for (int y = 0; y < page.height(); ++y) {
            const uchar* line = page.constScanLine(y);
            for (int x = 0; x < page.width(); ++x) {
                if (line[x] >= 128)
                    continue;
                left = std::min(left, x);
                right = std::max(right, x);
                bottom = y;
            }
        }
        ASSERT_GE(right, 0) << "nothing printed";
        const int rightMargin = page.width() - 1 - right;
        // No ink in the page's last columns, and the receipt stands in the middle of the paper.
        EXPECT_GE(rightMargin, 8) << "left " << left << ", right " << rightMargin << ", page " << page.width();
        EXPECT_LE(std::abs(rightMargin - left), 3) << "left " << left << ", right " << rightMargin;
        // The blank space below the last foot text (120 px at 8 dots per mm) is on the page.
        EXPECT_GE(page.height() - 1 - bottom, 110) << "bottom space " << page.height() - 1 - bottom;
    }
}

TEST_F(LayoutsOnCupsTest, TheShiftReportAndTheTableBillKeepThePapersMarginsWithEveryTextOnThePage)
{
    const nlohmann::ordered_json report = nlohmann::ordered_json::parse(R"({"Болд Ганзориг": {"bill_count": 98, "total_paid": 1186750.5, "total_cash": 400000.5,
        "total_card": 786750, "total_discount_amount": 12500,
        "lines": [{"item_code": "1001", "item_name": "Талх Өндөр Үүртэй", "quantity": 1500, "total_price_undiscounted": 1186750.5}],
        "total_bank": [{"bank_name": "Голомт банк", "total_amount": 786750}]}})");
    auto cart = std::make_shared<TempCartModel>();
    cart->isService = true;
    cart->billNo = QStringLiteral("1042");
    cart->items = {tableLine(QStringLiteral("Цуйван"), 2, 1250000), tableLine(QStringLiteral("Сүүтэй цай"), 3, 2000)};

    struct Case {
        QString name;
        PaperSize paper;
        std::function<std::unique_ptr<PrintDocumentView>(std::function<void()> ready)> layout;
        QStringList shown{};
    };
    const auto shiftReport = [&](std::function<void()> ready) -> std::unique_ptr<PrintDocumentView> {
        return std::make_unique<PrintShiftBill>(scope, report, [ready](QPointer<QWidget>) { ready(); }, true);
    };
    const auto bill = [&](std::function<void()> ready) -> std::unique_ptr<PrintDocumentView> {
        return std::make_unique<RestaurantBill>(RestaurantBill::Inputs{.cart = cart,
                                                                       .tableName = QStringLiteral("A1"),
                                                                       .onReadyToPrint = [ready](QPointer<QWidget>) { ready(); },
                                                                       .isPreview = true});
    };
    const QStringList billTexts{"Нийт", "2,500,000", "Нийт дүн"};
    const QList<Case> cases{{"shift_report_80mm", PaperSize::mm80, shiftReport, {"Нийт борлуулалт", "1,186,750.50"}},
                            {"shift_report_48mm", PaperSize::mm48, shiftReport, {"Нийт борлуулалт"}},
                            {"table_bill_80mm", PaperSize::mm80, bill, billTexts},
                            {"table_bill_48mm", PaperSize::mm48, bill, billTexts}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        usePapers(c.paper, PaperSize::mm72, cups.queueName());
        bool ready = false;
        std::unique_ptr<PrintDocumentView> layout = c.layout([&] { ready = true; });
        layout->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ready; }, 10000));
        const QString path = printAndRender(*layout, c.name, false);
        ASSERT_FALSE(path.isEmpty());
        const QImage page = QImage(path).convertToFormat(QImage::Format_Grayscale8);
        const QRect ink = inkBox(page);
        ASSERT_FALSE(ink.isEmpty()) << "nothing printed";
        // No ink in the printable width's outer columns on either side: the texts at the
        // right edge ("Нийт", the amounts) are on the paper whole.
        const int paperLeft = (page.width() - int(std::floor(paperMetrics(c.paper).printableWidthMm * 203 / 25.4))) / 2;
        EXPECT_GE(ink.left() - paperLeft, 8) << "left margin, page " << page.width() << " dots";
        EXPECT_GE(page.width() - paperLeft - 1 - ink.right(), 8) << "right margin, page " << page.width() << " dots";
        EXPECT_TRUE(pageShows(path, c.shown));
    }
}

TEST_F(LayoutsOnCupsTest, EveryLabelLandsOnAPageOfItsOwnHeightWithItsFourBordersAndABarcodeThatScans)
{
    struct Case {
        PaperSize paper;
        QString labelTemplate;
        QString barcode;
    };
    QList<Case> cases;
    for (const PaperSize paper : {PaperSize::mm48, PaperSize::mm60, PaperSize::mm80})
        for (const auto& [labelTemplate, barcode] : {std::pair{"1", "8650000123456"}, std::pair{"2", "ZARV-00042"},
                                                     std::pair{"3", "4820024700016"}})
            cases.append({paper, QString::fromLatin1(labelTemplate), QString::fromLatin1(barcode)});
    constexpr double kDotsPerMm = 203 / 25.4;
    for (const Case& c : cases) {
        SCOPED_TRACE((paperName(c.paper) + QStringLiteral(" template ") + c.labelTemplate).toStdString());
        usePapers(PaperSize::mm80, c.paper, cups.queueName());
        setLabelTemplate(c.labelTemplate);
        ItemModel item;
        item.name = QStringLiteral("Өндөг Үүртэй Ёс 10ш");
        item.price = 12500;
        item.barcode = c.barcode;
        bool labelReady = false;
        PrintProductLabel label({item}, [&] { labelReady = true; }, QStringLiteral("Хямдралтай"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return labelReady; }, 5000));
        ASSERT_EQ(label.labelTemplate(), c.labelTemplate);
        // One pixel of the page to one printed dot: the bars are read as the printer prints
        // them, a narrow bar one or two dots wide.
        const QString path = printAndRender(label, QStringLiteral("label_%1_t%2").arg(paperName(c.paper), c.labelTemplate), true);
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(scan(path).values(QStringLiteral("CODE-128")), QStringList{c.barcode});

        const QImage page = QImage(path).convertToFormat(QImage::Format_Grayscale8);
        ASSERT_FALSE(page.isNull());
        // The page is as tall as the label printed on the paper's printable width: die-cut
        // stock is fed to the next label's start, not past it.
        const double printableMm = paperMetrics(c.paper).printableWidthMm;
        const double labelMm = label.height() * printableMm / label.width();
        EXPECT_NEAR(page.height() / kDotsPerMm, labelMm, 1.0) << "page " << page.height() << " dots";

        // The label's border is on the paper on all four sides: the outermost rows and columns
        // of ink are lines across the label, and the label is as wide as the printable width.
        const QRect ink = inkBox(page);
        ASSERT_FALSE(ink.isEmpty()) << "nothing printed";
        EXPECT_NEAR(ink.width() / kDotsPerMm, printableMm, 1.0) << "ink " << ink.width() << " dots wide";
        const auto rowShare = [&](int y) {
            int dark = 0;
            for (int x = ink.left(); x <= ink.right(); ++x)
                dark += page.constScanLine(y)[x] < 128 ? 1 : 0;
            return double(dark) / ink.width();
        };
        const auto columnShare = [&](int x) {
            int dark = 0;
            for (int y = ink.top(); y <= ink.bottom(); ++y)
                dark += page.constScanLine(y)[x] < 128 ? 1 : 0;
            return double(dark) / ink.height();
        };
        EXPECT_GT(rowShare(ink.top()), 0.9) << "the top row of ink, " << ink.top() << ", is no border line";
        EXPECT_GT(rowShare(ink.bottom()), 0.9) << "the bottom row of ink, " << ink.bottom() << ", is no border line";
        EXPECT_GT(columnShare(ink.left()), 0.9) << "the left column of ink, " << ink.left() << ", is no border line";
        EXPECT_GT(columnShare(ink.right()), 0.9) << "the right column of ink, " << ink.right() << " of "
                                                 << page.width() << ", is no border line";
    }
}

TEST_F(LayoutsOnCupsTest, EveryLineOfTheReceiptIsOnThePrintedPageOn48And80mmPaper)
{
    for (const PaperSize paper : {PaperSize::mm80, PaperSize::mm48}) {
        SCOPED_TRACE(paperName(paper).toStdString());
        usePapers(paper, PaperSize::mm72, cups.queueName());
        TransactionSyncModel sale = cashSale();
        sale.ebarimt = ebarimt(QStringLiteral("0311302750893451238456"));
        auto widget = receipt({sale});
        ASSERT_TRUE(QTest::qWaitFor([&] { return ready == 1; }, 5000));
        const QString page = printAndRender(*widget, QStringLiteral("receipt_text_") + paperName(paper), false);
        EXPECT_TRUE(pageCarriesLayout(page, *widget, paper));
        // Read as the customer reads it (the amounts without their "₮", which the reader
        // takes for a letter).
        EXPECT_TRUE(pageShows(page, {"Зарв Өргөө", "Касс : Болд Ганзориг", "Огноо : 2025-03-07 09:15:00", "Талх",
                                     "НӨАТ : 409.09", "Төлөх дүн: 4,500", "Бэлнээр: 5,000", "Худалдан авалт хийсэнд",
                                     "Утас: 7700-1234"}));
    }
}

TEST_F(LayoutsOnCupsTest, TheCardSalesReceiptAndMerchantCopyShowThePaymentAndTheCardsLastFourDigits)
{
    usePapers(PaperSize::mm80, PaperSize::mm72, cups.queueName());
    TransactionSyncModel sale = cashSale();
    sale.cashPaid = 0;
    sale.change = 0;
    sale.cardPaid = 4500;
    // The card number as the terminal's masked answer leaves it in the sale.
    CardTxnInfoModel card;
    card.terminalId = QStringLiteral("13120045");
    card.merchantId = QStringLiteral("000000013100012");
    card.cardNo = QStringLiteral("***4821");
    card.approvalCode = QStringLiteral("A1B2C3");
    card.refNo = QStringLiteral("512345678901");
    card.traceNo = QStringLiteral("000123");
    card.entryMode = QStringLiteral("CHIP");
    sale.cardTxnInfo = card;
    auto widget = receipt({sale});
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready == 1; }, 5000));
    const QString receiptPage = printAndRender(*widget, QStringLiteral("card_receipt"), false);
    EXPECT_TRUE(pageCarriesLayout(receiptPage, *widget, PaperSize::mm80));
    EXPECT_TRUE(pageShows(receiptPage, {"Төлөх дүн: 4,500", "Терминал : 13120045", "Мерчанд/Д : 000000013100012", "Карт",
                                        "A1B2C3", "TraceNo : 000123", "512345678901"}));

    // The copy's card line keeps the last four digits of the masked number (the reader takes
    // the asterisks and the digits beside them for letters; the page carries the line whole).
    MerchantCopyView copy(sale);
    copy.setFixedWidth(kCopyWidth);
    copy.adjustSize();
    EXPECT_TRUE(copy.rowTexts().contains(QStringLiteral("Карт : ***4821"))) << copy.rowTexts().join(" | ").toStdString();
    const QString copyPage = printAndRender(copy, QStringLiteral("merchant_copy"), false);
    EXPECT_TRUE(pageCarriesLayout(copyPage, copy, PaperSize::mm80));
    EXPECT_TRUE(pageShows(copyPage, {"Огноо : 2025-03-07 09:15:00", "Терминал : 13120045", "Мерчанд/Д : 000000013100012",
                                     "Карт", "A1B2C3", "TraceNo : 000123", "512345678901", "CHIP",
                                     "4,500", "MERCHANT COPY"}));
}
