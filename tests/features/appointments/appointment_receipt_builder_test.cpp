// The appointment e-receipt as laid out: identity rows, the line blocks with their
// discounts, the registered amounts with the order's own as fallbacks, the rows shown only
// when they carry something, the QR code and the footers.
#include "features/appointments/presentation/appointment_receipt_builder.h"

#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <memory>

using namespace zarv;
using namespace zarv::test;

namespace {

// Sets the four figures a line block is printed from. The discount is not passed in: the builder
// works it out as unit price × quantity − total, so a total below that product makes a discounted
// line.
OrderLineRecord receiptLine(const char* name, double unitPrice, double quantity, double total)
{
    OrderLineRecord l;
    l.name = QString::fromUtf8(name);
    l.priceUnit = unitPrice;
    l.quantity = quantity;
    l.priceTotal = total;
    return l;
}

// An order that adds up: lines of 10,000 and 2 × 2,500 make 15,000, which is 13,636.36 plus
// 1,363.64 of tax. Nothing is left to pay, so the paid row is printed.
AppointmentRecord receiptOrder()
{
    AppointmentRecord o;
    o.orderNo = QStringLiteral("S00042");
    o.totalAmountValue = 15000;
    o.untaxedAmountValue = 13636.36;
    o.taxAmountValue = 1363.64;
    o.residualAmountValue = 0;
    o.pricelistName = QStringLiteral("Гишүүн 10%");
    o.orderLines = {receiptLine("Үс засалт", 10000, 1, 10000), receiptLine("Будалт", 2500, 2, 5000)};
    return o;
}

InfoModel receiptPos()
{
    InfoModel info;
    info.companyName = QStringLiteral("Гоо сайхны төв ХХК");
    info.companyTaxpayerNo = QStringLiteral("1234567");
    info.shopName = QStringLiteral("Төв салбар");
    info.serial = QStringLiteral("ZP17");
    info.notes = QStringLiteral("Баярлалаа!");
    info.footTextone = QStringLiteral("Утас: 7711-2233");
    return info;
}

// The registered amounts are texts and differ on purpose from the order's (12,500 against 15,000),
// so a test can see which of the two was printed. The VAT has a decimal comma, which must read as
// 1,136.36. No customer name is set, so the organisation row appears only where a test adds one.
AppointmentReceiptInputs receiptInputs()
{
    AppointmentReceiptInputs in;
    in.billDate = QStringLiteral("2025-03-07 15:04:05");
    in.billId = QStringLiteral("000000000420000000000000000000001");
    in.posInfo = receiptPos();
    in.lottery = QStringLiteral("AB 12345678");
    in.qrData = QStringLiteral("8000000000042000000001");
    in.total = QStringLiteral("12500");
    in.cityTax = QString();
    in.amountWithoutVat = QStringLiteral("11363.64");
    in.vat = QStringLiteral("1136,36");
    return in;
}

/// The texts of the receipt, top to bottom.
QStringList textsOf(const QWidget& receipt)
{
    // findChildren walks the children in the order they were added, so the texts run top to bottom
    // as long as the builder adds its rows in that order. Hidden labels would be listed too, so a
    // text that is missing here was not built at all.
    QStringList texts;
    for (const QLabel* label : receipt.findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

/// The text that follows `label` (the value of a label/value row).
QString valueOf(const QStringList& texts, const QString& label)
{
    // Matches the whole label text and takes its first occurrence. A missing label gives a "<no
    // …>" text that names it, so the failed comparison explains itself; a label with nothing after
    // it gives an empty text.
    const qsizetype at = texts.indexOf(label);
    return at < 0 ? QStringLiteral("<no %1>").arg(label) : texts.value(at + 1);
}

} // namespace

TEST(AppointmentReceiptBuilder, PrintsTheRegisteredAmountsAndTheOrdersWhereTheyAreMissing)
{
    struct Case {
        const char* name;
        QString total;
        QString vat;
        QString payable;
        QString shownVat;
    };
    // One comma reads as a decimal sign ("1136,36"), but a comma together with a point
    // ("12,500.00") does not read as a number, and the order's 15,000 is printed instead. Whole
    // amounts print without decimals, others with two.
    const Case cases[] = {
        {"registered amounts", QStringLiteral("12500"), QStringLiteral("1136,36"), QStringLiteral("12,500 MNT"), QStringLiteral("1,136.36 MNT")},
        {"empty texts fall back to the order", QString(), QString(), QStringLiteral("15,000 MNT"), QStringLiteral("1,363.64 MNT")},
        {"a grouped text does not read and falls back", QStringLiteral("12,500.00"), QStringLiteral("x"), QStringLiteral("15,000 MNT"),
         QStringLiteral("1,363.64 MNT")},
        {"a fraction prints two decimals", QStringLiteral("12500.5"), QStringLiteral("1136.4"), QStringLiteral("12,500.50 MNT"),
         QStringLiteral("1,136.40 MNT")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppointmentReceiptInputs in = receiptInputs();
        in.total = c.total;
        in.vat = c.vat;
        // The built receipt has no parent widget here, so the unique_ptr owns it and deletes it at
        // the end of each case.
        std::unique_ptr<QWidget> receipt(AppointmentReceiptBuilder::build(receiptOrder(), in));
        const QStringList texts = textsOf(*receipt);
        EXPECT_EQ(valueOf(texts, QStringLiteral("Төлөх дүн:")), c.payable);
        EXPECT_EQ(valueOf(texts, QStringLiteral("Төлсөн :")), c.payable) << "the paid row repeats the amount to pay";
        EXPECT_EQ(valueOf(texts, QStringLiteral("Ebarimt-д бүртгүүлэх дүн:")), c.payable);
        EXPECT_EQ(valueOf(texts, QStringLiteral("НӨАТ(10%) :")), c.shownVat);
        // The amount without VAT stays the registered one in all cases: each amount falls back by
        // itself, and a total that does not read leaves the others alone.
        EXPECT_EQ(valueOf(texts, QStringLiteral("НӨАТ-гүй дүн :")), QStringLiteral("11,363.64 MNT"));
    }
}

TEST(AppointmentReceiptBuilder, LaysOutIdentityLinesAndCodes)
{
    AppointmentRecord o = receiptOrder();
    // The first line gives 2 × 10,000 − 18,000 = 2,000 of discount, the second only 0.005, which
    // is too little to print, and the third none, as 1.5 × 4,000 is exactly 6,000. Its quantity
    // prints as 1.50, while a whole one prints as 2.
    o.orderLines = {receiptLine("Будалт", 10000, 2, 18000), receiptLine("Угаалга", 10000, 2, 19999.995), receiptLine("Тос", 4000, 1.5, 6000)};
    AppointmentReceiptInputs in = receiptInputs();
    in.customerName = QStringLiteral("Номин Трейд ХХК");
    in.cityTax = QStringLiteral("250");
    std::unique_ptr<QWidget> receipt(AppointmentReceiptBuilder::build(o, in));
    EXPECT_EQ(receipt->width(), 600);
    const QStringList texts = textsOf(*receipt);
    // The taxpayer number 1234567 keeps its first six digits, and the rest is replaced by four
    // stars.
    for (const QString& shown : {QStringLiteral("БОРЛУУЛАЛТЫН ГҮЙЛГЭЭ"), QStringLiteral("ТТНэр: Гоо сайхны төв ХХК"), QStringLiteral("ТТД : 123456****"),
                                 QStringLiteral("Салбарын нэр : Төв салбар"), QStringLiteral("ПОС № : ZP17"),
                                 QStringLiteral("Байгууллагын нэр : Номин Трейд ХХК"), QStringLiteral("Баримтын дугаар : S00042"),
                                 QStringLiteral("Огноо : 2025-03-07 15:04:05"), QStringLiteral("ДДТД: 000000000420000000000000000000001"),
                                 QStringLiteral("2 * 10,000 MNT"), QStringLiteral("18,000 MNT"), QStringLiteral("Хямдрал: -2,000 MNT"),
                                 QStringLiteral("1.50 * 4,000 MNT"), QStringLiteral("Сугалаа:"), QStringLiteral("AB 12345678"),
                                 QStringLiteral("Баярлалаа!"), QStringLiteral("Утас: 7711-2233")})
        EXPECT_TRUE(texts.contains(shown)) << shown.toStdString();
    EXPECT_EQ(texts.filter(QStringLiteral("Хямдрал:")).size(), 1) << "19999.995 of 20000 is no discount";
    EXPECT_EQ(valueOf(texts, QStringLiteral("НХАТ(2%) :")), QStringLiteral("250 MNT"));
    EXPECT_EQ(valueOf(texts, QStringLiteral("Хөнгөлөлт:")), QStringLiteral("Гишүүн 10%"));
    const QWidget* qr = receipt->findChild<QWidget*>(QStringLiteral("receiptQr"));
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(qr->size(), QSize(200, 200));
    // The receipt is not shown on screen, so it has to be brought to the size of its contents
    // before the picture is taken.
    receipt->adjustSize();
    saveScreenshot(*receipt, QStringLiteral("appointment_ereceipt_organisation"));
}

TEST(AppointmentReceiptBuilder, LeavesOutWhatCarriesNothing)
{
    AppointmentRecord o = receiptOrder();
    o.pricelistName = QStringLiteral("Default");
    // With the whole amount still owed nothing has been paid, so the paid row must go. The price
    // list named "Default" likewise prints no discount row.
    o.residualAmountValue = o.totalAmountValue;
    o.orderLines.clear();
    AppointmentReceiptInputs in = receiptInputs();
    in.billId.clear();
    in.qrData.clear();
    in.lottery.clear();
    in.cityTax = QStringLiteral("0");
    in.posInfo = std::nullopt;
    std::unique_ptr<QWidget> receipt(AppointmentReceiptBuilder::build(o, in));
    const QStringList texts = textsOf(*receipt);
    // filter looks for the text anywhere in a label, so a row that carries its value in the same
    // label is caught as well.
    for (const char* absent : {"Байгууллагын нэр", "ДДТД", "НХАТ", "Хөнгөлөлт:", "Төлсөн :", "Сугалаа:", "Баярлалаа!"})
        EXPECT_TRUE(texts.filter(QString::fromUtf8(absent)).isEmpty()) << absent;
    EXPECT_TRUE(texts.contains(QStringLiteral("ТТНэр: "))) << "no POS information leaves the labels";
    EXPECT_TRUE(texts.contains(QStringLiteral("Бараа/Үйлчилгээ")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Ebarimt-д бүртгүүлэх дүн:")));
    EXPECT_EQ(receipt->findChild<QWidget*>(QStringLiteral("receiptQr")), nullptr);

    // With six digits there is nothing past the sixth to hide, so the number prints in full
    // without stars.
    InfoModel shortNumber = receiptPos();
    shortNumber.companyTaxpayerNo = QStringLiteral("123456");
    in.posInfo = shortNumber;
    std::unique_ptr<QWidget> again(AppointmentReceiptBuilder::build(o, in));
    EXPECT_TRUE(textsOf(*again).contains(QStringLiteral("ТТД : 123456")));
}
