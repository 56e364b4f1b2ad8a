/*
 * Builds a sale receipt as a fixed-size white widget, filled from top to bottom: heading and
 * identity, line table, totals, then a QR code beside the lottery and registered amount, and
 * footer notes. A column helper appends texts, rules and rows to a layout, and the text widgets
 * fix their own height when constructed by wrapping at an expected width. Painting wraps again at
 * the real width, so the expected widths have to agree with what the layouts hand out. The
 * receipt's height is taken last, once its content is in place.
 */
#include "features/appointments/presentation/appointment_receipt_builder.h"

#include "features/printing/printing_feature.h"
#include "utilities/barcode_symbol.h"
#include "utilities/money.h"
#include "utilities/qir_utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zarv {

namespace {

// Sizes are in pixels, so they do not change with the screen's resolution.
constexpr int kBaseSize = 22;
constexpr int kLargeSize = 26;
constexpr int kDiscountSize = 19;

enum class Look { base, large, discount };

// Text widgets and the label measurement in ReceiptColumn::amount both take their font from here,
// which keeps measured and drawn widths equal.
QFont receiptFont(Look look)
{
    QFont font(PrintDocumentView::printFontFamily());
    switch (look) {
    case Look::base:
        font.setPixelSize(kBaseSize);
        font.setWeight(QFont::DemiBold);
        break;
    case Look::large:
        font.setPixelSize(kLargeSize);
        font.setWeight(QFont::Bold);
        break;
    case Look::discount:
        font.setPixelSize(kDiscountSize);
        font.setWeight(QFont::Bold);
        font.setItalic(true);
        break;
    }
    return font;
}

/// "12,500 MNT" for a whole amount, "12,500.50 MNT" otherwise.
QString formatReceiptCurrency(double amount)
{
    // The finite check is needed because an infinite amount equals its own floor and would
    // otherwise pass as whole.
    const bool whole = std::isfinite(amount) && amount == std::floor(amount);
    return decimalText(amount, whole ? 0 : 2, DigitGrouping::thousands) + QStringLiteral(" MNT");
}

/// The amount `text` gives (a decimal comma read as a point), else `fallback`.
double parseMoney(const QString& text, double fallback)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return fallback;
    bool ok = false;
    const double value = QString(trimmed).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? value : fallback;
}

// Keeps the first six characters and adds four stars whatever the remaining length: "1234567"
// becomes "123456****", while a number of six characters or fewer stays as it is.
QString maskedTaxpayerNo(const QString& number)
{
    return number.size() > 6 ? number.left(6) + QStringLiteral("****") : number;
}

/// How a receipt text takes its width: wrapped onto as many lines as it needs (at most
/// `maxLines` when above 0, the last cut with an ellipsis), or cut on one line.
struct Fit {
    int width = AppointmentReceiptBuilder::kWidth;
    int maxLines = 0;
    bool elide = false;
};

/// The lines `text` takes at `width` in `font`, the last one cut when there are more than
/// `maxLines` (above 0).
QStringList wrappedLines(const QString& text, const QFont& font, const Fit& fit)
{
    const QFontMetrics metrics(font);
    // Eliding takes precedence over `maxLines` and gives exactly one line, so the height of such a
    // text does not depend on its width.
    if (fit.elide)
        return {metrics.elidedText(text, Qt::ElideRight, fit.width)};
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    qsizetype consumed = 0;
    while (fit.maxLines <= 0 || lines.size() < fit.maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the line is read, because it decides how much text the line
        // takes and so where the next one starts.
        line.setLineWidth(fit.width);
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // Text is left over only when `maxLines` stopped the loop. The rest is joined to the last line
    // before eliding, so that line fills up to the ellipsis instead of ending at its word break;
    // the space replaces the one trimmed off above.
    if (consumed < text.size() && !lines.isEmpty())
        lines.last() = metrics.elidedText(lines.last() + QLatin1Char(' ') + text.mid(consumed).trimmed(), Qt::ElideRight, fit.width);
    // Guarantees one line, so an empty text still occupies a line's height.
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

/// A black text of one look, as tall as its lines at the width it is given; its text()
/// stays whole when it is drawn cut.
class ReceiptText final : public QLabel {
public:
    ReceiptText(const QString& text, Look look, Qt::Alignment align = Qt::AlignLeft, Fit fit = {})
        : QLabel(text), m_fit(fit)
    {
        setFont(receiptFont(look));
        setAlignment(align | Qt::AlignTop);
        setStyleSheet(QStringLiteral("color: black; background: transparent;"));
        setMinimumWidth(0);
        // Ignoring the size hint horizontally lets the layout's stretches alone set the width, so
        // a long text cannot widen the receipt.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Counts lines at the expected width, after the font is set. If the layout later gives
        // less width, the text may wrap onto more lines than this height holds, and those are
        // clipped.
        setFixedHeight(fontMetrics().lineSpacing() * int(wrappedLines(text, font(), m_fit).size()));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(Qt::black);
        painter.setFont(font());
        const int spacing = fontMetrics().lineSpacing();
        Fit drawn = m_fit;
        // Wraps at the width actually given, not the one assumed in the constructor.
        drawn.width = width();
        const QStringList lines = wrappedLines(text(), font(), drawn);
        for (int i = 0; i < lines.size(); ++i)
            painter.drawText(QRect(0, i * spacing, width(), spacing), int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
                             lines[i]);
    }

private:
    Fit m_fit;
};

/// A dashed rule across the receipt: dashes 4 long with gaps of 4.
class DashedRule final : public QWidget {
public:
    explicit DashedRule(int thickness) : m_thickness(thickness) { setFixedHeight(thickness); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // A step of 8 is one dash and one gap. The last dash is cut at the edge: at a width of 10
        // the dashes start at 0 and 8, the second only 2 long.
        for (int x = 0; x < width(); x += 8)
            painter.fillRect(QRect(x, 0, std::min(4, width() - x), m_thickness), Qt::black);
    }

private:
    int m_thickness;
};

/// The QR code of `data`, black on white, low error correction, as large as the box allows.
class ReceiptQr final : public QWidget {
public:
    explicit ReceiptQr(const QString& data) : m_modules(qrModules(data, QrCorrection::low))
    {
        setObjectName(QStringLiteral("receiptQr"));
        setFixedSize(AppointmentReceiptBuilder::kQrSide, AppointmentReceiptBuilder::kQrSide);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        // Without modules the box stays plain white but keeps its place in the row.
        if (m_modules)
            paintSymbol(painter, *m_modules, QRectF(rect()));
    }

private:
    std::optional<SymbolModules> m_modules;
};

// Appends receipt parts to a layout it does not own. `m_width` must be the width that layout will
// really get, because texts work out their wrapping, and so their height, from it.
class ReceiptColumn {
public:
    ReceiptColumn(QVBoxLayout* layout, int width) : m_layout(layout), m_width(width) {}

    void text(const QString& text, Look look = Look::base, Qt::Alignment align = Qt::AlignLeft)
    {
        m_layout->addWidget(new ReceiptText(text, look, align, {.width = m_width}));
    }
    void space(int height) { m_layout->addSpacing(height); }
    void thinRule()
    {
        space(5);
        m_layout->addWidget(new DashedRule(1));
        space(5);
    }
    void thickRule()
    {
        space(5);
        m_layout->addWidget(new DashedRule(2));
        space(5);
    }
    /// Cells side by side, each taking its stretch of the width.
    void row(std::initializer_list<std::pair<QWidget*, int>> cells)
    {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        for (const auto& [cell, stretch] : cells)
            line->addWidget(cell, stretch);
        // Cells have no parent until their line joins a layout that belongs to a widget; Qt then
        // makes them children of that widget.
        m_layout->addLayout(line);
    }
    /// A label at the left and its value at the right edge.
    void amount(const QString& label, const QString& value, Look look = Look::base)
    {
        const int labelWidth = QFontMetrics(receiptFont(look)).horizontalAdvance(label);
        auto* left = new ReceiptText(label, look, Qt::AlignLeft, {.width = labelWidth, .elide = true});
        // The value wraps in what the label leaves: in a column 500 wide, a label of 150 leaves
        // 250 + 100 = 350. The lower bound of 1 keeps the width positive when the label fills the
        // column.
        auto* right = new ReceiptText(value, look, Qt::AlignRight, {.width = std::max(1, m_width - labelWidth)});
        left->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        left->setMinimumWidth(labelWidth);
        row({{left, 0}, {right, 1}});
    }
    /// A text taking the free width (cut with an ellipsis) and one of its own width at the right.
    void identity(const QString& left, const QString& right)
    {
        // Eliding fixes both texts at one line. The right one gets its full text width as a
        // minimum, so a shortage of space cuts the left one.
        auto* own = new ReceiptText(right, Look::base, Qt::AlignRight, {.elide = true});
        own->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        own->setMinimumWidth(own->fontMetrics().horizontalAdvance(right));
        auto* free = new ReceiptText(left, Look::base, Qt::AlignLeft, {.elide = true});
        row({{free, 1}, {own, 0}});
    }

private:
    QVBoxLayout* m_layout;
    int m_width;
};

} // namespace

QWidget* AppointmentReceiptBuilder::build(const AppointmentRecord& order, const AppointmentReceiptInputs& inputs, QWidget* parent)
{
    auto* receipt = new QWidget(parent);
    receipt->setObjectName(QStringLiteral("appointmentReceipt"));
    receipt->setAutoFillBackground(true);
    QPalette palette = receipt->palette();
    palette.setColor(QPalette::Window, Qt::white);
    receipt->setPalette(palette);
    receipt->setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(receipt);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ReceiptColumn column(layout, kWidth);

    const InfoModel info = inputs.posInfo.value_or(InfoModel{});
    column.text(QStringLiteral("БОРЛУУЛАЛТЫН ГҮЙЛГЭЭ"), Look::base, Qt::AlignHCenter);
    column.space(10);
    column.identity(QStringLiteral("ТТНэр: ") + (inputs.posInfo ? info.companyName : QString()),
                    QStringLiteral("ТТД : ") + (inputs.posInfo ? maskedTaxpayerNo(info.companyTaxpayerNo) : QString()));
    column.identity(QStringLiteral("Салбарын нэр : ") + (inputs.posInfo ? info.shopName : QString()),
                    QStringLiteral("ПОС № : ") + (inputs.posInfo ? info.serial : QString()));
    if (inputs.customerName && !inputs.customerName->isEmpty())
        column.text(QStringLiteral("Байгууллагын нэр : ") + *inputs.customerName);
    column.text(QStringLiteral("Баримтын дугаар : ") + order.orderNo);
    column.text(QStringLiteral("Огноо : ") + inputs.billDate);
    if (!inputs.billId.isEmpty())
        column.text(QStringLiteral("ДДТД: ") + inputs.billId);
    column.thinRule();
    // The line table: two shares of the width for the name, one each for the amounts.
    const Fit nameFit{.width = kWidth / 2};
    // These widths mirror the 2:1:1 stretches of the rows below: half the receipt for the name and
    // a quarter for each amount. Change both together, or the computed heights no longer fit the
    // text.
    const Fit amountFit{.width = kWidth / 4};
    column.row({{new ReceiptText(QStringLiteral("Бараа/Үйлчилгээ"), Look::base, Qt::AlignLeft, nameFit), 2},
                {new ReceiptText(QStringLiteral("Нэгж/Үнэ"), Look::base, Qt::AlignRight, amountFit), 1},
                {new ReceiptText(QStringLiteral("Нийт үнэ"), Look::base, Qt::AlignRight, amountFit), 1}});
    column.thinRule();
    // Registered lines replace the order's own whenever they are present, even as an empty list.
    // value_or returns a copy, which lives until the loop ends.
    for (const OrderLineRecord& line : inputs.registeredLines.value_or(order.orderLines)) {
        column.row({{new ReceiptText(line.name, Look::base, Qt::AlignLeft, {.width = kWidth / 2, .maxLines = 2}), 2},
                    {new ReceiptText(QirUtils::quantity(line.quantity) + QStringLiteral(" * ") + formatReceiptCurrency(line.priceUnit),
                                     Look::base, Qt::AlignRight, amountFit),
                     1},
                    {new ReceiptText(formatReceiptCurrency(line.priceTotal), Look::base, Qt::AlignRight, amountFit), 1}});
        // The discount is derived from the line: 3 pieces at 5,000 with a total of 13,500 give
        // 1,500. The threshold hides rounding remainders and lines that cost more than price times
        // quantity.
        const double discount = line.priceUnit * line.quantity - line.priceTotal;
        if (discount > 0.01)
            column.text(QStringLiteral("Хямдрал: -") + formatReceiptCurrency(discount), Look::discount, Qt::AlignRight);
    }
    column.thickRule();

    const QString payable = formatReceiptCurrency(parseMoney(inputs.total, order.totalAmountValue));
    column.amount(QStringLiteral("НӨАТ-гүй дүн :"), formatReceiptCurrency(parseMoney(inputs.amountWithoutVat, order.untaxedAmountValue)));
    column.amount(QStringLiteral("НӨАТ(10%) :"), formatReceiptCurrency(parseMoney(inputs.vat, order.taxAmountValue)));
    // The fallback of 0 drops this row when the tax is empty or unreadable; the amounts above fall
    // back to the order's own values instead.
    if (const double cityTax = parseMoney(inputs.cityTax, 0); cityTax > 0)
        column.amount(QStringLiteral("НХАТ(2%) :"), formatReceiptCurrency(cityTax));
    column.amount(QStringLiteral("Төлөх дүн:"), payable, Look::large);
    column.thickRule();
    if (const QString pricelist = order.pricelistName.value_or(QString());
        !pricelist.isEmpty() && pricelist != QLatin1String("Default"))
        column.amount(QStringLiteral("Хөнгөлөлт:"), pricelist);
    column.thickRule();
    // The upper bound is raised to at least 0 because std::clamp requires its bounds in order,
    // which a negative total would break.
    const double paid = std::clamp(order.totalAmountValue - order.residualAmountValue, 0.0, std::max(0.0, order.totalAmountValue));
    if (paid > 0)
        column.amount(QStringLiteral("Төлсөн :"), payable);
    column.thickRule();

    auto* codeRow = new QHBoxLayout;
    codeRow->setContentsMargins(0, 0, 0, 0);
    codeRow->setSpacing(0);
    if (!inputs.qrData.isEmpty())
        codeRow->addWidget(new ReceiptQr(inputs.qrData), 0, Qt::AlignTop);
    codeRow->addSpacing(12);
    auto* side = new QVBoxLayout;
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);
    // Subtracts the gap of 12, which is there with or without a QR code, and the code's side only
    // when one is shown, matching the width the row leaves for this column.
    ReceiptColumn sideColumn(side, kWidth - 12 - (inputs.qrData.isEmpty() ? 0 : kQrSide));
    if (!inputs.lottery.isEmpty()) {
        sideColumn.text(QStringLiteral("Сугалаа:"));
        sideColumn.space(5);
        sideColumn.text(inputs.lottery, Look::large);
        sideColumn.space(10);
    }
    sideColumn.text(QStringLiteral("Ebarimt-д бүртгүүлэх дүн:"));
    sideColumn.space(5);
    sideColumn.text(payable, Look::large);
    // Takes up spare height below the texts, keeping them level with the top of the QR code.
    side->addStretch(1);
    codeRow->addLayout(side, 1);
    layout->addLayout(codeRow);
    column.space(20);
    for (const QString& footer : {info.notes, info.footTextone, info.footTexttwo})
        if (inputs.posInfo && !footer.isEmpty())
            column.text(footer, Look::base, Qt::AlignHCenter);
    column.space(20);
    // Must come after the last addition. The parts have fixed heights, so the size hint already
    // gives the full height before the widget is shown.
    receipt->setFixedHeight(layout->sizeHint().height());
    return receipt;
}

} // namespace zarv
