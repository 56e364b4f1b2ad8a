#pragma once

#include "features/printing/domain/print_rows.h"
#include "foundation/records/sale/transaction_sync_model.h"
#include "foundation/records/system/info_model.h"

#include <QImage>
#include <QString>

#include <optional>

namespace zarv {

/// The text styles of a sale receipt for the receipt width `width` and font size `fontPx`:
/// black, weight 600 from 544 px on (72 and 80 mm paper), 700 below, line height 1.15.
struct ReceiptStyles {
    PrintTextStyle base{};
    /// The base style at 0.9 × the size.
    PrintTextStyle small{};
    /// The base style in italics.
    PrintTextStyle discount{};
};
ReceiptStyles receiptStyles(double width, double fontPx);

/// The side of the e-receipt QR code: 0.6 × the width from 576 px on, 0.8 × below.
double receiptQrSide(double width);

/// The taxpayer number as the receipt prints it: a person's register number (more than two
/// characters, the first two letters: Latin, or Cyrillic with Ё and ё) keeps its first six
/// characters, or its two letters when shorter than six, followed by "****"; anything else
/// is unchanged.
QString maskTaxpayerNo(const QString& number);

/// The e-receipt total text read as a number; 0 when absent, not a number or not finite.
double ebarimtTotalAmount(const std::optional<QString>& total);

/// What a receipt shows besides the sale.
struct ReceiptContext {
    double width = 576;
    double fontPx = 23;
    /// The customer's copy: without the e-receipt parts.
    bool isCustomerCopy = false;
    std::optional<InfoModel> posInfo{};
    /// The signed-in cashier's name ("" when nobody is signed in).
    QString cashierName{};
    /// The receipt logo; null for none.
    QImage logo{};
};

/// The rows of the sale lines and their sums: the undiscounted totals of the ordinary lines
/// (`baseSum`) and their discounts (`discountSum`).
struct ReceiptLineSection {
    QList<PrintRow> rows{};
    double baseSum = 0;
    double discountSum = 0;
};
ReceiptLineSection receiptLineSection(const TransactionSyncModel& sale, const ReceiptStyles& styles);

/// The blank strip at each side of a receipt: 1.5 mm, so that its right-aligned amounts end
/// well inside the printable width (a "₮" inks a dot past its advance).
inline constexpr double kReceiptSideMargin = 12;

/// The receipt block of one sale, `context.width` wide, its rows kReceiptSideMargin inside.
PrintBlock receiptBlock(const TransactionSyncModel& sale, const ReceiptContext& context);

} // namespace zarv
