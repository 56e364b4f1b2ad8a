// The print layouts: what the sale receipt, the shift-close report and the price labels
// show (on their row models), their sizes per paper, when they tell their caller to
// capture, and the Mongolian text of their vector PDF.
#include "layout_fixture.h"

#include "backend/state/app_providers.h"
#include "features/printing/domain/label_layout.h"
#include "features/printing/domain/receipt_layout.h"
#include "features/printing/domain/shift_report_layout.h"
#include "utilities/clock.h"

#include "support/screenshot.h"

#include <QFile>
#include <QImage>

using namespace zarv;
using namespace zarv::test;
using zarvpos_printer::PaperSize;
using Json = nlohmann::ordered_json;

namespace {

// The paper width and font stay at ReceiptContext's defaults, which the barcode test below relies
// on when it computes sizes from 576. No POS number is set either, so the header row expected for
// this context reads "ПОС# : " with nothing after it.
ReceiptContext context80()
{
    ReceiptContext context;
    InfoModel info;
    info.shopName = QStringLiteral("Дэлгүүр");
    info.companyTaxpayerNo = QStringLiteral("1234567");
    context.posInfo = info;
    context.cashierName = QStringLiteral("Болд");
    return context;
}

// Collects the wording of a block without its rules, gaps, images and symbols. Positions in this
// list therefore differ from positions in block.rows: in the receipt the title is row 0 in both,
// but row 1 of the block is a rule that this list leaves out.
QStringList texts(const PrintBlock& block)
{
    QStringList all;
    for (const PrintRow& row : block.rows)
        if (row.kind == PrintRow::Kind::cells)
            all.append(row.joinedText());
    return all;
}

// Counts rows that are symbols themselves. A barcode placed inside a cell, as label template 2
// does, belongs to a cells row and is not counted here.
int symbolRows(const PrintBlock& block, PrintSymbolKind kind)
{
    int count = 0;
    // The comparison is a bool that adds 0 or 1.
    for (const PrintRow& row : block.rows)
        count += row.kind == PrintRow::Kind::symbol && row.symbol.kind == kind;
    return count;
}

// Returns a reference into `block`, so a block held in a variable must outlive the row. Passing a
// temporary block works where the row is used within the same EXPECT_EQ argument, because the
// temporary lives until that comparison is done.
const PrintRow& rowWith(const PrintBlock& block, const QString& part)
{
    const int at = block.find(part);
    // A fatal ASSERT cannot be used in a function that returns a value, so a missing row is
    // recorded as a failure here, with the block's wording printed to show what was there instead.
    EXPECT_GE(at, 0) << part.toStdString() << " in\n" << texts(block).join(QLatin1Char('\n')).toStdString();
    // Static, so that the reference handed back for a missing row stays valid after the function
    // returns.
    static const PrintRow none;
    return at >= 0 ? block.rows[at] : none;
}

} // namespace

// ---- Sale receipt ---------------------------------------------------------------------

TEST(ReceiptLayout, ACashSaleOfTwoLinesHasNoDiscountCardLoanOrPromotionRows)
{
    // The absent texts are looked up with find, which gives a negative index when no row holds the
    // text. A row for a payment or discount the sale does not have would show up here even with a
    // zero amount.
    const PrintBlock block = receiptBlock(cashSale(), context80());
    for (const QString& absent : {QStringLiteral("Үндсэн дүн: "), QStringLiteral("Нийт хямдрал: "),
                                 QStringLiteral("Терминал"), QStringLiteral("Pin Verified"), QStringLiteral("Зээл"),
                                 QStringLiteral("Урьдчилж"), QStringLiteral("УРАМШУУЛЛЫН БАРАА"),
                                 QStringLiteral("ДДТД: "), QStringLiteral("Ebarimt-д")})
        EXPECT_LT(block.find(absent), 0) << absent.toStdString();
    // The card sale further down expects 140 here, so the blank end of the receipt depends on the
    // kind of sale.
    EXPECT_EQ(block.trailingSpace(), 120);
    EXPECT_EQ(symbolRows(block, PrintSymbolKind::qr), 0);

    // The header rows in order, then the lines, the totals and what was paid.
    const QStringList expected{QStringLiteral("БОРЛУУЛАЛТЫН ГҮЙЛГЭЭ"),
                               QStringLiteral("НЭР: Дэлгүүр | Билл# : 42"),
                               QStringLiteral("Касс : Болд"),
                               QStringLiteral("ПОС# :  | ТТД : 1234567"),
                               QStringLiteral("Огноо : 2025-03-07 09:15:00"),
                               QStringLiteral("Нэр/Төрөл | Нэгж/Үнэ | Нийт үнэ"),
                               QStringLiteral("Талх | 1.50 * 1,000₮ | 1,500₮"),
                               QStringLiteral("Сүү Өндөр Үүр | 2 * 1,500₮ | 3,000₮"),
                               QStringLiteral("НӨАТ-гүй дүн :  | 4,090.91₮"),
                               QStringLiteral("НӨАТ :  | 409.09₮"),
                               QStringLiteral("НХАТ :  | 0₮"),
                               QStringLiteral("Төлөх дүн:  | 4,500₮"),
                               QStringLiteral("Бэлнээр:  | 5,000₮"),
                               QStringLiteral("Хариулт :  | 500₮")};
    // The foot rows are cut off by mid, so their wording can change without touching this list.
    // The amounts agree with each other: 1,500 + 3,000 = 4,500 to pay, 4,090.91 + 409.09 = 4,500,
    // and 5,000 - 4,500 = 500 in change.
    EXPECT_EQ(texts(block).mid(0, expected.size()), expected);
    EXPECT_EQ(block.rows[0].cells[0].align, PrintAlign::centre);
    EXPECT_EQ(block.rows[1].kind, PrintRow::Kind::rule);
}

TEST(ReceiptLayout, LineAmountsAndQuantitiesFollowTheTugrikRule)
{
    // Whole numbers print without decimals and fractions with two: 2 stays "2", 1.5 becomes
    // "1.50", 999.5 becomes "999.50" and 0.333 becomes "0.33". The right column is the line's
    // given total, not a product worked out again: 0.333 * 1,234,567 is about 411,110.81, yet the
    // row shows the 411,111.81 that was passed in.
    struct Case {
        double quantity, unitPrice, total;
        QString middle, right;
    };
    for (const Case& c : {Case{1.5, 1000, 1500, "1.50 * 1,000₮", "1,500₮"}, Case{2, 999.5, 1999, "2 * 999.50₮", "1,999₮"},
                          Case{0.333, 1234567, 411111.81, "0.33 * 1,234,567₮", "411,111.81₮"}}) {
        SCOPED_TRACE(c.middle.toStdString());
        TransactionSyncModel sale = cashSale();
        sale.lines = QList<LinesModel>{saleLine(QStringLiteral("Бараа"), c.quantity, c.unitPrice, c.total)};
        const PrintBlock block = receiptBlock(sale, context80()); // the row is a reference into it
        // The separator in the search text ties the match to a cell that ends in the item name and
        // is followed by another cell.
        const PrintRow& row = rowWith(block, QStringLiteral("Бараа | "));
        // Fatal, because the checks below index the second and third cells.
        ASSERT_EQ(row.cells.size(), 3);
        EXPECT_EQ(row.cells[1].text, c.middle);
        EXPECT_EQ(row.cells[2].text, c.right);
        EXPECT_EQ(row.cells[1].align, PrintAlign::right);
        EXPECT_EQ(row.cells[2].align, PrintAlign::right);
    }
}

TEST(ReceiptLayout, DiscountsShowPerLineAndAsBaseAndTotalDiscount)
{
    TransactionSyncModel sale = cashSale();
    // The fifth argument of saleLine is the discount and the sixth marks a promotion line. The
    // promotion line carries a total of 500 on purpose: if it were counted, the base would come to
    // 3,500 instead of 1,000 + 2,000 = 3,000.
    sale.lines = QList<LinesModel>{saleLine(QStringLiteral("Талх"), 1, 1000, 1000, 200),
                                   saleLine(QStringLiteral("Сүү"), 1, 2000, 2000, 300),
                                   saleLine(QStringLiteral("Бэлэг"), 1, 0, 500, std::nullopt, true)};
    const PrintBlock block = receiptBlock(sale, context80());
    const PrintRow& first = rowWith(block, QStringLiteral("Хямдрал: -200₮"));
    EXPECT_TRUE(first.cells[0].style.italic);
    EXPECT_EQ(first.cells[0].align, PrintAlign::right);
    // The discount row has to follow the item it belongs to, since it names no item itself.
    EXPECT_LT(block.find(QStringLiteral("Талх")), block.find(QStringLiteral("Хямдрал: -200₮")));
    EXPECT_GE(block.find(QStringLiteral("Хямдрал: -300₮")), 0);
    EXPECT_EQ(rowWith(block, QStringLiteral("Үндсэн дүн: ")).joinedText(), QStringLiteral("Үндсэн дүн:  | 3,000₮"))
        << "a promotion line adds nothing to the base";
    // The sum of the per-line discounts, 200 + 300, shown as a negative amount. The promotion line
    // has no discount to add.
    EXPECT_EQ(rowWith(block, QStringLiteral("Нийт хямдрал: ")).joinedText(), QStringLiteral("Нийт хямдрал:  | -500₮"));

    // The same sums read straight from the line section, so a wrong total can be told apart from a
    // wrongly printed one. The discount is kept positive here and gets its minus sign in the
    // printed row.
    const ReceiptLineSection section = receiptLineSection(sale, receiptStyles(576, 23));
    EXPECT_EQ(section.baseSum, 3000);
    EXPECT_EQ(section.discountSum, 500);
}

TEST(ReceiptLayout, PromotionLinesGetTheirOwnSectionAndAddNothing)
{
    TransactionSyncModel sale = cashSale();
    // The line has a discount of 50 although it is a promotion. The checks below expect neither a
    // discount row nor a base amount from it.
    sale.lines = QList<LinesModel>{saleLine(QStringLiteral("Бэлэг аяга"), 2, 0, 0, 50, true)};
    const PrintBlock block = receiptBlock(sale, context80());
    const int header = block.find(QStringLiteral("УРАМШУУЛЛЫН БАРАА"));
    // Fatal, because the rows around the heading are addressed relative to this index and a
    // missing heading would give negative indexes.
    ASSERT_GE(header, 0);
    // The section is set off from what precedes it by a rule and then a gap. Its column headings
    // stand two rows below the title and the first item four rows below; the rows between them are
    // not checked. Inserting a row anywhere in this stretch shifts these offsets.
    EXPECT_EQ(block.rows[header - 1].kind, PrintRow::Kind::space);
    EXPECT_EQ(block.rows[header - 2].kind, PrintRow::Kind::rule);
    EXPECT_EQ(block.rows[header + 2].joinedText(), QStringLiteral("Нэр | Тоо"));
    EXPECT_EQ(block.rows[header + 4].joinedText(), QStringLiteral("Бэлэг аяга | 2"));
    EXPECT_LT(block.find(QStringLiteral("Хямдрал")), 0);
    EXPECT_LT(block.find(QStringLiteral("Үндсэн дүн")), 0);

    // A sale may carry no line list at all, which is not the same as an empty list. The section
    // must then come back without rows.
    sale.lines.reset();
    const ReceiptLineSection none = receiptLineSection(sale, receiptStyles(576, 23));
    EXPECT_TRUE(none.rows.isEmpty());
}

TEST(ReceiptLayout, TheCardBlockNeedsATraceNumberAndNamesTheVerification)
{
    // Card types 0 to 3 each name a way of reading the card. An unknown type such as 7 still
    // prints the card block but no verification row, while a missing trace number removes the
    // block whatever the type is.
    struct Case {
        std::optional<QString> traceNo;
        QString cardType;
        QString verification;
    };
    for (const Case& c : {Case{"000123", "0", "QR Pin Verified"}, Case{"000123", "1", "SWIPE Pin Verified"},
                          Case{"000123", "2", "CHIP Pin Verified"}, Case{"000123", "3", "TAP Pin Verified"},
                          Case{"000123", "7", ""}, Case{std::nullopt, "2", ""}}) {
        SCOPED_TRACE(c.cardType.toStdString() + (c.traceNo ? " with trace" : " without trace"));
        TransactionSyncModel sale = cashSale();
        // Removes the cash payment that cashSale brings, so that the sale is paid by card alone.
        sale.cashPaid.reset();
        sale.cardPaid = 4500;
        CardTxnInfoModel card;
        card.terminalId = QStringLiteral("T-01");
        card.merchantId = QStringLiteral("M-77");
        card.cardNo = QStringLiteral("4111********1111");
        card.approvalCode = QStringLiteral("A1B2");
        card.traceNo = c.traceNo;
        card.refNo = QStringLiteral("RRN-998877");
        card.cardType = c.cardType;
        sale.cardTxnInfo = card;
        const PrintBlock block = receiptBlock(sale, context80());
        // Checked before the case without a trace number is skipped: the longer blank end applies
        // to that sale too, although its card block is not printed.
        EXPECT_EQ(block.trailingSpace(), 140);
        EXPECT_EQ(block.contains(QStringLiteral("Терминал : ")), c.traceNo.has_value());
        if (!c.traceNo)
            continue;
        // The end of the card block is read relative to this row. A known card type gives a gap of
        // 10, the verification text and another gap of 10; an unknown one gives the first gap
        // followed directly by the next space row, so no empty text line is left behind.
        const int rrn = block.find(QStringLiteral("RRN : "));
        EXPECT_EQ(block.rows[rrn].joinedText(), QStringLiteral("RRN :  | RRN-998877"));
        EXPECT_EQ(block.rows[rrn + 1].height, 10);
        if (c.verification.isEmpty()) {
            EXPECT_EQ(block.rows[rrn + 2].kind, PrintRow::Kind::space);
        } else {
            EXPECT_EQ(block.rows[rrn + 2].joinedText(), c.verification);
            EXPECT_EQ(block.rows[rrn + 3].height, 10);
        }
    }
}

TEST(ReceiptLayout, TheCustomerCopyLeavesOutTheEReceiptParts)
{
    TransactionSyncModel sale = cashSale();
    sale.ebarimt = ebarimt(QStringLiteral("QR-TEXT-1"));
    // The blanks around the code are deliberate; the barcode test below pins that they are
    // trimmed.
    sale.returnCode = QStringLiteral("  RC42  ");
    const PrintBlock receipt = receiptBlock(sale, context80());
    EXPECT_EQ(rowWith(receipt, QStringLiteral("ДДТД: ")).joinedText(),
              QStringLiteral("ДДТД: 000000123456789012345678901234567"));
    EXPECT_EQ(rowWith(receipt, QStringLiteral("Сугалаа: ")).cells[0].align, PrintAlign::centre);
    EXPECT_EQ(rowWith(receipt, QStringLiteral("Ebarimt-д")).joinedText(), QStringLiteral("Ebarimt-д бүртгүүлэх дүн: 4,500₮"));
    EXPECT_EQ(symbolRows(receipt, PrintSymbolKind::qr), 1);

    // The same sale is laid out twice with one flag changed, so any difference between the two
    // blocks comes from that flag.
    ReceiptContext copy = context80();
    copy.isCustomerCopy = true;
    const PrintBlock customer = receiptBlock(sale, copy);
    for (const QString& absent : {QStringLiteral("ДДТД: "), QStringLiteral("Сугалаа"), QStringLiteral("Ebarimt-д")})
        EXPECT_LT(customer.find(absent), 0) << absent.toStdString();
    EXPECT_EQ(symbolRows(customer, PrintSymbolKind::qr), 0);
    EXPECT_EQ(symbolRows(customer, PrintSymbolKind::code128), 1) << "the return barcode stays";
    // The four rows are the ДДТД number, the lottery number, the registered amount and the QR
    // code. Comparing the sizes also catches a row that disappears from the copy without being
    // named above.
    EXPECT_EQ(customer.rows.size(), receipt.rows.size() - 4);
}

TEST(ReceiptLayout, TheReturnBarcodeIsOfTheTrimmedCode)
{
    TransactionSyncModel sale = cashSale();
    // Spaces and tabs around the code are dropped before it is encoded. A code of blanks alone
    // counts as no code, the same as an absent one, so no barcode is expected for either.
    for (const auto& [code, expected] : std::vector<std::pair<std::optional<QString>, QString>>{
             {QStringLiteral(" RC-0042\t"), QStringLiteral("RC-0042")}, {QStringLiteral("   "), QString()}, {std::nullopt, QString()}}) {
        sale.returnCode = code;
        const PrintBlock block = receiptBlock(sale, context80());
        // Stays empty when the block has no barcode row, which is what the last two cases expect.
        QString found;
        for (const PrintRow& row : block.rows)
            if (row.kind == PrintRow::Kind::symbol && row.symbol.kind == PrintSymbolKind::code128) {
                found = row.symbol.data;
                // The size is a share of the receipt width: 576 * 0.9 = 518.4 wide and 576 * 0.11
                // = 63.36 high.
                EXPECT_DOUBLE_EQ(row.symbol.width, 576 * 0.9);
                EXPECT_DOUBLE_EQ(row.symbol.height, 576 * 0.11);
            }
        EXPECT_EQ(found, expected);
    }
}

// The amount arrives as text. Surrounding blanks are tolerated, and whatever does not give a
// finite number counts as 0, including the words NaN and Infinity, because either value would
// spoil any sum it entered.
TEST(ReceiptLayout, TheEReceiptTotalReadsAsANumberOrCountsZero)
{
    EXPECT_EQ(ebarimtTotalAmount(QStringLiteral("1234.5")), 1234.5);
    EXPECT_EQ(ebarimtTotalAmount(QStringLiteral(" 800 ")), 800);
    for (const std::optional<QString>& text : {std::optional<QString>(), std::optional<QString>(QStringLiteral("abc")),
                                              std::optional<QString>(QStringLiteral("NaN")),
                                              std::optional<QString>(QStringLiteral("Infinity")),
                                              std::optional<QString>(QString())})
        EXPECT_EQ(ebarimtTotalAmount(text), 0);
}

TEST(ReceiptLayout, APersonsRegisterNumberIsMasked)
{
    struct Case {
        QString number, printed;
    };
    // In the masked cases two letters are followed by digits. The first four digits stay and the
    // rest become four asterisks, however many there were: eight digits give "УБ9988****" and six
    // give "Ёё1234****". With fewer than four digits none is shown, so "УБ123" becomes "УБ****". A
    // number of digits alone, one with a single leading letter and a bare pair of letters pass
    // unchanged.
    for (const Case& c : {Case{"УБ99887766", "УБ9988****"}, Case{"1234567", "1234567"}, Case{"ab12345678", "ab1234****"},
                          Case{"Ёё123456", "Ёё1234****"}, Case{"УБ123", "УБ****"}, Case{"ЖЯ9", "ЖЯ****"},
                          Case{"УБ", "УБ"}, Case{"У1234567", "У1234567"}, Case{"", ""}, Case{"ӨҮ123456", "ӨҮ123456"}}) {
        SCOPED_TRACE(c.number.toStdString());
        EXPECT_EQ(maskTaxpayerNo(c.number), c.printed);
    }

    // The e-receipt's taxpayer number first, the company's otherwise.
    TransactionSyncModel sale = cashSale();
    ReceiptContext context = context80();
    // The masking covers the company's own number as well, for a shop registered under a person.
    context.posInfo->companyTaxpayerNo = QStringLiteral("УБ99887766");
    EXPECT_EQ(rowWith(receiptBlock(sale, context), QStringLiteral("ТТД : ")).cells[1].text, QStringLiteral("ТТД : УБ9988****"));
    // The e-receipt brings its own taxpayer number, which replaces the company's. It has no
    // letters, so it is printed in full.
    sale.ebarimt = ebarimt(QStringLiteral("QR"));
    EXPECT_EQ(rowWith(receiptBlock(sale, context), QStringLiteral("ТТД : ")).cells[1].text, QStringLiteral("ТТД : 5123456"));
}

TEST(ReceiptLayout, AnOrganisationReceiptNamesTheOrganisation)
{
    TransactionSyncModel sale = cashSale();
    // The bill type decides whether the organisation rows appear; the number and name alone do not
    // bring them, as the last check shows with type 1.
    sale.vatpsBillType = Number(3);
    sale.vatpsCustomerNo = QStringLiteral("5566778");
    sale.vatpsCustomerName = QStringLiteral("Өгөөж ХХК");
    PrintBlock block = receiptBlock(sale, context80());
    EXPECT_EQ(rowWith(block, QStringLiteral("ААН РД: ")).joinedText(), QStringLiteral("ААН РД:  | 5566778"));
    EXPECT_EQ(rowWith(block, QStringLiteral("ААН нэр: ")).cells[1].align, PrintAlign::right);
    // The organisation rows are opened by a rule of their own style directly above the register
    // number.
    EXPECT_EQ(block.rows[block.find(QStringLiteral("ААН РД: ")) - 1].rule, PrintRule::b);

    // The customer's register number takes precedence over vatpsCustomerNo when both are set.
    sale.customerRegisterNo = QStringLiteral("9988776");
    block = receiptBlock(sale, context80());
    EXPECT_EQ(rowWith(block, QStringLiteral("ААН РД: ")).joinedText(), QStringLiteral("ААН РД:  | 9988776"));

    // The organisation's number and name are still in the sale, so it is the type alone that
    // removes the rows here.
    sale.vatpsBillType = Number(1);
    EXPECT_LT(receiptBlock(sale, context80()).find(QStringLiteral("ААН")), 0);
}

TEST(ReceiptLayout, PaymentsAndLoansShowWhatWasPaidHow)
{
    struct Case {
        const char* name;
        std::optional<QString> loanMethod;
        QStringList present;
        QStringList absent;
    };
    // The same loanPaid of 1,000 reads in two ways. Without a payment method it is an amount sold
    // on credit, and with one it is a repayment of an earlier loan, shown under cash or non-cash
    // according to the method and without the credit row.
    for (const Case& c : {Case{"credit sale", std::nullopt, {"Зээлээр:  | 1,000₮"}, {"Урьдчилж", "Зээлийн төлөлт"}},
                          Case{"repaid in cash", "cash", {"Урьдчилж төлсөн :", "Зээлийн төлөлт :", "Бэлнээр:  | 1,000₮"}, {"Зээлээр"}},
                          Case{"repaid by card", "card", {"Урьдчилж төлсөн :", "Бэлэн бус:  | 1,000₮"}, {"Зээлээр"}}}) {
        SCOPED_TRACE(c.name);
        TransactionSyncModel sale = cashSale();
        // With the sale's own cash and change removed, a cash row of 1,000 can come from nothing
        // but the loan repayment.
        sale.cashPaid.reset();
        sale.change.reset();
        sale.loanPaid = 1000;
        sale.loanPaymentMethod = c.loanMethod;
        const PrintBlock block = receiptBlock(sale, context80());
        for (const QString& text : c.present)
            EXPECT_GE(block.find(text), 0) << text.toStdString();
        for (const QString& text : c.absent)
            EXPECT_LT(block.find(text), 0) << text.toStdString();
    }

    TransactionSyncModel sale = cashSale();
    sale.cardPaid = 3000;
    sale.bonusPaid = 200;
    PaymentLinesModel khan;
    khan.bankName = QStringLiteral("Хаан банк");
    khan.amount = 2000;
    PaymentLinesModel noName;
    noName.amount = 500;
    PaymentLinesModel zero;
    // A named bank with an amount of zero, to show that such a line is left out of the receipt.
    zero.bankName = QStringLiteral("Голомт банк");
    zero.amount = 0;
    sale.paymentLines = QList<PaymentLinesModel>{khan, noName, zero};
    const PrintBlock block = receiptBlock(sale, context80());
    const int card = block.find(QStringLiteral("Бэлэн бус: "));
    ASSERT_GE(card, 0);
    // The bank rows follow the non-cash total they break down. Two leading spaces and a font at
    // nine tenths of the base size, 23 * 0.9 = 20.7, mark them as part of it, and a long bank name
    // is held to one line.
    EXPECT_EQ(block.rows[card + 1].joinedText(), QStringLiteral("  Хаан банк: | 2,000₮"));
    EXPECT_DOUBLE_EQ(block.rows[card + 1].cells[0].style.px, 23 * 0.9);
    EXPECT_EQ(block.rows[card + 1].cells[0].maxLines, 1);
    EXPECT_LT(block.find(QStringLiteral("Голомт")), 0);
    EXPECT_EQ(rowWith(block, QStringLiteral("Бонус: ")).joinedText(), QStringLiteral("Бонус:  | 200₮"));
}

// The QR side is 0.8 of the width on the three narrower papers, for example 352 * 0.8 = 281.6, and
// 0.6 on the widest, 576 * 0.6 = 345.6. The code on the widest paper is therefore smaller than the
// 435.2 at width 544. The weight drops from 700 to 600 between 448 and 544.
TEST(ReceiptLayout, StylesAndQrFollowThePaper)
{
    struct Case {
        double width, font;
        int weight;
        double qr;
    };
    for (const Case& c : {Case{352, 20, 700, 281.6}, Case{448, 22, 700, 358.4}, Case{544, 23, 600, 435.2},
                          Case{576, 23, 600, 345.6}}) {
        SCOPED_TRACE(c.width);
        const ReceiptStyles styles = receiptStyles(c.width, c.font);
        EXPECT_EQ(styles.base.px, c.font);
        EXPECT_EQ(styles.base.weight, c.weight);
        EXPECT_DOUBLE_EQ(styles.small.px, c.font * 0.9);
        EXPECT_DOUBLE_EQ(receiptQrSide(c.width), c.qr);
    }
}

// ---- The receipt widget ---------------------------------------------------------------

class PrintBillWidgetTest : public LayoutFixture {};

// The widget learns its paper asynchronously. Right after construction it must not have reported
// ready, since a capture at that moment would use a width and font that may still change; settle
// then lets the lookup finish.
TEST_F(PrintBillWidgetTest, TakesTheWidthAndFontOfTheMainPaperBeforeItIsReady)
{
    useWrapper();
    struct Case {
        PaperSize paper;
        int width;
        double font;
        int weight;
        double qr;
    };
    for (const Case& c : {Case{PaperSize::mm48, 352, 20, 700, 281.6}, Case{PaperSize::mm72, 544, 23, 600, 435.2},
                          Case{PaperSize::mm80, 576, 23, 600, 345.6}}) {
        SCOPED_TRACE(c.width);
        usePapers(c.paper);
        TransactionSyncModel sale = cashSale();
        sale.ebarimt = ebarimt(QStringLiteral("QR"));
        auto widget = receipt({sale});
        // This also holds in the second and third rounds, so receipt() has to start the ready
        // count from zero for each widget.
        EXPECT_EQ(ready, 0) << "not before the paper size is known";
        settle(*widget);
        EXPECT_EQ(ready, 1);
        EXPECT_EQ(widget->width(), c.width);
        EXPECT_EQ(widget->fontPx(), c.font);
        // The blocks are read after settling: the layout has to be built from the paper's width,
        // not just stretched to it, or the weight and the QR size would be those of another paper.
        const PrintBlock& block = widget->blocks().first();
        EXPECT_EQ(block.rows[0].cells[0].style.weight, c.weight);
        for (const PrintRow& row : block.rows) {
            if (row.kind == PrintRow::Kind::symbol && row.symbol.kind == PrintSymbolKind::qr) {
                EXPECT_DOUBLE_EQ(row.symbol.width, c.qr);
            }
        }
    }
}

TEST_F(PrintBillWidgetTest, ACashReceiptIsReadyAtOnceACardReceiptHalfASecondLater)
{
    useWrapper();
    usePapers(PaperSize::mm80);
    ManualClock clock;
    // Installed before the widgets are created, so that their delays run on the manual clock and
    // the boundary can be tested to the millisecond without real waiting.
    ScopedClock installed(clock);

    QWidget boundary;
    auto cash = receipt({cashSale(), cashSale()});
    settle(*cash);
    EXPECT_EQ(ready, 1);
    // Several sales go into one widget as one block each, and the widget reports ready once for
    // both together.
    EXPECT_EQ(cash->blocks().size(), 2);

    TransactionSyncModel card = cashSale();
    // The mere presence of card information brings the delay, even when all its fields are empty.
    card.cardTxnInfo = CardTxnInfoModel{};
    auto widget = receipt({card});
    settle(*widget);
    // One millisecond short of the delay, then exactly on it: 499 + 1 = 500.
    clock.advance(std::chrono::milliseconds(499));
    EXPECT_EQ(ready, 0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(ready, 1);
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(ready, 1) << "once";

    // Discarded before its delay ran out: never called.
    auto discarded = receipt({card});
    // Settling first gets the delay under way, so that destroying the widget really interrupts a
    // pending callback. Without it the callback might simply not have been scheduled yet.
    settle(*discarded);
    discarded.reset();
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(ready, 0);
}

TEST_F(PrintBillWidgetTest, NoSalesMeansNothingToPrintAtOnce)
{
    useWrapper();
    usePapers(PaperSize::mm80);
    auto widget = receipt({});
    // An empty list reports through its own callback, so a caller that waits for one of the two
    // does not hang.
    EXPECT_TRUE(QTest::qWaitFor([&] { return nothingToPrint == 1; }, 2000));
    // Gives a late ready call time to arrive before its absence is checked.
    QTest::qWait(50);
    EXPECT_EQ(ready, 0);
    EXPECT_EQ(widget->width(), 576);
}

TEST_F(PrintBillWidgetTest, WithoutAPrinterFacadeItStaysAt576AndIsReady)
{
    // useWrapper is left out here, so there is no paper to ask for. The widget falls back to the
    // width and font of 80 mm paper and still has to report ready, or the caller would wait
    // without end.
    auto widget = receipt({cashSale()});
    settle(*widget);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(widget->width(), 576);
    EXPECT_EQ(widget->fontPx(), 23);
}

TEST_F(PrintBillWidgetTest, TheLogoIsReadOnlyFromAnImageFile)
{
    const QString png = out.filePath(QStringLiteral("logo.png"));
    // Wider than the receipt on purpose, so that the scaling to 576 further down has something to
    // do.
    QImage logo(800, 100, QImage::Format_RGB32);
    logo.fill(Qt::black);
    ASSERT_TRUE(logo.save(png));
    // Has the name of an image but not the content, so a check of the file extension alone would
    // let it through.
    const QString fake = out.filePath(QStringLiteral("fake.png"));
    QFile text(fake);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    text.close();

    EXPECT_FALSE(PrintBillWidget::readLogo(png).isNull());
    // Besides the false image these are a directory, a missing file and a device that delivers
    // bytes without end. Reading the last one to its end would never return, so the kind of file
    // has to be checked before its content is loaded.
    for (const QString& path : {fake, out.path(), out.filePath(QStringLiteral("missing.png")), QStringLiteral("/dev/zero")})
        EXPECT_TRUE(PrintBillWidget::readLogo(path).isNull()) << path.toStdString();

    struct Case {
        QString path;
        bool shown;
    };
    for (const Case& c : {Case{png, true}, Case{fake, false}, Case{out.path(), false}}) {
        SCOPED_TRACE(c.path.toStdString());
        // The write is finished before the widget is built, since the widget's blocks are
        // inspected straight after construction. Each round overwrites the path stored by the
        // previous one.
        runTaskOrThrow(HiveManager::setKeyValue(service().configBox(), BoxKey(QStringLiteral("receiptLogoPath")),
                                                Value(c.path)));
        auto widget = receipt({cashSale()});
        const PrintBlock& block = widget->blocks().first();
        EXPECT_EQ(block.rows[0].kind == PrintRow::Kind::image, c.shown);
        if (c.shown) {
            // The logo row is followed by a gap of 20, which belongs to the logo: without an image
            // the title itself is the first row.
            EXPECT_EQ(block.rows[0].image.width(), 576) << "scaled down to the receipt";
            EXPECT_EQ(block.rows[1].height, 20);
        } else {
            EXPECT_EQ(block.rows[0].joinedText(), QStringLiteral("БОРЛУУЛАЛТЫН ГҮЙЛГЭЭ"));
        }
    }
}

TEST_F(PrintBillWidgetTest, OnNarrowPaperTheColumnHeadingsKeepTheirWordsWhole)
{
    useWrapper();
    for (const PaperSize paper : {PaperSize::mm48, PaperSize::mm80}) {
        SCOPED_TRACE(zarvpos_printer::enumText(paper).toStdString());
        usePapers(paper);
        TransactionSyncModel sale = cashSale();
        // A long item name competes with the headings for the width of the first column, which is
        // tightest on the 48 mm paper.
        sale.lines = QList<LinesModel>{saleLine(QStringLiteral("Шоколадан бялуу томоо"), 1, 12500, 12500)}; // 20 letters
        auto widget = receipt({sale});
        settle(*widget);
        // The check goes through the text of the PDF rather than the row model, because line
        // breaks arise when the text is laid out. A heading split inside a word would come out in
        // pieces on separate lines.
        const QString text = vectorPdfText(*widget, out.filePath(QStringLiteral("headings.pdf")));
        const QStringList lines = text.split(QLatin1Char('\n'));
        const auto heading = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
            return line.contains(QStringLiteral("Нэр/Төрөл"));
        });
        // Fatal, because the iterator is dereferenced next.
        ASSERT_NE(heading, lines.end()) << "\"Нэр/Төрөл\" is broken inside the word:\n" << text.toStdString();
        // Finding the three headings on one line of text shows that none of them was wrapped away
        // from the others.
        EXPECT_TRUE(heading->contains(QStringLiteral("Нэгж/Үнэ")) && heading->contains(QStringLiteral("Нийт үнэ")))
            << heading->toStdString();
        // enumText puts a prefix and a dot before the value; the part after the last dot keeps the
        // file name short.
        saveScreenshot(*widget, QStringLiteral("printing_receipt_headings_") + zarvpos_printer::enumText(paper).section(QLatin1Char('.'), -1));
    }
}

TEST_F(PrintBillWidgetTest, ItsVectorPdfReadsInMongolianWithEveryCharacterInItsFont)
{
    useWrapper();
    usePapers(PaperSize::mm80);
    TransactionSyncModel sale = cashSale();
    sale.ebarimt = ebarimt(QStringLiteral("https://ebarimt.mn/check?id=1"));
    sale.returnCode = QStringLiteral("RC-0042");
    sale.inventoryPosCustomerName = QStringLiteral("Ёндон Өлзий Үүрийнтуяа");
    auto widget = receipt({sale});
    settle(*widget);
    // Lists the characters the print font has no glyph for. It has to be empty, since a missing
    // letter would be printed as a box or borrowed from another font.
    EXPECT_EQ(PrintDocumentView::missingCharacters(widget->blocks()), QString());
    const QString text = vectorPdfText(*widget, out.filePath(QStringLiteral("receipt.pdf")));
    EXPECT_TRUE(text.trimmed().startsWith(QStringLiteral("БОРЛУУЛАЛТЫН ГҮЙЛГЭЭ"))) << text.toStdString();
    // Each part is searched from where the previous one was found, so the loop checks the order of
    // the texts as well as their presence. A part that is missing leaves the position unchanged,
    // and the parts after it are still checked.
    qsizetype at = 0;
    for (const QString& part : {QStringLiteral("НЭР: Зарв Өргөө дэлгүүр"), QStringLiteral("Касс : Болд Ганзориг"),
                               QStringLiteral("Огноо : 2025-03-07"), QStringLiteral("Харилцагчийн нэр : Ёндон Өлзий"),
                               QStringLiteral("Төлөх дүн:"), QStringLiteral("Ebarimt-д бүртгүүлэх дүн: 4,500₮"),
                               QStringLiteral("Худалдан авалт хийсэнд баярлалаа"), QStringLiteral("Ёслол, Үйлчилгээ")}) {
        const qsizetype found = text.indexOf(part, at);
        EXPECT_GE(found, at) << part.toStdString() << "\n" << text.toStdString();
        if (found >= 0)
            at = found;
    }
    EXPECT_TRUE(PrintDocumentView::printFont({}).family() == QStringLiteral("DejaVu Sans") ||
                PrintDocumentView::printFont({}).family() == QStringLiteral("Noto Sans"));
    saveScreenshot(*widget, QStringLiteral("printing_receipt_80mm"));
}

// ---- Shift-close report ---------------------------------------------------------------

namespace {

// The end date is left empty, which stands for a shift that is still open. The tests that need a
// closed shift set it themselves.
ShiftReportContext shiftContext()
{
    ShiftReportContext context;
    context.shopName = QStringLiteral("Дэлгүүр");
    context.userName = QStringLiteral("Болд");
    context.printedAt = QStringLiteral("2025-03-07 18:00:00");
    context.index = QStringLiteral("12");
    context.startShiftDate = QStringLiteral("2025-03-07 09:00:00");
    context.ebarimtTotal = 12000;
    context.ebarimtCount = 3;
    context.noReceiptTotal = 500.5;
    context.noReceiptCount = 1;
    return context;
}

} // namespace

TEST(ShiftReportLayout, TheSummaryOfACashOnlySellerHasNoBankQpayOrReturnRows)
{
    // The seller has no keys for card, loan, discount, QPay or returns. The comparison below is of
    // the complete list of texts, so it shows both outcomes of an absent key: card, loan and
    // discount print as 0.00₮, while QPay and returns have no row.
    const Json data = Json::parse(R"({"Болд": {"bill_count": 3, "total_paid": 12500.5, "total_cash": 12500.5}})");
    const PrintBlock block = shiftReportBlock(data, false, shiftContext());
    EXPECT_EQ(block.width, 520);
    const QStringList heading{QStringLiteral("ЭЭЛЖ ХААЛТЫН ТАЙЛАН"),
                              QStringLiteral("Дэлгүүрийн нэр: Дэлгүүр"),
                              QStringLiteral("Баримт хэвлэсэн: Болд"),
                              QStringLiteral("Хэвлэсэн огноо: 2025-03-07 18:00:00"),
                              QStringLiteral("Ээлжийн дугаар: 12"),
                              QStringLiteral("Ээлж эхэлсэн огноо: 2025-03-07 09:00:00"),
                              QStringLiteral("Нийт дүн"),
                              QStringLiteral("Нийт баримтын тоо | 3"),
                              QStringLiteral("Нийт борлуулалт | 12,500.50₮"),
                              QStringLiteral("Бэлэн | 12,500.50₮"),
                              QStringLiteral("Бэлэн бус | 0.00₮"),
                              QStringLiteral("Зээл | 0.00₮"),
                              QStringLiteral("Хямдрал | 0.00₮"),
                              QStringLiteral("И-баримт дүн | 12,000.00₮  (3 ш)"),
                              QStringLiteral("Баримтгүй дүн | 500.50₮  (1 ш)")};
    EXPECT_EQ(texts(block), heading);
    EXPECT_EQ(rowWith(block, QStringLiteral("Нийт борлуулалт")).padding, 6);
    // The separator keeps the search from stopping at "Бэлэн бус", the non-cash row that begins
    // with the same word.
    EXPECT_EQ(rowWith(block, QStringLiteral("Бэлэн |")).cells[0].style.px, 16);
    EXPECT_EQ(rowWith(block, QStringLiteral("Бэлэн |")).cells[1].style.px, 18);
}

TEST(ShiftReportLayout, BanksOfAllSellersAreMergedInTheOrderTheyFirstAppear)
{
    // Json is the ordered variant, so sellers and their banks are read in the order written here.
    // A plain nlohmann::json object sorts its keys, and the order of first appearance could then
    // not be followed.
    const Json data = Json::parse(R"({
        "Болд": {"total_card": 3000, "total_qpay": 700, "total_return": 200, "bill_count": 2.9,
                 "total_bank": [{"bank_name": "Хаан банк", "total_amount": 1000}, {"total_amount": 50}]},
        "Сараа": {"total_card": 2000, "bill_count": 4,
                  "total_bank": [{"bank_name": "Голомт банк", "total_amount": 500}, {"bank_name": "Хаан банк", "total_amount": 1500}]}
    })");
    const PrintBlock block = shiftReportBlock(data, false, shiftContext());
    const int khan = block.find(QStringLiteral("  Хаан банк"));
    ASSERT_GE(khan, 0);
    // Both sellers have this bank, and their amounts are added into one row: 1,000 + 1,500 =
    // 2,500. It keeps the place of its first appearance, ahead of the entry without a name, which
    // is printed as "Unknown".
    EXPECT_EQ(block.rows[khan].joinedText(), QStringLiteral("  Хаан банк | 2,500.00₮"));
    EXPECT_EQ(block.rows[khan].indent, 16);
    EXPECT_EQ(block.rows[khan + 1].joinedText(), QStringLiteral("  Unknown | 50.00₮"));
    EXPECT_EQ(block.rows[khan + 2].joinedText(), QStringLiteral("  Голомт банк | 500.00₮"));
    // The counts are 2.9 and 4. The result of 6 shows that the fraction is dropped; rounding would
    // give 7.
    EXPECT_EQ(rowWith(block, QStringLiteral("Нийт баримтын тоо")).joinedText(), QStringLiteral("Нийт баримтын тоо | 6"));
    EXPECT_EQ(rowWith(block, QStringLiteral("QPay")).joinedText(), QStringLiteral("QPay | 700.00₮"));
    EXPECT_EQ(rowWith(block, QStringLiteral("Буцаалт")).joinedText(), QStringLiteral("Буцаалт | 200.00₮"));
    // This is the sum of the sellers' card totals, 3,000 + 2,000. It is not worked out from the
    // bank rows, which add up to 3,050.
    EXPECT_EQ(rowWith(block, QStringLiteral("Бэлэн бус")).joinedText(), QStringLiteral("Бэлэн бус | 5,000.00₮"));
}

TEST(ShiftReportLayout, TheDetailedFormHasASectionPerSeller)
{
    // The two sellers differ on purpose: the first has lines, banks and an empty return list, the
    // second has none of these keys. Their sections show how an empty list and an absent one are
    // treated.
    const Json data = Json::parse(R"({
        "Болд": {"bill_count": 2, "total_paid": 1000, "total_discount_amount": 100, "total_loan": 300,
                 "lines": [{"item_code": "A1", "item_name": "Талх", "quantity": 1.5, "total_price_undiscounted": 1500, "discount_amount": 100},
                           {"item_code": "B2", "item_name": "Сүү", "quantity": 2}],
                 "total_bank": [{"bank_name": "Хаан банк", "total_amount": 700}],
                 "return_lines": []},
        "Сараа": {"bill_count": 1, "total_discount_amount": 250}
    })");
    const PrintBlock block = shiftReportBlock(data, true, shiftContext());
    EXPECT_EQ(texts(block).first(), QStringLiteral("ЭЭЛЖ ХААЛТЫН ДЭЛГЭРЭНГҮЙ ТАЙЛАН"));
    const int bold = block.find(QStringLiteral("Худалдагч Болд"));
    const int saraa = block.find(QStringLiteral("Худалдагч Сараа"));
    // Both indexes bound the first seller's section in the checks below, so they have to exist and
    // be in this order.
    ASSERT_GE(bold, 0);
    ASSERT_GT(saraa, bold);
    EXPECT_EQ(block.rows[bold + 1].joinedText(), QStringLiteral("Нийт баримтын тоо: 2"));
    const PrintRow& header = rowWith(block, QStringLiteral("Бараа | Тоо/ш | Нийт үнэ"));
    EXPECT_EQ(header.cells[0].flex, 2);
    EXPECT_EQ(header.cells[1].flex, 1);
    // Quantities here drop trailing zeros, 1.5 rather than the receipt's "1.50", while amounts
    // keep two decimals even when they are whole.
    EXPECT_EQ(rowWith(block, QStringLiteral("A1-Талх")).joinedText(), QStringLiteral("A1-Талх | 1.5 | 1,500.00₮"));
    const PrintRow& discount = rowWith(block, QStringLiteral("Хямдрал: 100.00₮"));
    EXPECT_EQ(discount.cells[0].style, (PrintTextStyle{.px = 12, .weight = 700, .italic = true}));
    // A line without a price is still listed, with 0.00₮, so that the quantity sold is not lost
    // from the report.
    EXPECT_EQ(rowWith(block, QStringLiteral("B2-Сүү")).joinedText(), QStringLiteral("B2-Сүү | 2 | 0.00₮"));
    EXPECT_EQ(rowWith(block, QStringLiteral("  Хаан банк")).indent, 18);
    // The caption itself ends in a space, which is why two spaces stand before the separator.
    EXPECT_EQ(rowWith(block, QStringLiteral("Зээл ")).joinedText(), QStringLiteral("Зээл  | 300.00₮"));

    // Each seller's own discount; an empty return list still prints its part, no list none.
    EXPECT_EQ(block.rows[block.find(QStringLiteral("Хямдрал |"), bold)].joinedText(), QStringLiteral("Хямдрал | 100.00₮"));
    // The search starts at the second seller's heading. Without that start index it would find the
    // first seller's 100 again.
    EXPECT_EQ(block.rows[block.find(QStringLiteral("Хямдрал |"), saraa)].joinedText(), QStringLiteral("Хямдрал | 250.00₮"));
    // The start index and the comparison with `saraa` together place the return part inside the
    // first seller's section.
    const int returns = block.find(QStringLiteral("Буцаалт"), bold);
    ASSERT_GE(returns, 0);
    EXPECT_LT(returns, saraa);
    EXPECT_EQ(block.rows[returns + 3].joinedText(), QStringLiteral("Бараа | Тоо/ш | Нийт үнэ"));
    // An empty list has no item rows, so the total of 0.00₮ follows soon after the column
    // headings.
    EXPECT_EQ(block.rows[returns + 5].joinedText(), QStringLiteral("Нийт дүн | 0.00₮"));
    EXPECT_LT(block.find(QStringLiteral("Буцаалт"), saraa), 0);
    EXPECT_LT(block.find(QStringLiteral("Нийт дүн"), saraa), 0);
}

TEST(ShiftReportLayout, OnlyAClosedShiftShowsItsEndDate)
{
    ShiftReportContext context = shiftContext();
    // A report over an object without sellers still has its heading rows, which is enough to check
    // the dates.
    EXPECT_LT(shiftReportBlock(Json::object(), false, context).find(QStringLiteral("Ээлж хаасан огноо: ")), 0);
    context.endShiftDate = QStringLiteral("2025-03-07 20:00:00");
    EXPECT_GE(shiftReportBlock(Json::object(), false, context).find(QStringLiteral("Ээлж хаасан огноо: 2025-03-07 20:00:00")), 0);
}

class PrintShiftBillTest : public LayoutFixture {};

TEST_F(PrintShiftBillTest, ReadsTheShiftAndIsReadyOneSecondAfterItsFirstFrame)
{
    // The start time appears in the report as its printing time, so the expected text below
    // depends on it.
    ManualClock clock(DateTime::local(2025, 3, 7, 18, 30, 0));
    ScopedClock installed(clock);
    ShiftState shift;
    shift.index = QStringLiteral("7");
    shift.startShiftDate = QStringLiteral("2025-03-07 09:00:00");
    shift.endShiftDate = QStringLiteral("2025-03-07 18:00:00");
    shift.ebarimtTotal = 1000;
    shift.ebarimtCount = 2;
    // Makes the notifier's own setter callable from the test, so a shift can be put in place
    // without going through the code that opens and closes one.
    struct SetShift : ShiftNotifier {
        using ShiftNotifier::setState;
    };
    auto notifier = std::make_shared<SetShift>();
    notifier->setState(shift);
    // The override has to be in place before the report is built, because the report reads the
    // shift while it is constructed. The read on the next line confirms that the scope hands out
    // this notifier.
    scope.overrideWith<ShiftNotifier>(shiftNotifierProvider, notifier);
    EXPECT_EQ(scope.read(shiftNotifierProvider).endShiftDate(), shift.endShiftDate);

    int calls = 0;
    const Json data = Json::parse(R"({"Болд": {"bill_count": 2, "total_paid": 1000, "total_cash": 1000}})");
    auto report = std::make_unique<PrintShiftBill>(scope, data, [&](QPointer<QWidget> key) {
        ++calls;
        // This report calls back with a null widget pointer, so a caller cannot take the widget to
        // capture from the argument.
        EXPECT_TRUE(key.isNull());
    }, false);
    EXPECT_EQ(report->width(), 520);
    // The blocks exist before the ready callback. The delay holds back the capture, not the
    // layout.
    const PrintBlock& block = report->blocks().first();
    for (const QString& part : {QStringLiteral("Дэлгүүрийн нэр: Зарв Өргөө дэлгүүр"), QStringLiteral("Баримт хэвлэсэн: Болд Ганзориг"),
                               QStringLiteral("Хэвлэсэн огноо: 2025-03-07 18:30:00"), QStringLiteral("Ээлжийн дугаар: 7"),
                               QStringLiteral("Ээлж хаасан огноо: 2025-03-07 18:00:00"),
                               QStringLiteral("И-баримт дүн | 1,000.00₮  (2 ш)")})
        EXPECT_GE(block.find(part), 0) << part.toStdString();
    // Real time, to let the event loop run so that the delay is under way before the manual clock
    // is moved. The manual clock stands still meanwhile, and the full second is left to count.
    QTest::qWait(20);
    clock.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(calls, 0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(calls, 1);

    EXPECT_EQ(PrintDocumentView::missingCharacters(report->blocks()), QString());
    const QString text = vectorPdfText(*report, out.filePath(QStringLiteral("shift.pdf")));
    EXPECT_TRUE(text.trimmed().startsWith(QStringLiteral("ЭЭЛЖ ХААЛТЫН ТАЙЛАН"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Нийт борлуулалт"))) << text.toStdString();
    saveScreenshot(*report, QStringLiteral("printing_shift_summary"));

    // Discarded within the second: never called.
    const Json detailed = Json::parse(R"({"Болд": {"bill_count": 2, "total_paid": 2500, "total_cash": 1000, "total_card": 1500,
        "total_discount_amount": 100,
        "lines": [{"item_code": "A1", "item_name": "Талх", "quantity": 1.5, "total_price_undiscounted": 1500, "discount_amount": 100},
                  {"item_code": "B2", "item_name": "Сүү Өндөр", "quantity": 2, "total_price_undiscounted": 1100}],
        "total_bank": [{"bank_name": "Хаан банк", "total_amount": 1500}],
        "return_lines": [{"item_code": "B2", "item_name": "Сүү Өндөр", "quantity": 1, "total_price": 550}], "total_return": 550}})");
    // Shares the counter with the first report, which has already called once. The final check
    // therefore expects 1, not 0.
    auto discarded = std::make_unique<PrintShiftBill>(scope, detailed, [&](QPointer<QWidget>) { ++calls; }, true);
    EXPECT_EQ(PrintDocumentView::missingCharacters(discarded->blocks()), QString());
    saveScreenshot(*discarded, QStringLiteral("printing_shift_detailed"));
    QTest::qWait(20);
    // Destroying the report has to cancel its pending call, since the callback refers to things
    // the caller may have released by then.
    discarded.reset();
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(calls, 1);
}

// ---- Price labels ---------------------------------------------------------------------

namespace {

// Name and price are the same for each label, so two labels differ in their barcode alone. The
// name contains Ө, Ү and Ё, letters that a font with incomplete Cyrillic tends to lack.
ItemModel labelItem(const QString& barcode = QStringLiteral("8650000123456"))
{
    ItemModel item;
    item.name = QStringLiteral("Өндөг Үүртэй Ёс 10ш");
    item.price = 12500;
    item.barcode = barcode;
    return item;
}

// Suits templates whose barcode has a row of its own. Template 2 keeps its barcode in a cell, and
// its test reads that cell directly.
const PrintRow& symbolRow(const PrintBlock& block)
{
    for (const PrintRow& row : block.rows)
        if (row.kind == PrintRow::Kind::symbol)
            return row;
    static const PrintRow none;
    ADD_FAILURE() << "no symbol row";
    return none;
}

} // namespace

// The label is laid out 576 wide even though the paper has 384 pixels, and is shrunk when printed.
// Fonts and bar height are enlarged by 1.45 beforehand to stay readable: 24 * 1.45 = 34.8, 20 *
// 1.45 = 29 and 70 * 1.45 = 101.5.
TEST(LabelLayout, Template1On48mmPaperIsScaledUp)
{
    const PrintBlock block = labelBlock(labelItem(), QStringLiteral("1"), 384, QString());
    EXPECT_EQ(block.width, 576);
    EXPECT_EQ(block.border, 1.5);
    EXPECT_EQ(block.margin, 0);
    ASSERT_EQ(block.rows.size(), 9);
    EXPECT_EQ(block.rows[0].joinedText(), QStringLiteral("12,500.00₮"));
    EXPECT_DOUBLE_EQ(block.rows[0].cells[0].style.px, 34.8);
    EXPECT_EQ(block.rows[1].height, 7.5);
    EXPECT_DOUBLE_EQ(block.rows[2].cells[0].style.px, 34.8);
    // A long name is shrunk to the width of the label instead of being wrapped, so it does not
    // change the label's height.
    EXPECT_TRUE(block.rows[2].cells[0].fitWidth);
    EXPECT_EQ(block.rows[4].symbol, (PrintSymbol{PrintSymbolKind::code128, QStringLiteral("8650000123456"), 263.5, 101.5}));
    EXPECT_EQ(block.rows[5].height, 3);
    EXPECT_DOUBLE_EQ(block.rows[6].cells[0].style.px, 29);
    EXPECT_EQ(block.rows[7].height, 3.75);
    EXPECT_EQ(block.rows[8].height, 7.5);
}

TEST(LabelLayout, Template3On60mmPaper)
{
    // The factor for this paper is 1.22, so the sizes are 20 * 1.22 = 24.4 and 26 * 1.22 = 31.72.
    // Template 3 takes the wide barcode, 275, where the narrower one for this paper would be
    // 212.5.
    const PrintBlock block = labelBlock(labelItem(), QStringLiteral("3"), 504, QString());
    EXPECT_EQ(block.margin, 5);
    EXPECT_DOUBLE_EQ(block.rows[0].cells[0].style.px, 24.4);
    EXPECT_EQ(block.rows[0].cells[0].maxLines, 2);
    EXPECT_DOUBLE_EQ(block.rows[2].cells[0].style.px, 31.72);
    EXPECT_DOUBLE_EQ(symbolRow(block).symbol.width, 275);
    EXPECT_DOUBLE_EQ(symbolRow(block).symbol.height, 70 * 1.22);
}

TEST(LabelLayout, MetricsByPaperAndTemplateChoice)
{
    struct Case {
        double width, scale, small, large, margin, barcode, wide;
    };
    // The barcode widths grow by more than the text does. From the 576 row, 170 and 220 are
    // multiplied by 1.55 on the narrowest paper (263.5 and 341) and by 1.25 on the middle one
    // (212.5 and 275), against text factors of 1.45 and 1.22. The gaps go the other way and
    // shrink.
    for (const Case& c : {Case{384, 1.45, 3.75, 7.5, 3, 263.5, 341}, Case{504, 1.22, 3.75, 7.5, 5, 212.5, 275},
                          Case{576, 1.0, 5, 10, 8, 170, 220}}) {
        SCOPED_TRACE(c.width);
        const LabelMetrics m = labelMetrics(c.width);
        EXPECT_EQ(m.scale, c.scale);
        EXPECT_EQ(m.smallGap, c.small);
        EXPECT_EQ(m.largeGap, c.large);
        EXPECT_EQ(m.margin, c.margin);
        EXPECT_EQ(m.barcodeWidth, c.barcode);
        EXPECT_EQ(m.wideBarcodeWidth, c.wide);
    }
    // A template number that is unknown or missing gives the same texts as template 1, so a
    // damaged setting still prints a label.
    for (const QString& other : {QStringLiteral("4"), QString(), QStringLiteral("template")})
        EXPECT_EQ(texts(labelBlock(labelItem(), other, 576, QString())), texts(labelBlock(labelItem(), QStringLiteral("1"), 576, QString())));

    // Template 2: captions in normal weight beside their values, the barcode in its own box.
    const PrintBlock two = labelBlock(labelItem(), QStringLiteral("2"), 576, QString());
    EXPECT_EQ(two.margin, 8);
    EXPECT_EQ(texts(two), (QStringList{QStringLiteral("Нэр: | Өндөг Үүртэй Ёс 10ш"), QStringLiteral("Үнэ: | 12,500.00₮"),
                                       QStringLiteral("Баркод:"), QStringLiteral("Код: | 8650000123456")}));
    // The caption stays beside the first line of a name that takes several lines.
    EXPECT_TRUE(two.rows[0].topAligned);
    EXPECT_EQ(two.rows[0].cells[0].style.weight, 400);
    EXPECT_EQ(two.rows[4].cells[1].symbol, (PrintSymbol{PrintSymbolKind::code128, QStringLiteral("8650000123456"), 170, 50}));
}

TEST(LabelLayout, ExtraTextOnlyWhenGiven)
{
    for (const QString& labelTemplate : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}) {
        SCOPED_TRACE(labelTemplate.toStdString());
        // The two blocks differ in the extra text alone, so the additional rows counted at the end
        // belong to it. Its two-line limit bounds how much it can add to the label.
        const PrintBlock without = labelBlock(labelItem(), labelTemplate, 576, QString());
        const PrintBlock with = labelBlock(labelItem(), labelTemplate, 576, QStringLiteral("Хямдралтай үнэ"));
        EXPECT_LT(without.find(QStringLiteral("Хямдралтай")), 0);
        const PrintRow& extra = rowWith(with, QStringLiteral("Хямдралтай үнэ"));
        EXPECT_EQ(extra.cells[0].maxLines, 2);
        EXPECT_EQ(extra.cells[0].align, PrintAlign::centre);
        EXPECT_GT(with.rows.size(), without.rows.size());
    }
}

class PrintProductLabelTest : public LayoutFixture {};

TEST_F(PrintProductLabelTest, ReadsTheTemplateAndLabelPaperBeforeItIsReady)
{
    useWrapper();
    // The second argument is the label paper. It differs from the main paper so that a label laid
    // out for the wrong one would show in the widths below.
    usePapers(PaperSize::mm80, PaperSize::mm48);
    setLabelTemplate(QStringLiteral("3"));
    int calls = 0;
    // The third label has no barcode. It still gets a block of its own, so the number of labels
    // matches the number of items.
    PrintProductLabel labels({labelItem(), labelItem(QStringLiteral("ABC-1")), labelItem(QString())}, [&] { ++calls; },
                             QStringLiteral("Урамшуулал"));
    // The template and paper are read asynchronously, so a call from within the constructor would
    // come too early.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 5000));
    EXPECT_EQ(labels.labelTemplate(), QStringLiteral("3"));
    EXPECT_EQ(labels.paperWidthPx(), 384);
    EXPECT_EQ(labels.width(), 576);
    ASSERT_EQ(labels.blocks().size(), 3);
    for (const PrintBlock& block : labels.blocks()) {
        EXPECT_EQ(block.border, 1.5);
        EXPECT_EQ(block.margin, 3);
        // The layout is 576 wide, but 352 dots are printed, the same width the receipt has on 48
        // mm paper. A text of 34.8 px thus ends up about 21 dots high on the label.
        EXPECT_DOUBLE_EQ(block.finalPixelsPerPx, 352.0 / 576);
    }
    // The widget is three times as high as its first label, rounded up once at the end, so a label
    // without a barcode takes as much room as the others. Rounding each label separately could add
    // up to more.
    EXPECT_EQ(labels.height(), int(std::ceil(3 * PrintDocumentView::blockHeight(labels.blocks()[0]))));
    EXPECT_EQ(PrintDocumentView::missingCharacters(labels.blocks()), QString());
    QTest::qWait(50);
    EXPECT_EQ(calls, 1);
    saveScreenshot(labels, QStringLiteral("printing_labels_template3_48mm"));
}

// ---- Drawing ---------------------------------------------------------------------------

TEST(PrintDocumentView, TextWrapsAtSpacesThenBetweenCharactersAndKeepsItsLineLimit)
{
    const PrintTextStyle style{.px = 20, .weight = 700};
    // Measures one text row in a block of the given width. A maxLines of 0 means no limit.
    const auto heightOf = [&](const QString& text, double width, int maxLines = 0) {
        PrintBlock block;
        block.width = width;
        PrintRow row = PrintRow::text(text, style);
        row.cells[0].maxLines = maxLines;
        block.rows.append(row);
        return PrintDocumentView::blockHeight(block);
    };
    // A line takes 1.15 times the font size, here 20 * 1.15 = 23.
    const double line = 20 * 1.15;
    EXPECT_DOUBLE_EQ(heightOf(QString(), 352), line) << "an empty text still takes its line";
    EXPECT_DOUBLE_EQ(heightOf(QStringLiteral("Талх"), 352), line);
    // At this width each of the three words takes a line of its own, 3 * 23 = 69.
    EXPECT_DOUBLE_EQ(heightOf(QStringLiteral("Талх Сүү Өндөг"), 80), 3 * line);
    // There is no space to break at, so the 33 digits are broken between characters. A lower bound
    // is used because the exact count depends on how wide the font's digits are.
    EXPECT_GE(heightOf(QStringLiteral("000000123456789012345678901234567"), 60), 5 * line);
    // Five words would need more lines than two; the limit cuts the height at 2 * 23 = 46.
    EXPECT_DOUBLE_EQ(heightOf(QStringLiteral("Талх Сүү Өндөг Ёроол Үүр"), 80, 2), 2 * line);
    EXPECT_GT(heightOf(QStringLiteral("Ө"), 1), 0) << "narrower than one character: one per line";
    // With no width at all not even one character fits. The wrapping still has to move forward by
    // a character per line, or it would not come to an end.
    EXPECT_GT(heightOf(QStringLiteral("Өөө"), 0), 0);
}
