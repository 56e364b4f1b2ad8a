/*
 * Turns a finished sale into the rows of its printed receipt, from the logo down to the blank
 * tail. receiptBlock drives the work: it derives the text styles from paper width and font size,
 * has receiptLineSection build the item rows and their sums, and then adds totals, payments, card
 * data, tax receipt data and footer in printing order. Optional parts are left out when their data
 * is missing, and a customer copy also drops most of the tax receipt data. The functions change
 * neither the sale nor the context, and share no state.
 */
#include "features/printing/domain/receipt_layout.h"

#include "utilities/qir_utils.h"

#include <cmath>

namespace zarv {

namespace {

QString orEmpty(const std::optional<QString>& text)
{
    return text.value_or(QString());
}

bool isNameLetter(QChar c)
{
    const char16_t u = c.unicode();
    // Ё and ё lie outside the contiguous Unicode range from А to я, so they are tested on their
    // own.
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'А' && u <= u'я') || u == u'Ё' ||
           u == u'ё';
}

// A missing value counts as not above zero, so callers may read the value once this has returned
// true.
bool above0(const std::optional<double>& value)
{
    return value && *value > 0;
}

// An unknown or empty type gives an empty text, which makes receiptBlock leave the row out.
QString cardVerification(const QString& cardType)
{
    if (cardType == QLatin1String("0"))
        return QStringLiteral("QR Pin Verified");
    if (cardType == QLatin1String("1"))
        return QStringLiteral("SWIPE Pin Verified");
    if (cardType == QLatin1String("2"))
        return QStringLiteral("CHIP Pin Verified");
    if (cardType == QLatin1String("3"))
        return QStringLiteral("TAP Pin Verified");
    return {};
}

/// The left text wraps and takes the free width; the right one keeps its own width.
PrintRow pairRow(const QString& left, const QString& right, const PrintTextStyle& style)
{
    PrintRow row;
    row.cells.append(PrintCell{.text = left, .style = style});
    row.cells.append(PrintCell{.text = right, .style = style, .align = PrintAlign::right, .flex = 0});
    return row;
}

// All three cells keep the default flex of 1 and so share the row's width equally; the headings
// and the item rows both use this, which keeps their columns in line.
PrintRow threeColumns(const QString& first, const QString& second, const QString& third, const PrintTextStyle& style)
{
    PrintRow row;
    row.cells.append(PrintCell{.text = first, .style = style});
    row.cells.append(PrintCell{.text = second, .style = style, .align = PrintAlign::right});
    row.cells.append(PrintCell{.text = third, .style = style, .align = PrintAlign::right});
    return row;
}

PrintRow twoColumns(const QString& first, const QString& second, const PrintTextStyle& style)
{
    PrintRow row;
    row.cells.append(PrintCell{.text = first, .style = style});
    row.cells.append(PrintCell{.text = second, .style = style, .align = PrintAlign::right});
    return row;
}

// The number on the sale's tax receipt wins over the one in the POS settings. It is used on a
// customer copy too, since this does not look at the kind of copy.
QString taxpayerNo(const TransactionSyncModel& sale, const std::optional<InfoModel>& info)
{
    if (sale.ebarimt && sale.ebarimt->tin && !sale.ebarimt->tin->isEmpty())
        return *sale.ebarimt->tin;
    if (info)
        return info->companyTaxpayerNo;
    return {};
}

} // namespace

ReceiptStyles receiptStyles(double width, double fontPx)
{
    ReceiptStyles styles;
    // Paper narrower than 544 px gets the heavier weight.
    styles.base = PrintTextStyle{.px = fontPx, .weight = width >= 544 ? 600 : 700};
    styles.small = styles.base;
    // The smaller style is used for the bank rows under the card total: a 20 px font gives 18 px
    // there.
    styles.small.px = fontPx * 0.9;
    styles.discount = styles.base;
    styles.discount.italic = true;
    return styles;
}

// Narrow paper gives the code a larger share of its width, so the side shrinks less than the
// paper: 576 gives 345.6 and 384 gives 307.2.
double receiptQrSide(double width)
{
    return width >= 576 ? width * 0.6 : width * 0.8;
}

// Only a number that starts with two letters, and has more after them, is masked; others come back
// unchanged. "АБ12345678" becomes "АБ1234****", while the shorter "АБ123" keeps just its letters:
// "АБ****". The four stars are fixed and do not show how many characters were cut.
QString maskTaxpayerNo(const QString& number)
{
    if (number.size() <= 2 || !isNameLetter(number[0]) || !isNameLetter(number[1]))
        return number;
    return number.left(number.size() >= 6 ? 6 : 2) + QStringLiteral("****");
}

double ebarimtTotalAmount(const std::optional<QString>& total)
{
    if (!total)
        return 0;
    bool ok = false;
    const double value = total->trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

ReceiptLineSection receiptLineSection(const TransactionSyncModel& sale, const ReceiptStyles& styles)
{
    ReceiptLineSection section;
    if (!sale.lines || sale.lines->isEmpty())
        return section;
    // Holds pointers into sale.lines, which stay valid because the sale is const here and outlives
    // the list.
    QList<const LinesModel*> promotions;
    for (const LinesModel& line : *sale.lines) {
        // Promotion items are set aside for a list of their own below the ordinary lines, and add
        // to neither sum.
        if (line.isPromotionItem.value_or(false)) {
            promotions.append(&line);
            continue;
        }
        section.rows.append(threeColumns(orEmpty(line.name),
                                         QirUtils::quantity(line.quantity) + QStringLiteral(" * ") +
                                             QirUtils::currency(line.unitPriceUnDiscounted),
                                         QirUtils::currency(line.totalPriceUndiscounted), styles.base));
        if (above0(line.discountAmount)) {
            section.rows.append(PrintRow::text(QStringLiteral("Хямдрал: -") + QirUtils::currency(line.discountAmount),
                                               styles.discount, PrintAlign::right));
            // Both sums come from the ordinary lines alone. A line of 2 * 5000 with a discount of
            // 1000 adds 10000 to baseSum and 1000 to discountSum; the discount is not taken off
            // baseSum.
            section.discountSum += *line.discountAmount;
        }
        section.baseSum += line.totalPriceUndiscounted.value_or(0);
    }
    if (!promotions.isEmpty()) {
        section.rows.append(PrintRow::ruled(PrintRule::a));
        section.rows.append(PrintRow::space(20));
        section.rows.append(PrintRow::text(QStringLiteral("УРАМШУУЛЛЫН БАРАА"), styles.base));
        section.rows.append(PrintRow::ruled(PrintRule::a));
        section.rows.append(twoColumns(QStringLiteral("Нэр"), QStringLiteral("Тоо"), styles.base));
        section.rows.append(PrintRow::ruled(PrintRule::a));
        for (const LinesModel* line : promotions)
            section.rows.append(twoColumns(orEmpty(line->name), QirUtils::quantity(line->quantity), styles.base));
    }
    return section;
}

PrintBlock receiptBlock(const TransactionSyncModel& sale, const ReceiptContext& context)
{
    const ReceiptStyles styles = receiptStyles(context.width, context.fontPx);
    const PrintTextStyle& base = styles.base;
    const std::optional<InfoModel>& info = context.posInfo;
    // False on a customer copy or without tax receipt data. Each later read through sale.ebarimt
    // in this function tests it first, so the optional is never read while empty.
    const bool withEbarimt = !context.isCustomerCopy && sale.ebarimt.has_value();
    const auto amount = [&](const QString& label, const std::optional<double>& value) {
        return PrintRow::amount(label, QirUtils::currency(value), base);
    };

    PrintBlock block;
    block.width = context.width;
    // A side margin above 0 also marks the block's full width for the print path's margin trim.
    block.sideMargin = kReceiptSideMargin;
    QList<PrintRow>& rows = block.rows;

    if (!context.logo.isNull()) {
        rows.append(PrintRow::ofImage(context.logo));
        rows.append(PrintRow::space(20));
    }
    rows.append(PrintRow::text(QStringLiteral("БОРЛУУЛАЛТЫН ГҮЙЛГЭЭ"), base, PrintAlign::centre));
    rows.append(PrintRow::ruled(PrintRule::a));
    rows.append(pairRow(QStringLiteral("НЭР: ") + (info ? info->shopName : QString()),
                        QStringLiteral("Билл# : ") + orEmpty(sale.billNo), base));
    if (withEbarimt && sale.ebarimt->billId && !sale.ebarimt->billId->isEmpty())
        rows.append(PrintRow::text(QStringLiteral("ДДТД: ") + *sale.ebarimt->billId, base));
    rows.append(PrintRow::text(QStringLiteral("Касс : ") + context.cashierName, base));
    rows.append(pairRow(QStringLiteral("ПОС# : ") + (info ? info->serial : QString()),
                        QStringLiteral("ТТД : ") + maskTaxpayerNo(taxpayerNo(sale, info)), base));
    rows.append(PrintRow::text(QStringLiteral("Огноо : ") + orEmpty(sale.date), base));
    if (sale.inventoryPosCustomerName && !sale.inventoryPosCustomerName->isEmpty())
        rows.append(PrintRow::text(QStringLiteral("Харилцагчийн нэр : ") + *sale.inventoryPosCustomerName, base));
    if (sale.customerCode)
        rows.append(PrintRow::text(QStringLiteral("Харилцагчийн код : ") + *sale.customerCode, base));

    rows.append(PrintRow::ruled(PrintRule::a));
    // The headings keep to one line each: on narrow paper a heading wider than its column
    // is drawn smaller instead of broken inside a word ("Нэр/Төрөл").
    PrintRow headings = threeColumns(QStringLiteral("Нэр/Төрөл"), QStringLiteral("Нэгж/Үнэ"), QStringLiteral("Нийт үнэ"), base);
    for (PrintCell& cell : headings.cells)
        cell.fitWidth = true;
    rows.append(headings);
    rows.append(PrintRow::ruled(PrintRule::a));
    const ReceiptLineSection lines = receiptLineSection(sale, styles);
    // Appends the section's rows one after another. A sale without lines adds none, leaving the
    // two rules around them next to each other.
    rows.append(lines.rows);
    rows.append(PrintRow::ruled(PrintRule::a));

    rows.append(amount(QStringLiteral("НӨАТ-гүй дүн : "), sale.totalNoTax));
    rows.append(amount(QStringLiteral("НӨАТ : "), sale.totalVat));
    rows.append(amount(QStringLiteral("НХАТ : "), sale.totalCapitalTax));
    // The undiscounted sum and the discount appear only when some ordinary line had a discount;
    // otherwise the amount to pay follows the taxes directly.
    if (lines.discountSum > 0) {
        rows.append(amount(QStringLiteral("Үндсэн дүн: "), lines.baseSum));
        rows.append(PrintRow::amount(QStringLiteral("Нийт хямдрал: "),
                                     QStringLiteral("-") + QirUtils::currency(lines.discountSum), base));
    }
    rows.append(amount(QStringLiteral("Төлөх дүн: "), sale.total));
    // A loan payment method splits the payments in two: what was paid in advance goes under this
    // heading, and the loan payment under its own heading further down.
    if (sale.loanPaymentMethod)
        rows.append(PrintRow::text(QStringLiteral("Урьдчилж төлсөн :"), base));
    if (above0(sale.cashPaid))
        rows.append(amount(QStringLiteral("Бэлнээр: "), sale.cashPaid));
    if (above0(sale.cardPaid)) {
        rows.append(amount(QStringLiteral("Бэлэн бус: "), sale.cardPaid));
        for (const PaymentLinesModel& payment : sale.paymentLines.value_or(QList<PaymentLinesModel>{})) {
            // A payment without a bank name or a positive amount gets no row; the card total above
            // still shows the whole cardPaid.
            if (!payment.bankName || payment.bankName->isEmpty() || !above0(payment.amount))
                continue;
            PrintRow row;
            // The bank name is cut to one line, while flex 0 on the amount keeps that at its full
            // width.
            row.cells.append(PrintCell{.text = QStringLiteral("  ") + *payment.bankName + QStringLiteral(":"),
                                       .style = styles.small,
                                       .maxLines = 1});
            row.cells.append(PrintCell{.text = QirUtils::currency(payment.amount),
                                       .style = styles.small,
                                       .align = PrintAlign::right,
                                       .flex = 0});
            rows.append(row);
        }
    }
    if (sale.loanPaymentMethod) {
        rows.append(PrintRow::ruled(PrintRule::a));
        rows.append(PrintRow::text(QStringLiteral("Зээлийн төлөлт :"), base));
    }
    if (above0(sale.loanPaid)) {
        // Without a payment method the amount is labelled as put on loan; with one it is labelled
        // as cash or non-cash, by how the loan was paid.
        const QString label = !sale.loanPaymentMethod                           ? QStringLiteral("Зээлээр: ")
                              : *sale.loanPaymentMethod == QLatin1String("cash") ? QStringLiteral("Бэлнээр: ")
                                                                                 : QStringLiteral("Бэлэн бус: ");
        rows.append(amount(label, sale.loanPaid));
    }
    if (above0(sale.bonusPaid))
        rows.append(amount(QStringLiteral("Бонус: "), sale.bonusPaid));
    if (above0(sale.change))
        rows.append(amount(QStringLiteral("Хариулт : "), sale.change));
    if (sale.vatpsBillType && sale.vatpsBillType->toReal() == 3) {
        rows.append(PrintRow::ruled(PrintRule::b));
        // The customer's register number is preferred; the vatps number stands in when it is
        // missing or empty.
        const QString registerNo = sale.customerRegisterNo && !sale.customerRegisterNo->isEmpty()
                                       ? *sale.customerRegisterNo
                                       : orEmpty(sale.vatpsCustomerNo);
        rows.append(PrintRow::amount(QStringLiteral("ААН РД: "), registerNo, base));
        rows.append(PrintRow::amount(QStringLiteral("ААН нэр: "), orEmpty(sale.vatpsCustomerName), base));
    }
    rows.append(PrintRow::ruled(PrintRule::b));

    const std::optional<CardTxnInfoModel>& card = sale.cardTxnInfo;
    // Card data alone is not enough: without a trace number a single empty text row takes the
    // place of the card details.
    if (!card || !card->traceNo) {
        rows.append(PrintRow::text(QString(), base));
    } else {
        rows.append(PrintRow::amount(QStringLiteral("Терминал : "), orEmpty(card->terminalId), base));
        rows.append(PrintRow::amount(QStringLiteral("Мерчанд/Д : "), orEmpty(card->merchantId), base));
        rows.append(PrintRow::amount(QStringLiteral("Карт : "), orEmpty(card->cardNo), base));
        rows.append(PrintRow::amount(QStringLiteral("З/КОД : "), orEmpty(card->approvalCode), base));
        rows.append(PrintRow::amount(QStringLiteral("TraceNo : "), orEmpty(card->traceNo), base));
        rows.append(PrintRow::amount(QStringLiteral("RRN : "), orEmpty(card->refNo), base));
        rows.append(PrintRow::space(10));
        if (const QString verified = cardVerification(orEmpty(card->cardType)); !verified.isEmpty())
            rows.append(PrintRow::text(verified, base));
        rows.append(PrintRow::space(10));
    }

    if (withEbarimt && sale.ebarimt->lottery && !sale.ebarimt->lottery->isEmpty())
        rows.append(PrintRow::text(QStringLiteral("Сугалаа: ") + *sale.ebarimt->lottery, base, PrintAlign::centre));
    if (withEbarimt && sale.ebarimt->qrCode && !sale.ebarimt->qrCode->isEmpty()) {
        const double side = receiptQrSide(context.width);
        rows.append(PrintRow::ofSymbol({PrintSymbolKind::qr, *sale.ebarimt->qrCode, side, side}));
    }
    rows.append(PrintRow::space(10));
    // Depends on the tax receipt data alone, so the amount prints even when there is no lottery
    // number or QR code; a missing total shows as 0.
    if (withEbarimt)
        rows.append(PrintRow::text(QStringLiteral("Ebarimt-д бүртгүүлэх дүн: ") +
                                       QirUtils::currency(ebarimtTotalAmount(sale.ebarimt->total)),
                                   base, PrintAlign::centre));
    if (info && !info->notes.isEmpty()) {
        rows.append(PrintRow::space(10));
        rows.append(PrintRow::text(info->notes, base, PrintAlign::centre));
    }
    rows.append(PrintRow::space(10));
    // Trimming first means a return code of blanks prints no barcode. The bars scale with the
    // paper: at 576 px the box is 518.4 by 63.36.
    if (const QString returnCode = orEmpty(sale.returnCode).trimmed(); !returnCode.isEmpty())
        rows.append(PrintRow::ofSymbol({PrintSymbolKind::code128, returnCode, context.width * 0.9, context.width * 0.11}));
    rows.append(PrintRow::space(20));
    // Both footer rows are added even when their texts are empty or there are no POS settings.
    rows.append(PrintRow::text(info ? info->footTextone : QString(), base, PrintAlign::centre));
    rows.append(PrintRow::text(info ? info->footTexttwo : QString(), base, PrintAlign::centre));
    // The longer tail goes by the presence of card data, with or without a trace number.
    rows.append(PrintRow::space(card ? 140 : 120));
    return block;
}

} // namespace zarv
